import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0

// The motor configuration, parameter by parameter.
ConfigPage {
    id: page
    conf: KelbIf.mcConfig()
    configName: "the motor configuration"
    writtenAck: "Motor config write OK"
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
        { text: "Detect BLDC Parameters...", run: function() { page.openDetection(bldcLoader) } },
        { text: "Detect FOC Parameters...", run: function() { page.openDetection(focLoader) } },
        { text: "Detect FOC Hall Sensors...", run: function() { page.openDetection(hallLoader) } },
        { text: "Detect FOC Encoder...", run: function() { page.openDetection(encoderLoader) } },
        { text: "Measure FOC Offsets", run: function() { page.measureFocOffsets() } },
        { text: "Setup Motor Directions...", run: function() { directionBox.open() } }
    ]

    onWriteRequested: currentCheckQuestion.check(function() { mCommands.setMcconf(true) })
    onReadRequested: mCommands.getMcconf()
    onReadDefaultRequested: mCommands.getMcconfDefault()

    // A detection screen is made when first asked for and keeps its
    // figures while the page lives.
    function openDetection(loader) {
        if (loader.item)
            loader.item.openDialog()
        else
            loader.active = true
    }

    Loader {
        id: bldcLoader
        objectName: "bldcLoader"
        active: false
        source: "DetectBldc.qml"
        onLoaded: item.openDialog()
    }
    Loader {
        id: focLoader
        objectName: "focLoader"
        active: false
        source: "DetectFocParam.qml"
        onLoaded: item.openDialog()
    }
    Loader {
        id: hallLoader
        objectName: "hallLoader"
        active: false
        source: "DetectFocHall.qml"
        onLoaded: item.openDialog()
    }
    Loader {
        id: encoderLoader
        objectName: "encoderLoader"
        active: false
        source: "DetectFocEncoder.qml"
        onLoaded: item.openDialog()
    }
    HeldDialog {
        id: directionBox
        objectName: "directionBox"
        parent: page
        title: "Direction Setup"
        standardButtons: Dialog.Close
        screenSource: "DirectionSetup.qml"
        screenProperties: ({ dialogParent: page })
        openCall: "scanCan"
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

    // A write the board did not acknowledge is told apart from one it took
    // in part: the read after it reports first what differs, then that the
    // write went unconfirmed, so the box waits for the end of that turn.
    property var notSetPending: null
    property bool notSetUnconfirmed: false

    function showTruncated() {
        if (!notSetPending)
            return
        var text = truncatedText(notSetPending)
        if (notSetUnconfirmed)
            text = "The controller did not confirm the write: it answered, and still holds its earlier values. "
                   + "\n\n" + text
        notSetPending = null
        notSetUnconfirmed = false
        KelbIf.emitMessageDialog("Parameters truncated", text, false, false)
    }

    // A write that the read after it finds whole is told as written; one
    // that did not come through is told by the box above, or here when the
    // board answered nothing.
    property int writeWaitMs: 5000
    property bool writeUnconfirmed: false

    // What the page said of the last write, as the status line showed it.
    property string writeNote: ""

    function tellWrite(text, good) {
        writeNote = text
        KelbIf.emitStatusMessage(text, good)
    }

    function tellWriteResult() {
        if (page.writeUnconfirmed)
            tellWrite("The controller did not confirm the write: it answered, and still holds its earlier values.",
                      false)
        else
            tellWrite("Motor configuration written.", true)
    }

    Timer {
        id: writeTimer
        interval: page.writeWaitMs
        onTriggered: page.tellWrite("The controller did not answer the write; check the link and try again.", false)
    }

    Connections {
        target: page.mCommands
        function onMcConfigWriteSent(checkSet) {
            if (!checkSet)
                return
            page.writeUnconfirmed = false
            writeTimer.restart()
            page.tellWrite("Writing the motor configuration\u2026", true)
        }
        function onMcConfigCheckResult(paramsNotSet) {
            const waited = writeTimer.running
            writeTimer.stop()
            if (paramsNotSet.length === 0) {
                if (waited)
                    Qt.callLater(page.tellWriteResult)
                return
            }
            page.notSetPending = paramsNotSet
            page.notSetUnconfirmed = false
            Qt.callLater(page.showTruncated)
        }
        function onMcConfigWriteUnconfirmed() {
            page.writeUnconfirmed = true
            if (page.notSetPending)
                page.notSetUnconfirmed = true
        }
    }

    Timer {
        id: offsetReadTimer
        objectName: "offsetReadTimer"
        interval: page.offsetReadDelay
        onTriggered: page.mCommands.getMcconf()
    }

    Dialog {
        background: DialogPanel {}
        id: offsetsDialog
        objectName: "offsetsDialog"
        parent: page.dialogParent ? page.dialogParent : Overlay.overlay
        modal: true
        Overlay.modal: ModalShade {}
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

    CurrentCheckQuestion {
        id: currentCheckQuestion
        objectName: "currentCheckQuestion"
        parent: page.dialogParent ? page.dialogParent : page
    }
}
