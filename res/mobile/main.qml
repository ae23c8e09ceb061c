import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import Holmer.kelb.commands 1.0
import Holmer.kelb.configparams 1.0
import "ShellTabs.js" as ShellTabs

// The mobile interface's window: tabs from the table in ShellTabs.js, the
// tabs that come and go with the board, the drawers, the footer, the connect
// screen and the polling for the page that shows.
ApplicationWindow {
    id: appWindow
    objectName: "appWindow"
    width: 500
    height: 850
    visible: true
    title: "Fernwick Tool"
    font.family: Qt.application.font.family
    font.pointSize: Qt.application.font.pointSize
    font.weight: Font.Normal

    property Commands mCommands: KelbIf.commands()
    property ConfigParams mMcConf: KelbIf.mcConfig()
    property ConfigParams mAppConf: KelbIf.appConfig()
    property ConfigParams mInfoConf: KelbIf.infoConfig()
    property bool connected: false
    property bool fwReadCorrectly: false
    property int notchTop: 0
    property int notchLeft: 0
    property int notchRight: 0
    property int notchBot: 0
    property int sidePadLeft: 0
    property int sidePadRight: 0
    property bool mainIsHorizontal: width > height
    property var hwUiObj: 0
    property var appUiObj: 0

    // The configuration timer asks until each model has arrived or failed.
    property bool mcConfRx: false
    property bool appConfRx: false
    // Tries left after a Bluetooth link dropped on its own.
    property int bleRetriesLeft: 0
    property bool statusShowing: false
    // True from asking about the board's code until the user answered.
    property bool askingBoardCode: false
    property var fixedPages: []
    // A tab to show by its title (the screenshot option sets it). Tabs that
    // come with the board are shown once they are there.
    property string page: ""
    onPageChanged: showPageAsked()
    function showPageAsked() {
        for (var i = 0; i < tabBar.count; i++) {
            if (String(tabBar.itemAt(i).text).toLowerCase() === page.toLowerCase() && swipeView.currentIndex !== i)
                swipeView.currentIndex = i
        }
    }
    // The tab a name given on the command line means: the tabs show their
    // titles in capitals, so any case names them.
    function pageNameFor(name) {
        var wanted = String(name).toLowerCase()
        for (var i = 0; i < tabBar.count; i++) {
            if (String(tabBar.itemAt(i).text).toLowerCase() === wanted)
                return String(tabBar.itemAt(i).text)
        }
        return String(name)
    }
    function shownPageTitle() {
        var button = tabBar.itemAt(swipeView.currentIndex)
        return button ? String(button.text) : ""
    }
    // False while the pages still slide towards the shown one.
    function pageSettled() {
        var shown = swipeView.currentItem
        var strip = swipeView.contentItem
        return !shown || !strip || strip.contentX === undefined || Math.abs(strip.contentX - shown.x) < 0.5
    }
    function pageTitles() {
        var titles = []
        for (var i = 0; i < tabBar.count; i++)
            titles.push(String(tabBar.itemAt(i).text))
        return titles
    }
    property Item dialogParent: swipeView

    readonly property color lightBackground: Utility.getAppHexColor("lightBackground")
    readonly property string themePath: "qrc" + Utility.getThemePath()
    readonly property string privacyPageUrl: "https://fernwick-tool.org/privacy"

    function updateNotch() {
        sidePadLeft = 0
        sidePadRight = 0
        var m = Utility.getSafeAreaMargins(appWindow)
        notchTop = m["top"] !== undefined ? m["top"] : 0
        notchLeft = m["left"] !== undefined ? m["left"] : 0
        notchRight = m["right"] !== undefined ? m["right"] : 0
        notchBot = m["bottom"] !== undefined ? m["bottom"] : 0
    }

    // Board-interface tabs shown in front of "RT Data".
    function indexOffset() {
        var n = 0
        if (swipeIndexOf(uiHwPage) >= 0)
            n++
        if (swipeIndexOf(uiAppPage) >= 0)
            n++
        return n
    }

    function swipeIndexOf(page) {
        for (var i = 0; i < swipeView.count; i++) {
            if (swipeView.itemAt(i) === page)
                return i
        }
        return -1
    }

    function pageIsCurrent(page) {
        return page !== null && swipeView.currentIndex === swipeIndexOf(page)
    }

    // Inserts or detaches a tab and its page, keeping both for later.
    function showTab(page, button, index, show) {
        var at = swipeIndexOf(page)
        if (show && at < 0) {
            // What a page draws stays in its tab, even a board's interface
            // whose own item has no size.
            page.clip = true
            swipeView.insertItem(index, page)
            tabBar.insertItem(index, button)
            page.visible = true
            button.visible = true
        } else if (!show && at >= 0) {
            var current = swipeView.currentIndex
            swipeView.takeItem(at)
            tabBar.takeItem(at)
            page.visible = false
            button.visible = false
            page.parent = hiddenPages
            button.parent = hiddenPages
            swipeView.currentIndex = Math.min(current, swipeView.count - 1)
        }
        tabBar.currentIndex = swipeView.currentIndex
        updatePageVisibility()
    }

    // The swipe view leaves pages it has not laid out at its origin, over
    // the first tab: only the current page and its neighbours show.
    function updatePageVisibility() {
        for (var i = 0; i < swipeView.count; i++)
            swipeView.itemAt(i).visible = Math.abs(i - swipeView.currentIndex) <= 1
    }

    // Moves the tab bar's view by what it shows, less the arrows' room.
    function pageTabBar(step) {
        var list = tabBar.contentItem
        // Tabs just put in are laid out at the next frame: paged before
        // that, the bar's end is not yet where it will be, and the bar
        // moves its tabs under the page once it is.
        if (list.forceLayout !== undefined)
            list.forceLayout()
        var to = list.contentX + step * Math.max(1, list.width - 72)
        list.contentX = Math.max(0, Math.min(to, list.contentWidth - list.width))
    }

    function tabCount() {
        return tabBar.count
    }

    function updateConfTabs() {
        var show = KelbIf.getFwSupportsConfiguration()
        // "App Cfg" first, then "Motor Cfg" in front of it.
        showTab(appCfgPage, appCfgButton, 4, show)
        showTab(mcCfgPage, mcCfgButton, 4, show)
    }

    function updateCustomTab() {
        customTimer.start()
    }

    function destroyBoardUi() {
        // The board's objects belong to the host that made them.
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
        swipeView.interactive = true
        headerBar.visible = true
        tabBar.enabled = true
    }

    function updateBoardUi() {
        destroyBoardUi()
        // The board's code waits for the user's answer; the dialog calls
        // back once it is given.
        if (askingBoardCode)
            return
        var fw = KelbIf.getLastFwRxParams()
        var hwShown = false
        if (connected && KelbIf.qmlHwLoaded()) {
            hwUiObj = QmlUi.createCode(KelbIf.qmlHw(), uiHw) || 0
            hwShown = hwUiObj !== 0
        }
        if (hwShown) {
            if (fw.qmlHwFullscreen)
                enterFullscreenUi()
            showTab(uiHwPage, uiHwButton, 1, true)
            uiHwButton.text = Qt.binding(function() { return boardUiTitle(hwUiObj, "HwUi") })
            if (fw.qmlHwFullscreen) {
                swipeView.currentIndex = 0
                swipeView.currentIndex = 1
            }
        } else {
            showTab(uiHwPage, uiHwButton, 1, false)
        }

        var appShown = false
        if (connected && KelbIf.qmlAppLoaded()) {
            appUiObj = QmlUi.createCode(KelbIf.qmlApp(), uiApp) || 0
            appShown = appUiObj !== 0
        }
        if (appShown) {
            if (fw.qmlAppFullscreen)
                enterFullscreenUi()
            showTab(uiAppPage, uiAppButton, 1, true)
            uiAppButton.text = Qt.binding(function() { return boardUiTitle(appUiObj, "AppUi") })
            packageTabs.showFromKelb(KelbIf, swipeIndexOf(uiAppPage) + 1)
            tabBar.currentIndex = swipeView.currentIndex
            updatePageVisibility()
            if (fw.qmlAppFullscreen) {
                swipeView.currentIndex = 0
                swipeView.currentIndex = 1
            }
        } else {
            showTab(uiAppPage, uiAppButton, 1, false)
        }
        // The board's tabs carry their own titles only now: a page asked for
        // by such a title is found from here on.
        if (page !== "")
            showPageAsked()
    }

    function enterFullscreenUi() {
        swipeView.interactive = false
        headerBar.visible = false
        tabBar.enabled = false
    }

    function boardUiTitle(obj, fallback) {
        return obj && obj.tabTitle !== undefined && String(obj.tabTitle).length > 0 ? String(obj.tabTitle) : fallback
    }

    // A link the window closed itself says why, on the status line and on
    // the connect screen that then covers it.
    function tellLinkClosed(why) {
        if (connectScreenLoader.item)
            connectScreenLoader.item.closedNote = why
        KelbIf.emitStatusMessage(why, false)
    }

    // The command line connects this window to its board: the connect
    // screen stays away while it does, and comes only if the link fails or
    // later goes.
    property bool connectSteered: false
    onConnectSteeredChanged: {
        if (!connectSteered || connected)
            return
        var screen = connectScreenLoader.item
        if (screen) {
            // Gone before the first frame, not sliding away over the next.
            var slide = screen.animationDuration
            screen.animationDuration = 0
            openConnectScreen(false)
            screen.animationDuration = slide
        } else {
            openConnectScreen(false)
        }
    }

    function openConnectScreen(open) {
        connectScreenLoader.opened = open
        if (open) {
            leftDrawer.close()
            canDrawer.close()
        }
    }

    function showMessage(title, msg, isGood, richText) {
        boardBoxShown = false
        messageDialog.title = title
        var trimmed = String(msg).trim()
        if (!richText && trimmed.startsWith("#")) {
            messageText.textFormat = Text.MarkdownText
            messageText.text = msg
        } else if (richText) {
            messageText.textFormat = Text.RichText
            messageText.text = "<style>a:link { color: lightblue; }</style>" + msg
        } else {
            messageText.textFormat = Text.AutoText
            messageText.text = msg
        }
        messageFlick.contentY = 0
        messageDialog.open()
    }

    // What a board's code asks to show: its text as it stands, nothing in it
    // read as markup, a link or a picture.
    // Whether the message box shows a box of the board's code, which hears
    // when the user closed it.
    property bool boardBoxShown: false

    function showBoardCodeMessage(title, msg) {
        boardBoxShown = true
        messageDialog.title = title
        messageText.textFormat = Text.PlainText
        messageText.text = msg
        messageFlick.contentY = 0
        messageDialog.open()
    }

    // Links in messages open only for the web and mail, and only on a click.
    function openLink(link) {
        var l = String(link).toLowerCase()
        if (l.startsWith("http://") || l.startsWith("https://") || l.startsWith("mailto:"))
            Qt.openUrlExternally(link)
    }

    // Pages react to replies and read inputs only while they show.
    function updatePageActivity() {
        for (var i = 0; i < fixedPages.length; i++) {
            var item = fixedPages[i].item
            if (item && item.updateData !== undefined)
                item.updateData = pageIsCurrent(fixedPages[i])
        }
    }

    // A held screen, or the placeholder naming it until it lands.
    function loadHeld(loader, row) {
        if (row.source === ShellTabs.missingPage) {
            loader.sourceComponent = heldDialog
            loader.item.row = row
        } else {
            loader.setSource(row.source, { dialogParent: swipeView })
        }
    }

    function openHeld(loader) {
        if (!loader.item)
            return
        if (loader.item.openDialog)
            loader.item.openDialog()
        else if (loader.item.open)
            loader.item.open()
    }

    // The start page's requests, and anything else that opens these.
    function openControls() {
        openHeld(controlsLoader)
    }
    function openMultiSettings() {
        openHeld(multiSettingsLoader)
    }

    Component.onCompleted: {
        var pages = []
        for (var i = 0; i < ShellTabs.fixedTabs.length; i++) {
            var row = ShellTabs.fixedTabs[i]
            var tabPage = fixedPageComponent.createObject(swipeView, { row: row, clip: true })
            swipeView.addItem(tabPage)
            tabBar.addItem(tabButtonComponent.createObject(tabBar, { text: row.title }))
            pages.push(tabPage)
        }
        fixedPages = pages
        updatePageVisibility()
        if (!KelbIf.isIntroDone())
            introLoader.setSource(ShellTabs.held.introWizard.source, { dialogParent: swipeView })
        updateNotch()
        Utility.keepScreenOn(KelbIf.keepScreenOn())
        Utility.allowScreenRotation(KelbIf.getAllowScreenRotation())
        Utility.stopGnssForegroundService()
        connected = KelbIf.isPortConnected()
        // Started on a link another interface opened and read.
        fwReadCorrectly = connected && KelbIf.fwRx()
        openConnectScreen(!connected)
    }

    // Pages and buttons that are not shown wait here.
    Item {
        id: hiddenPages
        visible: false
    }

    PackageTabs {
        id: packageTabs
        swipeView: swipeView
        tabBar: tabBar
        buttonWidth: Math.max(120, tabBar.width / Math.max(1, tabBar.count))
    }

    Component {
        id: tabButtonComponent
        TabButton {
            width: Math.max(120, tabBar.width / Math.max(1, tabBar.count))
        }
    }

    Component {
        id: fixedPageComponent
        Loader {
            property var row
            asynchronous: true
            Component.onCompleted: setSource(row.source, ShellTabs.initialProperties(row))
            onLoaded: {
                // The start page asks the window for the screens it holds.
                if (item.requestConnect !== undefined) {
                    item.dialogParent = swipeView
                    item.isHorizontal = Qt.binding(function() { return appWindow.mainIsHorizontal })
                    item.requestConnect.connect(function() { appWindow.openConnectScreen(true) })
                    item.requestOpenControls.connect(appWindow.openControls)
                    item.requestOpenMultiSettings.connect(appWindow.openMultiSettings)
                }
                appWindow.updatePageActivity()
            }
        }
    }

    header: Rectangle {
        id: headerBar
        objectName: "headerBar"
        height: visible ? tabBar.implicitHeight + notchTop : 0
        color: lightBackground

        TabBar {
            id: tabBar
            objectName: "tabBar"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            currentIndex: swipeView.currentIndex
            onCurrentIndexChanged: swipeView.currentIndex = currentIndex
            // Not while the bar is still taking the new tab in: a current
            // tab changed in the middle of that leaves the new one undrawn.
            onCountChanged: {
                if (appWindow.page !== "")
                    Qt.callLater(appWindow.showPageAsked)
            }
        }

        // The tabs are wider than a phone: an arrow at each end that has tabs
        // past it pages the bar, so every tab is a tap away, not a drag.
        TabArrow {
            objectName: "tabsBack"
            step: -1
            x: tabBar.x
        }
        TabArrow {
            objectName: "tabsOn"
            step: 1
            x: tabBar.x + tabBar.width - width
        }
    }

    component TabArrow: Rectangle {
        property int step: 1
        readonly property var list: tabBar.contentItem
        anchors.bottom: parent.bottom
        width: 36
        height: tabBar.height
        // The bar's own face, whatever the style draws it with.
        color: tabBar.background && tabBar.background.color !== undefined ? tabBar.background.color : lightBackground
        visible: !!list && (step < 0 ? list.contentX > 1 : list.contentX + list.width < list.contentWidth - 1)
        z: 3
        Label {
            anchors.centerIn: parent
            text: parent.step < 0 ? "\u2039" : "\u203a"
            font.pixelSize: 28
        }
        MouseArea {
            anchors.fill: parent
            onClicked: appWindow.pageTabBar(parent.step)
        }
    }

    SwipeView {
        id: swipeView
        objectName: "swipeView"
        anchors.fill: parent
        anchors.leftMargin: notchLeft
        anchors.rightMargin: notchRight
        clip: true
        currentIndex: tabBar.currentIndex
        onCurrentIndexChanged: {
            tabBar.currentIndex = currentIndex
            appWindow.updatePageActivity()
            appWindow.updatePageVisibility()
        }
        // A resized or turned window keeps showing the page of its tab: the
        // strip's position is kept in pixels, not in pages.
        onWidthChanged: Qt.callLater(function() {
            if (contentItem && contentItem.positionViewAtIndex !== undefined)
                contentItem.positionViewAtIndex(currentIndex, ListView.Beginning)
        })
    }

    // Connected, and the board has not yet said what it is.
    ReadingBoard {
        anchors.fill: swipeView
        z: 1
        visible: connected && !fwReadCorrectly
    }

    // Tabs that come and go; kept here while detached.
    Item {
        id: uiHwPage
        objectName: "uiHwPage"
        parent: hiddenPages
        Item {
            id: uiHw
            anchors.fill: parent
            property var tabBarItem: tabBar
            property var swipeViewItem: swipeView
        }
    }
    Item {
        id: uiAppPage
        objectName: "uiAppPage"
        parent: hiddenPages
        Item {
            id: uiApp
            anchors.fill: parent
            property var tabBarItem: tabBar
            property var swipeViewItem: swipeView
        }
    }
    // A board's tab takes its code's own title only once its process has
    // loaded the code: a page asked for by that title is looked for again.
    TabButton {
        id: uiHwButton
        parent: hiddenPages
        text: "HwUi"
        width: Math.max(120, tabBar.width / Math.max(1, tabBar.count))
        onTextChanged: {
            if (appWindow.page !== "")
                Qt.callLater(appWindow.showPageAsked)
        }
    }
    TabButton {
        id: uiAppButton
        parent: hiddenPages
        text: "AppUi"
        width: Math.max(120, tabBar.width / Math.max(1, tabBar.count))
        onTextChanged: {
            if (appWindow.page !== "")
                Qt.callLater(appWindow.showPageAsked)
        }
    }
    Loader {
        id: mcCfgPage
        objectName: "mcCfgPage"
        parent: hiddenPages
        asynchronous: true
        Component.onCompleted: setSource(ShellTabs.motorCfg.source, ShellTabs.initialProperties(ShellTabs.motorCfg))
    }
    Loader {
        id: appCfgPage
        objectName: "appCfgPage"
        parent: hiddenPages
        asynchronous: true
        Component.onCompleted: setSource(ShellTabs.appCfg.source, ShellTabs.initialProperties(ShellTabs.appCfg))
    }
    Loader {
        id: customCfgPage
        objectName: "customCfgPage"
        parent: hiddenPages
        asynchronous: true
        Component.onCompleted: setSource(ShellTabs.customCfg.source, ShellTabs.initialProperties(ShellTabs.customCfg))
    }
    TabButton {
        id: mcCfgButton
        parent: hiddenPages
        text: ShellTabs.motorCfg.title
        width: Math.max(120, tabBar.width / Math.max(1, tabBar.count))
    }
    TabButton {
        id: appCfgButton
        parent: hiddenPages
        text: ShellTabs.appCfg.title
        width: Math.max(120, tabBar.width / Math.max(1, tabBar.count))
    }
    TabButton {
        id: customCfgButton
        parent: hiddenPages
        width: Math.max(120, tabBar.width / Math.max(1, tabBar.count))
    }

    footer: Rectangle {
        id: footerBar
        objectName: "footerBar"
        height: 35 + notchBot
        color: lightBackground
        Behavior on color {
            ColorAnimation {
                duration: 200
            }
        }

        RowLayout {
            anchors.fill: parent
            anchors.bottomMargin: notchBot
            anchors.leftMargin: 5 + notchLeft
            anchors.rightMargin: 5 + notchRight

            ToolButton {
                Layout.preferredHeight: 35
                Layout.preferredWidth: 35
                icon.source: themePath + "icons/Settings-96.png"
                onClicked: leftDrawer.visible ? leftDrawer.close() : leftDrawer.open()
            }
            Label {
                id: statusText
                objectName: "statusText"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: KelbIf.getConnectedPortName()
            }
            ToolButton {
                Layout.preferredHeight: 35
                Layout.preferredWidth: 35
                icon.source: themePath + "icons/can_off.png"
                onClicked: canDrawer.visible ? canDrawer.close() : canDrawer.open()
            }
        }
    }

    // Menu entries in the case they are written in, so that the longest
    // fits the drawer of a narrow phone.
    component DrawerButton: Button {
        Layout.fillWidth: true
        flat: true
        font.capitalization: Font.MixedCase
    }

    Drawer {
        id: leftDrawer
        objectName: "leftDrawer"
        Overlay.modal: ModalShade {}
        edge: Qt.LeftEdge
        width: Math.min(0.5 * appWindow.width, 0.75 * appWindow.height)
        y: mainIsHorizontal ? 0 : headerBar.height
        height: mainIsHorizontal ? appWindow.height : appWindow.height - headerBar.height - footerBar.height
        dragMargin: 20
        interactive: !connectScreenLoader.opened
        // A panel of its own: the style's shadowed one does not draw on
        // every renderer.
        background: Rectangle {
            color: Utility.getAppHexColor("normalBackground")
        }

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 10
            spacing: 5

            Image {
                Layout.fillWidth: true
                Layout.preferredHeight: width / 3
                fillMode: Image.PreserveAspectFit
                source: themePath + "logo.png"
            }
            DrawerButton {
                text: connected ? qsTr("Disconnect") : qsTr("Connect")
                onClicked: {
                    leftDrawer.close()
                    if (connected)
                        KelbIf.disconnectPort()
                    else
                        openConnectScreen(true)
                }
            }
            DrawerButton {
                text: qsTr("Settings")
                onClicked: {
                    leftDrawer.close()
                    openHeld(settingsLoader)
                }
            }
            DrawerButton {
                objectName: "simpleUiButton"
                text: qsTr("Simple interface (preview)")
                onClicked: {
                    leftDrawer.close()
                    if (!QmlUi.hasInterface(true)) {
                        showMessage(qsTr("Simple interface (preview)"),
                                    qsTr("The simple interface is not part of this build yet."), false, false)
                        return
                    }
                    QmlUi.switchUi(true)
                }
            }
            DrawerButton {
                text: qsTr("About")
                onClicked: KelbIf.emitMessageDialog(qsTr("About"), Utility.aboutText(), true, true)
            }
            DrawerButton {
                text: qsTr("Changelog")
                onClicked: KelbIf.emitMessageDialog(qsTr("Fernwick Tool Changelog"), Utility.kelbToolChangeLog(),
                                                    true, false)
            }
            DrawerButton {
                text: qsTr("License")
                onClicked: {
                    var key = Qt.platform.os === "ios" ? "ios_license_text" : "gpl_text"
                    KelbIf.emitMessageDialog(mInfoConf.getLongName(key), mInfoConf.getDescription(key), true, true)
                }
            }
            DrawerButton {
                objectName: "privacyButton"
                text: qsTr("Privacy Policy")
                onClicked: {
                    leftDrawer.close()
                    Qt.openUrlExternally(privacyPageUrl)
                }
            }
            Item {
                Layout.fillHeight: true
            }
        }
    }

    Drawer {
        id: canDrawer
        objectName: "canDrawer"
        Overlay.modal: ModalShade {}
        edge: Qt.RightEdge
        width: Math.min(0.6 * appWindow.width, 0.8 * appWindow.height)
        y: mainIsHorizontal ? 0 : headerBar.height
        height: mainIsHorizontal ? appWindow.height : appWindow.height - headerBar.height - footerBar.height
        dragMargin: 20
        interactive: !connectScreenLoader.opened
        background: Rectangle {
            color: Utility.getAppHexColor("normalBackground")
        }
        onVisibleChanged: {
            if (visible && canLoader.item && canLoader.item.scanIfEmpty)
                canLoader.item.scanIfEmpty()
        }

        Loader {
            id: canLoader
            objectName: "canLoader"
            anchors.fill: parent
            Component.onCompleted: {
                var row = ShellTabs.held.canScreen
                var props = ShellTabs.initialProperties(row)
                if (row.source !== ShellTabs.missingPage)
                    props.dialogParent = swipeView
                setSource(row.source, props)
            }
        }
    }

    // Screens held by the window: placeholders until they land.
    Loader {
        id: settingsLoader
        objectName: "settingsLoader"
        Component.onCompleted: {
            var row = ShellTabs.held.settings
            if (row.source === ShellTabs.missingPage)
                sourceComponent = heldDialog
            else
                setSource(row.source, { dialogParent: swipeView })
        }
        onLoaded: {
            if (ShellTabs.held.settings.source === ShellTabs.missingPage)
                item.row = ShellTabs.held.settings
        }
    }
    // Made only while the introduction is not done; opens as it loads.
    Loader {
        id: introLoader
        objectName: "introLoader"
        onLoaded: item.openDialog()
    }
    Loader {
        id: controlsLoader
        objectName: "controlsLoader"
        Component.onCompleted: {
            var row = ShellTabs.held.controls
            if (row.source === ShellTabs.missingPage)
                sourceComponent = heldDialog
            else
                setSource(row.source, { dialogParent: swipeView })
        }
        onLoaded: {
            if (ShellTabs.held.controls.source === ShellTabs.missingPage) {
                item.row = ShellTabs.held.controls
            } else {
                item.parentWidth = Qt.binding(function() { return swipeView.width })
                item.parentHeight = Qt.binding(function() { return swipeView.height })
            }
        }
    }
    Loader {
        id: multiSettingsLoader
        objectName: "multiSettingsLoader"
        Component.onCompleted: appWindow.loadHeld(this, ShellTabs.held.multiSettings)
    }
    Loader {
        id: migrationLoader
        objectName: "migrationLoader"
        Component.onCompleted: appWindow.loadHeld(this, ShellTabs.held.migration)
    }

    Component {
        id: heldDialog
        Dialog {
            background: DialogPanel {}
            property var row: ({ source: ShellTabs.missingPage, missing: "" })
            parent: dialogParent
            modal: true
            Overlay.modal: ModalShade {}
            standardButtons: Dialog.Close
            width: parent ? parent.width - 20 : 300
            height: Math.min(parent ? parent.height - 20 : 300, 300)
            x: 10
            y: 10
            Loader {
                anchors.fill: parent
                source: row.source
                onLoaded: {
                    if (row.source === ShellTabs.missingPage)
                        item.what = row.missing
                }
            }
        }
    }

    // The black backdrop fades as the connect screen slides away. Both lie in
    // the overlay below every popup (whose z is 0 and up): the screen covers
    // the window, its drawers and bars, while its own menus and dialogs, and
    // the window's messages, come above it.
    Rectangle {
        parent: Overlay.overlay
        anchors.fill: parent
        z: -2
        color: "black"
        visible: opacity > 0
        opacity: connectScreenLoader.item
                 ? Math.max(0, Math.min(1, 1 - connectScreenLoader.item.y / Math.max(1, appWindow.height))) : 0
    }

    Loader {
        id: connectScreenLoader
        objectName: "connectScreenLoader"
        property bool opened: true
        parent: Overlay.overlay
        z: -1
        width: appWindow.width
        height: appWindow.height
        onOpenedChanged: {
            if (item)
                item.opened = opened
        }
        Component.onCompleted: setSource(ShellTabs.held.connectScreen.source,
                                         { opened: opened, fullLogo: true, dialogParent: swipeView })
        onLoaded: {
            item.startBleScan(false)
            item.opened = opened
        }
        Connections {
            target: connectScreenLoader.item
            function onOpenedChanged() {
                connectScreenLoader.opened = connectScreenLoader.item.opened
            }
        }
    }

    Dialog {
        background: DialogPanel {}
        id: messageDialog
        objectName: "messageDialog"
        parent: dialogParent
        modal: true
        Overlay.modal: ModalShade {}
        standardButtons: Dialog.Ok
        onClosed: {
            if (boardBoxShown) {
                boardBoxShown = false
                KelbIf.tellBoardCodeMessageClosed()
            }
        }
        // The title as it was given, markup characters and all: a board's
        // code names its own boxes.
        header: Label {
            objectName: "messageTitle"
            text: messageDialog.title
            visible: text !== ""
            textFormat: Text.PlainText
            elide: Label.ElideRight
            font.bold: true
            font.pixelSize: 16
            padding: 24
            bottomPadding: 0
            color: Utility.getAppHexColor("lightText")
        }
        width: parent.width - 20 - notchLeft - notchRight
        // The style's own paddings and spacings decide the room the text
        // gets: a height of its own sum would clip the last line's descenders.
        height: Math.min(implicitHeight, parent.height - 40 - notchBot - notchTop)
        x: 10 + notchLeft
        y: 10 + notchTop

        Flickable {
            id: messageFlick
            anchors.fill: parent
            implicitHeight: messageText.implicitHeight
            clip: true
            contentHeight: messageText.height
            Text {
                id: messageText
                objectName: "messageText"
                width: messageFlick.width
                wrapMode: Text.WordWrap
                color: Utility.getAppHexColor("lightText")
                onLinkActivated: function(link) { openLink(link) }
            }
        }
    }

    Dialog {
        background: DialogPanel {}
        id: qmlLoadDialog
        objectName: "qmlLoadDialog"
        parent: dialogParent
        modal: true
        Overlay.modal: ModalShade {}
        closePolicy: Popup.NoAutoClose
        title: qsTr("Load Custom User Interface")
        standardButtons: Dialog.Yes | Dialog.Cancel
        width: parent.width - 20
        x: 10
        y: 10

        ColumnLayout {
            anchors.fill: parent
            Text {
                objectName: "qmlLoadText"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                color: Utility.getAppHexColor("lightText")
                textFormat: Text.PlainText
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
            askingBoardCode = false
            QmlUi.answerBoardCode(true, loadWithoutAsking.checked)
            updateBoardUi()
        }
        onRejected: {
            askingBoardCode = false
            QmlUi.answerBoardCode(false, false)
            KelbIf.disconnectPort()
            appWindow.tellLinkClosed(qsTr("Link closed: the board's interface was declined."))
        }
    }

    Timer {
        id: orientationTimer
        interval: 100
        repeat: true
        running: true
        onTriggered: {
            Utility.matchScreenOrientation(appWindow)
            updateNotch()
        }
    }

    Timer {
        id: statusTimer
        interval: 1600
        onTriggered: {
            statusShowing = false
            statusText.text = KelbIf.getConnectedPortName()
            footerBar.color = lightBackground
        }
    }

    Timer {
        interval: 1000
        repeat: true
        running: true
        onTriggered: {
            if (!statusShowing && statusText.text !== KelbIf.getConnectedPortName())
                statusText.text = KelbIf.getConnectedPortName()
        }
    }

    Timer {
        id: confTimer
        objectName: "confTimer"
        interval: 1000
        repeat: true
        running: true
        onTriggered: {
            // Not before the firmware is read: which configuration the
            // board speaks, if any, comes with it.
            if (!connected || !KelbIf.fwRx() || !KelbIf.getFwSupportsConfiguration()
                    || KelbIf.getLastFwRxParams().hwTypeStr() !== "KELB")
                return
            if (!mcConfRx)
                mCommands.getMcconf()
            if (!appConfRx)
                mCommands.getAppConf()
        }
    }

    Timer {
        id: rtTimer
        objectName: "rtTimer"
        interval: 50
        repeat: true
        running: true
        onTriggered: {
            if (!KelbIf.isPortConnected())
                return
            var bms = fixedPages.length > 2 && pageIsCurrent(fixedPages[2])
            if (KelbIf.isRtLogOpen()) {
                interval = 50
                mCommands.getValues()
                mCommands.getValuesSetup()
                mCommands.getImuData(0xFFFF)
                if (bms)
                    mCommands.bmsGetValues()
                return
            }
            if (fixedPages.length > 1 && pageIsCurrent(fixedPages[1]) && fixedPages[1].item) {
                switch (fixedPages[1].item.currentIndex) {
                case 0:
                    interval = 50
                    mCommands.getValues()
                    break
                case 1:
                    interval = 50
                    mCommands.getValuesSetup()
                    mCommands.getImuData(0x2)
                    break
                case 2:
                    interval = 20
                    mCommands.getImuData(0x1FF)
                    break
                case 3:
                    interval = 100
                    mCommands.getValuesSetupSelective(0x7E00)
                    mCommands.getStats(0xFFFFFFFF)
                    break
                case 4:
                    interval = 50
                    mCommands.getValuesSetup()
                    break
                }
            } else if (bms) {
                interval = 100
                mCommands.bmsGetValues()
            }
        }
    }

    Timer {
        id: bleRetryTimer
        interval: 1000
        repeat: true
        onTriggered: {
            if (bleRetriesLeft <= 0 || fwReadCorrectly) {
                stop()
                openConnectScreen(!connected)
                return
            }
            if (KelbIf.getLastBleAddr() !== "")
                KelbIf.connectBle(KelbIf.getLastBleAddr())
            bleRetriesLeft--
        }
    }

    // Fires at once, then again until the page's loader is ready.
    Timer {
        id: customTimer
        interval: 500
        repeat: true
        triggeredOnStart: true
        onTriggered: {
            if (customCfgPage.status !== Loader.Ready)
                return
            stop()
            var conf = connected ? KelbIf.customConfig(0) : null
            if (conf) {
                showTab(customCfgPage, customCfgButton, 4, true)
                if (customCfgPage.item && customCfgPage.item.reloadConfig)
                    customCfgPage.item.reloadConfig()
                customCfgButton.text = conf.getLongName("hw_name")
            } else {
                showTab(customCfgPage, customCfgButton, 4, false)
            }
        }
    }

    Timer {
        id: updateCheckTimer
        interval: 4000
        running: KelbIf.appUpdateCheck() && Qt.platform.pluginName !== "offscreen"
                 && Qt.platform.pluginName !== "minimal"
        onTriggered: {
            KelbIf.checkWhatsNew()
            KelbIf.checkAppUpdate(false)
        }
    }

    Connections {
        target: mMcConf
        function onUpdated() { mcConfRx = true }
    }
    Connections {
        target: mAppConf
        function onUpdated() { appConfRx = true }
    }

    Connections {
        target: mCommands
        function onDeserializeConfigFailed(isMc, isApp) {
            if (isMc)
                mcConfRx = true
            if (isApp)
                appConfRx = true
        }
        function onValuesImuReceived(values, mask) {
            var rt = fixedPages.length > 1 ? fixedPages[1] : null
            if (!rt || !pageIsCurrent(rt) || !rt.item || rt.item.currentIndex !== 2)
                return
            rt.item.updateImu(values)
        }
    }

    Connections {
        target: KelbIf
        // A steered link that could not be made leaves the user the screen
        // to make one, with its reason.
        function onLinkErrorChanged(text) {
            if (appWindow.connectSteered && text !== "" && !KelbIf.isPortConnected()) {
                appWindow.connectSteered = false
                openConnectScreen(true)
            }
        }
        function onPortConnectedChanged() {
            statusText.text = KelbIf.getConnectedPortName()
            var now = KelbIf.isPortConnected()
            if (now)
                appWindow.connectSteered = false
            if (!now) {
                mcConfRx = false
                appConfRx = false
                connected = false
                fwReadCorrectly = false
            } else {
                connected = true
            }
            if (KelbIf.useWakeLock())
                KelbIf.setWakeLock(connected)
            if (!bleRetryTimer.running)
                openConnectScreen(!connected)
            if (!connected) {
                updateBoardUi()
                updateCustomTab()
            }
        }
        function onUnintentionalBleDisconnect() {
            bleRetriesLeft = 5
            bleRetryTimer.start()
        }
        function onStatusMessage(msg, isGood) {
            statusShowing = true
            statusText.text = msg
            footerBar.color = Utility.getAppHexColor(isGood ? "lightAccent" : "red")
            statusTimer.restart()
        }
        function onMessageDialog(title, msg, isGood, richText) {
            showMessage(title, msg, isGood, richText)
        }
        function onBoardCodeMessage(title, msg, isGood) {
            showBoardCodeMessage(title, msg)
        }
        function onFwRxChanged(rx, limited) {
            if (rx) {
                updateConfTabs()
                mcConfRx = false
                appConfRx = false
                if (KelbIf.getFwSupportsConfiguration()) {
                    confTimer.restart()
                    mCommands.getMcconf()
                    mCommands.getAppConf()
                }
                fwReadCorrectly = true
                bleRetryTimer.stop()
            } else {
                updateCustomTab()
            }
            updateBoardUi()
        }
        function onQmlLoadDone() {
            if (askingBoardCode)
                return
            if (QmlUi.boardCodeNeedsAnswer()) {
                destroyBoardUi()
                loadWithoutAsking.checked = false
                askingBoardCode = true
                qmlLoadDialog.open()
            } else {
                updateBoardUi()
            }
        }
        function onCustomConfigLoadDone() {
            updateCustomTab()
        }
        function onConfigMigrationOffered() {
            openHeld(migrationLoader)
        }
        function onAppUpdateAvailable(release, pageUrl, changesHtml) {
            updateDialog.title = qsTr("A newer Fernwick Tool")
            updateDialog.pageUrl = pageUrl
            updateDialog.text = release + qsTr(" is out. Its download is on the releases page.")
                    + (changesHtml !== "" ? qsTr(" What changed since this build:") : "") + changesHtml
            updateDialog.standardButtons = Dialog.Open | Dialog.Close
            updateDialog.open()
        }
        function onAppWhatsNew(changesHtml) {
            updateDialog.title = qsTr("What's new in Fernwick Tool")
            updateDialog.pageUrl = ""
            updateDialog.text = qsTr("What changed since the build that ran here before:") + changesHtml
            updateDialog.standardButtons = Dialog.Ok
            updateDialog.open()
        }
    }

    Dialog {
        background: DialogPanel {}
        id: updateDialog
        property string text: ""
        property string pageUrl: ""
        parent: dialogParent
        modal: true
        Overlay.modal: ModalShade {}
        width: parent.width - 20
        x: 10
        y: 10
        ColumnLayout {
            anchors.fill: parent
            Text {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                textFormat: Text.RichText
                color: Utility.getAppHexColor("lightText")
                text: updateDialog.text
                onLinkActivated: function(link) { openLink(link) }
            }
        }
        onAccepted: {
            if (pageUrl !== "")
                openLink(pageUrl)
        }
    }
}
