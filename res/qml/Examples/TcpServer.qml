import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

import Holmer.kelb.commands 1.0
import Holmer.kelb.tcpserversimple 1.0

// A line-based control server: connect with a TCP client on this computer
// (for example "nc 127.0.0.1 12321") and send "set_current 5" to run the
// motor at 5 A. It listens on this computer only, since whoever reaches the
// port drives the motor, and it never sets more than maxCurrent amps either
// way. The board stops the motor on its own when no command comes for a
// while, so keep sending.
Item {
    id: mainItem
    anchors.fill: parent
    anchors.margins: 10

    property Commands mCommands: KelbIf.commands()
    property int port: 12321
    // The most current, in amps, a command may set either way.
    property int maxCurrent: 10
    property string pending: ""

    function handleLine(line) {
        var words = line.trim().split(/\s+/)
        if (words.length === 2 && words[0] === "set_current" && /^-?\d+$/.test(words[1])) {
            var asked = parseInt(words[1])
            var amps = Math.max(-maxCurrent, Math.min(maxCurrent, asked))
            mCommands.setCurrent(amps)
            logText.append(amps === asked ? "Current set to " + amps + " A"
                                          : "Current limited to " + amps + " A (asked " + asked + " A)")
        } else if (line.trim().length > 0) {
            logText.append("Unknown command: " + line)
        }
    }

    TcpServerSimple {
        id: tcpServer

        onDataRx: function (data) {
            // Data comes in pieces of any size; only whole lines are commands.
            // Byte by byte: handing a typed array to apply() reads zeros here.
            var bytes = new Uint8Array(data)
            for (var i = 0; i < bytes.length; i++) {
                pending += String.fromCharCode(bytes[i])
            }
            var end = pending.indexOf("\n")
            while (end >= 0) {
                handleLine(pending.substring(0, end))
                pending = pending.substring(end + 1)
                end = pending.indexOf("\n")
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent

        Button {
            Layout.fillWidth: true
            text: "Start on port " + port

            onClicked: {
                if (tcpServer.isServerRunning()) {
                    tcpServer.stopServer()
                    text = "Start on port " + port
                } else if (tcpServer.startServerLoopback(port)) {
                    text = "Stop"
                } else {
                    logText.append("Could not listen: " + tcpServer.errorString())
                }
            }
        }

        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            TextArea {
                id: logText
                readOnly: true
                placeholderText: "Commands received"
            }
        }
    }
}
