import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import Holmer.kelb.userentry 1.0

// The TCP hub: log in to it as a tool, or offer the connected board to it.
// The password is kept sealed by the connection object when it is used; it
// is never written to the settings here.
Item {
    id: hubBox
    implicitHeight: column.implicitHeight
    property bool showControls: true
    property alias server: serverEntry.value
    property alias port: portEntry.value
    property alias kelbId: idEntry.value
    property alias password: passEntry.value

    // What the hub calls use: what the user typed, or the program set; the
    // fields only show it.
    UserEntry {
        id: serverEntry
        value: ""
    }
    UserEntry {
        id: portEntry
        value: 65101
    }
    UserEntry {
        id: idEntry
        value: ""
    }
    UserEntry {
        id: passEntry
        value: ""
    }

    function connectToHub() {
        KelbIf.connectTcpHub(String(serverEntry.value).trim(), portEntry.value, idEntry.value, passEntry.value)
    }

    function resetDefaults() {
        serverEntry.value = KelbIf.defaultTcpHubServer()
        portEntry.value = 65101
        idEntry.value = Utility.strCrc32(KelbIf.getConnectedUuid())
        serverField.text = serverEntry.value
        portBox.value = portEntry.value
        idField.text = idEntry.value
    }

    Component.onCompleted: {
        serverEntry.value = KelbIf.getLastTcpHubServer()
        idEntry.value = KelbIf.getLastTcpHubKelbID()
        passEntry.value = KelbIf.getLastTcpHubKelbPass()
    }

    GridLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        columns: 2
        enabled: true

        Label {
            text: qsTr("Server")
        }
        TextField {
            id: serverField
            objectName: "hubServer"
            Layout.fillWidth: true
            text: serverEntry.value
            onTextEdited: serverEntry.value = text
            enabled: !serverBox.checked
        }
        Label {
            text: qsTr("TCP Port")
        }
        LimitSpinBox {
            id: portBox
            objectName: "hubPort"
            Layout.fillWidth: true
            from: 0
            to: 65535
            value: portEntry.value
            onValueModified: portEntry.value = value
            enabled: !serverBox.checked
        }
        Label {
            text: qsTr("KELB ID")
        }
        TextField {
            id: idField
            objectName: "hubId"
            Layout.fillWidth: true
            text: idEntry.value
            onTextEdited: idEntry.value = text
            enabled: !serverBox.checked
        }
        Label {
            text: qsTr("Password")
        }
        TextField {
            id: passField
            objectName: "hubPassword"
            Layout.fillWidth: true
            echoMode: TextInput.Password
            text: passEntry.value
            onTextEdited: passEntry.value = text
            enabled: !serverBox.checked
        }
        CheckBox {
            id: serverBox
            objectName: "connectAsServer"
            Layout.columnSpan: 2
            visible: hubBox.showControls
            text: qsTr("Connect as Server")
            onToggled: {
                if (checked)
                    KelbIf.tcpServerConnectToHub(String(serverEntry.value).trim(), portEntry.value,
                                                 idEntry.value, passEntry.value)
                else
                    KelbIf.tcpServerStop()
            }
        }
        ShadowButton {
            visible: hubBox.showControls
            Layout.fillWidth: true
            text: qsTr("Reset Defaults")
            onClicked: hubBox.resetDefaults()
        }
        ShadowButton {
            objectName: "connectAsClient"
            visible: hubBox.showControls
            Layout.fillWidth: true
            text: qsTr("Connect as Client")
            onClicked: hubBox.connectToHub()
        }
    }

    Timer {
        interval: 500
        repeat: true
        running: hubBox.showControls
        onTriggered: serverBox.checked = KelbIf.tcpServerIsClientConnected()
    }
}
