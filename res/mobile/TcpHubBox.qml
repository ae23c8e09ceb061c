import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0

// The TCP hub: log in to it as a tool, or offer the connected board to it.
// The password is kept sealed by the connection object when it is used; it
// is never written to the settings here.
Item {
    id: hubBox
    implicitHeight: column.implicitHeight
    property bool showControls: true
    property alias server: serverField.text
    property alias port: portBox.value
    property alias kelbId: idField.text
    property alias password: passField.text

    function connectToHub() {
        KelbIf.connectTcpHub(serverField.text.trim(), portBox.value, idField.text, passField.text)
    }

    function resetDefaults() {
        serverField.text = KelbIf.defaultTcpHubServer()
        portBox.value = 65101
        idField.text = Utility.strCrc32(KelbIf.getConnectedUuid())
    }

    Component.onCompleted: {
        serverField.text = KelbIf.getLastTcpHubServer()
        idField.text = KelbIf.getLastTcpHubKelbID()
        passField.text = KelbIf.getLastTcpHubKelbPass()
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
            enabled: !serverBox.checked
        }
        Label {
            text: qsTr("TCP Port")
        }
        SpinBox {
            id: portBox
            objectName: "hubPort"
            Layout.fillWidth: true
            from: 0
            to: 65535
            value: 65101
            editable: true
            enabled: !serverBox.checked
        }
        Label {
            text: qsTr("KELB ID")
        }
        TextField {
            id: idField
            objectName: "hubId"
            Layout.fillWidth: true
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
                    KelbIf.tcpServerConnectToHub(serverField.text.trim(), portBox.value, idField.text,
                                                 passField.text)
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
