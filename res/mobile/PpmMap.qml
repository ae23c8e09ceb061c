import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import "DetectMath.js" as DetectMath

// Maps a PPM input live: the user moves the throttle to both ends and lets it
// rest, and the ends and the centre go into the app configuration.
Item {
    id: root
    property real msMin: 0.0
    property real msMax: 0.0
    property real msCenter: 0.0
    property real msNow: 0.0
    property real valueNow: 0.5
    property bool resetDone: true
    readonly property string resultText: "Value  : " + valueNow.toFixed(2) + "\n"
                                         + "Now    : " + msNow.toFixed(4) + " ms\n"
                                         + "Min    : " + msMin.toFixed(4) + " ms\n"
                                         + "Max    : " + msMax.toFixed(4) + " ms\n"
                                         + "Center : " + msCenter.toFixed(4) + " ms"
    implicitHeight: column.implicitHeight

    function isValid() {
        return DetectMath.ppmValid(msMin, msMax)
    }

    function applyMapping() {
        if (!isValid()) {
            KelbIf.emitMessageDialog(qsTr("Apply Mapping"),
                                     qsTr("Mapped values are not valid. Move the throttle to min, then to max and "
                                          + "then leave it in the center."), false, false)
            return false
        }
        var app = KelbIf.appConfig()
        app.updateParamDouble("app_ppm_conf.pulse_start", msMin)
        app.updateParamDouble("app_ppm_conf.pulse_end", msMax)
        app.updateParamDouble("app_ppm_conf.pulse_center", msCenter)
        KelbIf.emitStatusMessage(qsTr("Start, End and Center Pulselengths Applied"), true)
        KelbIf.commands().setAppConf()
        return true
    }

    function reset() {
        msMin = 0
        msMax = 0
        msCenter = 0
        resetDone = true
    }

    function showHelp() {
        var info = KelbIf.infoConfig()
        KelbIf.emitMessageDialog(info.getLongName("app_ppm_mapping_help"),
                                 info.getDescription("app_ppm_mapping_help"), true, true)
    }

    Timer {
        interval: 50
        repeat: true
        running: root.visible
        onTriggered: {
            if (KelbIf.isPortConnected())
                KelbIf.commands().getDecodedPpm()
        }
    }

    Connections {
        target: KelbIf.commands()
        enabled: root.visible
        function onDecodedPpmReceived(value, lastLen) {
            root.valueNow = value
            root.msNow = lastLen
            var s = DetectMath.track({ min: root.msMin, max: root.msMax, center: root.msCenter,
                                       fresh: root.resetDone }, lastLen, true)
            root.resetDone = false
            root.msMin = s.min
            root.msMax = s.max
            root.msCenter = s.center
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
            from: -1
            to: 1
            value: root.valueNow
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
