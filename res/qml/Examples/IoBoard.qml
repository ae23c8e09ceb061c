import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

import Holmer.kelb.commands 1.0
import "qrc:/mobile"

// An IO board's first two analogue inputs as gauges, and its first five PWM
// outputs set with sliders.
Item {
    id: mainItem
    anchors.fill: parent
    anchors.margins: 10

    property Commands mCommands: KelbIf.commands()
    // A round gauge is as high as it is wide: the layout gets both.
    readonly property real gaugeSize: Math.max(0, Math.min(width / 2 - 10, height / 2.2))
    // The IO board's CAN id.
    property int boardId: 104

    ColumnLayout {
        anchors.fill: parent

        RowLayout {
            Layout.fillWidth: true

            CustomGauge {
                id: adc1Gauge
                Layout.preferredWidth: mainItem.gaugeSize
                Layout.preferredHeight: mainItem.gaugeSize
                Layout.alignment: Qt.AlignCenter
                maximumValue: 120
                labelStep: 20
                typeText: "ADC 1"
                unitText: "V"
            }
            CustomGauge {
                id: adc2Gauge
                Layout.preferredWidth: mainItem.gaugeSize
                Layout.preferredHeight: mainItem.gaugeSize
                Layout.alignment: Qt.AlignCenter
                maximumValue: 120
                labelStep: 20
                typeText: "ADC 2"
                unitText: "V"
            }
        }

        Repeater {
            model: 5

            RowLayout {
                required property int index
                Layout.fillWidth: true

                Label {
                    text: "PWM " + (index + 1)
                }
                Slider {
                    Layout.fillWidth: true
                    from: 0
                    to: 1000
                    stepSize: 1
                    // 255 addresses every IO board on the bus.
                    onValueChanged: mCommands.ioBoardSetPwm(255, index, value / 1000)
                }
            }
        }

        Item {
            Layout.fillHeight: true
        }
    }

    Timer {
        running: true
        repeat: true
        interval: 100
        onTriggered: mCommands.ioBoardGetAll(boardId)
    }

    Connections {
        target: mCommands

        function onIoBoardValRx(val) {
            if (val.adc_1_4.length < 2) {
                return
            }
            adc1Gauge.value = val.adc_1_4[0]
            adc2Gauge.value = val.adc_1_4[1]
        }
    }
}
