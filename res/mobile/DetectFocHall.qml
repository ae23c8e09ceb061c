import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0

// Measures the hall sensor table of a FOC motor and puts it into the motor
// configuration (the page writes it).
Item {
    id: root
    property Item dialogParent: parent
    property real dialogMaxHeight: dialogParent ? dialogParent.height : 600
    property var table: []
    property alias dialog: dialog
    property alias question: question
    property alias currentBox: currentBox
    readonly property string resultText: table.length > 0 ? "Hall Table:\n" + table.join(", ") : ""

    function openDialog() {
        dialog.open()
    }

    function showHelp() {
        var info = KelbIf.infoConfig()
        KelbIf.emitMessageDialog(info.getLongName("help_foc_hall_detect"),
                                 info.getDescription("help_foc_hall_detect"), true, true)
    }

    function detect() {
        if (!KelbIf.isPortConnected()) {
            KelbIf.emitMessageDialog(qsTr("Connection Error"),
                                     qsTr("The KELB is not connected. Please connect it to run detection."),
                                     false, false)
            return
        }
        question.ask(qsTr("Detect FOC Hall Sensor Parameters"),
                     qsTr("This is going to turn the motor slowly. Make sure that nothing is in the way."), false,
                     function() { KelbIf.commands().measureHallFoc(currentBox.realValue) })
    }

    function applyResult() {
        if (table.length !== 8) {
            KelbIf.emitMessageDialog(qsTr("Apply Error"), qsTr("Hall table is empty."), false, false)
            return false
        }
        var mc = KelbIf.mcConfig()
        for (var i = 0; i < 8; i++)
            mc.updateParamInt("foc_hall_table__" + i, table[i])
        KelbIf.emitStatusMessage(qsTr("Hall Sensor Parameters Applied"), true)
        dialog.close()
        return true
    }

    Connections {
        target: KelbIf.commands()
        function onFocHallTableReceived(hallTable, res) {
            if (res !== 0) {
                KelbIf.emitStatusMessage(qsTr("Bad FOC Hall Detection Result Received"), false)
                KelbIf.emitMessageDialog(qsTr("Bad FOC Hall Detection Result Received"),
                                         qsTr("Could not detect hall sensors. Make sure that everything is "
                                              + "connected properly."), false, false)
                return
            }
            var t = []
            for (var i = 0; i < hallTable.length; i++)
                t.push(hallTable[i])
            table = t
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
