import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import Holmer.kelb.commands 1.0

// Drives the motor by hand: hold a button and the command runs; let go and
// the motor is released, unless asked to continue.
Item {
    id: controls
    property real parentWidth: 10
    property real parentHeight: 10
    property Item dialogParent: parent
    property Commands mCommands: KelbIf.commands()
    property alias dialog: dialog
    property alias opacitySlider: opacitySlider
    // Hold buttons pressed now; closing the dialog releases them.
    property int held: 0

    function openDialog() {
        opacitySlider.value = 1.0
        dialog.open()
    }

    function release() {
        mCommands.setCurrent(0.0)
    }

    // A held button's end: released, or its press taken away (disabled,
    // dialog closed). Either way the motor must not keep running unless
    // asked to.
    function endHold(keepGoing) {
        held = Math.max(0, held - 1)
        if (!keepGoing)
            release()
    }

    component HoldButton: Button {
        property bool keepGoing: false
        signal hold()
        property bool holding: false
        Layout.fillWidth: true
        onPressed: {
            holding = true
            controls.held++
            hold()
        }
        onReleased: {
            if (holding) {
                holding = false
                controls.endHold(keepGoing)
            }
        }
        onCanceled: {
            if (holding) {
                holding = false
                controls.endHold(false)
            }
        }
        onEnabledChanged: {
            if (!enabled && holding) {
                holding = false
                controls.endHold(false)
            }
        }
    }

    Timer {
        objectName: "aliveTimer"
        interval: 200
        repeat: true
        running: true
        onTriggered: {
            if (dialog.visible && KelbIf.isPortConnected())
                mCommands.sendAlive()
        }
    }

    Dialog {
        id: dialog
        objectName: "controlsDialog"
        parent: controls.dialogParent
        modal: false
        closePolicy: Popup.CloseOnEscape
        standardButtons: Dialog.Close
        title: qsTr("Controls")
        width: Math.max(200, parentWidth - 40)
        x: (parentWidth - width) / 2
        y: Math.max(0, (parentHeight - height) / 2)
        background: DialogPanel {
            opacity: opacitySlider.value
        }
        onClosed: {
            // A button held while the dialog goes never sees its release.
            for (var i = 0; i < holdButtons.length; i++) {
                if (holdButtons[i].holding) {
                    holdButtons[i].holding = false
                    endHold(false)
                }
            }
        }
        property var holdButtons: [curRev, curFwd, curBrake, dutyRev, dutyFwd, dutyZero, rpmRev, rpmFwd, rpmZero,
                                   posSet]

        ColumnLayout {
            anchors.fill: parent
            TabBar {
                id: tabs
                objectName: "controlsTabs"
                Layout.fillWidth: true
                opacity: opacitySlider.value
                TabButton { text: qsTr("Current") }
                TabButton { text: qsTr("Duty") }
                TabButton { text: qsTr("RPM") }
                TabButton { text: qsTr("Position") }
            }
            StackLayout {
                Layout.fillWidth: true
                currentIndex: tabs.currentIndex

                ColumnLayout {
                    DoubleSpinBox {
                        id: currentBox
                        Layout.fillWidth: true
                        prefix: "I: "
                        suffix: " A"
                        decimals: 1
                        realFrom: 0
                        realTo: 500
                        realValue: 3.0
                        realStepSize: 1.0
                    }
                    CheckBox {
                        id: currentKeep
                        text: qsTr("Continue after release")
                    }
                    RowLayout {
                        HoldButton {
                            id: curRev
                            text: qsTr("Set REV")
                            keepGoing: currentKeep.checked
                            onHold: mCommands.setCurrent(-currentBox.realValue)
                        }
                        HoldButton {
                            id: curFwd
                            text: qsTr("Set FWD")
                            keepGoing: currentKeep.checked
                            onHold: mCommands.setCurrent(currentBox.realValue)
                        }
                    }
                    RowLayout {
                        HoldButton {
                            id: curBrake
                            text: qsTr("Brake")
                            keepGoing: currentKeep.checked
                            onHold: mCommands.setCurrentBrake(currentBox.realValue)
                        }
                        Button {
                            Layout.fillWidth: true
                            text: qsTr("Release")
                            onClicked: release()
                        }
                    }
                }
                ColumnLayout {
                    DoubleSpinBox {
                        id: dutyBox
                        Layout.fillWidth: true
                        prefix: "D: "
                        decimals: 3
                        realFrom: 0
                        realTo: 1
                        realValue: 0.1
                        realStepSize: 0.01
                    }
                    CheckBox {
                        id: dutyKeep
                        text: qsTr("Continue after release")
                    }
                    RowLayout {
                        HoldButton {
                            id: dutyRev
                            text: qsTr("Set REV")
                            keepGoing: dutyKeep.checked
                            onHold: mCommands.setDutyCycle(-dutyBox.realValue)
                        }
                        HoldButton {
                            id: dutyFwd
                            objectName: "dutyFwd"
                            text: qsTr("Set FWD")
                            keepGoing: dutyKeep.checked
                            onHold: mCommands.setDutyCycle(dutyBox.realValue)
                        }
                    }
                    RowLayout {
                        HoldButton {
                            id: dutyZero
                            text: qsTr("0 Duty (brake)")
                            keepGoing: dutyKeep.checked
                            onHold: mCommands.setDutyCycle(0)
                        }
                        Button {
                            Layout.fillWidth: true
                            text: qsTr("Release")
                            onClicked: release()
                        }
                    }
                }
                ColumnLayout {
                    DoubleSpinBox {
                        id: rpmBox
                        Layout.fillWidth: true
                        prefix: "\u03C9: "
                        suffix: " ERPM"
                        decimals: 1
                        realFrom: 0
                        realTo: 500000
                        realValue: 3000
                        realStepSize: 500
                    }
                    CheckBox {
                        id: rpmKeep
                        text: qsTr("Continue after release")
                    }
                    RowLayout {
                        HoldButton {
                            id: rpmRev
                            text: qsTr("Set REV")
                            keepGoing: rpmKeep.checked
                            onHold: mCommands.setRpm(-rpmBox.realValue)
                        }
                        HoldButton {
                            id: rpmFwd
                            text: qsTr("Set FWD")
                            keepGoing: rpmKeep.checked
                            onHold: mCommands.setRpm(rpmBox.realValue)
                        }
                    }
                    RowLayout {
                        HoldButton {
                            id: rpmZero
                            text: qsTr("0 ERPM (brake)")
                            keepGoing: rpmKeep.checked
                            onHold: mCommands.setRpm(0)
                        }
                        Button {
                            Layout.fillWidth: true
                            text: qsTr("Release")
                            onClicked: release()
                        }
                    }
                }
                ColumnLayout {
                    DoubleSpinBox {
                        id: posBox
                        Layout.fillWidth: true
                        prefix: "P: "
                        suffix: " \u00B0"
                        decimals: 3
                        realFrom: 0
                        realTo: 360
                        realValue: 20
                        realStepSize: 0.1
                    }
                    CheckBox {
                        id: posKeep
                        text: qsTr("Continue after release")
                    }
                    RowLayout {
                        HoldButton {
                            id: posSet
                            text: qsTr("Set")
                            keepGoing: posKeep.checked
                            onHold: mCommands.setPos(posBox.realValue)
                        }
                        Button {
                            Layout.fillWidth: true
                            text: qsTr("Release")
                            onClicked: release()
                        }
                    }
                }
            }
            RowLayout {
                Label {
                    text: qsTr("Opacity")
                }
                Slider {
                    id: opacitySlider
                    objectName: "opacitySlider"
                    Layout.fillWidth: true
                    from: 0.1
                    to: 1.0
                    value: 1.0
                }
            }
        }
    }
}
