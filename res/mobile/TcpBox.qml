import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import Holmer.kelb.userentry 1.0

// Bridges the connected board to the network through the tool's TCP server.
Item {
    id: tcpBox
    implicitHeight: column.implicitHeight
    property alias addressText: addressText.text
    property alias clientText: clientText.text

    // The port the server opens on is the one the user set; the spin box
    // only shows it.
    UserEntry {
        id: portEntry
        value: 65102
    }

    function refresh() {
        var running = KelbIf.tcpServerIsRunning()
        activeBox.checked = running
        var ips = "IP(s)"
        if (running) {
            var addrs = Utility.getNetworkAddresses()
            for (var i = 0; i < addrs.length; i++)
                ips += "\n" + addrs[i]
        }
        addressText.text = ips
        clientText.text = "Connected Client" + (KelbIf.tcpServerIsClientConnected()
                                                ? "\n" + KelbIf.tcpServerClientIp() : "")
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right

        RowLayout {
            CheckBox {
                id: activeBox
                objectName: "activateBridge"
                text: qsTr("Activate Bridge")
                onToggled: {
                    if (checked) {
                        // The server asks for no password: it starts only
                        // once the user knows that.
                        checked = false
                        bridgeConfirm.open()
                        return
                    }
                    KelbIf.tcpServerStop()
                    tcpBox.refresh()
                }
            }
            LimitSpinBox {
                id: portBox
                objectName: "bridgePort"
                Layout.fillWidth: true
                from: 0
                to: 65535
                value: portEntry.value
                onValueModified: portEntry.value = value
                enabled: !activeBox.checked
                textFromValue: function(v) { return "TCP Port: " + v }
                readText: function(t) { return parseInt(String(t).replace(/[^0-9]/g, ""), 10) || 0 }
            }
        }
        RowLayout {
            Text {
                id: addressText
                objectName: "bridgeAddresses"
                Layout.fillWidth: true
                color: Utility.getAppHexColor("lightText")
                textFormat: Text.PlainText
                text: "IP(s)"
            }
            Text {
                id: clientText
                objectName: "bridgeClient"
                Layout.fillWidth: true
                color: Utility.getAppHexColor("lightText")
                textFormat: Text.PlainText
                text: "Connected Client"
            }
        }
    }

    Timer {
        interval: 500
        repeat: true
        running: true
        onTriggered: tcpBox.refresh()
    }

    Dialog {
        background: DialogPanel {}
        id: bridgeConfirm
        objectName: "bridgeConfirm"
        parent: Overlay.overlay
        modal: true
        Overlay.modal: ModalShade {}
        title: qsTr("Start TCP Server")
        standardButtons: Dialog.Ok | Dialog.Cancel
        width: parent ? parent.width - 40 : 300
        x: 20
        y: 40
        ColumnLayout {
            anchors.fill: parent
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: qsTr("Anyone who can reach this port can control the connected board: read and change its "
                           + "settings and update its firmware. Only enable the server on a network you trust. "
                           + "Continue?")
            }
        }
        onAccepted: {
            KelbIf.tcpServerStart(portEntry.value)
            tcpBox.refresh()
        }
    }
}
