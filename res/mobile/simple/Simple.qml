import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material as M
import QtQuick.Layouts
import Qt.labs.settings
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import Holmer.kelb.commands 1.0
import Holmer.kelb.speedooverlay 1.0
import Holmer.kelb.simpletheme 1.0
import "SimplePages.js" as SimplePages
import ".." as Mobile

// The simple interface's window: Home with the way to every task, a sidebar
// on a wide window, the pages from the table in SimplePages.js, the connect
// screen, the boot screen and the preview notice, polling of the vehicle's
// live controller, dimming and the overlay speedo.
ApplicationWindow {
    id: root
    objectName: "simpleWindow"
    width: 500
    height: 850
    visible: true
    title: "Fernwick Tool"
    color: SimpleTheme.color("darkBackground")
    font.family: Qt.application.font.family
    font.pointSize: Qt.application.font.pointSize
    font.weight: Font.Normal

    property Commands mCommands: KelbIf.commands()
    property bool connected: KelbIf.isPortConnected()
    property string page: "home"
    property int wideFrom: 900
    readonly property bool wide: width >= wideFrom
    readonly property int sidebarWidth: wide ? 220 : 0
    property bool showBoot: true
    property bool showPreviewNotice: true
    readonly property int previewNoticeVersion: 1
    property bool booting: false
    readonly property bool inFront: Qt.application.state === Qt.ApplicationActive
    property bool speedoAsked: false
    property int notchTop: 0
    property int notchLeft: 0
    property int notchRight: 0
    property int notchBot: 0
    // This window applies no safe-area padding of its own.
    property int padTop: 0
    property int padBottom: 0
    property int padLeft: 0
    property int padRight: 0

    readonly property bool mobileOs: Qt.platform.os === "android" || Qt.platform.os === "ios"
    readonly property bool previewDue: showPreviewNotice && simpleStore.previewSeen < previewNoticeVersion
                                       && !(booting && connected)
    readonly property bool polling: connected && SimplePages.isPolled(page)
                                    && !(Qt.platform.os === "android" && speedo.showing && !inFront)
    property alias connectOpen: connectLoader.opened
    // The command line connects this window to its board: the connect
    // screen stays away while it does, and comes only if the link fails or
    // later goes.
    property bool connectSteered: false
    onConnectSteeredChanged: {
        if (!connectSteered || connected)
            return
        if (connectLoader.item) {
            // Gone before the first frame, not sliding away over the next.
            var slide = connectLoader.item.animationDuration
            connectLoader.item.animationDuration = 0
            connectLoader.opened = false
            connectLoader.item.animationDuration = slide
        } else {
            connectLoader.opened = false
        }
    }
    property alias home: homePage
    property alias speedo: speedo
    property alias speedoPrefs: speedoPrefs

    Settings {
        id: simpleStore
        category: "simple"
        property int previewSeen: 0
    }

    Settings {
        id: speedoPrefs
        category: "simpleSpeedo"
        property string style: "pill"
        property string edgeSide: "right"
        property int edgeWidth: 8
        property string fillBy: "power"
        property string cornerTL: "power"
        property string cornerTR: "speed"
        property string cornerBL: "battery"
        property string cornerBR: "temp"
        property string tempSource: "combined"
    }

    SpeedoOverlay {
        id: speedo
        ground: SimpleTheme.color("normalBackground")
        text: SimpleTheme.color("lightText")
        dim: SimpleTheme.color("normalText")
        night: SimpleTheme.night
        style: speedoPrefs.style
        edgeSide: speedoPrefs.edgeSide
        edgeWidth: speedoPrefs.edgeWidth
        fillBy: speedoPrefs.fillBy
        cornerTL: speedoPrefs.cornerTL
        cornerTR: speedoPrefs.cornerTR
        cornerBL: speedoPrefs.cornerBL
        cornerBR: speedoPrefs.cornerBR
        tempSource: speedoPrefs.tempSource
        hostPolling: pollTimer.running
    }

    function openAdvanced() {
        KelbIf.setSimpleUi(false)
        QmlUi.switchUi(false)
    }

    function pollNow() {
        // A page is talking to one controller after another: cutting its
        // forwarding short would send its requests to the wrong board.
        if (KelbIf.canTmpOverrideActive())
            return
        var t = KelbIf.liveController()
        if (t < -1)
            return
        if (t >= 0)
            KelbIf.canTmpOverride(true, t)
        mCommands.getValuesSetup()
        if (page === "dash") {
            mCommands.getDecodedAdc()
            mCommands.bmsGetValues()
        }
        if (t >= 0)
            KelbIf.canTmpOverrideEnd()
    }

    function toggleSpeedo() {
        if (speedo.showing) {
            speedo.hide()
            return
        }
        if (!speedo.show() && speedo.needsPermission())
            permissionDialog.open()
    }

    function updateNotch() {
        var m = Utility.getSafeAreaMargins(root)
        notchTop = m["top"] !== undefined ? m["top"] : 0
        notchLeft = m["left"] !== undefined ? m["left"] : 0
        notchRight = m["right"] !== undefined ? m["right"] : 0
        var bottom = m["bottom"] !== undefined ? m["bottom"] : 0
        notchBot = Qt.platform.os === "ios" ? Math.round(bottom / 2) : bottom
    }

    function openPage(key) {
        page = key
    }

    // The page a name given on the command line means: its key or the title
    // the sidebar shows, in any case.
    function pageNameFor(name) {
        var wanted = String(name).toLowerCase()
        for (var i = 0; i < SimplePages.pages.length; i++) {
            var row = SimplePages.pages[i]
            if (row.key === wanted || row.title.toLowerCase() === wanted)
                return row.key
        }
        return String(name)
    }

    // The page shown by its key, for a capture asked for a page: empty when
    // the key names no page.
    function shownPageTitle() {
        return SimplePages.row(page) ? page : ""
    }
    function pageTitles() {
        var keys = []
        for (var i = 0; i < SimplePages.pages.length; i++)
            keys.push(SimplePages.pages[i].key)
        return keys
    }

    onWidthChanged: updateNotch()
    onHeightChanged: updateNotch()
    onPageChanged: homePage.refreshMode()
    onInFrontChanged: {
        if (inFront && speedoAsked) {
            speedoAsked = false
            speedo.show()
        }
    }

    Component.onCompleted: {
        Utility.allowScreenRotation(true)
        speedo.setKelb(KelbIf)
        updateNotch()
        connectLoader.opened = !connected
    }

    Connections {
        target: KelbIf
        // A steered link that could not be made leaves the user the screen
        // to make one, with its reason.
        function onLinkErrorChanged(text) {
            if (root.connectSteered && text !== "" && !KelbIf.isPortConnected()) {
                root.connectSteered = false
                connectLoader.opened = true
            }
        }
        function onPortConnectedChanged() {
            var was = root.connected
            root.connected = KelbIf.isPortConnected()
            connectLoader.opened = !root.connected
            if (root.connected)
                root.connectSteered = false
            if (!was && root.connected && root.showBoot)
                root.booting = true
        }
    }

    Timer {
        interval: 100
        repeat: true
        running: true
        onTriggered: {
            Utility.matchScreenOrientation(root)
            root.updateNotch()
        }
    }

    Timer {
        id: pollTimer
        objectName: "pollTimer"
        interval: 100
        repeat: true
        running: root.polling
        onTriggered: root.pollNow()
    }

    // ---- Sidebar, on a wide window ----

    Rectangle {
        id: sidebar
        objectName: "sidebar"
        visible: root.wide
        width: root.sidebarWidth
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        color: SimpleTheme.color("normalBackground")
        // The controls take the theme's colours (the palette in the plain styles,
        // the foreground in Material), night ones included, so no button text
        // spoils night vision.
        palette.window: SimpleTheme.color("darkBackground")
        palette.windowText: SimpleTheme.color("lightText")
        palette.base: SimpleTheme.color("normalBackground")
        palette.text: SimpleTheme.color("lightText")
        palette.button: SimpleTheme.color("lightBackground")
        palette.buttonText: SimpleTheme.color("lightText")
        palette.light: SimpleTheme.color("lightestBackground")
        palette.midlight: SimpleTheme.color("lightestBackground")
        palette.mid: SimpleTheme.color("lightestBackground")
        palette.dark: SimpleTheme.color("normalText")
        palette.highlight: SimpleTheme.color("lightAccent")
        palette.highlightedText: SimpleTheme.color("darkBackground")
        palette.brightText: SimpleTheme.color("darkBackground")
        M.Material.foreground: SimpleTheme.color("lightText")

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 12
            spacing: 6

            Text {
                text: "PREVIEW"
                color: SimpleTheme.color("orange")
                font.pixelSize: 11
                font.bold: true
                font.letterSpacing: 2
            }

            Repeater {
                model: SimplePages.pages
                Button {
                    objectName: "side_" + modelData.key
                    Layout.fillWidth: true
                    visible: modelData.key !== "packages" || homePage.packagePages > 0
                    text: modelData.title
                    highlighted: root.page === modelData.key
                    onClicked: root.page = modelData.key
                }
            }

            Item {
                Layout.fillHeight: true
            }

            SimpleFlatButton {
                objectName: "sideAdvanced"
                Layout.fillWidth: true
                text: qsTr("Advanced")
                onClicked: root.openAdvanced()
            }
        }
    }

    // ---- Pages ----

    Item {
        id: pageArea
        objectName: "pageArea"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        anchors.left: sidebar.right
        visible: root.connected || !connectLoader.opened

        SimpleHome {
            id: homePage
            anchors.fill: parent
            visible: root.page === "home" || !root.wide
            onAdvancedRequested: root.openAdvanced()
            onSetupRequested: root.page = "setup"
            onRidingRequested: root.page = "riding"
            onHealthRequested: root.page = "health"
            onRidesRequested: root.page = "rides"
            onPackagesRequested: root.page = "packages"
            onDashRequested: root.page = "dash"
            onDynoRequested: root.page = "dyno"
            onConnectRequested: connectLoader.opened = true
        }

        Repeater {
            model: SimplePages.pages
            Loader {
                id: pageLoader
                objectName: "page_" + modelData.key
                readonly property var row: modelData
                anchors.fill: parent
                z: 1
                // Made only while shown, so a page reads the board only when
                // it opens.
                readonly property bool shown: row.key !== "home" && root.page === row.key
                onShownChanged: load()
                Component.onCompleted: load()

                function load() {
                    if (shown)
                        setSource(row.source)
                    else
                        source = ""
                }

                onLoaded: {
                    // The riding page offers the overlay speedo.
                    if (item.speedoAvailable !== undefined) {
                        item.speedoAvailable = Qt.binding(function() { return speedo.supported() })
                        item.speedoOn = Qt.binding(function() { return speedo.showing })
                        item.speedoPrefs = speedoPrefs
                    }
                }

                Connections {
                    target: pageLoader.item
                    ignoreUnknownSignals: true
                    function onDone() { root.page = "home" }
                    function onSpeedoRequested() { root.toggleSpeedo() }
                }
            }
        }
    }

    // ---- The overlay speedo's desktop window ----

    // One window, or the four corners, by the speedo's style; made while the
    // speedo shows over a live link on a desktop.
    Loader {
        id: speedoWindow
        objectName: "speedoWindow"
        readonly property string file: SimplePages.speedoWindow(speedoPrefs.style)
        active: !root.mobileOs && speedo.showing && root.connected && file !== ""
        source: active ? file : ""
        onLoaded: {
            item.overlay = speedo
            if (item.screenInfo !== undefined)
                item.screenInfo = root.screen
        }
        Connections {
            target: speedoWindow.item
            ignoreUnknownSignals: true
            function onCloseRequested() { speedo.hide() }
            function onOpenRequested() {
                root.raise()
                root.requestActivate()
            }
        }
    }

    Dialog {
        id: permissionDialog
        objectName: "speedoPermission"
        modal: true
        Overlay.modal: Mobile.ModalShade {}
        width: Math.min(root.width - 40, 420)
        x: (root.width - width) / 2
        y: root.height / 3
        title: qsTr("Speedo over other apps")
        standardButtons: Dialog.Ok | Dialog.Cancel
        ColumnLayout {
            anchors.fill: parent
            Text {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                color: SimpleTheme.color("lightText")
                text: qsTr("To show the speed, power and battery over other apps such as a map, allow Fernwick Tool to display over other apps. Settings opens next; turn it on there and come back.")
            }
        }
        onAccepted: {
            root.speedoAsked = true
            speedo.requestPermission()
        }
    }

    // ---- Connect screen ----

    Rectangle {
        id: connectCover
        objectName: "connectCover"
        x: root.padLeft
        y: root.padTop
        width: root.width - root.padLeft - root.padRight
        height: root.height - root.padTop - root.padBottom
        z: 20
        clip: true
        color: "black"
        visible: connectLoader.opened || (connectLoader.item !== null && connectLoader.item.y < height)
        opacity: connectLoader.item
                 ? Math.max(0, Math.min(1, 1 - connectLoader.item.y / Math.max(1, height))) : 1

        Loader {
            id: connectLoader
            objectName: "connectLoader"
            property bool opened: true
            anchors.fill: parent
            onOpenedChanged: {
                if (item)
                    item.opened = opened
            }
            // Its dialogs sit on the window: Home is hidden while it shows.
            Component.onCompleted: setSource("../ConnectScreen.qml",
                                             { opened: opened, fullLogo: true, dialogParent: root.contentItem })
            onLoaded: {
                item.opened = opened
                item.startBleScan(false)
            }
            Connections {
                target: connectLoader.item
                function onOpenedChanged() { connectLoader.opened = connectLoader.item.opened }
            }
        }
    }

    // ---- Boot screen and preview notice ----

    Loader {
        id: bootLoader
        objectName: "bootLoader"
        anchors.fill: parent
        z: 40
        active: root.booting && root.connected
        sourceComponent: SimpleBoot {
            packLine: homePage.packLine
            onDone: root.booting = false
        }
    }

    Loader {
        id: previewLoader
        objectName: "previewLoader"
        anchors.fill: parent
        z: 50
        active: root.previewDue
        sourceComponent: SimplePreview {
            onAccepted: simpleStore.previewSeen = root.previewNoticeVersion
            onAdvancedRequested: {
                simpleStore.previewSeen = root.previewNoticeVersion
                root.openAdvanced()
            }
        }
    }

    // ---- Dimming ----

    Rectangle {
        id: dimmer
        objectName: "dimmer"
        anchors.fill: parent
        z: 1000
        color: "black"
        opacity: Math.max(0, Math.min(0.85, SimpleTheme.dim))
        visible: opacity > 0.001
        enabled: false
    }
}
