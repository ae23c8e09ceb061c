import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import "DetectMath.js" as DetectMath

// Measures a BLDC motor's integrator limit, back-EMF coupling and hall
// table, and puts them into the motor configuration (the page writes it).
Item {
    id: root
    property Item dialogParent: parent
    property real dialogMaxHeight: dialogParent ? dialogParent.height : 600
    property real intLim: 0.0
    property real coupling: 0.0
    property var hallTable: []
    property int hallRes: -4
    property bool resultReceived: false
    property alias dialog: dialog
    property alias question: question
    property alias currentBox: currentBox
    property alias dutyBox: dutyBox
    property alias erpmBox: erpmBox
    readonly property string resultText: DetectMath.bldcText(intLim, coupling, hallTable, hallRes)

    function openDialog() {
        dialog.open()
    }

    function showHelp() {
        var info = KelbIf.infoConfig()
        KelbIf.emitMessageDialog(info.getLongName("help_bldc_detect"), info.getDescription("help_bldc_detect"),
                                 true, true)
    }

    function detect() {
        if (!KelbIf.isPortConnected()) {
            KelbIf.emitMessageDialog(qsTr("Connection Error"),
                                     qsTr("The KELB is not connected. Please connect it to run detection."),
                                     false, false)
            return
        }
        question.ask(qsTr("Detect BLDC Parameters"),
                     qsTr("This is going to spin up the motor. Make sure that nothing is in the way."), false,
                     function() {
                         KelbIf.commands().detectMotorParam(currentBox.realValue, erpmBox.realValue,
                                                            dutyBox.realValue)
                     })
    }

    function applyResult() {
        if (!resultReceived) {
            KelbIf.emitMessageDialog(qsTr("Apply Detection Result"),
                                     qsTr("Detection result not received. Make sure to run the detection first."),
                                     false, false)
            return false
        }
        var mc = KelbIf.mcConfig()
        mc.updateParamDouble("sl_bemf_coupling_k", coupling)
        mc.updateParamDouble("sl_cycle_int_limit", intLim)
        if (hallRes === 0 && hallTable.length === 8) {
            for (var i = 0; i < 8; i++)
                mc.updateParamInt("hall_table__" + i, hallTable[i])
        }
        dialog.close()
        return true
    }

    Connections {
        target: KelbIf.commands()
        function onBldcDetectReceived(param) {
            if (DetectMath.bldcResultBad(param.cycle_int_limit, param.bemf_coupling_k)) {
                KelbIf.emitStatusMessage(qsTr("Bad Detection Result Received"), false)
                KelbIf.emitMessageDialog(qsTr("BLDC Detection"), qsTr("Bad Detection Result Received"), false,
                                         false)
                return
            }
            KelbIf.emitStatusMessage(qsTr("Detection Result Received"), true)
            intLim = param.cycle_int_limit
            coupling = param.bemf_coupling_k
            var table = []
            for (var i = 0; i < param.hall_table.length; i++)
                table.push(param.hall_table[i])
            hallTable = table
            hallRes = param.hall_res
            resultReceived = true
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
            realValue: 5.0
        }
        DoubleSpinBox {
            id: dutyBox
            Layout.fillWidth: true
            prefix: "D: "
            decimals: 2
            realFrom: 0
            realTo: 1
            realStepSize: 0.01
            realValue: 0.05
        }
        DoubleSpinBox {
            id: erpmBox
            Layout.fillWidth: true
            prefix: "\u03C9: "
            suffix: " ERPM"
            decimals: 1
            realFrom: 0
            realTo: 20000
            realStepSize: 10
            realValue: 450.0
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
