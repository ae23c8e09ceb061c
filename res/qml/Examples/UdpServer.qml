import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

import Holmer.kelb.udpserversimple 1.0

// A UDP server that also hears broadcasts; prints what it receives.
Item {
    id: mainItem
    anchors.fill: parent
    anchors.margins: 10

    property int port: 65102

    UdpServerSimple {
        id: udpServer

        onDataRx: function (data) {
            // Byte by byte: handing a typed array to apply() reads zeros here.
            var bytes = new Uint8Array(data)
            var text = ""
            for (var i = 0; i < bytes.length; i++) {
                text += String.fromCharCode(bytes[i])
            }
            console.log("UDP: " + text)
            rxText.append(text)
        }
    }

    ColumnLayout {
        anchors.fill: parent

        Button {
            Layout.fillWidth: true
            text: "Start on port " + port

            onClicked: {
                if (udpServer.isServerRunning()) {
                    udpServer.stopServer()
                    text = "Start on port " + port
                } else if (udpServer.startServerBroadcast(port)) {
                    text = "Stop"
                } else {
                    rxText.append("Could not listen on port " + port)
                }
            }
        }

        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            TextArea {
                id: rxText
                readOnly: true
                placeholderText: "Received datagrams"
            }
        }
    }
}
