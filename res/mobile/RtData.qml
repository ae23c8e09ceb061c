import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import Holmer.kelb.commands 1.0
import Holmer.kelb.configparams 1.0
import "GaugeMath.js" as GaugeMath

// Four gauges (motor current, duty, ERPM, power) and ten value lines.
Item {
    id: rtData
    property bool updateData: true
    property Commands mCommands: KelbIf.commands()
    property ConfigParams mcConf: KelbIf.mcConfig()
    property bool isHorizontal: width > height
    property bool gotReply: false
    readonly property int textLines: 10
    readonly property real gaugeSize: Math.max(50, Math.min(width / 2 - 10,
        (height - lineMetrics.height * (isHorizontal ? 5 : 10)) / (isHorizontal ? 1 : 2)
            - (isHorizontal ? 30 : 20)))
    property alias currentGauge: currentGauge
    property alias dutyGauge: dutyGauge
    property alias rpmGauge: rpmGauge
    property alias powerGauge: powerGauge
    property alias leftText: valText.text
    property alias rightText: valText2.text

    Component.onCompleted: mCommands.emitEmptyValues()

    FontMetrics {
        id: lineMetrics
        font.family: "DejaVu Sans Mono"
    }

    function updateCurrentScale() {
        var s = GaugeMath.currentScale(mcConf.getParamDouble("l_current_max"), currentGauge.maximumValue)
        currentGauge.maximumValue = s.max
        currentGauge.minimumValue = -s.max
        currentGauge.labelStep = s.step
    }

    function showValues(values) {
        currentGauge.value = values.current_motor
        dutyGauge.value = values.duty_now * 100.0

        var rpmMax = GaugeMath.rpmMaxThousands(values.v_in, mcConf.getParamDouble("foc_motor_flux_linkage"))
        var rpmRange = GaugeMath.bandMax(rpmMax, rpmGauge.maximumValue, 0.6)
        if (rpmRange > 0 && rpmRange !== rpmGauge.maximumValue) {
            rpmGauge.maximumValue = rpmRange
            rpmGauge.minimumValue = -rpmRange
        }
        rpmGauge.value = values.rpm / 1000

        var pMax = GaugeMath.powerMax(values.v_in, mcConf.getParamDouble("l_in_current_max"),
                                      mcConf.getParamDouble("l_current_max"), mcConf.getParamDouble("l_watt_max"))
        var pRange = GaugeMath.bandMax(pMax, powerGauge.maximumValue, 0.6)
        if (pRange > 0 && pRange !== powerGauge.maximumValue) {
            powerGauge.maximumValue = pRange
            powerGauge.minimumValue = -pRange
        }
        powerGauge.value = values.current_in * values.v_in

        valText.text = "Battery    : " + values.v_in.toFixed(2) + " V\n"
                + "I Battery  : " + values.current_in.toFixed(2) + " A\n"
                + "Temp MOS   : " + values.temp_mos.toFixed(2) + " \u00B0C\n"
                + "Temp Motor : " + values.temp_motor.toFixed(2) + " \u00B0C\n"
                + "Ah Draw    : " + (values.amp_hours * 1000.0).toFixed(1) + " mAh"
        valText2.text = "Ah Charge  : " + (values.amp_hours_charged * 1000.0).toFixed(1) + " mAh\n"
                + "Wh Draw    : " + values.watt_hours.toFixed(2) + " Wh\n"
                + "Wh Charge  : " + values.watt_hours_charged.toFixed(2) + " Wh\n"
                + "ABS Tacho  : " + values.tachometer_abs + " Counts\n"
                + "Fault      : " + values.fault_str
        gotReply = true
    }

    Connections {
        target: mcConf
        function onUpdated() { updateCurrentScale() }
    }

    Connections {
        target: mCommands
        enabled: rtData.updateData
        function onValuesReceived(values, mask) { showValues(values) }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 5

        GridLayout {
            Layout.alignment: Qt.AlignHCenter
            columns: isHorizontal ? 4 : 2
            columnSpacing: 5
            rowSpacing: 5

            CustomGauge {
                id: currentGauge
                objectName: "currentGauge"
                Layout.preferredWidth: gaugeSize
                Layout.preferredHeight: gaugeSize
                maximumValue: 100
                minimumValue: -100
                labelStep: 20
                typeText: "Current"
                unitText: "A"
            }
            CustomGauge {
                id: dutyGauge
                objectName: "dutyGauge"
                Layout.preferredWidth: gaugeSize
                Layout.preferredHeight: gaugeSize
                maximumValue: 100
                minimumValue: -100
                labelStep: 20
                typeText: "Duty"
                unitText: "%"
            }
            CustomGauge {
                id: rpmGauge
                objectName: "rpmGauge"
                Layout.preferredWidth: gaugeSize
                Layout.preferredHeight: gaugeSize
                maximumValue: 100
                minimumValue: -100
                labelStep: maximumValue > 60 ? 20 : 10
                typeText: "ERPM"
                unitText: "x1000"
            }
            CustomGauge {
                id: powerGauge
                objectName: "powerGauge"
                Layout.preferredWidth: gaugeSize
                Layout.preferredHeight: gaugeSize
                maximumValue: 10000
                minimumValue: -10000
                labelStep: 2000
                tickmarkScale: 0.001
                tickmarkSuffix: "k"
                typeText: "Power"
                unitText: "W"
            }
        }

        GridLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 10
            columns: isHorizontal ? 2 : 1
            Text {
                id: valText
                objectName: "leftText"
                Layout.fillWidth: true
                color: Utility.getAppHexColor("lightText")
                font.family: "DejaVu Sans Mono"
                textFormat: Text.PlainText
                text: KelbIf.getConnectedPortName()
            }
            Text {
                id: valText2
                objectName: "rightText"
                Layout.fillWidth: true
                color: Utility.getAppHexColor("lightText")
                font.family: "DejaVu Sans Mono"
                textFormat: Text.PlainText
            }
        }
        Item {
            Layout.fillHeight: true
        }
    }
}
