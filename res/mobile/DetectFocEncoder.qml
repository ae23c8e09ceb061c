import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0

// Measures the offset, ratio and direction of a FOC motor's encoder and puts
// them into the motor configuration (the page writes it).
Item {
    id: root
    property Item dialogParent: parent
    property real dialogMaxHeight: dialogParent ? dialogParent.height : 600
    property real mOffset: 0.0
    property real mRatio: 0.0
    property bool mInverted: false
    property alias dialog: dialog
    property alias question: question
    property alias currentBox: currentBox
    readonly property string resultText: "Offset   : " + mOffset.toFixed(1) + "\n"
                                         + "Ratio    : " + mRatio.toFixed(1) + "\n"
                                         + "Inverted : " + (mInverted ? "true" : "false")

    function openDialog() {
        dialog.open()
    }

    function showHelp() {
        var info = KelbIf.infoConfig()
        KelbIf.emitMessageDialog(info.getLongName("help_foc_encoder_detect"),
                                 info.getDescription("help_foc_encoder_detect"), true, true)
    }

    function detect() {
        if (!KelbIf.isPortConnected()) {
            KelbIf.emitMessageDialog(qsTr("Connection Error"),
                                     qsTr("The KELB is not connected. Please connect it to run detection."),
                                     false, false)
            return
        }
        question.ask(qsTr("Detect FOC Encoder Parameters"),
                     qsTr("This is going to turn the motor slowly. Make sure that nothing is in the way."), false,
                     function() { KelbIf.commands().measureEncoder(currentBox.realValue) })
    }

    function applyResult() {
        var mc = KelbIf.mcConfig()
        mc.updateParamDouble("foc_encoder_offset", mOffset)
        mc.updateParamDouble("foc_encoder_ratio", mRatio)
        mc.updateParamBool("foc_encoder_inverted", mInverted)
        KelbIf.emitStatusMessage(qsTr("Encoder Parameters Applied"), true)
        dialog.close()
    }

    Connections {
        target: KelbIf.commands()
        function onEncoderParamReceived(res) {
            // Firmware without encoder support answers with an offset no
            // encoder can have.
            if (res.offset > 1000.0) {
                KelbIf.emitStatusMessage(qsTr("Encoder not enabled in firmware"), false)
                KelbIf.emitMessageDialog(qsTr("Error"),
                                         qsTr("Encoder support is not enabled. Enable it in the general settings."),
                                         false, false)
                return
            }
            KelbIf.emitStatusMessage(qsTr("Encoder Result Received"), true)
            mOffset = res.offset
            mRatio = res.ratio
            mInverted = res.inverted
        }
    }

    DetectQuestion {
        id: question
        objectName: "question"
        parent: root.dialogParent
    }

    DetectFrame {
        id: dialog
        objectName: "dialog"
        parent: root.dialogParent
        maxHeight: root.dialogMaxHeight

        DoubleSpinBox {
            id: currentBox
            Layout.fillWidth: true
            prefix: "I: "
            suffix: " A"
            decimals: 2
            realFrom: 0
            realTo: 200
            realStepSize: 1
            realValue: 10.0
        }
        RowLayout {
            Layout.fillWidth: true
            Button {
                Layout.fillWidth: true
                Layout.preferredWidth: 50
                text: qsTr("Help")
                onClicked: root.showHelp()
            }
            Button {
                Layout.fillWidth: true
                Layout.preferredWidth: 50
                text: qsTr("Detect")
                onClicked: root.detect()
            }
        }
        DetectResultText {
            objectName: "resultArea"
            text: root.resultText
        }
        Button {
            Layout.fillWidth: true
            text: qsTr("Apply && Close")
            onClicked: root.applyResult()
        }
    }
}
