import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

import Holmer.kelb.commands 1.0

// A template for polling every kind of reply. Enable the requests you need
// in the timer below; each answer arrives in the matching handler.
Item {
    id: mainItem
    anchors.fill: parent
    anchors.margins: 5

    property Commands mCommands: KelbIf.commands()

    ScrollView {
        anchors.fill: parent
        clip: true

        Label {
            id: valText
            width: mainItem.width
            wrapMode: Text.Wrap
            font.family: "DejaVu Sans Mono"
            text: "Enable the requests in the timer of this script to see the replies here."
        }
    }

    Timer {
        running: true
        repeat: true
        interval: 100

        onTriggered: {
            // Uncomment the requests you want; every one adds traffic on
            // the link, so ask only for what you use.
            //            mCommands.getValues()
            //            mCommands.getValuesSetup()
            //            mCommands.bmsGetValues()
            //            mCommands.ioBoardGetAll(104)
            //            mCommands.getStats(0xFFFFFFFF)
            //            mCommands.getGnss(0xFFFF)
            //            mCommands.getImuData(0xFFFF)
        }
    }

    Connections {
        target: mCommands

        function onValuesReceived(values, mask) {
            valText.text = "Values\n" +
                    "Input voltage : " + values.v_in.toFixed(2) + " V\n" +
                    "Motor current : " + values.current_motor.toFixed(2) + " A\n" +
                    "ERPM          : " + values.rpm.toFixed(0) + "\n" +
                    "Duty          : " + (values.duty_now * 100).toFixed(1) + " %\n" +
                    "Fault         : " + values.fault_str
        }

        function onValuesSetupReceived(values, mask) {
            valText.text = "Setup values\n" +
                    "Speed         : " + (values.speed * 3.6).toFixed(1) + " km/h\n" +
                    "Battery level : " + (values.battery_level * 100).toFixed(0) + " %\n" +
                    "Controllers   : " + values.num_kelbs
        }

        function onBmsValuesRx(val) {
            valText.text = "BMS\n" +
                    "Total voltage : " + val.v_tot.toFixed(2) + " V\n" +
                    "Current       : " + val.i_in_ic.toFixed(2) + " A\n" +
                    "Cells         : " + val.v_cells.length
        }

        function onIoBoardValRx(val) {
            var text = "IO board " + val.id + "\n"
            for (var i = 0; i < val.adc_1_4.length; i++) {
                text += "ADC " + (i + 1) + " : " + val.adc_1_4[i].toFixed(3) + " V\n"
            }
            valText.text = text
        }

        function onStatsRx(val, mask) {
            valText.text = "Statistics\n" +
                    "Average speed : " + (val.speed_avg * 3.6).toFixed(1) + " km/h\n" +
                    "Maximum power : " + val.power_max.toFixed(0) + " W\n" +
                    "Counting for  : " + val.count_time.toFixed(0) + " s"
        }

        function onGnssRx(val, mask) {
            valText.text = "GNSS\n" +
                    "Position : " + val.lat.toFixed(6) + ", " + val.lon.toFixed(6) + "\n" +
                    "Height   : " + val.height.toFixed(1) + " m\n" +
                    "Speed    : " + (val.speed * 3.6).toFixed(1) + " km/h"
        }

        function onValuesImuReceived(val, mask) {
            valText.text = "IMU\n" +
                    "Roll  : " + (val.roll * 180 / Math.PI).toFixed(1) + " deg\n" +
                    "Pitch : " + (val.pitch * 180 / Math.PI).toFixed(1) + " deg\n" +
                    "Yaw   : " + (val.yaw * 180 / Math.PI).toFixed(1) + " deg"
        }
    }
}
