import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material as M
import QtQuick.Layouts
import QtQuick.Dialogs
import Qt.labs.settings
import Qt.labs.folderlistmodel
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import Holmer.kelb.loganalysis 1.0
import Holmer.kelb.simpletheme 1.0
import ".." as Mobile

// The ride logs, on the bridge board's card or on this device, listed; one
// opened to its summary, its peaks and its best sprints from a standstill.
Rectangle {
    id: page
    // Material draws its controls in colours of its own, not the palette's:
    // they follow the simple theme too, or at night they would be black on
    // the black ground.
    M.Material.theme: SimpleTheme.night || Qt.lighter(SimpleTheme.color("darkBackground"), 1.0).hslLightness < 0.5
                      ? M.Material.Dark : M.Material.Light
    M.Material.foreground: SimpleTheme.color("lightText")
    M.Material.background: SimpleTheme.color("lightBackground")

    property string source: KelbIf.isPortConnected() ? "vorarir" : "device"
    property var vorarir: []
    property var summary: []
    property var allRows: []
    property bool showAll: false
    property var stats: ({ peaks: [], sprints: [] })
    property string opened: ""
    property string status: ""
    property bool busy: false
    property var rideLog: KelbIf.rideLog()
    property alias logModel: logModel
    // The card is walked this many folder levels below its top.
    readonly property int cardDepth: 2

    readonly property var rideWords: [
        ["Total Time", qsTr("Time")],
        ["Distance ABS", qsTr("Distance")],
        ["Distance GNSS", qsTr("Distance by GPS")],
        ["Avg Speed", qsTr("Average speed")],
        ["Wh", qsTr("Energy used")],
        ["Wh Charged", qsTr("Energy back from braking")],
        ["Efficiency", qsTr("Energy per km")]
    ]
    readonly property var statWords: ({
        "Top speed": qsTr("Top speed"),
        "Most power": qsTr("Most power"),
        "Most motor current": qsTr("Most motor current"),
        "Most battery current": qsTr("Most battery current"),
        "Most braking current": qsTr("Most braking current"),
        "Lowest voltage": qsTr("Lowest voltage"),
        "Hottest controller": qsTr("Hottest controller"),
        "Hottest motor": qsTr("Hottest motor")
    })
    readonly property string deviceFolder: {
        if (store.folder !== "")
            return store.folder
        if (Qt.platform.os === "android" || !rideLog)
            return ""
        var f = String(rideLog.folder())
        return f !== "" ? folderUrl(f) : ""
    }

    signal done()

    color: SimpleTheme.color("darkBackground")
    // The controls take the theme's colours, night ones included.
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

    Settings {
        id: store
        category: "simpleRides"
        property string folder: ""
    }

    LogAnalysisModel {
        id: logModel
    }

    FolderListModel {
        id: deviceFiles
        folder: page.deviceFolder
        nameFilters: ["*.csv", "*.CSV"]
        showDirs: false
        sortField: FolderListModel.Time
    }

    FolderDialog {
        id: folderDialog
        title: qsTr("Where your rides are")
        onAccepted: store.folder = String(selectedFolder)
    }

    function folderUrl(p) {
        var path = String(p)
        return path.charAt(0) === "/" ? "file://" + path : "file:///" + path
    }

    function isCsv(name) {
        return String(name).toLowerCase().endsWith(".csv")
    }

    // Every ride log on the card down to cardDepth levels of folders.
    function walkCard(commands, folder, depth, out) {
        var entries = commands.fileBlockList(folder)
        for (var i = 0; i < entries.length; ++i) {
            var e = entries[i]
            var name = String(e.name)
            if (name === "" || name === "." || name === ".." || name.indexOf("/") >= 0)
                continue
            var path = (folder === "/" ? "" : folder) + "/" + name
            if (e.isDir) {
                if (depth < cardDepth)
                    walkCard(commands, path, depth + 1, out)
            } else if (isCsv(name)) {
                out.push({ name: name, path: path, size: Number(e.size) })
            }
        }
    }

    function listVorarir() {
        if (!KelbIf.isPortConnected()) {
            vorarir = []
            status = qsTr("Not connected")
            return
        }
        busy = true
        status = qsTr("Reading the card…")
        Qt.callLater(function() {
            var out = []
            walkCard(KelbIf.commands(), "/", 0, out)
            out.sort(function(a, b) { return a.name < b.name ? 1 : a.name > b.name ? -1 : 0 })
            vorarir = out
            busy = false
            status = out.length === 0 ? qsTr("No ride logs on the card") : ""
        })
    }

    function isEmptyValue(v) {
        var text = String(v).trim()
        if (text === "" || text === "-")
            return true
        if (text.indexOf(":") >= 0)
            return !/[1-9]/.test(text)
        var n = parseFloat(text)
        return !isNaN(n) && n === 0
    }

    function plainRows(rows) {
        var out = []
        for (var w = 0; w < rideWords.length; ++w) {
            for (var i = 0; i < rows.length; ++i) {
                if (rows[i].name !== rideWords[w][0])
                    continue
                if (rows[i].value !== undefined && rows[i].value !== null && !isEmptyValue(rows[i].value))
                    out.push({ name: rideWords[w][1], value: String(rows[i].value) })
                break
            }
        }
        return out
    }

    function peakText(p) {
        var v = Math.abs(Number(p.value))
        var unit = String(p.unit)
        var whole = unit === "km/h" || unit === "°C" || unit === "W"
        return v.toFixed(whole ? 0 : 1) + " " + unit
    }

    function peakName(what) {
        return statWords[what] !== undefined ? statWords[what] : String(what)
    }

    function show(name) {
        opened = name
        stats = logModel.rideStats()
        allRows = logModel.statRows()
        summary = showAll ? allRows : plainRows(allRows)
    }

    function openVorarir(r) {
        busy = true
        status = qsTr("Reading %1…").arg(r.name)
        Qt.callLater(function() {
            var bytes = KelbIf.commands().fileBlockRead(r.path)
            busy = false
            if (!logModel.openData(r.name, bytes)) {
                status = logModel.error
                return
            }
            status = ""
            show(r.name)
        })
    }

    function openLocal(url, name) {
        if (!logModel.openFile(url)) {
            status = logModel.error
            return
        }
        status = ""
        show(name)
    }

    onShowAllChanged: summary = showAll ? allRows : plainRows(allRows)
    Component.onCompleted: {
        if (source === "vorarir")
            listVorarir()
    }

    component Title: Label {
        color: SimpleTheme.color("lightText")
        font.pixelSize: 16
        font.bold: true
        Layout.topMargin: 8
    }
    component Line: Label {
        color: SimpleTheme.color("lightText")
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        Layout.fillWidth: true
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        clip: true

        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: page.width - 32
            spacing: 8

            RowLayout {
                Layout.fillWidth: true
                Label {
                    objectName: "ridesTitle"
                    text: page.opened !== "" ? page.opened : qsTr("Rides")
                    color: SimpleTheme.color("lightText")
                    font.pixelSize: 22
                    font.bold: true
                    elide: Text.ElideMiddle
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                }
                Button {
                    objectName: "ridesDone"
                    text: page.opened !== "" ? qsTr("All Rides") : qsTr("Done")
                    flat: true
                    onClicked: {
                        if (page.opened !== "")
                            page.opened = ""
                        else
                            page.done()
                    }
                }
            }

            ColumnLayout {
                visible: page.opened === ""
                Layout.fillWidth: true
                spacing: 8

                CheckBox {
                    objectName: "recordRides"
                    text: qsTr("Record every ride")
                    checked: page.rideLog ? page.rideLog.enabled : false
                    enabled: page.rideLog !== null
                    onToggled: {
                        page.rideLog.enabled = checked
                        if (checked && Qt.platform.os === "android" && !Utility.hasLogDirectory())
                            Utility.pickLogDirectory()
                    }
                }
                Line {
                    color: SimpleTheme.color("normalText")
                    text: page.rideLog && page.rideLog.enabled
                          ? (page.rideLog.status !== "" ? page.rideLog.status + ". " : "")
                            + qsTr("A log is saved on this device each time you connect to your vehicle.")
                          : qsTr("Saves a log on this device each time you connect to your vehicle, until you disconnect.")
                }
                RowLayout {
                    visible: page.rideLog !== null && page.rideLog.enabled
                    Layout.fillWidth: true
                    Line {
                        text: qsTr("Space for rides (MB). The oldest are deleted to make room.")
                        color: SimpleTheme.color("normalText")
                    }
                    Mobile.LimitSpinBox {
                        objectName: "rideSpace"
                        from: 10
                        to: 100000
                        stepSize: 50
                        unit: " MB"
                        noteColor: SimpleTheme.color("orange")
                        noteFill: SimpleTheme.color("darkBackground")
                        value: page.rideLog ? page.rideLog.capMb : 10
                        onValueModified: page.rideLog.capMb = value
                    }
                }
                Flow {
                    Layout.fillWidth: true
                    spacing: 6
                    Button {
                        objectName: "onVorarir"
                        text: qsTr("On the Vorarir")
                        highlighted: page.source === "vorarir"
                        onClicked: {
                            page.source = "vorarir"
                            page.listVorarir()
                        }
                    }
                    Button {
                        objectName: "onDevice"
                        text: qsTr("On This Device")
                        highlighted: page.source === "device"
                        onClicked: {
                            page.source = "device"
                            page.status = ""
                        }
                    }
                    Button {
                        objectName: "chooseFolder"
                        visible: page.source === "device"
                        text: store.folder === "" ? qsTr("Choose the Folder") : qsTr("Change Folder")
                        onClicked: {
                            if (Utility.requestFilePermission())
                                folderDialog.open()
                            else
                                page.status = qsTr("Unable to request file system permission.")
                        }
                    }
                }
            }

            Line {
                objectName: "ridesStatus"
                visible: page.status !== ""
                text: page.status
            }

            Repeater {
                objectName: "cardList"
                model: page.opened === "" && page.source === "vorarir" ? page.vorarir : []
                ItemDelegate {
                    Layout.fillWidth: true
                    contentItem: Label {
                        text: modelData.name + "  ·  " + Math.round(modelData.size / 1024) + " kB"
                        color: SimpleTheme.color("lightText")
                        textFormat: Text.PlainText
                    }
                    onClicked: page.openVorarir(modelData)
                }
            }
            Repeater {
                objectName: "deviceList"
                model: page.opened === "" && page.source === "device" ? deviceFiles : null
                ItemDelegate {
                    Layout.fillWidth: true
                    contentItem: Label {
                        text: fileName + "  ·  " + Math.round(fileSize / 1024) + " kB"
                        color: SimpleTheme.color("lightText")
                        textFormat: Text.PlainText
                    }
                    onClicked: page.openLocal(String(fileUrl), fileName)
                }
            }

            ColumnLayout {
                visible: page.opened !== ""
                Layout.fillWidth: true
                spacing: 6

                Repeater {
                    model: page.summary
                    RowLayout {
                        Layout.fillWidth: true
                        Line { text: modelData.name; Layout.fillWidth: true }
                        Label {
                            text: String(modelData.value)
                            color: SimpleTheme.color("lightText")
                            font.bold: true
                            textFormat: Text.PlainText
                        }
                    }
                }
                Title {
                    visible: page.stats.peaks && page.stats.peaks.length > 0
                    text: qsTr("Peaks")
                }
                Flow {
                    Layout.fillWidth: true
                    spacing: 6
                    Repeater {
                        model: page.stats.peaks || []
                        Rectangle {
                            width: 150
                            height: 58
                            radius: 4
                            color: SimpleTheme.color("darkAccent")
                            Column {
                                anchors.fill: parent
                                anchors.margins: 6
                                Text {
                                    text: page.peakName(modelData.what)
                                    color: "white"
                                    font.pixelSize: 12
                                    textFormat: Text.PlainText
                                }
                                Text {
                                    text: page.peakText(modelData)
                                    color: "white"
                                    font.pixelSize: 18
                                    font.bold: true
                                    textFormat: Text.PlainText
                                }
                            }
                        }
                    }
                }
                Title {
                    visible: page.stats.sprints && page.stats.sprints.length > 0
                    text: qsTr("Best from a standstill")
                }
                Repeater {
                    model: page.stats.sprints || []
                    RowLayout {
                        Layout.fillWidth: true
                        Line { text: String(modelData.what); Layout.fillWidth: true }
                        Label {
                            text: qsTr("%1 s").arg(Number(modelData.seconds).toFixed(1))
                            color: SimpleTheme.color("lightText")
                            font.bold: true
                        }
                    }
                }
                CheckBox {
                    objectName: "allFigures"
                    text: qsTr("All figures")
                    checked: page.showAll
                    onToggled: page.showAll = checked
                }
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        visible: page.busy
        color: "#a0000000"
        MouseArea { anchors.fill: parent }
        BusyIndicator {
            anchors.centerIn: parent
            running: page.busy
        }
    }
}
