import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import Holmer.kelb.commands 1.0
import "ShellTabs.js" as ShellTabs
import "NetStatus.js" as NetStatus

// The "Start" tab: connecting, the set-up wizards, tools and operations, the
// board's network status and the logging and bridging boxes.
Item {
    id: startPage
    objectName: "startPage"
    property bool isHorizontal: width > height
    property Commands mCommands: KelbIf.commands()
    property Item dialogParent: parent
    property bool connected: KelbIf.isPortConnected()
    property bool backupEnabled: false
    property var netStatus: null
    readonly property string themePath: "qrc" + Utility.getThemePath()
    readonly property string notConnectedWizard:
        qsTr("You are not connected to the KELB. Please connect in order to run this wizard.")

    signal requestConnect()
    signal requestOpenControls()
    signal requestOpenMultiSettings()

    function notConnected(title, text) {
        KelbIf.emitMessageDialog(title, text, false, false)
    }

    function openFocWizard() {
        if (!KelbIf.isPortConnected()) {
            notConnected(qsTr("FOC Setup Wizard"), notConnectedWizard)
            return
        }
        focWizard.openDialog()
    }

    function openInputWizard() {
        if (!KelbIf.isPortConnected()) {
            notConnected(qsTr("Input Setup Wizard"), notConnectedWizard)
            return
        }
        inputWizard.openDialog()
    }

    function openImuWizard() {
        if (!KelbIf.isPortConnected()) {
            notConnected(qsTr("IMU Setup Wizard"), notConnectedWizard)
            return
        }
        if (imuLoader.item && imuLoader.item.openDialog !== undefined)
            imuLoader.item.openDialog()
        else
            openMissing(ShellTabs.held.imuWizard)
    }

    function quickPair() {
        if (!KelbIf.isPortConnected()) {
            notConnected(qsTr("Quick Pair"), qsTr("You are not connected to the KELB. Please connect in order to "
                                                  + "quick pair an NRF-based remote."))
            return
        }
        nrfDialog.open()
    }

    function openDirections() {
        if (!KelbIf.isPortConnected()) {
            notConnected(qsTr("Directions"), qsTr("You are not connected to the KELB. Please connect in order to "
                                                  + "map directions."))
            return
        }
        directionDialog.open()
        var d = directionLoader.item
        if (d && d.scanCan !== undefined)
            d.scanCan()
    }

    function openBleSetup() {
        var fw = KelbIf.getLastFwRxParams()
        if (fw.nrfNameSupported && fw.nrfPinSupported)
            bleSetup.openDialog()
        else
            pairing.openDialog()
    }

    function openMissing(row) {
        missingDialog.what = row.missing
        missingDialog.open()
    }

    // Runs a long configuration call once the progress dialog shows.
    function runWithProgress(work) {
        progressWork = work
        progressDialog.open()
        progressTimer.restart()
    }
    property var progressWork: null

    function updateNetStatus(st) {
        netStatus = st
        netText.text = NetStatus.text(st, function(m) { return mCommands.hubText(m) },
                                      function(m) { return mCommands.batteryText(m) })
        netGroup.visible = true
    }

    // The page loads in the background: a link may have opened meanwhile.
    Component.onCompleted: connected = KelbIf.isPortConnected()

    Connections {
        target: KelbIf
        function onPortConnectedChanged() {
            startPage.connected = KelbIf.isPortConnected()
            if (!startPage.connected) {
                netGroup.visible = false
                startPage.netStatus = null
            }
        }
    }
    Connections {
        target: startPage.mCommands
        function onNetStatusRx(status) { startPage.updateNetStatus(status) }
    }

    Timer {
        interval: 100
        repeat: true
        running: true
        // Nothing is backed up or restored without a board.
        onTriggered: startPage.backupEnabled = KelbIf.isPortConnected() && KelbIf.customConfigRxDone()
    }
    Timer {
        id: netTimer
        interval: 5000
        repeat: true
        triggeredOnStart: true
        running: startPage.connected && startPage.visible
        onTriggered: startPage.mCommands.getNetStatus()
    }
    Timer {
        id: progressTimer
        interval: 0
        onTriggered: {
            var work = startPage.progressWork
            startPage.progressWork = null
            try {
                if (work)
                    work()
            } finally {
                progressDialog.close()
            }
        }
    }

    Flickable {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        clip: true
        contentHeight: grid.implicitHeight + 20
        ScrollBar.vertical: ScrollBar {}

        GridLayout {
            id: grid
            width: parent.width
            y: 10
            columns: startPage.isHorizontal ? 2 : 1
            columnSpacing: 10
            rowSpacing: 10

            Image {
                Layout.columnSpan: grid.columns
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(width / 3, 120)
                fillMode: Image.PreserveAspectFit
                source: startPage.themePath + "/logo.png"
            }

            GroupBox {
                title: qsTr("Configuration")
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                GridLayout {
                    anchors.fill: parent
                    columns: 2
                    Tile {
                        objectName: "connectTile"
                        text: startPage.connected ? qsTr("Disconnect") : qsTr("Connect")
                        iconName: startPage.connected ? "icons/Disconnected-96.png" : "icons/Connected-96.png"
                        onClicked: {
                            if (KelbIf.isPortConnected())
                                KelbIf.disconnectPort()
                            else
                                startPage.requestConnect()
                        }
                    }
                    Tile {
                        objectName: "quickPairTile"
                        text: qsTr("KELB\nRemote\nQuick Pair")
                        iconName: "icons/bluetooth.png"
                        onClicked: startPage.quickPair()
                    }
                    Tile {
                        objectName: "setupMotorsTile"
                        text: qsTr("Setup\nMotors")
                        iconName: "icons/motor.png"
                        onClicked: startPage.openFocWizard()
                    }
                    Tile {
                        id: inputTile
                        objectName: "setupInputTile"
                        enabled: !inputWizard.opening
                        text: qsTr("Setup\nInput")
                        iconName: "icons/Controller-96.png"
                        onClicked: startPage.openInputWizard()
                    }
                    Tile {
                        objectName: "setupImuTile"
                        text: qsTr("Setup\nIMU")
                        iconName: "icons/Gyroscope-96.png"
                        onClicked: startPage.openImuWizard()
                    }
                }
            }

            GroupBox {
                title: qsTr("Tools and Operations")
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                GridLayout {
                    anchors.fill: parent
                    columns: 2
                    Tile {
                        text: qsTr("Controls")
                        iconName: "icons/Speed-96.png"
                        onClicked: startPage.requestOpenControls()
                    }
                    Tile {
                        objectName: "directionsTile"
                        text: qsTr("Invert\nMotor\nDirections")
                        iconName: "icons/Refresh-96.png"
                        onClicked: startPage.openDirections()
                    }
                    Tile {
                        objectName: "backupTile"
                        text: qsTr("Backup\nConfigs")
                        iconName: "icons/Data Backup-96.png"
                        enabled: startPage.backupEnabled
                        onClicked: backupDialog.open()
                    }
                    Tile {
                        objectName: "restoreTile"
                        text: qsTr("Restore\nConfigs")
                        iconName: "icons/Restart-96.png"
                        enabled: startPage.backupEnabled
                        onClicked: restoreDialog.open()
                    }
                    Tile {
                        text: qsTr("Setup\nBluetooth\nModule")
                        iconName: "icons/bluetooth.png"
                        onClicked: startPage.openBleSetup()
                    }
                    Tile {
                        text: qsTr("Multi\nSettings")
                        iconName: "icons/Horizontal Settings Mixer-96.png"
                        onClicked: startPage.requestOpenMultiSettings()
                    }
                    Tile {
                        text: qsTr("Update\nFirmware")
                        iconName: "icons/Download-96.png"
                        onClicked: fwDialog.open()
                    }
                    Tile {
                        text: qsTr("Package\nStore")
                        iconName: "icons/Package-96.png"
                        onClicked: packagesDialog.open()
                    }
                    Tile {
                        text: qsTr("Hub")
                        iconName: "icons/Globe-96.png"
                        onClicked: hubDialog.open()
                    }
                    Tile {
                        text: qsTr("Sounds")
                        iconName: "icons/Music-96.png"
                        onClicked: soundsDialog.open()
                    }
                }
            }

            GroupBox {
                id: netGroup
                objectName: "netGroup"
                title: qsTr("Device Network")
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                visible: false
                Text {
                    id: netText
                    objectName: "netText"
                    width: parent.width
                    wrapMode: Text.WordWrap
                    textFormat: Text.PlainText
                    color: Utility.getAppHexColor("lightText")
                }
            }

            GroupBox {
                title: qsTr("Realtime Data Logging")
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                HeldScreen {
                    width: parent.width
                    row: ShellTabs.held.logBox
                }
            }

            GroupBox {
                title: qsTr("Wireless Bridge to Computer (TCP)")
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                TcpBox {
                    width: parent.width
                }
            }

            GroupBox {
                title: qsTr("TCP Hub (Internet Bridge)")
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                TcpHubBox {
                    width: parent.width
                }
            }
        }
    }

    SetupWizardFoc {
        id: focWizard
        objectName: "setupWizardFoc"
        dialogParent: startPage.dialogParent
    }
    SetupWizardInput {
        id: inputWizard
        objectName: "setupWizardInput"
        dialogParent: startPage.dialogParent
    }
    Loader {
        id: imuLoader
        objectName: "imuWizardLoader"
        Component.onCompleted: {
            if (ShellTabs.held.imuWizard.source !== ShellTabs.missingPage)
                setSource(ShellTabs.held.imuWizard.source, { dialogParent: startPage.dialogParent })
        }
    }
    PairingDialog {
        id: pairing
        dialogParent: startPage.dialogParent
    }
    BleSetupDialog {
        id: bleSetup
        dialogParent: startPage.dialogParent
    }

    Dialog {
        background: DialogPanel {}
        id: missingDialog
        objectName: "startMissingDialog"
        property string what: ""
        parent: startPage.dialogParent
        modal: true
        Overlay.modal: ModalShade {}
        standardButtons: Dialog.Close
        width: parent ? parent.width - 20 : 300
        height: 200
        x: 10
        y: parent ? (parent.height - height) / 2 : 10
        MissingPage {
            anchors.fill: parent
            what: missingDialog.what
        }
    }

    Dialog {
        background: DialogPanel {}
        id: nrfDialog
        objectName: "nrfDialog"
        parent: startPage.dialogParent
        modal: true
        Overlay.modal: ModalShade {}
        title: qsTr("NRF Pairing")
        standardButtons: Dialog.Ok | Dialog.Cancel
        width: parent ? parent.width - 20 : 300
        x: 10
        y: 10
        ColumnLayout {
            anchors.fill: parent
            Text {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                color: Utility.getAppHexColor("lightText")
                text: qsTr("After clicking OK the KELB will be put in pairing mode for 10 seconds. Switch on your remote "
                           + "during this time to complete the pairing process.")
            }
        }
        onAccepted: {
            nrfBox.open()
            var pair = nrfLoader.item
            if (pair && pair.startPairing !== undefined)
                pair.startPairing()
        }
    }

    Dialog {
        background: DialogPanel {}
        id: nrfBox
        objectName: "nrfBox"
        parent: startPage.dialogParent
        modal: true
        Overlay.modal: ModalShade {}
        standardButtons: Dialog.Close
        width: parent ? parent.width - 20 : 300
        height: Math.min(parent ? parent.height - 20 : 300, 300)
        x: 10
        y: 10
        HeldScreen {
            id: nrfLoader
            anchors.fill: parent
            row: ShellTabs.held.nrfPair
            extra: ({ hideAfterPair: true })
        }
        // The pairing box hides itself once a remote is paired.
        Connections {
            target: nrfLoader.item
            ignoreUnknownSignals: true
            function onVisibleChanged() {
                if (nrfLoader.item && !nrfLoader.item.visible)
                    nrfBox.close()
            }
        }
    }

    Dialog {
        background: DialogPanel {}
        id: directionDialog
        objectName: "directionDialog"
        parent: startPage.dialogParent
        modal: true
        Overlay.modal: ModalShade {}
        title: qsTr("Direction Setup")
        standardButtons: Dialog.Close
        width: parent ? parent.width - 20 : 300
        height: parent ? parent.height - 20 : 300
        x: 10
        y: 10
        HeldScreen {
            id: directionLoader
            anchors.fill: parent
            row: ShellTabs.held.directionSetup
            extra: ({ dialogParent: startPage.dialogParent })
        }
    }

    Dialog {
        background: DialogPanel {}
        id: backupDialog
        objectName: "backupDialog"
        parent: startPage.dialogParent
        modal: true
        Overlay.modal: ModalShade {}
        title: qsTr("Backup configuration(s)")
        standardButtons: Dialog.Ok | Dialog.Cancel
        width: parent ? parent.width - 20 : 300
        x: 10
        y: 10
        ColumnLayout {
            anchors.fill: parent
            Text {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                color: Utility.getAppHexColor("lightText")
                text: qsTr("This will backup the configuration of the connected KELB, as well as for the KELBs "
                           + "connected over CAN-bus. The configurations are stored by KELB UUID. If a backup for a "
                           + "KELB UUID already exists it will be overwritten. Continue?")
            }
        }
        onAccepted: startPage.runWithProgress(function() { KelbIf.confStoreBackup(true, "") })
    }

    Dialog {
        background: DialogPanel {}
        id: restoreDialog
        objectName: "restoreDialog"
        parent: startPage.dialogParent
        modal: true
        Overlay.modal: ModalShade {}
        title: qsTr("Restore configuration backup(s)")
        standardButtons: Dialog.Ok | Dialog.Cancel
        width: parent ? parent.width - 20 : 300
        x: 10
        y: 10
        ColumnLayout {
            anchors.fill: parent
            Text {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                color: Utility.getAppHexColor("lightText")
                text: qsTr("This will restore the configuration of the connected KELB, as well as the KELBs connected "
                           + "over CAN bus if a backup exists for their UUID in this instance of Fernwick Tool. If no "
                           + "backup is found for the UUID of the KELBs nothing will be changed. Continue?")
            }
        }
        onAccepted: startPage.runWithProgress(function() { KelbIf.confRestoreBackup(true) })
    }

    Dialog {
        background: DialogPanel {}
        id: progressDialog
        objectName: "progressDialog"
        parent: startPage.dialogParent
        modal: true
        Overlay.modal: ModalShade {}
        closePolicy: Popup.NoAutoClose
        title: qsTr("Processing...")
        width: parent ? parent.width - 40 : 300
        x: 20
        y: parent ? (parent.height - height) / 2 : 10
        ProgressBar {
            anchors.fill: parent
            indeterminate: progressDialog.visible
        }
    }

    Dialog {
        background: DialogPanel {}
        id: fwDialog
        objectName: "fwDialog"
        parent: startPage.dialogParent
        modal: true
        Overlay.modal: ModalShade {}
        standardButtons: Dialog.Close
        width: parent ? parent.width - 10 : 300
        height: parent ? parent.height - 10 : 300
        x: 5
        y: 5
        header: TabBar {
            id: fwTabs
            currentIndex: 0
            TabButton {
                text: qsTr("Included")
            }
            TabButton {
                text: qsTr("Custom")
            }
            TabButton {
                text: qsTr("Bootloader")
            }
            TabButton {
                text: qsTr("Archive")
            }
        }
        HeldScreen {
            id: fwLoader
            anchors.fill: parent
            row: ShellTabs.held.fwUpdate
        }
        Binding {
            target: fwLoader.item
            property: "currentPage"
            value: fwTabs.currentIndex
            when: fwLoader.item !== null && fwLoader.item.currentPage !== undefined
        }
    }

    Dialog {
        background: DialogPanel {}
        id: packagesDialog
        objectName: "packagesDialog"
        parent: startPage.dialogParent
        modal: true
        Overlay.modal: ModalShade {}
        standardButtons: Dialog.Close
        width: parent ? parent.width - 10 : 300
        height: parent ? parent.height - 10 : 300
        x: 5
        y: 5
        HeldScreen {
            anchors.fill: parent
            row: ShellTabs.held.packages
            extra: ({ dialogParent: startPage.dialogParent })
        }
    }

    Dialog {
        background: DialogPanel {}
        id: hubDialog
        objectName: "hubDialog"
        parent: startPage.dialogParent
        modal: true
        Overlay.modal: ModalShade {}
        title: qsTr("Hub")
        standardButtons: Dialog.Close
        width: parent ? parent.width - 20 : 300
        height: parent ? parent.height - 20 : 300
        x: 10
        y: 10
        onAboutToShow: hubBox.refresh()
        Flickable {
            anchors.fill: parent
            clip: true
            contentHeight: hubBox.implicitHeight
            HubRelayBox {
                id: hubBox
                width: parent.width
            }
        }
    }

    Dialog {
        background: DialogPanel {}
        id: soundsDialog
        objectName: "soundsDialog"
        parent: startPage.dialogParent
        modal: true
        Overlay.modal: ModalShade {}
        title: qsTr("Sounds")
        standardButtons: Dialog.Close
        width: parent ? parent.width - 20 : 300
        height: parent ? parent.height - 20 : 300
        x: 10
        y: 10
        HeldScreen {
            id: soundsLoader
            anchors.fill: parent
            row: ShellTabs.held.sounds
        }
        onClosed: {
            if (soundsLoader.item && soundsLoader.item.stop !== undefined)
                soundsLoader.item.stop()
        }
    }

    // A tile: the theme's picture with its text beside it; a tile that
    // cannot be used yet is dimmed.
    component Tile: ImageButton {
        property string text: ""
        property string iconName: ""
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.preferredHeight: 80
        opacity: enabled ? 1.0 : 0.5
        imageSrc: "qrc" + Utility.getThemePath() + iconName
        buttonText: text
    }

    // A screen another part of the interface provides, by its file name;
    // the placeholder page until that file is part of the build.
    component HeldScreen: Loader {
        property var row: ({ source: ShellTabs.missingPage, missing: "" })
        property var extra: ({})
        Component.onCompleted: setSource(row.source, row.source === ShellTabs.missingPage ? { what: row.missing }
                                                                                           : extra)
    }
}
