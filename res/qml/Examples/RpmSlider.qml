import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

import Holmer.kelb.commands 1.0
import "qrc:/mobile"

// Duty control with a slider and two gauges. The slider only drives the
// motor while "Active" is checked; otherwise it snaps back to zero.
Item {
    id: mainItem
    anchors.fill: parent
    anchors.margins: 10

    property Commands mCommands: KelbIf.commands()
    // A round gauge is as high as it is wide: the layout gets both.
    readonly property real gaugeSize: Math.max(0, Math.min(width / 2 - 10, height - 100))

    ColumnLayout {
        anchors.fill: parent

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true

            CustomGauge {
                id: speedGauge
                Layout.preferredWidth: mainItem.gaugeSize
                Layout.preferredHeight: mainItem.gaugeSize
                Layout.alignment: Qt.AlignCenter
                maximumValue: 12000
                labelStep: 2000
                typeText: "Speed"
                unitText: "rpm"
            }
            CustomGauge {
                id: voltageGauge
                Layout.preferredWidth: mainItem.gaugeSize
                Layout.preferredHeight: mainItem.gaugeSize
                Layout.alignment: Qt.AlignCenter
                maximumValue: 60
                labelStep: 10
                precision: 1
                typeText: "Motor"
                unitText: "V"
            }
        }

        CheckBox {
            id: activeBox
            text: "Active"
            onCheckedChanged: {
                if (!checked) {
                    dutySlider.value = 0
                    mCommands.setDutyCycle(0)
                }
            }
        }
        Label {
            text: "Duty: " + dutySlider.value.toFixed(0) + " %"
        }
        Slider {
            id: dutySlider
            Layout.fillWidth: true
            from: 0
            to: 100
            stepSize: 1
            enabled: activeBox.checked
        }
    }

    Timer {
        running: true
        repeat: true
        interval: 50
        onTriggered: {
            mCommands.getValues()
            if (activeBox.checked) {
                mCommands.sendAlive()
                mCommands.setDutyCycle(dutySlider.value / 100)
            }
        }
    }

    Connections {
        target: mCommands

        function onValuesReceived(values, mask) {
            speedGauge.value = Math.abs(values.rpm / 5)
            voltageGauge.value = Math.abs(values.v_in * values.duty_now)
        }
    }
}
