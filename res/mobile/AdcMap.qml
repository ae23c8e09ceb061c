import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import "DetectMath.js" as DetectMath

// Maps the two ADC inputs live: their ends, and the first one's centre, go
// into the app configuration.
Item {
    id: root
    property real vMin: 0.0
    property real vMax: 0.0
    property real vCenter: 0.0
    property real vNow: 0.0
    property real valueNow: 0.5
    property real vMin2: 0.0
    property real vMax2: 0.0
    property real vNow2: 0.0
    property real valueNow2: 0.5
    property bool resetDone: true
    readonly property string resultText: "Val: " + valueNow.toFixed(2) + "    Val2: " + valueNow2.toFixed(2) + "\n"
                                         + "Now: " + vNow.toFixed(2) + " V  Now2: " + vNow2.toFixed(2) + " V\n"
                                         + "Min: " + vMin.toFixed(2) + " V  Min2: " + vMin2.toFixed(2) + " V\n"
                                         + "Max: " + vMax.toFixed(2) + " V  Max2: " + vMax2.toFixed(2) + " V\n"
                                         + "Ctr: " + vCenter.toFixed(2) + " V"
    implicitHeight: column.implicitHeight

    function applyMapping() {
        var app = KelbIf.appConfig()
        app.updateParamDouble("app_adc_conf.voltage_start", vMin)
        app.updateParamDouble("app_adc_conf.voltage_end", vMax)
        app.updateParamDouble("app_adc_conf.voltage_center", vCenter)
        app.updateParamDouble("app_adc_conf.voltage2_start", vMin2)
        app.updateParamDouble("app_adc_conf.voltage2_end", vMax2)
        KelbIf.emitStatusMessage(qsTr("Start, End and Center ADC Voltages Applied"), true)
        KelbIf.commands().setAppConf()
    }

    function reset() {
        vMin = 0
        vMax = 0
        vCenter = 0
        vMin2 = 0
        vMax2 = 0
        resetDone = true
    }

    function showHelp() {
        var info = KelbIf.infoConfig()
        KelbIf.emitMessageDialog(info.getLongName("app_adc_mapping_help"),
                                 info.getDescription("app_adc_mapping_help"), true, true)
    }

    Timer {
        interval: 50
        repeat: true
        running: root.visible
        onTriggered: {
            if (KelbIf.isPortConnected())
                KelbIf.commands().getDecodedAdc()
        }
    }

    Connections {
        target: KelbIf.commands()
        enabled: root.visible
        function onDecodedAdcReceived(value, voltage, value2, voltage2) {
            root.valueNow = value
            root.vNow = voltage
            root.valueNow2 = value2
            root.vNow2 = voltage2
            var s1 = DetectMath.track({ min: root.vMin, max: root.vMax, center: root.vCenter,
                                        fresh: root.resetDone }, voltage, true)
            var s2 = DetectMath.track({ min: root.vMin2, max: root.vMax2, center: 0, fresh: root.resetDone },
                                      voltage2, false)
            root.resetDone = false
            root.vMin = s1.min
            root.vMax = s1.max
            root.vCenter = s1.center
            root.vMin2 = s2.min
            root.vMax2 = s2.max
        }
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right

        DetectResultText {
            objectName: "resultArea"
            Layout.minimumHeight: 0
            text: root.resultText
        }
        ProgressBar {
            Layout.fillWidth: true
            from: 0
            to: 1
            value: root.valueNow
        }
        ProgressBar {
            Layout.fillWidth: true
            from: 0
            to: 1
            value: root.valueNow2
        }
        RowLayout {
            Layout.fillWidth: true
            Button {
                Layout.fillWidth: true
                text: qsTr("Help")
                onClicked: root.showHelp()
            }
            Button {
                Layout.fillWidth: true
                text: qsTr("Reset")
                onClicked: root.reset()
            }
        }
        Button {
            Layout.fillWidth: true
            text: qsTr("Apply and Write")
            onClicked: root.applyMapping()
        }
    }
}
