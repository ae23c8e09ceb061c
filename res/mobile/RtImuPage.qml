import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Holmer.kelb.kelb3ditem 1.0

// The IMU page of the "RT Data" tab: the value strip over the board's
// attitude in 3D.
Item {
    id: imuPage
    property alias useYaw: yawBox.checked

    // Yaw drifts without a compass, so it is left out unless asked for.
    function updateImu(values) {
        view3d.setRotation(values.roll, values.pitch, useYaw ? values.yaw : 0)
        strip.updateText(values)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RtDataIMU {
            id: strip
            objectName: "imuStrip"
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
        }
        CheckBox {
            id: yawBox
            text: qsTr("Use Yaw (will drift)")
            checked: false
        }
        Item {
            id: viewArea
            Layout.fillWidth: true
            Layout.fillHeight: true

            Kelb3dItem {
                id: view3d
                readonly property real side: Math.min(viewArea.width, viewArea.height)
                anchors.centerIn: parent
                width: side * Screen.devicePixelRatio
                height: side * Screen.devicePixelRatio
                scale: 1 / Screen.devicePixelRatio
                Component.onCompleted: setRotation(0.1, 0.75, 0.4)
            }
        }
    }
}
