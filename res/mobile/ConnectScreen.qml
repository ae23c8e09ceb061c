import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt.labs.settings
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import Holmer.kelb.userentry 1.0
import Holmer.kelb.udpserversimple 1.0
import Holmer.kelb.announceddevices 1.0

// The panel that covers the window while no board is connected: every board
// the tool can reach now (Bluetooth LE, USB, bridges announced on the local
// network, TCP hub devices), and the dialogs to reach one by hand.
Item {
    id: connectScreen
    objectName: "connectScreen"
    property bool opened: true
    property bool fullLogo: true
    property Item dialogParent: parent
    property int animationDuration: 500
    // Where tools announce their bridges; tests listen elsewhere.
    property int announcePort: 65109
    property bool scanning: false
    property bool explicitScan: false
    property bool pingHubNext: false
    property bool dragging: false
    property var bleDevices: ({})
    property int scanDots: 0
    // Why the window closed the last link itself, until another opens or
    // fails: the footer that said so is under this screen.
    property string closedNote: ""
    readonly property string themePath: "qrc" + Utility.getThemePath()

    y: opened ? 0 : height
    Behavior on y {
        NumberAnimation {
            duration: connectScreen.dragging ? 3 : connectScreen.animationDuration
            easing.type: Easing.InOutSine
        }
    }
    onYChanged: {
        if (y > 1 && connectingDialog.opened)
            connectingDialog.close()
    }

    Settings {
        id: stored
        property bool locationDeclined: false
    }

    // "Connect TCP..." connects to what the user typed in its dialog, and
    // the last host it connected to is kept in the settings; the dialog's
    // fields only show them.
    UserEntry {
        id: manualHost
        settingsKey: "tcp_manual_host"
        value: ""
    }
    UserEntry {
        id: manualPort
        settingsKey: "tcp_manual_port"
        value: "65102"
    }
    UserEntry {
        id: typedHost
        value: ""
    }
    UserEntry {
        id: typedPort
        value: ""
    }

    function startBleScan(explicit) {
        if (!Utility.hasBleScanPermission()) {
            if (!explicit && stored.locationDeclined)
                return
            permissionDialog.open()
            return
        }
        beginScan(explicit)
    }

    function beginScan(explicit) {
        explicitScan = explicit
        scanning = true
        scanDots = 0
        bleDevices = ({})
        announced.clear()
        deviceModel.clear()
        var ble = KelbIf.bleDevice()
        if (ble)
            ble.startScan()
        else
            scanning = false
    }

    // Connects by hand; an error is reported and nothing is tried.
    function connectTcpManual(hostText, portText) {
        var host = String(hostText).trim()
        if (host === "") {
            KelbIf.emitMessageDialog(qsTr("Connect TCP"), qsTr("Enter a host name or address."), false, false)
            return false
        }
        var portTrimmed = String(portText).trim()
        var port = /^[0-9]{1,5}$/.test(portTrimmed) ? parseInt(portTrimmed, 10) : -1
        if (port < 1 || port > 65535) {
            KelbIf.emitMessageDialog(qsTr("Connect TCP"), qsTr("Port must be between 1 and 65535."), false, false)
            return false
        }
        manualHost.value = host
        manualPort.value = String(port)
        KelbIf.connectTcp(host, port)
        return true
    }

    // iOS and macOS name a device by a UUID; a short form of it reads better.
    function shownBleAddr(addr) {
        var parts = String(addr).split("-")
        if ((Qt.platform.os === "ios" || Qt.platform.os === "osx") && parts.length === 5) {
            var out = [parts[0].substring(2, 4)]
            for (var i = 1; i < parts.length; i++)
                out.push(parts[i].substring(0, 2))
            return out.join("-")
        }
        return addr
    }

    function collectRows() {
        var rows = []
        for (var addr in bleDevices) {
            var setName = KelbIf.getBleName(addr)
            var name = setName !== "" ? setName : bleDevices[addr]
            rows.push({ name: name + "\n[" + shownBleAddr(addr) + "]", setName: setName,
                        preferred: KelbIf.getBlePreferred(addr), bleAddr: addr, tcpPort: 0, hubUuid: "",
                        connectionType: 0 })
        }
        var bridges = announced.list()
        for (var b = 0; b < bridges.length; b++) {
            var d = bridges[b]
            rows.push({ name: d.name + " (TCP)\n" + d.ip + ":" + d.port, setName: "", preferred: true,
                        bleAddr: d.ip, tcpPort: d.port, hubUuid: "", connectionType: 2 })
        }
        if (Utility.hasSerialport()) {
            var ports = KelbIf.listSerialPorts()
            for (var i = 0; i < ports.length; i++) {
                var p = ports[i]
                if (!p.isKelb && !p.isEsp)
                    continue
                rows.push({ name: "Serial " + (p.isKelb ? "STM32" : "ESP32") + "\n" + p.systemPath, setName: "",
                            preferred: true, bleAddr: p.systemPath, tcpPort: 0, hubUuid: "", connectionType: 1 })
            }
        }
        if (pingHubNext) {
            pingHubNext = false
            connectingDialog.open()
            var hubs = KelbIf.getTcpHubDevs()
            for (var h = 0; h < hubs.length; h++) {
                if (hubs[h].ping())
                    rows.push({ name: hubs[h].id + " (TCP Hub)\n" + hubs[h].server, setName: "", preferred: true,
                                bleAddr: "", tcpPort: 0, hubUuid: hubs[h].uuid(), connectionType: 3 })
            }
            connectingDialog.close()
        }
        return rows
    }

    // Preferred rows first, then by kind, then by name.
    function sortedRows(rows) {
        var out = rows.slice()
        out.sort(function(a, b) {
            if (a.preferred !== b.preferred)
                return a.preferred ? -1 : 1
            if (a.connectionType !== b.connectionType)
                return a.connectionType - b.connectionType
            return a.name.localeCompare(b.name)
        })
        return out
    }

    function buildList() {
        var rows = sortedRows(collectRows())
        // An unchanged list is left alone, so it does not flicker.
        var same = rows.length === deviceModel.count
        for (var i = 0; same && i < rows.length; i++) {
            var shown = deviceModel.get(i)
            for (var key in rows[i]) {
                if (shown[key] !== rows[i][key]) {
                    same = false
                    break
                }
            }
        }
        if (same)
            return
        deviceModel.clear()
        for (var j = 0; j < rows.length; j++)
            deviceModel.append(rows[j])
    }

    function connectRow(row) {
        switch (row.connectionType) {
        case 0:
            connectingDialog.open()
            bleConnectTimer.addr = row.bleAddr
            bleConnectTimer.start()
            break
        case 1:
            if (row.bleAddr === "")
                KelbIf.autoconnect()
            else
                KelbIf.connectSerial(row.bleAddr, 115200)
            break
        case 2:
            KelbIf.connectTcp(row.bleAddr, row.tcpPort)
            break
        case 3:
            KelbIf.connectTcpHubUuid(row.hubUuid)
            break
        }
    }

    AnnouncedDevices {
        id: announced
        objectName: "announced"
        timeoutMs: 5000
    }

    UdpServerSimple {
        id: announceListener
        onDataRx: function(data) {
            if (announced.takeDatagram(data, announceListener.getConnectedClientIp()))
                buildList()
        }
    }

    function listenForBridges() {
        announceListener.stopServer()
        announceListener.startServerBroadcast(announcePort)
    }
    onAnnouncePortChanged: listenForBridges()
    Component.onCompleted: listenForBridges()

    Connections {
        target: Qt.application
        function onStateChanged() {
            if (Qt.platform.os !== "ios")
                return
            if (Qt.application.state === Qt.ApplicationActive)
                listenForBridges()
            else
                announceListener.stopServer()
        }
    }

    Connections {
        target: KelbIf.bleDevice()
        function onScanDone(devs, done) {
            if (done) {
                scanning = false
                explicitScan = false
            }
            bleDevices = devs
            buildList()
        }
        function onBleError(info) {
            connectingDialog.close()
            // A scan the user did not ask for reports on the status line.
            if (explicitScan || bleConnectTimer.addr !== "")
                KelbIf.emitMessageDialog(qsTr("BLE Error"), info, false, false)
            else
                KelbIf.emitStatusMessage(info, false)
            scanning = false
            explicitScan = false
        }
    }

    ListModel {
        id: deviceModel
        objectName: "deviceModel"
    }

    Rectangle {
        anchors.fill: parent
        color: Utility.getAppHexColor("darkBackground")
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 10
        spacing: 8
        enabled: !connectingDialog.opened

        Image {
            id: logo
            Layout.fillWidth: true
            Layout.preferredHeight: connectScreen.fullLogo ? width / 2.5 : width / 6
            fillMode: Image.PreserveAspectFit
            source: themePath + (connectScreen.fullLogo ? "logo.png" : "icons/fernwick-96.png")

            MouseArea {
                anchors.fill: parent
                drag.target: connectScreen
                drag.axis: Drag.YAxis
                drag.minimumY: 0
                drag.maximumY: connectScreen.height
                onPressed: connectScreen.dragging = true
                onReleased: {
                    connectScreen.dragging = false
                    if (connectScreen.y > connectScreen.height / 4)
                        connectScreen.opened = false
                    connectScreen.y = Qt.binding(function() {
                        return connectScreen.opened ? 0 : connectScreen.height
                    })
                }
            }
        }

        // Why the last attempt failed, until a link opens or another one
        // starts: the message flashed in the footer is hidden by this screen.
        Text {
            objectName: "linkErrorText"
            Layout.fillWidth: true
            visible: text !== ""
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            font.pointSize: 14
            color: Utility.getAppHexColor("red")
            text: KelbIf.linkError ? qsTr("Could not connect: %1").arg(KelbIf.linkError) : connectScreen.closedNote
        }

        // What to check for that reason, from the same table as the
        // command line's advice.
        Text {
            objectName: "linkAdviceText"
            Layout.fillWidth: true
            visible: text !== ""
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            font.pointSize: 12
            color: Utility.getAppHexColor("lightText")
            text: KelbIf.linkError ? KelbIf.linkAdvice : ""
        }

        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            font.pointSize: 16
            text: qsTr("Devices Found")
        }

        ListView {
            id: deviceList
            objectName: "deviceList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 5
            model: deviceModel
            delegate: Rectangle {
                id: row
                required property int index
                required property string name
                required property string setName
                required property bool preferred
                required property string bleAddr
                required property int tcpPort
                required property string hubUuid
                required property int connectionType
                width: deviceList.width
                height: rowLayout.implicitHeight + 16
                radius: 5
                color: Utility.getAppHexColor(preferred ? "kelbGreenMedium" : "kelbGreenDark")

                ColumnLayout {
                    id: rowLayout
                    anchors.fill: parent
                    anchors.margins: 8
                    RowLayout {
                        Image {
                            Layout.preferredWidth: 40
                            Layout.preferredHeight: 40
                            fillMode: Image.PreserveAspectFit
                            source: themePath + ["icons/bluetooth.png", "icons/USB-96.png", "icons/LAN-96.png",
                                                 "icons/Globe-96.png"][row.connectionType]
                        }
                        Text {
                            Layout.fillWidth: true
                            textFormat: Text.PlainText
                            color: Utility.getAppHexColor("lightText")
                            elide: Text.ElideRight
                            text: row.name
                        }
                        ShadowButton {
                            text: qsTr("Connect")
                            onClicked: connectRow(row)
                        }
                    }
                    RowLayout {
                        visible: row.connectionType === 0 || row.connectionType === 3
                        Switch {
                            visible: row.connectionType === 0
                            text: qsTr("Preferred")
                            checked: row.preferred
                            onToggled: {
                                KelbIf.storeBlePreferred(row.bleAddr, checked)
                                buildList()
                            }
                        }
                        ShadowButton {
                            visible: row.connectionType === 0
                            text: qsTr("Set Name")
                            onClicked: {
                                nameDialog.addr = row.bleAddr
                                nameField.text = row.setName
                                nameDialog.open()
                            }
                        }
                        ShadowButton {
                            visible: row.connectionType === 3
                            text: qsTr("Update Password")
                            onClicked: {
                                passDialog.uuid = row.hubUuid
                                passField.text = ""
                                passDialog.open()
                            }
                        }
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            ShadowButton {
                id: scanButton
                objectName: "scanButton"
                Layout.fillWidth: true
                text: scanning ? "-".repeat(scanDots) + "Scanning" + "-".repeat(scanDots) : qsTr("Scan...")
                onClicked: scanMenu.open()
                Menu {
                    id: scanMenu
                    objectName: "scanMenu"
                    y: -height
                    background: DialogPanel {
                        implicitWidth: 200
                    }
                    MenuItem {
                        text: qsTr("Scan BLE")
                        enabled: !scanning
                        onTriggered: startBleScan(true)
                    }
                    MenuItem {
                        text: qsTr("Ping TCP hub")
                        onTriggered: {
                            deviceModel.clear()
                            pingHubNext = true
                            var ble = KelbIf.bleDevice()
                            if (ble)
                                ble.emitScanDone()
                            else
                                buildList()
                        }
                    }
                    MenuItem {
                        text: qsTr("Connect TCP...")
                        onTriggered: {
                            typedHost.value = manualHost.value
                            typedPort.value = manualPort.value
                            tcpHost.text = typedHost.value
                            tcpPort.text = typedPort.value
                            tcpDialog.open()
                        }
                    }
                    MenuItem {
                        text: qsTr("Connect TCP Hub...")
                        onTriggered: hubDialog.open()
                    }
                    MenuItem {
                        text: qsTr("Hub (paired devices)")
                        onTriggered: hubRelayDialog.open()
                    }
                    MenuItem {
                        text: qsTr("Clear TCP hub devs")
                        onTriggered: clearHubDialog.open()
                    }
                    MenuItem {
                        text: qsTr("Connect Virtual VOR")
                        onTriggered: KelbIf.connectVirtual()
                    }
                }
            }
            ShadowButton {
                Layout.fillWidth: true
                text: qsTr("Hide")
                onClicked: connectScreen.opened = false
            }
        }
    }

    Dialog {
        background: DialogPanel {}
        id: tcpDialog
        objectName: "tcpDialog"
        parent: connectScreen.dialogParent
        modal: true
        Overlay.modal: ModalShade {}
        title: qsTr("Connect TCP")
        standardButtons: Dialog.Ok | Dialog.Cancel
        width: parent ? parent.width - 20 : 300
        x: 10
        y: 10
        ColumnLayout {
            anchors.fill: parent
            // Labelled above the fields: a filled field hides its placeholder.
            Text {
                objectName: "tcpHostLabel"
                text: qsTr("Host")
                color: Utility.getAppHexColor("lightText")
            }
            TextField {
                id: tcpHost
                objectName: "tcpHost"
                Layout.fillWidth: true
                placeholderText: qsTr("Host")
                onTextEdited: typedHost.value = text
            }
            Text {
                objectName: "tcpPortLabel"
                text: qsTr("Port")
                color: Utility.getAppHexColor("lightText")
            }
            TextField {
                id: tcpPort
                objectName: "tcpPort"
                Layout.fillWidth: true
                inputMethodHints: Qt.ImhDigitsOnly
                placeholderText: qsTr("Port")
                onTextEdited: typedPort.value = text
            }
        }
        onAccepted: connectTcpManual(typedHost.value, typedPort.value)
    }

    Dialog {
        background: DialogPanel {}
        id: hubDialog
        parent: connectScreen.dialogParent
        modal: true
        Overlay.modal: ModalShade {}
        title: qsTr("Connect TCP Hub")
        standardButtons: Dialog.Ok | Dialog.Cancel
        width: parent ? parent.width - 20 : 300
        x: 10
        y: 10
        TcpHubBox {
            id: hubBox
            anchors.left: parent.left
            anchors.right: parent.right
            showControls: false
        }
        onAccepted: hubBox.connectToHub()
    }

    Dialog {
        background: DialogPanel {}
        id: hubRelayDialog
        objectName: "hubRelayDialog"
        parent: connectScreen.dialogParent
        modal: true
        Overlay.modal: ModalShade {}
        title: qsTr("Hub")
        standardButtons: Dialog.Close
        width: parent ? parent.width - 20 : 300
        height: Math.min(relayScroll.contentHeight + implicitHeaderHeight + implicitFooterHeight + 40,
                         connectScreen.height - 40)
        x: 10
        y: 10
        onAboutToShow: relayBox.refresh()
        ScrollView {
            id: relayScroll
            anchors.fill: parent
            contentWidth: availableWidth
            HubRelayBox {
                id: relayBox
                width: relayScroll.availableWidth
            }
        }
    }

    Dialog {
        background: DialogPanel {}
        id: nameDialog
        property string addr: ""
        parent: connectScreen.dialogParent
        modal: true
        Overlay.modal: ModalShade {}
        title: qsTr("Set BLE Device Name")
        standardButtons: Dialog.Ok | Dialog.Cancel
        width: parent ? parent.width - 20 : 300
        x: 10
        y: 10
        TextField {
            id: nameField
            anchors.left: parent.left
            anchors.right: parent.right
        }
        onAccepted: {
            KelbIf.storeBleName(addr, nameField.text)
            KelbIf.storeSettings()
            buildList()
        }
    }

    Dialog {
        background: DialogPanel {}
        id: passDialog
        property string uuid: ""
        parent: connectScreen.dialogParent
        modal: true
        Overlay.modal: ModalShade {}
        title: qsTr("Set TCP Hub Password")
        standardButtons: Dialog.Ok | Dialog.Cancel
        width: parent ? parent.width - 20 : 300
        x: 10
        y: 10
        TextField {
            id: passField
            anchors.left: parent.left
            anchors.right: parent.right
            echoMode: TextInput.Password
        }
        onAccepted: KelbIf.updateTcpHubPassword(uuid, passField.text)
    }

    Dialog {
        background: DialogPanel {}
        id: clearHubDialog
        parent: connectScreen.dialogParent
        modal: true
        Overlay.modal: ModalShade {}
        title: qsTr("Clear TCP Hub Devices")
        standardButtons: Dialog.Ok | Dialog.Cancel
        width: parent ? parent.width - 20 : 300
        x: 10
        y: 10
        ColumnLayout {
            anchors.fill: parent
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: qsTr("This is going to clear all previous TCP hub connections. Continue?")
            }
        }
        onAccepted: KelbIf.clearTcpHubDevs()
    }

    Dialog {
        background: DialogPanel {}
        id: permissionDialog
        parent: connectScreen.dialogParent
        modal: true
        Overlay.modal: ModalShade {}
        title: qsTr("BLE scan")
        standardButtons: Dialog.Ok | Dialog.No
        width: parent ? parent.width - 20 : 300
        x: 10
        y: 10
        ColumnLayout {
            anchors.fill: parent
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: qsTr("Fernwick Tool needs to access the location of your device to scan for Bluetooth devices as "
                           + "well as for recording your location when doing realtime data logging.")
                      + "\n\n" + qsTr("Logging in the background needs the background location permission as well.")
            }
        }
        onAccepted: {
            stored.locationDeclined = false
            Utility.requestBleScanPermission()
            beginScan(true)
            if (!Utility.isBleScanEnabled())
                KelbIf.emitMessageDialog(qsTr("BLE scan"), qsTr("BLE scan does not seem to be possible. Make sure "
                                                                 + "that the location service is enabled on your device."),
                                         false, false)
        }
        onRejected: {
            stored.locationDeclined = true
            KelbIf.emitMessageDialog(qsTr("Location Permission"),
                                     qsTr("Fernwick Tool cannot scan for Bluetooth devices or log data with location "
                                          + "information without the location permission. Please accept the request "
                                          + "in order to use these features."), false, false)
        }
    }

    Dialog {
        background: DialogPanel {}
        id: connectingDialog
        objectName: "connectingDialog"
        parent: connectScreen.dialogParent
        modal: true
        Overlay.modal: ModalShade {}
        closePolicy: Popup.NoAutoClose
        title: qsTr("Connecting...")
        width: parent ? parent.width - 20 : 300
        x: 10
        y: 10
        ProgressBar {
            anchors.left: parent.left
            anchors.right: parent.right
            indeterminate: true
        }
        onOpened: connectTimeout.restart()
        onClosed: {
            connectTimeout.stop()
            bleConnectTimer.addr = ""
        }
    }

    Timer {
        id: connectTimeout
        interval: 15000
        onTriggered: {
            connectingDialog.close()
            KelbIf.emitMessageDialog(qsTr("Connect"), qsTr("Connection timed out"), false, false)
        }
    }

    Timer {
        id: bleConnectTimer
        property string addr: ""
        interval: 0
        onTriggered: KelbIf.connectBle(addr)
    }

    Connections {
        target: KelbIf
        function onPortConnectedChanged() {
            if (KelbIf.isPortConnected()) {
                connectingDialog.close()
                closedNote = ""
            }
        }
        function onLinkErrorChanged(text) {
            if (text !== "")
                closedNote = ""
        }
    }

    Timer {
        interval: 500
        repeat: true
        running: scanning
        onTriggered: scanDots = (scanDots + 1) % 4
    }

    Timer {
        objectName: "bridgeTimer"
        interval: 500
        repeat: true
        running: true
        onTriggered: {
            if (announced.expire() || Utility.hasSerialport())
                buildList()
        }
    }
}
