import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0

// The mobile interface's preferences: read when the dialog opens, written
// as each is chosen.
Item {
    id: settings
    property Item dialogParent: parent
    // Dark mode as it was when the dialog opened.
    property bool darkAtOpen: false
    readonly property bool isIos: Qt.platform.os === "ios"

    function openDialog() {
        darkAtOpen = Utility.isDarkMode()
        imperialBox.checked = KelbIf.useImperialUnits()
        negativeSpeedBox.checked = KelbIf.speedGaugeUseNegativeValues()
        screenOnBox.checked = KelbIf.keepScreenOn()
        rotationBox.checked = KelbIf.getAllowScreenRotation()
        qmlOnConnectBox.checked = KelbIf.getLoadQmlUiOnConnect()
        askQmlBox.checked = KelbIf.askQmlLoad()
        reconnectCanBox.checked = KelbIf.reconnectLastCan()
        scanCanBox.checked = KelbIf.scanCanOnConnect()
        fwMessageBox.checked = KelbIf.showFwUpdateAvailable()
        edgeBox.checked = KelbIf.updateChannel() === "edge"
        appUpdateBox.checked = KelbIf.appUpdateCheck()
        darkBox.checked = Utility.isDarkMode()
        dialog.open()
    }

    // Every choice is stored as it is made: a crash or a SIGTERM with the
    // dialog open keeps it.
    function keep() {
        KelbIf.setUseImperialUnits(imperialBox.checked)
        KelbIf.setSpeedGaugeUseNegativeValues(negativeSpeedBox.checked)
        if (!isIos) {
            KelbIf.setKeepScreenOn(screenOnBox.checked)
            KelbIf.setAllowScreenRotation(rotationBox.checked)
        }
        KelbIf.setLoadQmlUiOnConnect(qmlOnConnectBox.checked)
        KelbIf.setAskQmlLoad(askQmlBox.checked)
        KelbIf.setReconnectLastCan(reconnectCanBox.checked)
        KelbIf.setScanCanOnConnect(scanCanBox.checked)
        KelbIf.setShowFwUpdateAvailable(fwMessageBox.checked)
        KelbIf.setUpdateChannel(edgeBox.checked ? "edge" : "stable")
        KelbIf.setAppUpdateCheck(appUpdateBox.checked)
        KelbIf.storeSettings()
    }

    function store() {
        keep()
        Utility.keepScreenOn(KelbIf.keepScreenOn())
        if (KelbIf.useWakeLock())
            KelbIf.setWakeLock(KelbIf.isPortConnected())
        if (Utility.isDarkMode() !== darkAtOpen)
            themeDialog.open()
        KelbIf.commands().emitEmptySetupValues()
    }

    Dialog {
        background: DialogPanel {}
        id: dialog
        objectName: "settingsDialog"
        parent: settings.dialogParent
        modal: true
        Overlay.modal: ModalShade {}
        title: qsTr("Fernwick Tool Settings")
        standardButtons: Dialog.Close
        closePolicy: Popup.CloseOnEscape
        width: parent ? parent.width - 20 : 300
        height: parent ? Math.min(implicitHeight, parent.height - 20) : 300
        x: 10
        y: parent ? Math.max(10, (parent.height - height) / 2) : 10
        onClosed: settings.store()

        ScrollView {
            anchors.fill: parent
            clip: true
            contentWidth: availableWidth
            ColumnLayout {
                width: parent.width
                CheckBox {
                    id: imperialBox
                    onToggled: settings.keep()
                    objectName: "settingsImperial"
                    Layout.fillWidth: true
                    text: qsTr("Use Imperial Units")
                }
                CheckBox {
                    id: negativeSpeedBox
                    onToggled: settings.keep()
                    Layout.fillWidth: true
                    text: qsTr("Use Negative Speed")
                }
                CheckBox {
                    id: screenOnBox
                    onToggled: settings.keep()
                    Layout.fillWidth: true
                    visible: !settings.isIos
                    text: qsTr("Keep Screen On")
                }
                CheckBox {
                    id: rotationBox
                    onToggled: settings.keep()
                    Layout.fillWidth: true
                    visible: !settings.isIos
                    text: qsTr("Allow Screen Rotation")
                }
                CheckBox {
                    id: qmlOnConnectBox
                    onToggled: settings.keep()
                    Layout.fillWidth: true
                    text: qsTr("Load QML UI on Connect")
                }
                CheckBox {
                    id: askQmlBox
                    onToggled: settings.keep()
                    Layout.fillWidth: true
                    text: qsTr("Ask before loading QML UI")
                }
                CheckBox {
                    id: reconnectCanBox
                    onToggled: settings.keep()
                    Layout.fillWidth: true
                    text: qsTr("Reconnect CAN on connect")
                }
                CheckBox {
                    id: scanCanBox
                    onToggled: settings.keep()
                    Layout.fillWidth: true
                    text: qsTr("Scan CAN on connect")
                }
                CheckBox {
                    id: fwMessageBox
                    onToggled: settings.keep()
                    Layout.fillWidth: true
                    text: qsTr("Show firmware update message")
                }
                CheckBox {
                    id: edgeBox
                    onToggled: settings.keep()
                    objectName: "settingsEdge"
                    Layout.fillWidth: true
                    text: qsTr("Download edge builds (nightly, less tested)")
                }
                CheckBox {
                    id: appUpdateBox
                    onToggled: settings.keep()
                    Layout.fillWidth: true
                    text: qsTr("Tell me when a newer Fernwick Tool is out")
                }
                CheckBox {
                    id: darkBox
                    objectName: "settingsDark"
                    Layout.fillWidth: true
                    text: qsTr("Use Dark Mode")
                    onToggled: {
                        Utility.setDarkMode(checked)
                        settings.keep()
                    }
                }
            }
        }
    }

    Dialog {
        background: DialogPanel {}
        id: themeDialog
        objectName: "themeDialog"
        parent: settings.dialogParent
        modal: true
        Overlay.modal: ModalShade {}
        title: qsTr("Theme Changed")
        standardButtons: Dialog.Yes | Dialog.No
        width: parent ? parent.width - 20 : 300
        x: 10
        y: parent ? Math.max(10, (parent.height - height) / 2) : 10
        ColumnLayout {
            anchors.fill: parent
            Text {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                color: Utility.getAppHexColor("lightText")
                text: qsTr("The theme has been changed. This requires restarting Fernwick Tool to take effect. Do you "
                           + "want to close Fernwick Tool now?")
            }
        }
        onAccepted: Qt.quit()
    }
}
