import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

import Holmer.kelb.commands 1.0

// Manual motor control by current, duty cycle, speed and position. A
// command holds only while its button is pressed, unless "Continue after
// release" is checked; then it holds until "Release".
Item {
    id: mainItem
    anchors.fill: parent
    anchors.margins: 10

    property Commands mCommands: KelbIf.commands()
    // The command being held, resent with every keep-alive; null when none.
    property var activeCommand: null

    function hold(command) {
        activeCommand = command
        command()
    }

    function letGo() {
        if (!continueBox.checked) {
            release()
        }
    }

    function release() {
        activeCommand = null
        mCommands.setCurrent(0)
    }

    ColumnLayout {
        anchors.fill: parent

        TabBar {
            id: tabBar
            Layout.fillWidth: true

            TabButton {
                text: "Current"
            }
            TabButton {
                text: "Duty"
            }
            TabButton {
                text: "RPM"
            }
            TabButton {
                text: "Position"
            }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabBar.currentIndex

            ColumnLayout {
                RowLayout {
                    Label {
                        text: "Current (A)"
                    }
                    SpinBox {
                        id: currentBox
                        from: 0
                        to: 500
                        value: 5
                        editable: true
                    }
                }
                RowLayout {
                    Button {
                        Layout.fillWidth: true
                        text: "Set REV"
                        onPressed: hold(function () { mCommands.setCurrent(-currentBox.value) })
                        onReleased: letGo()
                    }
                    Button {
                        Layout.fillWidth: true
                        text: "Set FWD"
                        onPressed: hold(function () { mCommands.setCurrent(currentBox.value) })
                        onReleased: letGo()
                    }
                }
                Button {
                    Layout.fillWidth: true
                    text: "Brake"
                    onPressed: hold(function () { mCommands.setCurrentBrake(currentBox.value) })
                    onReleased: letGo()
                }
                Item {
                    Layout.fillHeight: true
                }
            }

            ColumnLayout {
                RowLayout {
                    Label {
                        text: "Duty (%)"
                    }
                    SpinBox {
                        id: dutyBox
                        from: 0
                        to: 100
                        value: 10
                        editable: true
                    }
                }
                RowLayout {
                    Button {
                        Layout.fillWidth: true
                        text: "Set REV"
                        onPressed: hold(function () { mCommands.setDutyCycle(-dutyBox.value / 100) })
                        onReleased: letGo()
                    }
                    Button {
                        Layout.fillWidth: true
                        text: "Set FWD"
                        onPressed: hold(function () { mCommands.setDutyCycle(dutyBox.value / 100) })
                        onReleased: letGo()
                    }
                }
                Button {
                    Layout.fillWidth: true
                    text: "0 Duty (brake)"
                    onPressed: hold(function () { mCommands.setDutyCycle(0) })
                    onReleased: letGo()
                }
                Item {
                    Layout.fillHeight: true
                }
            }

            ColumnLayout {
                RowLayout {
                    Label {
                        text: "ERPM"
                    }
                    SpinBox {
                        id: rpmBox
                        from: 0
                        to: 100000
                        stepSize: 500
                        value: 5000
                        editable: true
                    }
                }
                RowLayout {
                    Button {
                        Layout.fillWidth: true
                        text: "Set REV"
                        onPressed: hold(function () { mCommands.setRpm(-rpmBox.value) })
                        onReleased: letGo()
                    }
                    Button {
                        Layout.fillWidth: true
                        text: "Set FWD"
                        onPressed: hold(function () { mCommands.setRpm(rpmBox.value) })
                        onReleased: letGo()
                    }
                }
                Item {
                    Layout.fillHeight: true
                }
            }

            ColumnLayout {
                RowLayout {
                    Label {
                        text: "Position (deg)"
                    }
                    SpinBox {
                        id: posBox
                        from: 0
                        to: 360
                        value: 90
                        editable: true
                    }
                }
                Button {
                    Layout.fillWidth: true
                    text: "Set"
                    onPressed: hold(function () { mCommands.setPos(posBox.value) })
                    onReleased: letGo()
                }
                Item {
                    Layout.fillHeight: true
                }
            }
        }

        CheckBox {
            id: continueBox
            text: "Continue after release"
        }

        Button {
            Layout.fillWidth: true
            text: "Release"
            onClicked: release()
        }
    }

    // The board stops the motor when it hears nothing for a while: repeat
    // the held command, or at least say that the tool is still here.
    Timer {
        running: true
        repeat: true
        interval: 200

        onTriggered: {
            if (!KelbIf.isPortConnected()) {
                return
            }
            if (activeCommand !== null) {
                activeCommand()
            } else {
                mCommands.sendAlive()
            }
        }
    }

    Component.onDestruction: {
        if (activeCommand !== null) {
            mCommands.setCurrent(0)
        }
    }
}
