import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

import Holmer.kelb.commands 1.0

// Keeps a development board connected: when the link drops (for example
// while the board reboots after a firmware change), it connects again and
// writes the tool's motor configuration once the link is back.
Item {
    id: mainItem
    anchors.fill: parent
    anchors.margins: 10

    property Commands mCommands: KelbIf.commands()
    property bool wasDisconnected: false
    property int reconnects: 0

    ColumnLayout {
        anchors.fill: parent

        Label {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: "Connect to the board once by hand. From then on this script connects again whenever the " +
                  "link is lost and writes the motor configuration shown in the tool to the board."
        }

        Label {
            id: statusText
            Layout.fillWidth: true
            text: "Waiting"
        }

        Item {
            Layout.fillHeight: true
        }
    }

    Timer {
        running: true
        repeat: true
        interval: 2000

        onTriggered: {
            if (!KelbIf.isPortConnected()) {
                wasDisconnected = true
                statusText.text = "Link lost, reconnecting..."
                KelbIf.reconnectLastPort()
            } else if (wasDisconnected) {
                wasDisconnected = false
                reconnects++
                // Without asking: the board gets what the tool shows.
                mCommands.setMcconf(false)
                statusText.text = "Reconnected " + reconnects + " times, motor configuration written"
            } else {
                statusText.text = "Connected"
            }
        }
    }
}
