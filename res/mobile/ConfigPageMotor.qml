import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0

// The motor configuration, parameter by parameter.
ConfigPage {
    id: page
    conf: KelbIf.mcConfig()
    rootElement: "MCConfiguration"
    proposedName: "motor_config.xml"
    savedText: "Mcconf Saved"
    saveFailedText: "Mcconf Save Failed"
    loadedText: "Mcconf Loaded"
    loadFailedText: "Mcconf Load Failed"
    // The wait before the configuration is read again after measuring the
    // offsets.
    property int offsetReadDelay: 5000
    extraActions: [
        { text: "Detect BLDC Parameters...", run: function() { page.notBuilt("Detect BLDC Parameters") } },
        { text: "Detect FOC Parameters...", run: function() { page.notBuilt("Detect FOC Parameters") } },
        { text: "Detect FOC Hall Sensors...", run: function() { page.notBuilt("Detect FOC Hall Sensors") } },
        { text: "Detect FOC Encoder...", run: function() { page.notBuilt("Detect FOC Encoder") } },
        { text: "Measure FOC Offsets", run: function() { page.measureFocOffsets() } },
        { text: "Setup Motor Directions...", run: function() { page.notBuilt("Direction Setup") } }
    ]

    onWriteRequested: mCommands.setMcconf(true)
    onReadRequested: mCommands.getMcconf()
    onReadDefaultRequested: mCommands.getMcconfDefault()

    function notBuilt(title) {
        KelbIf.emitMessageDialog(title, "The detection and setup dialogs are not part of this build yet.", false,
                                 false)
    }

    function measureFocOffsets() {
        if (!KelbIf.isPortConnected()) {
            KelbIf.emitMessageDialog("Measure FOC Offsets", "Not Connected", false, false)
            return
        }
        offsetsDialog.open()
    }

    // The long names of parameters the board did not take, one a line.
    function truncatedText(paramsNotSet) {
        var t = "The following parameters were truncated or not updated. That can happen because they were set "
                + "outside their allowed limits or because the write failed. In case the write failed you can try "
                + "writing them again:"
        for (var i = 0; i < paramsNotSet.length; i++)
            t += "\n" + conf.getLongName(paramsNotSet[i])
        return t
    }

    Connections {
        target: KelbIf
        function onConfigurationChanged() {
            page.reloadGroups()
        }
    }

    Connections {
        target: page.mCommands
        function onMcConfigCheckResult(paramsNotSet) {
            if (paramsNotSet.length > 0)
                KelbIf.emitMessageDialog("Parameters truncated", page.truncatedText(paramsNotSet), false, false)
        }
    }

    Timer {
        id: offsetReadTimer
        objectName: "offsetReadTimer"
        interval: page.offsetReadDelay
        onTriggered: page.mCommands.getMcconf()
    }

    Dialog {
        id: offsetsDialog
        objectName: "offsetsDialog"
        parent: page.dialogParent ? page.dialogParent : Overlay.overlay
        modal: true
        Overlay.modal: Rectangle {
            color: "#AA000000"
        }
        title: "Measure Offsets"
        standardButtons: Dialog.Ok | Dialog.Cancel
        width: parent ? parent.width - 20 : 300
        x: 10
        y: 10
        ColumnLayout {
            anchors.fill: parent
            Text {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                color: Utility.getAppHexColor("lightText")
                text: "This is going to measure and store all offsets. Make sure that the motor is not moving or "
                      + "disconnected. Motor rotation during the measurement will cause an invalid result. Do you "
                      + "want to continue?"
            }
        }
        onAccepted: {
            page.mCommands.sendTerminalCmd("foc_dc_cal")
            offsetReadTimer.restart()
        }
    }
}
