import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import Holmer.kelb.commands 1.0

// The board's terminal: what it prints, and a line to send to it.
Item {
    id: terminal
    objectName: "terminal"
    property Commands mCommands: KelbIf.commands()
    property bool friendLink: KelbIf.isHubFriend()
    // The board can print without end; the oldest text goes past this size.
    readonly property int maxOutputLength: 200000
    property string output: ""

    enabled: !friendLink

    // What the board printed, one entry per print, oldest first; the shown
    // text is rebuilt at most once per event-loop turn, so a board printing
    // fast does not lay the whole text out for every line.
    property var parts: []
    property int partsLength: 0

    function addText(str) {
        var s = String(str)
        if (s.length > maxOutputLength)
            s = s.substring(s.length - maxOutputLength)
        parts.push(s)
        partsLength += s.length + 1
        while (partsLength - 1 > maxOutputLength && parts.length > 1)
            partsLength -= parts.shift().length + 1
        Qt.callLater(flush)
    }

    function flush() {
        output = parts.join("\n")
    }

    function clear() {
        parts = []
        partsLength = 0
        output = ""
    }

    function send(cmd) {
        mCommands.sendTerminalCmd(cmd)
    }

    Connections {
        target: mCommands
        function onPrintReceived(str) {
            addText(str)
        }
    }
    Connections {
        target: KelbIf
        function onHubFriendChanged(isFriend) {
            friendLink = isFriend
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 6

        ScrollView {
            id: scroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            TextArea {
                id: outputArea
                objectName: "terminalOutput"
                readOnly: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                font.family: "DejaVu Sans Mono"
                text: terminal.output
                onTextChanged: cursorPosition = length
                background: Rectangle {
                    color: Utility.getAppHexColor("darkBackground")
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            TextField {
                id: input
                objectName: "terminalInput"
                Layout.fillWidth: true
                placeholderText: qsTr("Command")
                onAccepted: sendButton.clicked()
            }
            Button {
                text: qsTr("Clear")
                onClicked: terminal.clear()
            }
            Button {
                id: sendButton
                objectName: "terminalSend"
                text: qsTr("Send")
                onClicked: {
                    send(input.text)
                    input.clear()
                }
            }
            Button {
                text: "..."
                onClicked: menu.open()
                Menu {
                    id: menu
                    MenuItem {
                        text: qsTr("Print Faults")
                        onTriggered: send("faults")
                    }
                    MenuItem {
                        text: qsTr("Print Threads")
                        onTriggered: send("threads")
                    }
                    MenuItem {
                        text: qsTr("Show Help")
                        onTriggered: send("help")
                    }
                    MenuSeparator {
                    }
                    MenuItem {
                        text: qsTr("Reboot")
                        onTriggered: mCommands.reboot()
                    }
                    MenuItem {
                        text: qsTr("Shutdown")
                        onTriggered: mCommands.shutdown()
                    }
                    MenuItem {
                        text: qsTr("Restart LispBM")
                        onTriggered: mCommands.lispSetRunning(1)
                    }
                }
            }
        }
    }
}
