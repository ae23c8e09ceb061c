import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0

// Pairs a wireless remote with the board: the board listens for the given
// time while a bar counts down.
Item {
    id: root
    property bool hideAfterPair: false
    property bool pairOngoing: false
    property int pairCnt: 0
    property real countdown: 0.0
    property alias timeBox: timeBox
    property alias startButton: startButton
    property alias bar: bar
    property alias noResponseTimer: noResponseTimer
    implicitHeight: column.implicitHeight

    function startPairing() {
        KelbIf.commands().pairNrf(Math.round(timeBox.realValue * 1000))
        countdown = timeBox.realValue
        bar.value = 1
        startButton.enabled = false
        pairOngoing = true
        pairCnt++
        noResponseTimer.stop()
    }

    function endPairing() {
        pairOngoing = false
        startButton.enabled = true
        countdown = 0
        bar.value = 0
    }

    function showHelp() {
        var info = KelbIf.infoConfig()
        KelbIf.emitMessageDialog(info.getLongName("help_nrf_pair"), info.getDescription("help_nrf_pair"), true, true)
    }

    Timer {
        interval: 100
        repeat: true
        running: true
        onTriggered: {
            if (root.countdown > 0.01) {
                root.countdown -= 0.1
                bar.value = Math.max(0, root.countdown / timeBox.realValue)
                if (root.countdown <= 0.01) {
                    startButton.enabled = true
                    root.countdown = 0
                }
            } else if (root.visible && root.pairOngoing && !noResponseTimer.running) {
                noResponseTimer.start()
            }
        }
    }

    Timer {
        id: noResponseTimer
        interval: 2000
        repeat: false
        onTriggered: {
            if (!root.pairOngoing)
                return
            root.endPairing()
            if (root.hideAfterPair)
                root.visible = false
            KelbIf.emitMessageDialog(qsTr("KELB Remote Pairing"),
                                     qsTr("No response received. This most likely means that the hardware you are "
                                          + "using is not capable of KELB Remote pairing or that something is not "
                                          + "plugged in properly."), false, false)
        }
    }

    Connections {
        target: KelbIf.commands()
        function onNrfPairingRes(res) {
            if (!root.visible)
                return
            if (res === 1) {
                root.endPairing()
                KelbIf.emitStatusMessage(qsTr("Pairing Successful"), true)
                KelbIf.emitMessageDialog(qsTr("KELB Remote Pairing"), qsTr("Pairing was successful."), true, false)
            } else if (res === 2) {
                root.endPairing()
                KelbIf.emitStatusMessage(qsTr("Pairing NRF Timed Out"), false)
                KelbIf.emitMessageDialog(qsTr("KELB Remote Pairing"),
                                         qsTr("Pairing timed out. Make sure to put your remote in pairing mode "
                                              + "before the time runs out.") + "\n\n"
                                         + qsTr("To put a compatible remote in pairing mode, switch it on with any "
                                                + "of its buttons pressed after it has been off."), false, false)
            }
            if (res > 0 && root.hideAfterPair)
                root.visible = false
        }
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right

        DoubleSpinBox {
            id: timeBox
            Layout.fillWidth: true
            prefix: qsTr("Time: ")
            suffix: " s"
            decimals: 1
            realFrom: 1.0
            realTo: 30.0
            realStepSize: 1
            realValue: 10.0
        }
        ProgressBar {
            id: bar
            Layout.fillWidth: true
            from: 0
            to: 1
            value: 0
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
                id: startButton
                Layout.fillWidth: true
                Layout.preferredWidth: 50
                text: qsTr("Start")
                onClicked: root.startPairing()
            }
        }
    }
}
