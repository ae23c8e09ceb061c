import QtQuick
import QtQuick.Layouts
import Holmer.kelb.utility 1.0
import "GaugeMath.js" as GaugeMath

// Attitude, acceleration and rotation rates in three columns; angles in
// degrees.
Item {
    id: imuStrip
    implicitHeight: columns.implicitHeight + 10
    property alias col1: col1.text
    property alias col2: col2.text
    property alias col3: col3.text

    function updateText(values) {
        col1.text = "Roll   : " + GaugeMath.degrees(values.roll) + "\n"
                + "Pitch  : " + GaugeMath.degrees(values.pitch) + "\n"
                + "Yaw    : " + GaugeMath.degrees(values.yaw)
        col2.text = "Acc X  : " + values.accX.toFixed(3) + "\n"
                + "Acc Y  : " + values.accY.toFixed(3) + "\n"
                + "Acc Z  : " + values.accZ.toFixed(3)
        col3.text = "Gyro X : " + values.gyroX.toFixed(3) + "\n"
                + "Gyro Y : " + values.gyroY.toFixed(3) + "\n"
                + "Gyro Z : " + values.gyroZ.toFixed(3)
    }

    RowLayout {
        id: columns
        anchors.fill: parent
        anchors.margins: 5
        Text {
            id: col1
            objectName: "imuCol1"
            Layout.fillWidth: true
            color: Utility.getAppHexColor("lightText")
            font.family: "DejaVu Sans Mono"
            textFormat: Text.PlainText
            text: "Roll   : 0.00\nPitch  : 0.00\nYaw    : 0.00"
        }
        Text {
            id: col2
            Layout.fillWidth: true
            color: Utility.getAppHexColor("lightText")
            font.family: "DejaVu Sans Mono"
            textFormat: Text.PlainText
            text: "Acc X  : 0.00\nAcc Y  : 0.00\nAcc Z  : 0.00"
        }
        Text {
            id: col3
            Layout.fillWidth: true
            color: Utility.getAppHexColor("lightText")
            font.family: "DejaVu Sans Mono"
            textFormat: Text.PlainText
            text: "Gyro X : 0.00\nGyro Y : 0.00\nGyro Z : 0.00"
        }
    }
}
