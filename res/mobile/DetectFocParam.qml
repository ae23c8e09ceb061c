import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import "DetectMath.js" as DetectMath

// Measures a FOC motor's resistance, inductance and flux linkage, works out
// the current-loop gains and the observer gain, and puts them into the motor
// configuration (the page writes it).
Item {
    id: root
    property Item dialogParent: parent
    property real dialogMaxHeight: dialogParent ? dialogParent.height : 600
    // R in ohm, L in henry, lambda in weber.
    property real res: 0.0
    property real ind: 0.0
    property real lambda: 0.0
    property real kp: 0.0
    property real ki: 0.0
    property real gain: 0.0
    property alias dialog: dialog
    property alias question: question
    property alias currentBox: currentBox
    property alias dutyBox: dutyBox
    property alias erpmBox: erpmBox
    property alias tcBox: tcBox
    readonly property string resultText: DetectMath.focText(res, ind, lambda, kp, ki, gain)

    function openDialog() {
        dialog.open()
    }

    function showHelp() {
        var info = KelbIf.infoConfig()
        KelbIf.emitMessageDialog(info.getLongName("help_foc_detect"), info.getDescription("help_foc_detect"),
                                 true, true)
    }

    function connectedOrTell() {
        if (KelbIf.isPortConnected())
            return true
        KelbIf.emitMessageDialog(qsTr("Connection Error"),
                                 qsTr("The KELB is not connected. Please connect it to run detection."), false, false)
        return false
    }

    function detectRL() {
        if (!connectedOrTell())
            return
        question.ask(qsTr("Measure R & L"),
                     qsTr("When measuring R & L the motor is going to make some noises, but not rotate. These "
                          + "noises are completely normal, so don't unplug anything unless you see smoke."), false,
                     function() { KelbIf.commands().measureRL() })
    }

    function detectLambda() {
        if (!connectedOrTell())
            return
        if (res < 1e-9) {
            KelbIf.emitMessageDialog(qsTr("Detect"), qsTr("R is 0. Please measure it first."), false, false)
            return
        }
        question.ask(qsTr("Warning"),
                     "<font color=\"" + Utility.getAppHexColor("red") + "\">" + qsTr("Warning: ") + "</font>"
                     + qsTr("This is going to spin up the motor. Make sure that nothing is in the way."), true,
                     function() {
                         KelbIf.commands().measureLinkageOpenloop(currentBox.realValue, erpmBox.realValue,
                                                                  dutyBox.realValue, res, ind)
                     })
    }

    // Each returns false, with the reason told, when a figure is missing.
    function calcKpKi(title) {
        var g = DetectMath.currentGains(res, ind, tcBox.realValue)
        if (g.error !== undefined) {
            KelbIf.emitMessageDialog(title, g.error, false, false)
            return false
        }
        kp = g.kp
        ki = g.ki
        return true
    }

    function calcGain(title) {
        var g = DetectMath.observerGain(res, lambda)
        if (g.error !== undefined) {
            KelbIf.emitMessageDialog(title, g.error, false, false)
            return false
        }
        gain = g.gain
        return true
    }

    function calculate() {
        calcKpKi(qsTr("Calculate Error"))
        calcGain(qsTr("Calculate Error"))
    }

    function applyResult() {
        var error = DetectMath.focApplyError(res, ind, lambda)
        if (error !== "") {
            KelbIf.emitMessageDialog(qsTr("Apply Error"), error, false, false)
            return false
        }
        if (!calcKpKi(qsTr("Apply Error")) || !calcGain(qsTr("Apply Error")))
            return false
        var mc = KelbIf.mcConfig()
        mc.updateParamDouble("foc_motor_r", res)
        mc.updateParamDouble("foc_motor_l", ind)
        mc.updateParamDouble("foc_motor_flux_linkage", lambda)
        mc.updateParamDouble("foc_current_kp", kp)
        mc.updateParamDouble("foc_current_ki", ki)
        mc.updateParamDouble("foc_observer_gain", gain * 1e6)
        dialog.close()
        return true
    }

    function followCurrentLimit() {
        var mc = KelbIf.mcConfig()
        if (mc.hasParam("l_current_max"))
            currentBox.realValue = mc.getParamDouble("l_current_max") / 3.0
    }

    Component.onCompleted: followCurrentLimit()

    Connections {
        target: KelbIf.mcConfig()
        function onParamChangedDouble(src, name, newParam) {
            if (name === "l_current_max")
                currentBox.realValue = newParam / 3.0
        }
        function onUpdated() {
            root.followCurrentLimit()
        }
    }

    Connections {
        target: KelbIf.commands()
        function onMotorRLReceived(r, l, ldLqDiff) {
            if (r < 1e-9 && l < 1e-9) {
                KelbIf.emitStatusMessage(qsTr("Bad FOC Detection Result Received"), false)
                KelbIf.emitMessageDialog(qsTr("Bad Detection Result"),
                                         qsTr("Could not measure the motor resistance and inductance."), false, false)
                return
            }
            KelbIf.emitStatusMessage(qsTr("FOC Detection Result Received"), true)
            res = r
            ind = l * 1e-6
            calcKpKi(qsTr("Calculate Error"))
        }
        function onMotorLinkageReceived(fluxLinkage) {
            if (fluxLinkage < 1e-9) {
                KelbIf.emitStatusMessage(qsTr("Bad FOC Detection Result Received"), false)
                KelbIf.emitMessageDialog(qsTr("Bad Detection Result"),
                                         qsTr("Could not measure the flux linkage properly. Adjust the start "
                                              + "parameters according to the help text and try again."), false,
                                         false)
                return
            }
            KelbIf.emitStatusMessage(qsTr("FOC Detection Result Received"), true)
            lambda = fluxLinkage
            calcGain(qsTr("Calculate Error"))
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
        }
        DoubleSpinBox {
            id: dutyBox
            Layout.fillWidth: true
            prefix: "D: "
            decimals: 2
            realFrom: 0
            realTo: 1
            realStepSize: 0.1
            realValue: 0.3
        }
        DoubleSpinBox {
            id: erpmBox
            Layout.fillWidth: true
            prefix: "\u03C9: "
            suffix: " ERPM/s"
            decimals: 1
            realFrom: 0
            realTo: 20000
            realStepSize: 10
            realValue: 2000.0
        }
        DoubleSpinBox {
            id: tcBox
            Layout.fillWidth: true
            prefix: "T: "
            suffix: " \u00B5S"
            decimals: 1
            realFrom: 0
            realTo: 1000000
            realStepSize: 100
            realValue: 1000.0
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
                text: qsTr("Detect R&&L")
                onClicked: root.detectRL()
            }
        }
        Button {
            Layout.fillWidth: true
            // The style's capitals would turn λ into Λ.
            font.capitalization: Font.MixedCase
            text: qsTr("DETECT \u03BB")
            onClicked: root.detectLambda()
        }
        Button {
            Layout.fillWidth: true
            // The style's capitals would turn λ into Λ.
            font.capitalization: Font.MixedCase
            text: qsTr("CALCULATE KP, KI AND \u03BB")
            onClicked: root.calculate()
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
