import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "qrc:/mobile"

// The QML half of the desktop's welcome page: a small dashboard (realtime
// data, statistics, profiles), the connection screen while no link is open,
// the board's own interfaces and the dialogs of the quick set-up buttons.
// The page calls the functions below by name.
Item {
    id: container
    objectName: "container"
    width: 100

    property int notchLeft: 0
    property int notchRight: 0
    property int notchBot: 0
    property int notchTop: 0
    property var hwUiObj: 0
    property var appUiObj: 0
    property bool connected: KelbIf.isPortConnected()
    // The board on the link has answered which firmware it runs.
    property bool boardRead: connected && KelbIf.fwRx()
    // True from asking about the board's code until the user answered.
    property bool askingBoardCode: false
    readonly property string themePath: "qrc" + Utility.getThemePath()

    // Mobile screens this panel holds, by their file under qrc:/mobile.
    readonly property var heldScreens: ({
        "focWizard": { source: "qrc:/mobile/SetupWizardFoc.qml", what: "The FOC motor set-up wizard" },
        "imuWizard": { source: "qrc:/mobile/SetupWizardIMU.qml", what: "The IMU set-up wizard" },
        "multiSettings": { source: "qrc:/mobile/MultiSettings.qml", what: "Settings for every controller on the bus" },
        "directionSetup": { source: "qrc:/mobile/DirectionSetup.qml", what: "The motor direction set-up" },
        "nrfPair": { source: "qrc:/mobile/NrfPair.qml", what: "NRF pairing" },
        "profiles": { source: "qrc:/mobile/Profiles.qml", what: "The profiles page" }
    })

    function message(title, text) {
        KelbIf.emitMessageDialog(title, text, false, false)
    }

    // Makes a held screen the first time it is asked for: none is on screen
    // until then, and each costs as much to make as the rest of the panel.
    function heldItem(loader, key) {
        if (heldScreens[key].source !== "")
            loader.active = true
        return loader.item
    }

    // Opens a held screen, or says it is not in this build.
    function openHeld(key, title) {
        var loader = heldLoaders[key]
        if (!loader || !heldItem(loader, key)) {
            message(title, heldScreens[key].what + " is not part of this build yet.")
            return false
        }
        if (loader.item.openDialog !== undefined)
            loader.item.openDialog()
        else if (loader.item.open !== undefined)
            loader.item.open()
        return true
    }

    function setupMotors() {
        if (!KelbIf.isPortConnected()) {
            message(qsTr("Setup motors FOC"), qsTr("Not connected. Please connect in order to run the FOC wizard."))
            return
        }
        openHeld("focWizard", qsTr("Setup motors FOC"))
    }

    function nrfQuickPair() {
        if (!KelbIf.isPortConnected()) {
            message(qsTr("NRF Quick Pair"), qsTr("You are not connected to the KELB. Please connect in order to "
                                                 + "quick pair an NRF-based remote."))
            return
        }
        nrfPairStartDialog.open()
    }

    function dirSetup() {
        if (!KelbIf.isPortConnected()) {
            message(qsTr("Directions"), qsTr("You are not connected to the KELB. Please connect in order to map "
                                             + "directions."))
            return
        }
        if (!heldItem(directionSetupLoader, "directionSetup")) {
            message(qsTr("Directions"), heldScreens.directionSetup.what + " is not part of this build yet.")
            return
        }
        container.enabled = false
        directionSetupDialog.open()
        directionSetupLoader.item.scanCan()
        container.enabled = true
    }

    function openMultiSettings() {
        openHeld("multiSettings", qsTr("Multi Settings"))
    }

    function openWizardIMU() {
        openHeld("imuWizard", qsTr("Setup IMU"))
    }

    function openBleSetup() {
        if (!KelbIf.isPortConnected()) {
            message(qsTr("BLE Setup"), qsTr("You are not connected to the KELB."))
            return
        }
        var fw = KelbIf.getLastFwRxParams()
        if (fw.nrfNameSupported && fw.nrfPinSupported) {
            bleSetupLoader.active = true
            bleSetupLoader.item.openDialog()
        } else {
            message(qsTr("BLE Setup"), qsTr("The BLE module does not support setup. You can try updating the "
                                            + "firmware on it from the SWD programmer page."))
        }
    }

    // The panel's QmlUi is the page's own object when no QML host is
    // installed; board code then never runs.
    function canCreateCode() {
        return typeof QmlUi !== "undefined" && QmlUi !== null && typeof QmlUi.createCode === "function"
    }

    function pageIndex(page) {
        for (var i = 0; i < swipeView.count; i++) {
            if (swipeView.itemAt(i) === page)
                return i
        }
        return -1
    }

    function tabTexts() {
        var out = []
        for (var i = 0; i < tabBar.count; i++)
            out.push(tabBar.itemAt(i).text)
        return out
    }

    function showTab(page, button, show) {
        var at = pageIndex(page)
        if (show && at < 0) {
            swipeView.insertItem(0, page)
            tabBar.insertItem(0, button)
            page.visible = true
            button.visible = true
        } else if (!show && at >= 0) {
            swipeView.takeItem(at)
            tabBar.takeItem(at)
            page.visible = false
            button.visible = false
            page.parent = hiddenPages
            button.parent = hiddenPages
            swipeView.currentIndex = Math.max(0, Math.min(swipeView.currentIndex, swipeView.count - 1))
        }
    }

    function destroyBoardUi() {
        if (hwUiObj) {
            hwUiObj.visible = false
            QmlUi.removeCode(hwUiObj)
            hwUiObj = 0
        }
        if (appUiObj) {
            appUiObj.visible = false
            QmlUi.removeCode(appUiObj)
            appUiObj = 0
        }
        packageTabs.clear()
    }

    function boardUiTitle(obj, fallback) {
        return obj && obj.tabTitle !== undefined && String(obj.tabTitle).length > 0 ? String(obj.tabTitle) : fallback
    }

    function updateHwAppUi() {
        destroyBoardUi()
        swipeView.swipeable = true
        tabBar.visible = true
        tabBar.enabled = true
        if (askingBoardCode || !canCreateCode()) {
            showTab(uiHwPage, uiHwButton, false)
            showTab(uiAppPage, uiAppButton, false)
            return
        }
        var fw = KelbIf.getLastFwRxParams()

        if (KelbIf.isPortConnected() && KelbIf.qmlHwLoaded())
            hwUiObj = QmlUi.createCode(KelbIf.qmlHw(), uiHw) || 0
        if (hwUiObj) {
            if (fw.qmlHwFullscreen) {
                swipeView.swipeable = false
                tabBar.visible = false
                tabBar.enabled = false
            }
            uiHwButton.text = Qt.binding(function() { return boardUiTitle(hwUiObj, "HwUi") })
            showTab(uiHwPage, uiHwButton, true)
            swipeView.currentIndex = 1
            swipeView.currentIndex = 0
        } else {
            showTab(uiHwPage, uiHwButton, false)
        }

        if (KelbIf.isPortConnected() && KelbIf.qmlAppLoaded())
            appUiObj = QmlUi.createCode(KelbIf.qmlApp(), uiApp) || 0
        if (appUiObj) {
            if (fw.qmlAppFullscreen) {
                swipeView.swipeable = false
                tabBar.visible = false
                tabBar.enabled = false
            }
            uiAppButton.text = Qt.binding(function() { return boardUiTitle(appUiObj, "AppUi") })
            showTab(uiAppPage, uiAppButton, true)
            // The pages of the board's other packages follow the app's tab.
            packageTabs.showFromKelb(KelbIf, 1)
            for (var i = 0; i < packageTabs.shown.length; i++)
                packageTabs.shown[i].button.width = Qt.binding(function() { return tabBar.buttonWidth })
            swipeView.currentIndex = 1
            swipeView.currentIndex = 0
        } else {
            showTab(uiAppPage, uiAppButton, false)
        }
    }

    // The connection screen, or a closed stand-in until it is made.
    readonly property var connScreen: connLoader.item ? connLoader.item : ({ "opened": false, "y": 1, "height": 1 })

    function openConnScreen(open) {
        if (connLoader.item)
            connLoader.item.opened = open
    }

    readonly property var heldLoaders: ({
        "focWizard": focWizardLoader,
        "imuWizard": imuWizardLoader,
        "multiSettings": multiSettingsLoader
    })

    Component.onCompleted: {
        var ble = KelbIf.bleDevice()
        if (ble && ble.emitScanDone !== undefined)
            ble.emitScanDone()
    }

    Rectangle {
        anchors.fill: parent
        color: Utility.getAppHexColor("lightBackground")
    }

    PackageTabs {
        id: packageTabs
        swipeView: swipeView
        tabBar: tabBar
    }

    // Pages and buttons that are not shown wait here.
    Item {
        id: hiddenPages
        visible: false

        Item {
            id: uiHwPage
            visible: false
            Item {
                id: uiHw
                objectName: "uiHw"
                anchors.fill: parent
                property var tabBarItem: tabBar
                property var swipeViewItem: swipeView
            }
        }
        Item {
            id: uiAppPage
            visible: false
            Item {
                id: uiApp
                objectName: "uiApp"
                anchors.fill: parent
                property var tabBarItem: tabBar
                property var swipeViewItem: swipeView
            }
        }
        TabButton {
            id: uiHwButton
            visible: false
            text: "HwUi"
            width: tabBar.buttonWidth
        }
        TabButton {
            id: uiAppButton
            visible: false
            text: "AppUi"
            width: tabBar.buttonWidth
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: container.notchLeft
        anchors.rightMargin: container.notchRight
        anchors.topMargin: container.notchTop
        anchors.bottomMargin: container.notchBot
        spacing: 0

        TabBar {
            id: tabBar
            objectName: "tabBar"
            Layout.fillWidth: true
            currentIndex: swipeView.currentIndex
            onCurrentIndexChanged: swipeView.currentIndex = currentIndex
            // From the layout's width, which the bar fills: the bar's own
            // width follows the buttons' and would go round in a loop.
            readonly property real buttonWidth: Math.max(120, parent.width / (2 + (uiHwPage.visible ? 1 : 0)
                                                                               + (uiAppPage.visible ? 1 : 0)
                                                                               + packageTabs.shown.length))

            TabButton {
                text: qsTr("RT Data")
                width: tabBar.buttonWidth
            }
            TabButton {
                text: qsTr("Profiles")
                width: tabBar.buttonWidth
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

        SwipeView {
            id: swipeView
            objectName: "swipeView"
            anchors.fill: parent
            // Nothing of it shows while the connection screen covers the
            // panel whole, so its gauges are not drawn for nothing then.
            visible: connScreen.y > 0
            // Pages move by the drag handler below, not by flicking.
            interactive: false
            clip: true
            // The style's own page move takes longer.
            Component.onCompleted: contentItem.highlightMoveDuration = 200
            currentIndex: tabBar.currentIndex
            onCurrentIndexChanged: {
                tabBar.currentIndex = currentIndex
                if (currentItem === profilesPage)
                    profilesPage.seen = true
            }
            // Whether the tab bar may turn pages (a full-screen board
            // interface takes that away until the next firmware change).
            property bool swipeable: true

            Item {
                id: rtPage

                SwipeView {
                    id: rtSwipeView
                    objectName: "rtSwipeView"
                    anchors.fill: parent
                    orientation: Qt.Vertical
                    interactive: false
                    clip: true
                    Component.onCompleted: contentItem.highlightMoveDuration = 200

                    RtDataSetup {
                        updateData: swipeView.currentIndex === pageIndex(rtPage) && rtSwipeView.currentIndex === 0
                    }
                    Item {
                        StatPage {
                            anchors.fill: parent
                            anchors.margins: 20
                        }
                    }
                }

                PageIndicator {
                    count: rtSwipeView.count
                    currentIndex: rtSwipeView.currentIndex
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    rotation: 90
                }

                DragHandler {
                    target: null
                    xAxis.enabled: false
                    dragThreshold: 12
                    enabled: !connScreen.opened
                    onActiveChanged: {
                        if (active)
                            return
                        var dy = centroid.position.y - centroid.pressPosition.y
                        if (dy < -40 && rtSwipeView.currentIndex < rtSwipeView.count - 1)
                            rtSwipeView.currentIndex++
                        else if (dy > 40 && rtSwipeView.currentIndex > 0)
                            rtSwipeView.currentIndex--
                    }
                }
                WheelHandler {
                    onWheel: function (event) {
                        if (event.angleDelta.y < 0 && rtSwipeView.currentIndex < rtSwipeView.count - 1)
                            rtSwipeView.currentIndex++
                        else if (event.angleDelta.y > 0 && rtSwipeView.currentIndex > 0)
                            rtSwipeView.currentIndex--
                    }
                }
            }

            Item {
                id: profilesPage
                // Made when first turned to, as it is off screen until then.
                property bool seen: false

                Loader {
                    id: profilesLoader
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    anchors.rightMargin: 10
                    active: heldScreens.profiles.source !== "" && profilesPage.seen
                    source: active ? heldScreens.profiles.source : ""
                }
                Label {
                    anchors.centerIn: parent
                    width: parent.width - 20
                    visible: heldScreens.profiles.source === ""
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                    color: Utility.getAppHexColor("lightText")
                    text: heldScreens.profiles.what + qsTr(" is not part of this build yet.")
                }
            }

        }

            DragHandler {
                target: null
                yAxis.enabled: false
                dragThreshold: 12
                enabled: !connScreen.opened && swipeView.swipeable
                onActiveChanged: {
                    if (active)
                        return
                    var dx = centroid.position.x - centroid.pressPosition.x
                    if (dx < -40 && swipeView.currentIndex < swipeView.count - 1)
                        swipeView.currentIndex++
                    else if (dx > 40 && swipeView.currentIndex > 0)
                        swipeView.currentIndex--
                }
            }
        }

        Loader {
            id: nrfPairLoader
            Layout.preferredWidth: 500
            Layout.alignment: Qt.AlignHCenter
            visible: false
            active: false
            source: active ? heldScreens.nrfPair.source : ""
            Connections {
                target: nrfPairLoader.item
                ignoreUnknownSignals: true
                function onPairingDone() { nrfPairLoader.visible = false }
            }
        }

        ShadowButton {
            id: connectButton
            objectName: "connectButton"
            Layout.fillWidth: true
            Layout.maximumWidth: 500
            Layout.preferredHeight: 80
            Layout.alignment: Qt.AlignHCenter
            visible: !container.connected
            text: qsTr("Connect")
            icon.source: container.themePath + "icons/Connected-96.png"
            icon.width: 48
            icon.height: 48
            onClicked: {
                if (!KelbIf.isPortConnected())
                    container.openConnScreen(true)
            }
        }
    }

    // Held screens, made when first opened.
    Loader {
        id: focWizardLoader
        active: false
        source: active ? heldScreens.focWizard.source : ""
        onLoaded: if (item.dialogParent !== undefined) item.dialogParent = container
    }
    Loader {
        id: imuWizardLoader
        active: false
        source: active ? heldScreens.imuWizard.source : ""
        onLoaded: if (item.dialogParent !== undefined) item.dialogParent = container
    }
    Loader {
        id: multiSettingsLoader
        active: false
        source: active ? heldScreens.multiSettings.source : ""
        onLoaded: if (item.dialogParent !== undefined) item.dialogParent = container
    }

    Loader {
        id: bleSetupLoader
        active: false
        sourceComponent: BleSetupDialog {
            dialogParent: container
        }
    }

    Dialog {
        background: DialogPanel {}
        id: directionSetupDialog
        objectName: "directionSetupDialog"
        title: qsTr("Direction Setup")
        parent: container
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape
        standardButtons: Dialog.Close
        Overlay.modal: ModalShade {}
        width: container.width - 10
        height: Math.min(implicitHeight, container.height - 20)
        x: 5
        y: (container.height - height) / 2

        Loader {
            id: directionSetupLoader
            anchors.fill: parent
            active: false
            source: active ? heldScreens.directionSetup.source : ""
        }
    }

    Dialog {
        background: DialogPanel {}
        id: nrfPairStartDialog
        objectName: "nrfPairStartDialog"
        title: qsTr("NRF Pairing")
        parent: container
        modal: true
        Overlay.modal: ModalShade {}
        standardButtons: Dialog.Ok | Dialog.Cancel
        width: Math.min(container.width - 20, 400)
        x: (container.width - width) / 2
        y: (container.height - height) / 2

        ColumnLayout {
            anchors.fill: parent
            Text {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                color: Utility.getAppHexColor("lightText")
                text: qsTr("After clicking OK the KELB will be put in pairing mode for 10 seconds. Switch") + " "
                      + qsTr("on your remote during this time to complete the pairing process.")
            }
        }

        onAccepted: {
            if (!heldItem(nrfPairLoader, "nrfPair")) {
                container.message(qsTr("NRF Quick Pair"), heldScreens.nrfPair.what + " is not part of this build yet.")
                return
            }
            nrfPairLoader.visible = true
            nrfPairLoader.item.startPairing()
        }
    }

    Dialog {
        background: DialogPanel {}
        id: qmlLoadDialog
        objectName: "qmlLoadDialog"
        title: qsTr("Load Custom User Interface")
        parent: container
        modal: true
        Overlay.modal: ModalShade {}
        closePolicy: Popup.NoAutoClose
        standardButtons: Dialog.Yes | Dialog.Cancel
        width: container.width - 20
        x: 10
        y: 10

        ColumnLayout {
            anchors.fill: parent
            Text {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                color: Utility.getAppHexColor("lightText")
                text: qsTr("The hardware you are connecting to contains code that will alter the user interface of "
                           + "Fernwick Tool. This code has not been verified by the authors of Fernwick Tool and "
                           + "could contain bugs and security problems. \n\nIts code may drive this board and show its data. It "
                           + "may not read or write your files, reach other hosts or change the program's settings."
                           + "\n\nDo you want to load this custom user "
                           + "interface?")
            }
            CheckBox {
                id: loadWithoutAsking
                objectName: "loadWithoutAsking"
                text: qsTr("Load without asking")
            }
        }

        onAccepted: {
            container.askingBoardCode = false
            QmlUi.answerBoardCode(true, loadWithoutAsking.checked)
            container.updateHwAppUi()
        }
        onRejected: {
            container.askingBoardCode = false
            QmlUi.answerBoardCode(false, false)
            KelbIf.disconnectPort()
            // Said on the status line and on the connection screen that
            // covers the panel again.
            var why = qsTr("Link closed: the board's interface was declined.")
            if (connLoader.item)
                connLoader.item.closedNote = why
            KelbIf.emitStatusMessage(why, false)
        }
    }

    // Connected, and the board has not yet said what it is.
    ReadingBoard {
        anchors.fill: parent
        z: 0.5
        visible: container.connected && !container.boardRead
    }

    // The black backdrop fades as the connection screen slides away.
    Rectangle {
        anchors.fill: parent
        z: 1
        color: "black"
        visible: opacity > 0
        opacity: Math.max(0, Math.min(1, 1 - connScreen.y / Math.max(1, connScreen.height)))
    }

    // Made with its dialogs' parent given from the start, as the mobile
    // interface makes it.
    Loader {
        id: connLoader
        z: 2
        width: container.width
        height: container.height
        Component.onCompleted: setSource("qrc:/mobile/ConnectScreen.qml",
                                         { "objectName": "connScreen", "opened": !KelbIf.isPortConnected(),
                                           "fullLogo": false, "dialogParent": container })
    }

    Connections {
        target: KelbIf

        function onPortConnectedChanged() {
            container.connected = KelbIf.isPortConnected()
            container.boardRead = container.connected && KelbIf.fwRx()
            container.openConnScreen(!container.connected)
            if (!container.connected)
                container.updateHwAppUi()
        }
        function onFwRxChanged(rx, limited) {
            container.boardRead = rx && KelbIf.isPortConnected()
            container.updateHwAppUi()
        }
        function onQmlLoadDone() {
            if (container.askingBoardCode)
                return
            if (container.canCreateCode() && QmlUi.boardCodeNeedsAnswer()) {
                container.destroyBoardUi()
                loadWithoutAsking.checked = false
                container.askingBoardCode = true
                qmlLoadDialog.open()
            } else {
                container.updateHwAppUi()
            }
        }
    }
}
