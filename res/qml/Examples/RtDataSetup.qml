import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

import Holmer.kelb.commands 1.0
import Holmer.kelb.configparams 1.0
import "qrc:/mobile"

// A vehicle dashboard: current, speed, efficiency, power, the trip and the
// incline, in the rider's units.
Item {
    id: mainItem
    anchors.fill: parent
    anchors.margins: 10

    property Commands mCommands: KelbIf.commands()
    property ConfigParams mMcConf: KelbIf.mcConfig()
    property bool imperial: KelbIf.useImperialUnits()
    readonly property real impFact: imperial ? 0.621371192 : 1.0
    readonly property string speedUnit: imperial ? "mph" : "km/h"
    property int controllers: 1
    property real batteryVolts: 0
    readonly property real gaugeSize: Math.min(width / 2, (height - 60) / 2) - 10

    function updateRanges() {
        var limit = Math.ceil(mMcConf.getParamDouble("l_current_max") * controllers / 5) * 5
        if (limit <= 0) {
            limit = 5
        }
        currentGauge.maximumValue = limit
        currentGauge.minimumValue = -limit
        currentGauge.labelStep = Math.max(1, Math.ceil(limit / 20) * 5)

        // The speed the battery voltage allows with this motor, wheel and gear.
        var flux = mMcConf.getParamDouble("foc_motor_flux_linkage")
        var poles = mMcConf.getParamDouble("si_motor_poles")
        var gear = mMcConf.getParamDouble("si_gear_ratio")
        var wheel = mMcConf.getParamDouble("si_wheel_diameter")
        var volts = mainItem.batteryVolts
        if (volts > 0 && flux > 0 && poles > 0 && gear > 0 && wheel > 0) {
            var rpm = volts * 60 / (Math.sqrt(3) * 2 * Math.PI * flux) / (poles / 2)
            var kmh = rpm / gear * Math.PI * wheel * 60 / 1000
            var top = Math.max(10, Math.ceil(kmh * impFact / 10) * 10)
            speedGauge.maximumValue = top
            speedGauge.labelStep = top / 5
        }
    }

    Component.onCompleted: {
        updateRanges()
        mCommands.emitEmptySetupValues()
    }

    ColumnLayout {
        anchors.fill: parent

        GridLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            columns: 2

            CustomGauge {
                id: currentGauge
                Layout.preferredWidth: mainItem.gaugeSize
                Layout.preferredHeight: mainItem.gaugeSize
                Layout.alignment: Qt.AlignCenter
                minimumValue: -60
                maximumValue: 60
                labelStep: 20
                typeText: "Current"
                unitText: "A"
            }
            CustomGauge {
                id: speedGauge
                Layout.preferredWidth: mainItem.gaugeSize
                Layout.preferredHeight: mainItem.gaugeSize
                Layout.alignment: Qt.AlignCenter
                maximumValue: 60
                labelStep: 10
                typeText: "Speed"
                unitText: mainItem.speedUnit
            }
            CustomGauge {
                id: efficiencyGauge
                Layout.preferredWidth: mainItem.gaugeSize
                Layout.preferredHeight: mainItem.gaugeSize
                Layout.alignment: Qt.AlignCenter
                minimumValue: -50
                maximumValue: 50
                labelStep: 25
                typeText: "Efficiency"
                unitText: mainItem.imperial ? "Wh/mi" : "Wh/km"
            }
            CustomGauge {
                id: powerGauge
                Layout.preferredWidth: mainItem.gaugeSize
                Layout.preferredHeight: mainItem.gaugeSize
                Layout.alignment: Qt.AlignCenter
                minimumValue: -5000
                maximumValue: 5000
                labelStep: 2500
                tickmarkScale: 0.001
                tickmarkSuffix: "k"
                typeText: "Power"
                unitText: "W"
            }
        }

        RowLayout {
            Layout.fillWidth: true

            Label {
                id: tripLabel
                Layout.fillWidth: true
                text: "Trip: 0.00 " + (mainItem.imperial ? "mi" : "km")
            }
            Label {
                id: inclineLabel
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignRight
                text: "Incline: 0 %"
            }
        }
        Button {
            Layout.fillWidth: true
            text: "Reset Odometer"
            onClicked: mCommands.setOdometer(0)
        }
    }

    Timer {
        running: true
        repeat: true
        interval: 100
        onTriggered: {
            mCommands.getValuesSetup()
            mCommands.getImuData(2)
        }
    }

    Connections {
        target: mMcConf

        function onUpdated() {
            updateRanges()
        }
    }

    Connections {
        target: KelbIf

        function onUseImperialUnitsChanged(useImperialUnits) {
            mainItem.imperial = useImperialUnits
            updateRanges()
        }
    }

    Connections {
        target: mCommands

        function onValuesSetupReceived(values, mask) {
            if ((values.num_kelbs !== mainItem.controllers && values.num_kelbs > 0)
                    || (mainItem.batteryVolts <= 0 && values.v_in > 0)) {
                mainItem.controllers = Math.max(values.num_kelbs, 1)
                mainItem.batteryVolts = values.v_in
                updateRanges()
            }
            currentGauge.value = values.current_motor
            speedGauge.value = Math.abs(values.speed * 3.6 * impFact)
            powerGauge.value = values.current_in * values.v_in
            var km = values.tachometer_abs / 1000
            var used = values.watt_hours - values.watt_hours_charged
            efficiencyGauge.value = km > 0.001 ? used / (km * impFact) : 0
            tripLabel.text = "Trip: " + (km * impFact).toFixed(2) + " " + (mainItem.imperial ? "mi" : "km")
        }

        function onValuesImuReceived(values, mask) {
            inclineLabel.text = "Incline: " + (Math.tan(values.pitch) * 100).toFixed(0) + " %"
        }
    }
}
