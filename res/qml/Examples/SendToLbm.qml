import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

import Holmer.kelb.commands 1.0

// Sends a text to a LispBM script on the board. The script receives it as
// custom app data, for example in an event handler for event-data-rx.
Item {
    id: mainItem
    anchors.fill: parent
    anchors.margins: 10

    property Commands mCommands: KelbIf.commands()

    ColumnLayout {
        anchors.fill: parent

        Label {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: "Each press sends the text as a null-terminated string. Run the LispBM example " +
                  "data-from-qml.lbm on the board to see it in the LispBM console."
        }

        Button {
            Layout.fillWidth: true
            text: "Send Hello"

            onClicked: {
                var text = "Hello"
                var buffer = new ArrayBuffer(text.length + 1)
                var bytes = new Uint8Array(buffer)
                for (var i = 0; i < text.length; i++) {
                    bytes[i] = text.charCodeAt(i)
                }
                // The board side reads up to this terminating zero.
                bytes[text.length] = 0
                mCommands.sendCustomAppData(buffer)
            }
        }

        Item {
            Layout.fillHeight: true
        }
    }
}
