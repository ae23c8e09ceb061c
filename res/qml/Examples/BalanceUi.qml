import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

import Holmer.kelb.commands 1.0

// A remote for a self-balancing board. Every 100 ms six bytes go to the
// script on the board as custom app data: forward, reverse, left, right,
// then whether position control and yaw control are on.
Item {
    id: mainItem
    anchors.fill: parent
    anchors.margins: 10

    property Commands mCommands: KelbIf.commands()
    // Joystick position, -1 to 1 per axis; up is forward.
    property double joyX: 0
    property double joyY: 0

    ColumnLayout {
        anchors.fill: parent

        RowLayout {
            Layout.fillWidth: true

            CheckBox {
                id: posControlBox
                text: "PosControl"
                checked: true
            }

            CheckBox {
                id: yawControlBox
                text: "YawControl"
                checked: true
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true

            GridLayout {
                columns: 3

                Item {
                    width: 1
                }
                Button {
                    id: fwdButton
                    text: "Forward"
                }
                Item {
                    width: 1
                }
                Button {
                    id: leftButton
                    text: "Left"
                }
                Item {
                    width: 1
                }
                Button {
                    id: rightButton
                    text: "Right"
                }
                Item {
                    width: 1
                }
                Button {
                    id: revButton
                    text: "Reverse"
                }
            }

            // The joystick: drag the knob; it springs back when let go.
            Rectangle {
                id: joyArea
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumWidth: 100
                Layout.minimumHeight: 100
                radius: 10
                color: Utility.getAppHexColor("darkBackground")
                border.color: Utility.getAppHexColor("lightAccent")

                Rectangle {
                    width: 40
                    height: 40
                    radius: 20
                    color: Utility.getAppHexColor("lightAccent")
                    x: (joyArea.width - width) / 2 * (1 + joyX)
                    y: (joyArea.height - height) / 2 * (1 - joyY)
                }

                MouseArea {
                    anchors.fill: parent

                    function update(mouse) {
                        joyX = Math.max(-1, Math.min(1, 2 * mouse.x / width - 1))
                        joyY = Math.max(-1, Math.min(1, 1 - 2 * mouse.y / height))
                    }

                    onPressed: function (mouse) { update(mouse) }
                    onPositionChanged: function (mouse) { update(mouse) }
                    onReleased: {
                        joyX = 0
                        joyY = 0
                    }
                }
            }
        }
    }

    Timer {
        running: true
        repeat: true
        interval: 100

        onTriggered: {
            var forward = (fwdButton.pressed ? 30 : 0) + 2 * 30 * Math.max(0, joyY)
            var reverse = (revButton.pressed ? 30 : 0) + 2 * 30 * Math.max(0, -joyY)
            var left = (leftButton.pressed ? 30 : 0) + 2 * 30 * Math.max(0, -joyX)
            var right = (rightButton.pressed ? 30 : 0) + 2 * 30 * Math.max(0, joyX)
            // Going backwards, the stick turns the board the way it points
            // as seen from the rider, which is the other way round.
            if (reverse > forward) {
                var t = left
                left = right
                right = t
            }
            var bytes = new Uint8Array(6)
            bytes[0] = forward
            bytes[1] = reverse
            bytes[2] = left
            bytes[3] = right
            bytes[4] = posControlBox.checked ? 1 : 0
            bytes[5] = yawControlBox.checked ? 1 : 0
            mCommands.sendCustomAppData(bytes.buffer)
        }
    }
}
