import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

import Holmer.kelb.commands 1.0
import "qrc:/mobile"

// Four meters from the realtime values: speed, power, motor current and
// battery voltage.
Item {
    id: mainItem
    anchors.fill: parent
    anchors.margins: 10

    property Commands mCommands: KelbIf.commands()
    readonly property real gaugeSize: Math.min(width / 2, height / 2) - 10

    GridLayout {
        anchors.fill: parent
        columns: 2

        CustomGauge {
            id: speedGauge
            Layout.preferredWidth: mainItem.gaugeSize
            Layout.preferredHeight: mainItem.gaugeSize
            Layout.alignment: Qt.AlignCenter
            maximumValue: 2000
            labelStep: 400
            typeText: "Speed"
            unitText: "rpm"
        }
        CustomGauge {
            id: powerGauge
            Layout.preferredWidth: mainItem.gaugeSize
            Layout.preferredHeight: mainItem.gaugeSize
            Layout.alignment: Qt.AlignCenter
            minimumValue: -30000
            maximumValue: 30000
            labelStep: 10000
            tickmarkScale: 0.001
            tickmarkSuffix: "k"
            typeText: "Power"
            unitText: "W"
        }
        CustomGauge {
            id: currentGauge
            Layout.preferredWidth: mainItem.gaugeSize
            Layout.preferredHeight: mainItem.gaugeSize
            Layout.alignment: Qt.AlignCenter
            minimumValue: -200
            maximumValue: 200
            labelStep: 50
            typeText: "Current"
            unitText: "A"
        }
        CustomGauge {
            id: voltageGauge
            Layout.preferredWidth: mainItem.gaugeSize
            Layout.preferredHeight: mainItem.gaugeSize
            Layout.alignment: Qt.AlignCenter
            maximumValue: 300
            labelStep: 50
            typeText: "Battery"
            unitText: "V"
        }
    }

    Timer {
        running: true
        repeat: true
        interval: 50
        onTriggered: mCommands.getValues()
    }

    Connections {
        target: mCommands

        function onValuesReceived(values, mask) {
            speedGauge.value = Math.abs(values.rpm / 32)
            powerGauge.value = values.current_in * values.v_in
            currentGauge.value = values.current_motor
            voltageGauge.value = values.v_in
        }
    }
}
