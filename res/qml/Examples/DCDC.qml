import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

import Holmer.kelb.commands 1.0
import "qrc:/mobile"

// A DC/DC converter on an IO board: its input and output voltage, its
// temperature and current as gauges, and its output set with a slider.
Item {
    id: mainItem
    anchors.fill: parent
    anchors.margins: 10

    property Commands mCommands: KelbIf.commands()
    // A round gauge is as high as it is wide: the layout gets both.
    readonly property real gaugeSize: Math.max(0, Math.min(width / 2 - 10, height / 2.6))
    // The IO board's CAN id.
    property int boardId: 104

    ColumnLayout {
        anchors.fill: parent

        GridLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            columns: 2

            CustomGauge {
                id: vInGauge
                Layout.preferredWidth: mainItem.gaugeSize
                Layout.preferredHeight: mainItem.gaugeSize
                Layout.alignment: Qt.AlignCenter
                maximumValue: 120
                labelStep: 20
                typeText: "V In"
                unitText: "V"
            }
            CustomGauge {
                id: vOutGauge
                Layout.preferredWidth: mainItem.gaugeSize
                Layout.preferredHeight: mainItem.gaugeSize
                Layout.alignment: Qt.AlignCenter
                maximumValue: 30
                labelStep: 5
                typeText: "V Out"
                unitText: "V"
            }
            CustomGauge {
                id: tempGauge
                Layout.preferredWidth: mainItem.gaugeSize
                Layout.preferredHeight: mainItem.gaugeSize
                Layout.alignment: Qt.AlignCenter
                minimumValue: -20
                maximumValue: 120
                labelStep: 20
                typeText: "Temp"
                unitText: "degC"
            }
            CustomGauge {
                id: currentGauge
                Layout.preferredWidth: mainItem.gaugeSize
                Layout.preferredHeight: mainItem.gaugeSize
                Layout.alignment: Qt.AlignCenter
                maximumValue: 20
                labelStep: 5
                typeText: "Current"
                unitText: "A"
            }
        }

        Label {
            text: "Output: " + outSlider.value.toFixed(0)
        }
        Slider {
            id: outSlider
            Layout.fillWidth: true
            from: 0
            to: 150
            stepSize: 1
            // 255 addresses every IO board on the bus.
            onValueChanged: mCommands.ioBoardSetPwm(255, 0, value / 1000)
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
            if (val.adc_1_4.length < 4) {
                return
            }
            vInGauge.value = val.adc_1_4[0]
            vOutGauge.value = val.adc_1_4[1]
            tempGauge.value = val.adc_1_4[2]
            currentGauge.value = val.adc_1_4[3]
        }
    }
}
