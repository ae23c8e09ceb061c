import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

import Holmer.kelb.commands 1.0
import Holmer.kelb.configparams 1.0
import "qrc:/mobile"

// A realtime dashboard: current, duty, speed and power, with ranges that
// follow the motor's current limit and the readings.
Item {
    id: mainItem
    anchors.fill: parent
    anchors.margins: 10

    property Commands mCommands: KelbIf.commands()
    property ConfigParams mMcConf: KelbIf.mcConfig()
    readonly property real gaugeSize: Math.min(width / 2, (height - 30) / 2) - 10

    function updateCurrentRange() {
        var limit = Math.ceil(mMcConf.getParamDouble("l_current_max") / 5) * 5
        if (limit <= 0) {
            limit = 5
        }
        currentGauge.maximumValue = limit
        currentGauge.minimumValue = -limit
        currentGauge.labelStep = Math.max(1, Math.ceil(limit / 20) * 5)
    }

    // A range that grows in whole steps with the readings and never shrinks.
    function grow(gauge, value, step) {
        var need = Math.ceil(Math.abs(value) / step) * step
        if (need > gauge.maximumValue) {
            gauge.maximumValue = need
            gauge.labelStep = need / 4
            if (gauge.minimumValue < 0) {
                gauge.minimumValue = -need
            }
        }
    }

    Component.onCompleted: {
        updateCurrentRange()
        mCommands.emitEmptyValues()
    }

    ColumnLayout {
        anchors.fill: parent

        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: KelbIf.getConnectedPortName()
            elide: Text.ElideRight
        }

        // Each gauge sits in the middle of its share of the page, so that
        // a window wider or taller than the gauges need is filled evenly.
        GridLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            columns: 2

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                CustomGauge {
                    id: currentGauge
                    anchors.centerIn: parent
                    width: mainItem.gaugeSize
                    height: mainItem.gaugeSize
                    minimumValue: -60
                    maximumValue: 60
                    labelStep: 20
                    typeText: "Current"
                    unitText: "A"
                }
            }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                CustomGauge {
                    id: dutyGauge
                    anchors.centerIn: parent
                    width: mainItem.gaugeSize
                    height: mainItem.gaugeSize
                    minimumValue: -100
                    maximumValue: 100
                    labelStep: 25
                    typeText: "Duty"
                    unitText: "%"
                }
            }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                CustomGauge {
                    id: erpmGauge
                    anchors.centerIn: parent
                    width: mainItem.gaugeSize
                    height: mainItem.gaugeSize
                    minimumValue: -20
                    maximumValue: 20
                    labelStep: 5
                    precision: 1
                    typeText: "ERPM"
                    unitText: "x1000"
                }
            }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                CustomGauge {
                    id: powerGauge
                    anchors.centerIn: parent
                    width: mainItem.gaugeSize
                    height: mainItem.gaugeSize
                    minimumValue: -1000
                    maximumValue: 1000
                    labelStep: 250
                    typeText: "Power"
                    unitText: "W"
                }
            }
        }
    }

    Timer {
        running: true
        repeat: true
        interval: 50
        onTriggered: mCommands.getValues()
    }

    Connections {
        target: mMcConf

        function onUpdated() {
            updateCurrentRange()
        }
    }

    Connections {
        target: mCommands

        function onValuesReceived(values, mask) {
            currentGauge.value = values.current_motor
            dutyGauge.value = values.duty_now * 100
            grow(erpmGauge, values.rpm / 1000, 5)
            erpmGauge.value = values.rpm / 1000
            var power = values.current_in * values.v_in
            grow(powerGauge, power, 250)
            powerGauge.value = power
        }
    }
}
