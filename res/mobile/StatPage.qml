import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import Holmer.kelb.commands 1.0
import "GaugeMath.js" as GaugeMath

// What the controllers counted since they started, and over the trip.
Item {
    id: statPage
    property Commands mCommands: KelbIf.commands()
    property alias sinceStartText: sinceText.text
    property alias tripText: tripText.text

    Component.onCompleted: {
        mCommands.emitEmptySetupValues()
        mCommands.emitEmptyStats()
    }

    function showSetup(values) {
        sinceText.text = "Ah Drawn   : " + (values.amp_hours * 1000).toFixed(1) + " mAh\n"
                + "Ah Charged : " + (values.amp_hours_charged * 1000).toFixed(1) + " mAh\n"
                + "Wh Drawn   : " + values.watt_hours.toFixed(3) + " Wh\n"
                + "Wh Charged : " + values.watt_hours_charged.toFixed(3) + " Wh\n"
                + "Dist       : " + values.tachometer.toFixed(2) + " m\n"
                + "Dist Abs   : " + values.tachometer_abs.toFixed(2) + " m"
    }

    function showStats(val) {
        var imperial = KelbIf.useImperialUnits()
        var f = GaugeMath.unitFactor(imperial)
        var speedUnit = " " + GaugeMath.speedUnit(imperial)
        // Without a distance there is no energy per distance to show.
        var efficiency = val.efficiency() / f
        tripText.text = "Time       : " + GaugeMath.hms(val.count_time * 1000) + "\n"
                + "Distance   : " + val.distance().toFixed(2) + " m\n"
                + "Efficiency : " + (isFinite(efficiency) ? efficiency.toFixed(3) : "-") + (imperial ? " Wh/mi" : " Wh/km") + "\n"
                + "Energy     : " + val.energy().toFixed(3) + " Wh\n"
                + "Ah         : " + val.ah().toFixed(3) + " Ah\n"
                + "Speed Avg  : " + (val.speed_avg * 3.6 * f).toFixed(1) + speedUnit + "\n"
                + "Speed Max  : " + (val.speed_max * 3.6 * f).toFixed(1) + speedUnit + "\n"
                + "Power Avg  : " + val.power_avg.toFixed(1) + " W\n"
                + "Power Max  : " + val.power_max.toFixed(1) + " W\n"
                + "T Mot Avg  : " + val.temp_motor_avg.toFixed(1) + " \u00B0C\n"
                + "T Mot Max  : " + val.temp_motor_max.toFixed(1) + " \u00B0C\n"
                + "T FET Avg  : " + val.temp_mos_avg.toFixed(1) + " \u00B0C\n"
                + "T FET Max  : " + val.temp_mos_max.toFixed(1) + " \u00B0C\n"
                + "I Avg      : " + val.current_avg.toFixed(1) + " A\n"
                + "I Max      : " + val.current_max.toFixed(1) + " A"
    }

    Connections {
        target: mCommands
        function onValuesSetupReceived(values, mask) { showSetup(values) }
        function onStatsRx(val, mask) { showStats(val) }
    }

    ScrollView {
        anchors.fill: parent
        anchors.margins: 20
        contentWidth: availableWidth

        ColumnLayout {
            width: parent.width
            GroupBox {
                Layout.fillWidth: true
                title: qsTr("Since Start")
                Text {
                    id: sinceText
                    objectName: "sinceStartText"
                    color: Utility.getAppHexColor("lightText")
                    font.family: "DejaVu Sans Mono"
                    textFormat: Text.PlainText
                }
            }
            GroupBox {
                Layout.fillWidth: true
                title: qsTr("Trip")
                ColumnLayout {
                    anchors.fill: parent
                    Text {
                        id: tripText
                        objectName: "tripText"
                        color: Utility.getAppHexColor("lightText")
                        font.family: "DejaVu Sans Mono"
                        textFormat: Text.PlainText
                    }
                    ShadowButton {
                        text: qsTr("Reset")
                        onClicked: mCommands.resetStats(false)
                    }
                }
            }
        }
    }
}
