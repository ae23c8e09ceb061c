import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

import Holmer.kelb.tcphub 1.0

// Asks a hub server whether a device is online. Change the server and the
// device id to yours before pressing Ping.
Item {
    id: mainItem
    anchors.fill: parent
    anchors.margins: 10

    property string hubServer: "hub.example.com"
    property int hubPort: 65101
    property string deviceId: "my-device-id"

    TcpHub {
        id: hub
    }

    ColumnLayout {
        anchors.fill: parent

        Label {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: "Server " + hubServer + ", port " + hubPort + ", device " + deviceId
        }

        Button {
            Layout.fillWidth: true
            text: "Ping"

            onClicked: {
                var online = hub.ping(hubServer, hubPort, deviceId)
                console.log("Ping of " + deviceId + " at " + hubServer + ":" + hubPort + ": " + online)
                resultText.text = online ? "The device is online" : "No answer from the device"
            }
        }

        Label {
            id: resultText
            Layout.fillWidth: true
        }

        Item {
            Layout.fillHeight: true
        }
    }
}
