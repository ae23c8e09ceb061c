import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Dialogs
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import Holmer.kelb.loganalysis 1.0
import Holmer.kelb.mapitem 1.0
import Holmer.kelb.userentry 1.0
import Holmer.kelb.kelb3ditem 1.0
import "LogMath.js" as LogMath

// The "Logs" tab: finds a log on the board's card, on this phone, in the
// recording under way or in the board's stream, and shows it on one time
// axis with a range bar, map, attitude, charts, statistics, a cursor and
// playback. The model does all the reading and reducing; this screen draws
// and handles gestures.
Item {
    id: logPage
    objectName: "logAnalysis"

    property Item dialogParent: parent
    property bool updateData: true

    property var logPanels: []
    property var logFields: []
    property real viewT0: 0
    property real viewT1: 0
    property real cursorT: -1
    property var values: []
    property var attitudeFields: []
    property bool hasMap: false
    property bool recording: false
    property bool showingRecording: false
    property bool showingStream: false
    property bool follow: true
    property bool zoomed: false
    property bool mapStats: true
    property bool playing: false
    property real playSpeed: 1.0
    property string browsePath: "/log_can"
    property bool busy: false
    property string status: ""
    property bool connected: KelbIf.isPortConnected()

    // The link is Bluetooth: large files open only on a second tap.
    property bool overBle: false
    // Every chart paints, visible or not, while an image is made.
    property bool exporting: false
    property bool liveRefreshing: false
    property bool cancelRequested: false
    // 0: the board's card, 1: this phone.
    property int browseTab: 0
    property var deviceEntries: []
    property var phoneEntries: []
    // A large file tapped once over Bluetooth.
    property string armedName: ""
    property var stats: []
    property bool mapGrid: false

    readonly property bool onAndroid: Qt.platform.os === "android"
    readonly property bool mapShown: hasMap || logModel.pollGnss
    property alias model: logModel
    property alias chartColumn: chartColumn
    property alias charts: chartRepeater
    property alias deviceList: deviceList
    property alias rangeBar: rangeBar
    readonly property var mapItem: mapLoader.item
    property alias attitudeLoader: attitudeLoader

    readonly property color textColor: Utility.getAppHexColor("lightText")
    readonly property color dimColor: Utility.getAppHexColor("disabledText")

    // The one repaint of the page: map, attitude and charts follow it.
    signal repaintRequested()
    // The end of an image save, for whoever asked for it.
    signal imageSaved(bool ok, string path)

    LogAnalysisModel {
        id: logModel
        objectName: "logModel"
    }

    // ---- span, cursor and repaints ----

    function clampView(t0, t1) {
        if (!logModel.loaded)
            return
        var s = LogMath.clampSpan(t0, t1, logModel.timeMin, logModel.timeMax)
        viewT0 = s.t0
        viewT1 = s.t1
        logModel.setViewRange(viewT0, viewT1)
        zoomed = logModel.zoomed()
        if (cursorT >= 0)
            values = logModel.valuesAt(cursorT)
        scheduleRepaint()
    }

    function zoomAbout(factor, frac) {
        var z = LogMath.zoomSpan(viewT0, viewT1, factor, frac)
        clampView(z.t0, z.t1)
    }

    function resetView() {
        playing = false
        cursorT = -1
        values = []
        clampView(logModel.timeMin, logModel.timeMax)
    }

    // Coalesced: a fast drag repaints at most once per tick.
    function scheduleRepaint() {
        if (!repaintTimer.running)
            repaintTimer.start()
    }

    function repaintNow() {
        repaintTimer.stop()
        stats = logModel.loaded ? logModel.statRows() : []
        repaintRequested()
    }

    // Paints of every chart so far, for measuring a repaint.
    function chartPaints() {
        var n = 0
        for (var i = 0; i < chartRepeater.count; i++) {
            var c = chartRepeater.itemAt(i)
            if (c)
                n += c.paintCount
        }
        return n
    }

    function setCursor(t) {
        cursorT = t
        values = t >= 0 ? logModel.valuesAt(t) : []
        scheduleRepaint()
    }

    function findAttitude(fields) {
        var found = { roll: -1, pitch: -1, yaw: -1 }
        for (var i = 0; i < fields.length; i++) {
            var k = fields[i].key
            if (found[k] !== undefined && found[k] < 0)
                found[k] = fields[i].index
        }
        if (found.roll < 0 || found.pitch < 0 || found.yaw < 0)
            return []
        return [found.roll, found.pitch, found.yaw]
    }

    function statsText() {
        var parts = []
        for (var i = 0; i < stats.length; i++)
            parts.push(stats[i].name + ": " + stats[i].value)
        return parts.join("   ")
    }

    // ---- live logs ----

    function refreshLive() {
        var width = viewT1 - viewT0
        var atEnd = viewT1 >= logModel.timeMax - 0.000001
        var span0 = viewT0
        var span1 = viewT1
        var panelsText = JSON.stringify(logPanels)
        liveRefreshing = true
        var ok = showingStream ? logModel.openStream() : logModel.openRecording()
        liveRefreshing = false
        if (!ok) {
            showingRecording = false
            showingStream = false
            logModel.close()
            return
        }
        logFields = logModel.fields()
        var p = logModel.panels()
        if (JSON.stringify(p) !== panelsText)
            logPanels = p
        attitudeFields = findAttitude(logFields)
        hasMap = logModel.hasPosition()
        if (atEnd)
            clampView(logModel.timeMax - width, logModel.timeMax)
        else
            clampView(span0, span1)
    }

    function openRecordingLog() {
        if (logModel.openRecording()) {
            showingRecording = true
            showingStream = false
        } else {
            status = logModel.error
        }
    }

    function openStreamLog() {
        if (logModel.openStream()) {
            showingStream = true
            showingRecording = false
        } else {
            status = logModel.error
        }
    }

    // ---- playback ----

    function play() {
        if (!logModel.loaded)
            return
        if (cursorT < viewT0 || cursorT >= logModel.timeMax)
            setCursor(viewT0)
        playing = true
    }

    function playStep() {
        var t = cursorT + 0.1 * playSpeed
        if (t >= logModel.timeMax) {
            t = logModel.timeMax
            playing = false
        }
        if (t > viewT1) {
            var w = viewT1 - viewT0
            clampView(t, t + w)
        }
        setCursor(t)
    }

    // ---- the browser ----

    function linkIsBle() {
        var ble = KelbIf.bleDevice()
        if (ble && typeof ble.isConnected === "function" && ble.isConnected())
            return true
        return String(KelbIf.getConnectedPortName()).indexOf("BLE") >= 0
    }

    // A blocking board operation runs on the next turn, once the busy
    // overlay shows.
    property var pendingJob: null
    function runBusy(job) {
        cancelRequested = false
        logModel.resetTransfer()
        pendingJob = job
        busy = true
        busyTimer.start()
    }

    // The shell makes every tab at start: a tab that does not show lists
    // the card once it shows, rather than blocking on the board meanwhile.
    property bool listPending: false
    onVisibleChanged: {
        if (visible && listPending)
            refreshList()
    }

    function refreshList() {
        if (!visible) {
            listPending = true
            return
        }
        listPending = false
        armedName = ""
        if (browseTab === 1) {
            listPhone()
            return
        }
        if (!connected) {
            deviceEntries = []
            status = qsTr("Not connected. Open a log saved on this phone instead.")
            return
        }
        var path = browsePath
        status = "Listing " + path + " ..."
        runBusy(function() { listDevice(path) })
    }

    function listDevice(path) {
        var list = KelbIf.commands().fileBlockList(path)
        var dirs = []
        var files = []
        for (var i = 0; i < list.length; i++) {
            var e = list[i]
            // A name that could reach outside this folder, here or on the
            // phone, is not offered.
            if (!LogMath.isPlainName(e.name))
                continue
            var row = { name: String(e.name), isDir: e.isDir, size: e.size }
            if (e.isDir)
                dirs.push(row)
            else if (row.name.toLowerCase().endsWith(".csv"))
                files.push(row)
        }
        var rows = path === "/" ? [] : [{ name: "..", isDir: true, size: 0 }]
        deviceEntries = rows.concat(dirs, files)
        status = list.length + " entries"
    }

    function listPhone() {
        phoneEntries = logModel.localLogs()
        status = phoneEntries.length + " logs on this phone"
    }

    function tapDeviceEntry(entry) {
        if (entry.name === "..") {
            browsePath = LogMath.parentPath(browsePath)
            refreshList()
            return
        }
        if (entry.isDir) {
            var inner = LogMath.joinPath(browsePath, entry.name)
            if (inner === "")
                return
            browsePath = inner
            refreshList()
            return
        }
        if (LogMath.needsSecondTap(entry.size, overBle) && armedName !== entry.name) {
            armedName = entry.name
            return
        }
        armedName = ""
        readDeviceFile(entry.name)
    }

    function readDeviceFile(name) {
        var path = LogMath.joinPath(browsePath, name)
        if (path === "")
            return
        status = "Reading " + name + " ..."
        runBusy(function() {
            var started = Date.now()
            var bytes = KelbIf.commands().fileBlockRead(path)
            if (KelbIf.commands().fileBlockDidCancel()) {
                status = qsTr("Cancelled")
                return
            }
            if (!logModel.openData("Device: " + name, bytes)) {
                status = logModel.error
                return
            }
            status = "Read " + LogMath.sizeText(bytes.byteLength) + " in "
                    + Math.round((Date.now() - started) / 1000) + " s"
        })
    }

    function saveDeviceFileTo(name, localUrl) {
        var remote = LogMath.joinPath(browsePath, name)
        if (remote === "")
            return
        status = "Saving " + name + " ..."
        runBusy(function() {
            if (logModel.saveDeviceFile(remote, localUrl))
                status = "Saved " + name
            else
                status = logModel.error
        })
    }

    function deleteDeviceFile(name) {
        var remote = LogMath.joinPath(browsePath, name)
        if (remote === "")
            return
        runBusy(function() {
            if (KelbIf.commands().fileBlockRemove(remote)) {
                KelbIf.emitStatusMessage(qsTr("File deleted"), true)
                Qt.callLater(refreshList)
            } else {
                status = "Could not delete " + name
            }
        })
    }

    function openLocal(path) {
        if (!logModel.openFile(path))
            status = logModel.error
    }

    function deletePhoneFile(path) {
        if (!logModel.deleteLocalLog(path))
            status = logModel.error
        listPhone()
    }

    function closeLog() {
        playing = false
        logModel.close()
        refreshList()
    }

    // ---- saving ----

    function saveChartsImage(path) {
        saveItemImage(chartColumn, path)
    }

    function saveMapImage(path) {
        saveItemImage(mapBox, path)
    }

    function saveItemImage(item, path) {
        exporting = true
        repaintNow()
        Qt.callLater(function() {
            var grabbing = item.grabToImage(function(result) {
                exporting = false
                var ok = logModel.saveImage(result.image, path)
                if (!ok)
                    KelbIf.emitMessageDialog(qsTr("Save image"), logModel.error, false, false)
                imageSaved(ok, path)
            })
            if (!grabbing) {
                exporting = false
                KelbIf.emitMessageDialog(qsTr("Save image"), qsTr("Could not grab the image"), false, false)
                imageSaved(false, path)
            }
        })
    }

    function saveCsvTo(path, shownOnly) {
        var ok = shownOnly ? logModel.saveShownCsv(path) : logModel.saveCsv(path)
        if (!ok)
            KelbIf.emitMessageDialog(qsTr("Save CSV"), logModel.error, false, false)
        return ok
    }

    function askFilePermission() {
        if (Utility.requestFilePermission())
            return true
        KelbIf.emitMessageDialog(qsTr("File Permissions"), qsTr("Unable to request file system permission."),
                                 false, false)
        return false
    }

    // What a question or a file dialog does once the user answers is held
    // where only the program's own code can set it: code that reaches this
    // page through the item tree could otherwise hand it a bound function
    // of the page, with a path of its own, for the user's Yes to run.
    UserEntry { id: pendingYes }
    UserEntry { id: pendingChosen }

    function ask(text, onYes) {
        // Wrapped: a function itself would be taken for a binding.
        pendingYes.value = { run: onYes }
        confirmDialog.text = text
        confirmDialog.open()
    }

    // Set once the screen is complete (the shell builds it in the background).
    property bool built: false

    Component.onCompleted: {
        built = true
        logModel.kelb = KelbIf
        overBle = connected && linkIsBle()
        refreshList()
    }

    Connections {
        target: KelbIf
        function onPortConnectedChanged() {
            logPage.connected = KelbIf.isPortConnected()
            logPage.overBle = logPage.connected && logPage.linkIsBle()
            if (!logModel.loaded && logPage.browseTab === 0)
                logPage.refreshList()
        }
    }

    Connections {
        target: logModel
        function onLogChanged() {
            if (logPage.liveRefreshing)
                return
            playing = false
            logPanels = logModel.panels()
            logFields = logModel.fields()
            attitudeFields = findAttitude(logFields)
            hasMap = false
            cursorT = -1
            values = []
            if (logModel.loaded) {
                clampView(logModel.timeMin, logModel.timeMax)
                hasMap = logModel.hasPosition()
            } else {
                showingRecording = false
                showingStream = false
            }
        }
        function onFilterChanged() {
            hasMap = logModel.loaded && logModel.hasPosition()
            scheduleRepaint()
        }
        function onSeriesChanged() {
            logPanels = logModel.panels()
            scheduleRepaint()
        }
        function onStreamChanged() {
            if (!logModel.streaming && showingStream && logModel.loaded)
                refreshLive()
        }
        function onLiveChanged() {
            if (logPage.mapItem)
                logPage.mapItem.showLive(logModel)
        }
    }

    onHasMapChanged: {
        if (hasMap && mapItem) {
            mapItem.showTrack(logModel)
            mapItem.fitTrack()
        }
    }

    onValuesChanged: applyAttitude()

    function applyAttitude() {
        var view = attitudeLoader.item
        if (!view || attitudeFields.length !== 3 || values.length === 0)
            return
        var a = []
        for (var i = 0; i < 3; i++) {
            var v = values[attitudeFields[i]]
            var n = v !== undefined ? parseFloat(v.value) : NaN
            if (!isFinite(n))
                return
            a.push(n)
        }
        view.setRotation(a[0], a[1], a[2])
    }

    Timer {
        id: busyTimer
        interval: 1
        onTriggered: {
            var job = logPage.pendingJob
            logPage.pendingJob = null
            try {
                if (job)
                    job()
            } finally {
                logPage.busy = false
            }
        }
    }

    Timer {
        id: repaintTimer
        interval: 30
        onTriggered: logPage.repaintNow()
    }

    Timer {
        id: liveTimer
        interval: 1000
        repeat: true
        running: logPage.visible && logPage.follow && logModel.loaded
                 && (logPage.showingRecording || (logPage.showingStream && logModel.streaming))
        onTriggered: logPage.refreshLive()
    }

    Timer {
        id: recordingPoll
        interval: 1000
        repeat: true
        running: true
        triggeredOnStart: true
        onTriggered: logPage.recording = KelbIf.isRtLogOpen()
    }

    Timer {
        id: playTimer
        interval: 100
        repeat: true
        running: logPage.playing && logPage.visible
        onTriggered: logPage.playStep()
    }

    onRepaintRequested: {
        rangeBar.repaint()
        for (var i = 0; i < chartRepeater.count; i++) {
            var c = chartRepeater.itemAt(i)
            if (c)
                c.repaint()
        }
        if (mapShown && mapItem) {
            mapItem.showTrack(logModel)
            mapItem.showCursor(logModel, cursorT)
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Utility.getAppHexColor("darkBackground")
    }

    // ---- browser ----

    ColumnLayout {
        id: browser
        objectName: "browser"
        anchors.fill: parent
        anchors.margins: 8
        visible: !logModel.loaded
        spacing: 6

        Label {
            objectName: "browserHeader"
            Layout.fillWidth: true
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            color: textColor
            text: logPage.browseTab === 1 ? logModel.localLogDir()
                                          : (logPage.connected ? logPage.browsePath : qsTr("Not connected"))
        }

        RowLayout {
            Layout.fillWidth: true
            Button {
                Layout.fillWidth: true
                text: qsTr("Refresh")
                enabled: !logPage.busy
                onClicked: logPage.refreshList()
            }
            Button {
                Layout.fillWidth: true
                text: qsTr("Recent...")
                enabled: !logPage.busy
                onClicked: recentDialog.open()
            }
            Button {
                Layout.fillWidth: true
                text: qsTr("Open File...")
                enabled: !logPage.busy
                onClicked: {
                    if (logPage.askFilePermission())
                        logPage.chooseFile({ title: qsTr("Open a log"), fileMode: FileDialog.OpenFile,
                                             nameFilters: logPage.onAndroid ? [] : [qsTr("Log files (*.csv)"),
                                                                                    qsTr("All files (*)")] },
                                           logPage.openLocal)
                }
            }
        }

        TabBar {
            id: browseTabs
            objectName: "browseTabs"
            Layout.fillWidth: true
            visible: !logPage.onAndroid
            currentIndex: logPage.browseTab
            onCurrentIndexChanged: {
                if (logPage.browseTab !== currentIndex) {
                    logPage.browseTab = currentIndex
                    logPage.refreshList()
                }
            }
            TabButton {
                text: qsTr("Device")
            }
            TabButton {
                text: qsTr("This phone")
            }
        }

        Button {
            Layout.fillWidth: true
            visible: logPage.recording
            text: qsTr("Show the log being recorded")
            onClicked: logPage.openRecordingLog()
        }
        Button {
            Layout.fillWidth: true
            visible: logModel.streaming || logModel.streamRows > 0
            text: logModel.streaming
                  ? "Show the log the device is streaming (" + logModel.streamRows + " samples)"
                  : qsTr("Show the log the device streamed")
            onClicked: logPage.openStreamLog()
        }

        Label {
            objectName: "bleWarning"
            Layout.fillWidth: true
            visible: logPage.overBle
            wrapMode: Text.WordWrap
            color: Utility.getAppHexColor("orange")
            text: qsTr("Connected over Bluetooth. Log transfer is very slow -- connect over WiFi or USB for anything above a few hundred kB.")
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            color: dimColor
            font.pointSize: 9
            text: logPage.browseTab === 1 ? qsTr("Tap a log to open it · hold it to delete it")
                                          : qsTr("Tap a log to open it · hold it to save it to this phone or delete it")
        }

        ListView {
            id: deviceList
            objectName: "deviceList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            visible: logPage.browseTab === 0
            model: logPage.deviceEntries
            delegate: ItemDelegate {
                id: deviceRow
                width: deviceList.width
                readonly property bool armed: !modelData.isDir && logPage.armedName === modelData.name
                contentItem: ColumnLayout {
                    spacing: 0
                    Label {
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: textColor
                        text: modelData.isDir && modelData.name !== ".." ? "[ " + modelData.name + " ]"
                                                                           : modelData.name
                    }
                    Label {
                        Layout.fillWidth: true
                        visible: !modelData.isDir
                        textFormat: Text.PlainText
                        font.pointSize: 9
                        color: deviceRow.armed ? Utility.getAppHexColor("orange") : dimColor
                        text: deviceRow.armed ? "tap again -- " + LogMath.sizeText(modelData.size) + " over BLE"
                                              : LogMath.sizeText(modelData.size)
                    }
                }
                onClicked: logPage.tapDeviceEntry(modelData)
                onPressAndHold: {
                    if (modelData.name === "..")
                        return
                    deviceMenu.entry = modelData
                    deviceMenu.popup()
                }
            }
        }

        ListView {
            id: phoneList
            objectName: "phoneList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            visible: logPage.browseTab === 1
            model: logPage.phoneEntries
            delegate: ItemDelegate {
                width: phoneList.width
                contentItem: ColumnLayout {
                    spacing: 0
                    Label {
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: textColor
                        text: modelData.name
                    }
                    Label {
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        font.pointSize: 9
                        color: dimColor
                        text: modelData.modified + "   " + LogMath.sizeText(modelData.size)
                    }
                }
                onClicked: logPage.openLocal(modelData.path)
                onPressAndHold: {
                    var path = modelData.path
                    logPage.ask("This is going to delete " + modelData.name
                                + " from this phone permanently. Are you sure?",
                                function() { logPage.deletePhoneFile(path) })
                }
            }
        }

        Label {
            objectName: "browserStatus"
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            color: textColor
            text: logPage.status
        }
    }

    Menu {
        id: deviceMenu
        property var entry: ({ name: "", isDir: false })
        MenuItem {
            text: qsTr("Open")
            onTriggered: logPage.tapDeviceEntry(deviceMenu.entry)
        }
        MenuItem {
            text: qsTr("Save to this phone...")
            enabled: !deviceMenu.entry.isDir
            height: enabled ? implicitHeight : 0
            onTriggered: {
                if (!logPage.askFilePermission())
                    return
                var name = deviceMenu.entry.name
                logPage.chooseFile({ title: qsTr("Save the device's file"), fileMode: FileDialog.SaveFile,
                                     selectedFile: logPage.localFile(name) },
                                   function(path) { logPage.saveDeviceFileTo(name, path) })
            }
        }
        MenuItem {
            text: qsTr("Delete...")
            onTriggered: {
                var name = deviceMenu.entry.name
                logPage.ask("This is going to delete " + name + " on the device permanently. Are you sure?",
                            function() { logPage.deleteDeviceFile(name) })
            }
        }
    }

    // ---- analysis ----

    ColumnLayout {
        id: analysis
        objectName: "analysis"
        anchors.fill: parent
        anchors.margins: 4
        visible: logModel.loaded
        spacing: 4

        Label {
            objectName: "logName"
            Layout.fillWidth: true
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            font.bold: true
            color: textColor
            text: logModel.name
        }

        Flow {
            Layout.fillWidth: true
            spacing: 4
            CheckBox {
                visible: logPage.showingRecording || logPage.showingStream
                text: qsTr("Follow")
                checked: logPage.follow
                onToggled: logPage.follow = checked
            }
            Button {
                visible: (logPage.showingRecording || logPage.showingStream) && !logPage.follow
                text: qsTr("Update")
                onClicked: logPage.refreshLive()
            }
            Button {
                objectName: "playButton"
                text: logPage.playing ? qsTr("Pause") : qsTr("Play")
                onClicked: logPage.playing ? (logPage.playing = false) : logPage.play()
            }
            Button {
                text: qsTr("More")
                onClicked: moreMenu.popup()
            }
            Button {
                text: qsTr("Reset")
                onClicked: logPage.resetView()
            }
            Button {
                text: qsTr("Close")
                onClicked: logPage.closeLog()
            }
        }

        Label {
            objectName: "statsLine"
            Layout.fillWidth: true
            visible: !(logPage.mapStats && logPage.mapShown)
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            font.pointSize: 9
            color: textColor
            text: logPage.statsText()
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            font.pointSize: 8
            color: dimColor
            text: qsTr("Range bar: drag to pan, pinch to zoom · pinch a chart to zoom it · tap one to place the cursor")
        }

        LogRangeBar {
            id: rangeBar
            objectName: "rangeBar"
            Layout.fillWidth: true
            Layout.preferredHeight: 54
            logModel: logPage.model
            field: logPage.logPanels.length > 0 && logPage.logPanels[0].fields.length > 0
                   ? logPage.logPanels[0].fields[0] : -1
            timeMin: logModel.timeMin
            timeMax: logModel.timeMax
            t0: logPage.viewT0
            t1: logPage.viewT1
            onSpanRequested: function(a, b) { logPage.clampView(a, b) }
        }

        Flickable {
            id: pageFlick
            objectName: "pageFlick"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentHeight: pageColumn.height
            contentWidth: width
            onContentYChanged: logPage.scheduleRepaint()

            Column {
                id: pageColumn
                width: pageFlick.width
                spacing: 6

                Item {
                    id: mapBox
                    objectName: "mapBox"
                    width: parent.width
                    height: 260
                    visible: logPage.mapShown

                    // Made only while shown: a map fetches tiles as soon as it exists.
                    Loader {
                        id: mapLoader
                        anchors.fill: parent
                        active: logPage.mapShown
                        sourceComponent: MapItem {
                            objectName: "mapItem"
                            grid: logPage.mapGrid
                            Component.onCompleted: {
                                if (logPage.hasMap) {
                                    showTrack(logModel)
                                    fitTrack()
                                }
                            }
                        }
                    }
                    PinchArea {
                        anchors.fill: parent
                        property real lastScale: 1
                        onPinchStarted: lastScale = 1
                        onPinchUpdated: function(p) {
                            if (p.scale <= 0.05)
                                return
                            if (logPage.mapItem)
                                logPage.mapItem.zoom(p.scale / lastScale)
                            lastScale = p.scale
                        }
                        MouseArea {
                            anchors.fill: parent
                            property real lastX: 0
                            property real lastY: 0
                            onPressed: function(m) {
                                lastX = m.x
                                lastY = m.y
                            }
                            onPositionChanged: function(m) {
                                if (logPage.mapItem)
                                    logPage.mapItem.pan(m.x - lastX, m.y - lastY)
                                lastX = m.x
                                lastY = m.y
                            }
                            onWheel: function(w) {
                                if (logPage.mapItem)
                                    logPage.mapItem.zoom(w.angleDelta.y > 0 ? 1.25 : 0.8)
                            }
                        }
                    }
                    Flow {
                        anchors.top: parent.top
                        anchors.right: parent.right
                        anchors.margins: 4
                        width: parent.width - 8
                        layoutDirection: Qt.RightToLeft
                        spacing: 4
                        Button {
                            text: qsTr("Fit")
                            onClicked: logPage.mapItem && logPage.mapItem.fitTrack()
                        }
                        CheckBox {
                            text: qsTr("Tiles")
                            checked: logPage.mapItem ? logPage.mapItem.tiles : false
                            onToggled: {
                                if (logPage.mapItem)
                                    logPage.mapItem.tiles = checked
                            }
                        }
                        CheckBox {
                            visible: logModel.pollGnss
                            text: qsTr("Follow")
                            checked: logPage.mapItem ? logPage.mapItem.follow : false
                            onToggled: {
                                if (logPage.mapItem)
                                    logPage.mapItem.follow = checked
                            }
                        }
                        TextField {
                            visible: logModel.filterOutliers
                            width: 70
                            text: Math.round(logModel.filterHAcc) + " m"
                            onEditingFinished: {
                                var v = Math.round(LogMath.hAccOf(text) / 10) * 10
                                logModel.filterHAcc = Math.max(10, Math.min(2000, v))
                                text = Math.round(logModel.filterHAcc) + " m"
                            }
                        }
                        CheckBox {
                            text: qsTr("Filter")
                            checked: logModel.filterOutliers
                            onToggled: logModel.filterOutliers = checked
                        }
                    }
                    Rectangle {
                        visible: logPage.mapStats && logPage.stats.length > 0
                        anchors.left: parent.left
                        anchors.bottom: parent.bottom
                        anchors.margins: 4
                        color: Qt.rgba(0, 0, 0, 0.55)
                        width: Math.min(mapStatsText.implicitWidth + 8, parent.width / 2)
                        height: Math.min(mapStatsText.implicitHeight + 8, parent.height - 50)
                        clip: true
                        Text {
                            id: mapStatsText
                            x: 4
                            y: 4
                            width: mapBox.width / 2 - 8
                            wrapMode: Text.WordWrap
                            textFormat: Text.PlainText
                            font.pointSize: 8
                            color: "white"
                            text: logPage.stats.map(function(r) { return r.name + ": " + r.value }).join("\n")
                        }
                    }
                }

                Item {
                    id: attitudeBox
                    objectName: "attitudeBox"
                    width: parent.width
                    height: 180
                    visible: logPage.attitudeFields.length === 3
                    Loader {
                        id: attitudeLoader
                        objectName: "attitudeLoader"
                        width: parent.width
                        height: 160
                        active: logPage.attitudeFields.length === 3
                        sourceComponent: Kelb3dItem {
                            property bool turned: false
                            onWidthChanged: turn()
                            onHeightChanged: turn()
                            function turn() {
                                if (turned || width <= 0 || height <= 0)
                                    return
                                turned = true
                                setRotation(0.1, 0.75, 0.4)
                                logPage.applyAttitude()
                            }
                            Component.onCompleted: turn()
                        }
                    }
                    Label {
                        anchors.bottom: parent.bottom
                        anchors.horizontalCenter: parent.horizontalCenter
                        color: dimColor
                        text: logPage.cursorT >= 0 ? qsTr("Attitude at the cursor")
                                                   : qsTr("Attitude: tap a chart to place the cursor")
                    }
                }

                Column {
                    id: chartColumn
                    objectName: "chartColumn"
                    width: parent.width
                    spacing: 2
                    Repeater {
                        id: chartRepeater
                        model: logPage.logPanels
                        LogChart {
                            width: chartColumn.width
                            logModel: logPage.model
                            panel: modelData
                            fieldInfo: logPage.logFields
                            values: logPage.values
                            t0: logPage.viewT0
                            t1: logPage.viewT1
                            cursorT: logPage.cursorT
                            // Near the visible part of the page, or exporting.
                            active: logPage.exporting
                                    || (chartColumn.y + y + height >= pageFlick.contentY - 120
                                        && chartColumn.y + y <= pageFlick.contentY + pageFlick.height + 120)
                            onTapped: function(t) { logPage.setCursor(t) }
                            onPinchZoom: function(factor, frac) { logPage.zoomAbout(factor, frac) }
                        }
                    }
                }
            }
        }
    }

    Menu {
        id: moreMenu
        MenuItem {
            text: qsTr("Series...")
            onTriggered: seriesDialog.open()
        }
        MenuItem {
            text: qsTr("Save CSV...")
            onTriggered: {
                if (logPage.askFilePermission()) {
                    logPage.chooseFile({ title: qsTr("Save the log as CSV"), fileMode: FileDialog.SaveFile,
                                         selectedFile: logPage.localFile("log.csv"),
                                         nameFilters: [qsTr("Log files (*.csv)")] },
                                       function(path) { logPage.saveCsvTo(path, false) })
                }
            }
        }
        MenuItem {
            text: qsTr("Save shown span as CSV...")
            enabled: logPage.zoomed
            height: enabled ? implicitHeight : 0
            onTriggered: {
                if (logPage.askFilePermission()) {
                    logPage.chooseFile({ title: qsTr("Save the span shown as CSV"), fileMode: FileDialog.SaveFile,
                                         selectedFile: logPage.localFile("log.csv"),
                                         nameFilters: [qsTr("Log files (*.csv)")] },
                                       function(path) { logPage.saveCsvTo(path, true) })
                }
            }
        }
        MenuItem {
            text: qsTr("Save charts as image...")
            onTriggered: {
                if (logPage.askFilePermission()) {
                    logPage.chooseFile({ title: qsTr("Save as an image"), fileMode: FileDialog.SaveFile,
                                         selectedFile: logPage.localFile("log.png"),
                                         nameFilters: [qsTr("PNG image (*.png)"), qsTr("PDF (*.pdf)")] },
                                       logPage.saveChartsImage)
                }
            }
        }
        MenuItem {
            text: qsTr("Save map as image...")
            enabled: logPage.mapShown
            height: enabled ? implicitHeight : 0
            onTriggered: {
                if (logPage.askFilePermission()) {
                    logPage.chooseFile({ title: qsTr("Save as an image"), fileMode: FileDialog.SaveFile,
                                         selectedFile: logPage.localFile("log.png"),
                                         nameFilters: [qsTr("PNG image (*.png)"), qsTr("PDF (*.pdf)")] },
                                       logPage.saveMapImage)
                }
            }
        }
        MenuItem {
            text: qsTr("Live GNSS position")
            checkable: true
            checked: logModel.pollGnss
            enabled: logPage.connected || logModel.pollGnss
            onTriggered: {
                logModel.pollGnss = checked
                if (!checked)
                    logModel.clearLive()
            }
        }
        MenuItem {
            text: qsTr("Map grid")
            checkable: true
            checked: logPage.mapGrid
            onTriggered: logPage.mapGrid = checked
        }
        MenuItem {
            text: qsTr("Statistics over the map")
            checkable: true
            checked: logPage.mapStats
            onTriggered: logPage.mapStats = checked
        }
    }

    // ---- dialogs ----

    // The system file dialog, made when asked for: the shell builds every
    // tab at start, and most visits open none.
    Component {
        id: fileDialogComponent
        FileDialog {
            onAccepted: {
                var f = pendingChosen.value ? pendingChosen.value.run : null
                pendingChosen.value = null
                destroy()
                if (typeof f === "function")
                    f(String(selectedFile))
            }
            onRejected: {
                pendingChosen.value = null
                destroy()
            }
        }
    }

    function chooseFile(props, onChosen) {
        pendingChosen.value = { run: onChosen }
        var dialog = fileDialogComponent.createObject(logPage, props)
        dialog.open()
    }

    // The suggested place to save a card's file: inside the phone's log
    // folder, or no suggestion.
    function localFile(name) {
        if (!LogMath.isPlainName(name))
            return ""
        return "file://" + logModel.localLogDir() + "/" + name
    }

    Dialog {
        background: DialogPanel {}
        id: confirmDialog
        objectName: "confirmDialog"
        property string text: ""
        parent: logPage.dialogParent
        modal: true
        Overlay.modal: ModalShade {}
        title: qsTr("Warning")
        standardButtons: Dialog.Yes | Dialog.No
        width: parent ? parent.width - 20 : 300
        x: 10
        y: 10
        ColumnLayout {
            anchors.fill: parent
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                color: textColor
                text: confirmDialog.text
            }
        }
        onAccepted: {
            var f = pendingYes.value ? pendingYes.value.run : null
            pendingYes.value = null
            if (typeof f === "function")
                f()
        }
        onRejected: pendingYes.value = null
    }

    Dialog {
        background: DialogPanel {}
        id: recentDialog
        objectName: "recentDialog"
        property var entries: []
        parent: logPage.dialogParent
        modal: true
        Overlay.modal: ModalShade {}
        title: qsTr("Recent logs")
        width: parent ? parent.width - 20 : 300
        height: parent ? parent.height - 40 : 400
        x: 10
        y: 10
        onAboutToShow: entries = logModel.recentLogs()
        ColumnLayout {
            anchors.fill: parent
            Label {
                Layout.fillWidth: true
                visible: recentDialog.entries.length === 0
                wrapMode: Text.WordWrap
                color: dimColor
                text: qsTr("Logs opened or saved here are listed for next time.")
            }
            ListView {
                id: recentList
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: recentDialog.entries
                delegate: ItemDelegate {
                    width: recentList.width
                    contentItem: Label {
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        color: textColor
                        text: modelData.name + (modelData.size >= 0
                                                ? "  (" + LogMath.sizeText(modelData.size) + " · "
                                                  + modelData.modified + ")" : "")
                    }
                    onClicked: {
                        recentDialog.close()
                        logPage.openLocal(modelData.path)
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Button {
                    Layout.fillWidth: true
                    text: qsTr("Clear")
                    onClicked: {
                        logModel.clearRecentLogs()
                        recentDialog.entries = []
                    }
                }
                Button {
                    Layout.fillWidth: true
                    text: qsTr("Close")
                    onClicked: recentDialog.close()
                }
            }
        }
    }

    Dialog {
        background: DialogPanel {}
        id: seriesDialog
        objectName: "seriesDialog"
        property var entries: []
        parent: logPage.dialogParent
        modal: true
        Overlay.modal: ModalShade {}
        title: qsTr("Series to chart")
        width: parent ? parent.width - 20 : 300
        height: parent ? parent.height - 40 : 400
        x: 10
        y: 10
        onAboutToShow: entries = logModel.series()
        ColumnLayout {
            anchors.fill: parent
            ListView {
                id: seriesList
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: seriesDialog.entries
                delegate: CheckBox {
                    width: seriesList.width
                    text: modelData.name
                    checked: modelData.shown
                    onToggled: logModel.setSeriesShown(modelData.key, checked)
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Button {
                    Layout.fillWidth: true
                    text: qsTr("Defaults")
                    onClicked: {
                        logModel.resetSeries()
                        seriesDialog.entries = logModel.series()
                    }
                }
                Button {
                    Layout.fillWidth: true
                    text: qsTr("Done")
                    onClicked: seriesDialog.close()
                }
            }
        }
    }

    // ---- busy ----

    Rectangle {
        id: busyOverlay
        objectName: "busyOverlay"
        anchors.fill: parent
        z: 10
        visible: logPage.busy
        color: Qt.rgba(0, 0, 0, 0.63)
        MouseArea {
            anchors.fill: parent
            onClicked: {}
        }
        ColumnLayout {
            anchors.centerIn: parent
            width: parent.width - 60
            ProgressBar {
                Layout.fillWidth: true
                from: 0
                to: 100
                indeterminate: logModel.transferPercent < 0
                value: Math.max(0, logModel.transferPercent)
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                color: "white"
                text: logPage.cancelRequested ? qsTr("Cancelling...") : logModel.transferText
            }
            Button {
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Cancel")
                onClicked: {
                    logPage.cancelRequested = true
                    KelbIf.commands().fileBlockCancel()
                }
            }
        }
    }
}
