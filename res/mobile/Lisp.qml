import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Dialogs
import Qt.labs.settings 1.0
import Qt.labs.folderlistmodel
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import Holmer.kelb.commands 1.0
import Holmer.kelb.codeloader 1.0
import Holmer.kelb.logwriter 1.0
import "FileUrl.js" as FileUrl

// The LispBM page: an editor that uploads, reads back, erases and streams
// the board's script, its console and its statistics.
Item {
    id: lispPage
    objectName: "lispPage"
    property Commands mCommands: KelbIf.commands()
    property bool friendLink: KelbIf.isHubFriend()
    property bool connected: KelbIf.isPortConnected()
    property string currentFilePath: ""
    property string consoleText: ""
    property var consoleLines: []
    property real lispCpuUse: 0
    property real lispHeapUse: 0
    property real lispMemUse: 0
    property int statsPollHz: 2
    property int editorFontSize: 12
    property Item dialogParent: lispPage
    readonly property int maxConsoleLines: 5000
    readonly property int maxRecentFiles: 40
    readonly property string examplesFolder: "qrc:/res/LispBM/Examples"
    property alias editorText: editor.text
    property alias globalsModel: globalsModel

    enabled: !friendLink

    Settings {
        id: settings
        property string recentFiles: "[]"
    }

    CodeLoader {
        id: loader
        objectName: "lispLoader"
        Component.onCompleted: setKelb(KelbIf)
        onDownloadProgress: function(bytes, total) {
            busy.setProgress(bytes, total)
        }
        onLispUploadProgress: function(bytes, total) {
            busy.setProgress(bytes, total)
        }
    }

    LogWriter {
        id: writer
    }

    function statsIntervalMs(hz) {
        return Math.max(50, Math.round(1000 / hz))
    }

    // The console text is rebuilt at most once per event-loop turn.
    function addConsoleLine(str) {
        consoleLines.push(String(str))
        while (consoleLines.length > maxConsoleLines)
            consoleLines.shift()
        Qt.callLater(flushConsole)
    }

    function flushConsole() {
        consoleText = consoleLines.join("\n")
    }

    function clearConsole() {
        consoleLines = []
        consoleText = ""
    }

    function recentFiles() {
        try {
            var list = JSON.parse(settings.recentFiles)
            return Array.isArray(list) ? list.filter(function(p) { return typeof p === "string" }) : []
        } catch (e) {
            return []
        }
    }

    function addRecent(path) {
        var list = recentFiles().filter(function(p) { return p !== path })
        list.unshift(path)
        if (list.length > maxRecentFiles)
            list = list.slice(0, maxRecentFiles)
        settings.recentFiles = JSON.stringify(list)
    }

    function openPath(path) {
        if (path === "")
            return false
        editor.text = Utility.arr2str(Utility.readAllFromFile(path))
        currentFilePath = path
        addRecent(path)
        return true
    }

    function openUrl(url) {
        return openPath(FileUrl.toPath(url))
    }

    function saveUrl(url) {
        var path = FileUrl.toPath(url)
        var ok = path !== "" && writer.openLogFileFullPath(path)
        if (ok) {
            ok = writer.writeToLogFile(editor.text)
            writer.closeLogFile()
        }
        if (ok)
            currentFilePath = path
        KelbIf.emitStatusMessage(ok ? qsTr("LBM-file Saved") : qsTr("LBM-file Save Failed"), ok)
        return ok
    }

    function folderOf(path) {
        var i = path.lastIndexOf("/")
        return i > 0 ? path.substring(0, i) : ""
    }

    // Keeps rows in place while a script runs: changed values in place, gone
    // names out, new names at the end in the order received.
    function mergeGlobals(globals) {
        if (!Array.isArray(globals)) {
            globalsModel.clear()
            return
        }
        var incoming = {}
        for (var i = 0; i < globals.length; i++)
            incoming[String(globals[i].name)] = globals[i].value
        for (var r = globalsModel.count - 1; r >= 0; r--) {
            var name = globalsModel.get(r).name
            if (!(name in incoming))
                globalsModel.remove(r)
            else if (globalsModel.get(r).value !== Number(incoming[name]))
                globalsModel.setProperty(r, "value", Number(incoming[name]))
        }
        for (var j = 0; j < globals.length; j++) {
            var n = String(globals[j].name)
            var found = false
            for (var k = 0; k < globalsModel.count; k++) {
                if (globalsModel.get(k).name === n) {
                    found = true
                    break
                }
            }
            if (!found)
                globalsModel.append({ name: n, value: Number(globals[j].value) })
        }
    }

    function permissionOk() {
        if (Utility.requestFilePermission())
            return true
        KelbIf.emitMessageDialog(qsTr("File Permissions"), qsTr("Unable to request file system permission."),
                                 false, false)
        return false
    }

    ListModel {
        id: globalsModel
    }

    Connections {
        target: mCommands
        function onLispPrintReceived(str) {
            addConsoleLine(str)
        }
        function onLispStatsRxMap(stats) {
            if (stats.cpu_use !== undefined)
                lispCpuUse = stats.cpu_use
            if (stats.heap_use !== undefined)
                lispHeapUse = stats.heap_use
            if (stats.mem_use !== undefined)
                lispMemUse = stats.mem_use
            mergeGlobals(stats.globals)
        }
        function onLispRunningResRx(ok) {
            if (!ok)
                KelbIf.emitMessageDialog(qsTr("Start/Stop LispBM"),
                                         qsTr("Start/Stop LispBM failed. Did you forget to upload the code?"),
                                         false, false)
        }
    }
    Connections {
        target: KelbIf
        function onHubFriendChanged(isFriend) {
            friendLink = isFriend
        }
        function onPortConnectedChanged() {
            connected = KelbIf.isPortConnected()
        }
    }

    Timer {
        id: statsTimer
        objectName: "statsTimer"
        interval: statsIntervalMs(statsPollHz)
        repeat: true
        running: connected && autoPoll.checked && bar.currentIndex === 2 && lispPage.visible
        onTriggered: mCommands.lispGetStats(true)
    }

    BusyDialog {
        id: busy
        objectName: "lispBusy"
        parent: dialogParent
        onCancelClicked: loader.abortDownloadUpload()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TabBar {
            id: bar
            objectName: "lispTabs"
            Layout.fillWidth: true
            TabButton {
                text: qsTr("Editor")
            }
            TabButton {
                text: qsTr("REPL")
            }
            TabButton {
                text: qsTr("Stats")
            }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: bar.currentIndex

            // Editor
            ColumnLayout {
                RowLayout {
                    Layout.fillWidth: true
                    CheckBox {
                        id: autoRun
                        text: qsTr("Auto Run")
                        checked: true
                    }
                    CheckBox {
                        id: reduce
                        text: qsTr("Reduce")
                    }
                    Label {
                        objectName: "pathLabel"
                        Layout.fillWidth: true
                        elide: Text.ElideLeft
                        textFormat: Text.PlainText
                        text: currentFilePath === "" ? qsTr("Unnamed") : currentFilePath
                    }
                }
                ScrollView {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    TextArea {
                        id: editor
                        objectName: "lispEditor"
                        wrapMode: TextEdit.NoWrap
                        textFormat: TextEdit.PlainText
                        font.family: "DejaVu Sans Mono"
                        font.pointSize: editorFontSize
                        selectByMouse: Qt.platform.os !== "ios" && Qt.platform.os !== "android"
                        background: Rectangle {
                            color: Utility.getAppHexColor("darkBackground")
                        }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Button {
                        Layout.fillWidth: true
                        text: qsTr("Upload")
                        onClicked: busy.run(qsTr("Uploading..."), function() {
                            busy.cancelable = true
                            var ok = loader.lispUploadString(editor.text, folderOf(currentFilePath), reduce.checked)
                            if (ok && autoRun.checked)
                                mCommands.lispSetRunning(1)
                        })
                    }
                    Button {
                        Layout.fillWidth: true
                        text: qsTr("Read")
                        onClicked: busy.run(qsTr("Reading..."), function() {
                            busy.cancelable = true
                            var r = loader.lispReadWithPath()
                            if (r.code !== undefined && String(r.code) !== "") {
                                editor.text = r.code
                                currentFilePath = r.path !== undefined ? String(r.path) : ""
                            }
                        })
                    }
                    Button {
                        Layout.fillWidth: true
                        text: qsTr("Erase")
                        onClicked: loader.lispErase(16)
                    }
                    Button {
                        Layout.fillWidth: true
                        text: qsTr("Stream")
                        onClicked: busy.run(qsTr("Streaming..."), function() {
                            busy.cancelable = true
                            loader.lispStreamString(editor.text, 0)
                        })
                    }
                    Button {
                        text: "..."
                        onClicked: editorMenu.open()
                        Menu {
                            id: editorMenu
                            MenuItem {
                                text: qsTr("Run")
                                onTriggered: mCommands.lispSetRunning(1)
                            }
                            MenuItem {
                                text: qsTr("Stop")
                                onTriggered: mCommands.lispSetRunning(0)
                            }
                            MenuSeparator {
                            }
                            MenuItem {
                                text: qsTr("Open File...")
                                onTriggered: {
                                    if (permissionOk())
                                        openDialog.open()
                                }
                            }
                            MenuItem {
                                text: qsTr("Save File as...")
                                onTriggered: {
                                    if (permissionOk())
                                        saveDialog.open()
                                }
                            }
                            MenuItem {
                                text: qsTr("Open Recent...")
                                onTriggered: {
                                    listDialog.showRecent()
                                }
                            }
                            MenuItem {
                                text: qsTr("Open Example...")
                                onTriggered: listDialog.showExamples()
                            }
                            MenuItem {
                                text: qsTr("Close File")
                                enabled: currentFilePath !== "" || editor.text !== ""
                                onTriggered: {
                                    currentFilePath = ""
                                    editor.text = ""
                                }
                            }
                            MenuSeparator {
                            }
                            MenuItem {
                                text: qsTr("Text Size +")
                                onTriggered: editorFontSize = Math.min(36, editorFontSize + 1)
                            }
                            MenuItem {
                                text: qsTr("Text Size -")
                                onTriggered: editorFontSize = Math.max(8, editorFontSize - 1)
                            }
                            MenuItem {
                                text: qsTr("Help")
                                onTriggered: KelbIf.emitMessageDialog(
                                                 qsTr("KELB LispBM Editor"),
                                                 qsTr("For documentation, see:<br>")
                                                 + "<a href=\"https://github.com/svenssonjoel/lispBM\">"
                                                 + "https://github.com/svenssonjoel/lispBM</a>", true, true)
                            }
                        }
                    }
                }
            }

            // REPL
            ColumnLayout {
                ScrollView {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    TextArea {
                        objectName: "lispConsole"
                        readOnly: true
                        wrapMode: TextEdit.NoWrap
                        textFormat: TextEdit.PlainText
                        font.family: "DejaVu Sans Mono"
                        text: consoleText
                        onTextChanged: cursorPosition = length
                        background: Rectangle {
                            color: Utility.getAppHexColor("darkBackground")
                        }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    TextField {
                        id: replField
                        objectName: "replField"
                        Layout.fillWidth: true
                        placeholderText: qsTr("REPL command")
                        onAccepted: replSend.clicked()
                    }
                    Button {
                        id: replSend
                        text: qsTr("Send")
                        onClicked: {
                            mCommands.lispSendReplCmd(replField.text)
                            replField.clear()
                        }
                    }
                    Button {
                        text: "..."
                        onClicked: replMenu.open()
                        Menu {
                            id: replMenu
                            MenuItem {
                                text: ":help"
                                onTriggered: mCommands.lispSendReplCmd(":help")
                            }
                            MenuItem {
                                text: qsTr("Clear")
                                onTriggered: clearConsole()
                            }
                        }
                    }
                }
            }

            // Stats
            ColumnLayout {
                Repeater {
                    model: [
                        { label: qsTr("CPU: "), key: "cpu" },
                        { label: qsTr("Heap: "), key: "heap" },
                        { label: qsTr("Memory: "), key: "mem" }
                    ]
                    ColumnLayout {
                        required property var modelData
                        readonly property real use: modelData.key === "cpu" ? lispCpuUse
                                                    : modelData.key === "heap" ? lispHeapUse : lispMemUse
                        Layout.fillWidth: true
                        Label {
                            text: modelData.label + use.toFixed(1) + "%"
                        }
                        ProgressBar {
                            Layout.fillWidth: true
                            from: 0
                            to: 100
                            value: use
                        }
                    }
                }
                Label {
                    text: qsTr("Global Variables")
                    font.bold: true
                }
                ListView {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    model: globalsModel
                    delegate: RowLayout {
                        required property string name
                        required property real value
                        width: ListView.view ? ListView.view.width : 0
                        Label {
                            Layout.preferredWidth: parent.width / 2
                            horizontalAlignment: Text.AlignRight
                            textFormat: Text.PlainText
                            text: name + ": "
                        }
                        Label {
                            Layout.fillWidth: true
                            textFormat: Text.PlainText
                            text: value.toFixed(6)
                        }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    CheckBox {
                        id: autoPoll
                        objectName: "autoPoll"
                        text: qsTr("Auto Poll")
                        checked: true
                    }
                    ComboBox {
                        id: hzBox
                        objectName: "hzBox"
                        model: [1, 2, 5, 10]
                        currentIndex: 1
                        onCurrentIndexChanged: statsPollHz = model[currentIndex]
                    }
                    Label {
                        text: qsTr("Hz")
                    }
                    Button {
                        Layout.fillWidth: true
                        text: qsTr("Refresh")
                        onClicked: mCommands.lispGetStats(true)
                    }
                }
            }
        }
    }

    FileDialog {
        id: openDialog
        title: qsTr("Open LispBM File")
        nameFilters: [qsTr("LispBM files (*.lbm *.lisp)"), qsTr("All files (*)")]
        onAccepted: openUrl(selectedFile)
    }

    FileDialog {
        id: saveDialog
        title: qsTr("Please choose a file")
        fileMode: FileDialog.SaveFile
        nameFilters: Qt.platform.os === "android" ? ["*"] : [qsTr("LBM files (*.lbm *.lisp)")]
        onAccepted: saveUrl(selectedFile)
    }

    FolderListModel {
        id: exampleFiles
        folder: lispPage.examplesFolder
        nameFilters: ["*.lbm", "*.lisp"]
        showDirs: false
        sortField: FolderListModel.Name
    }

    // "Recent Files" and "Examples": a filtered list to pick one from.
    Dialog {
        background: DialogPanel {}
        id: listDialog
        objectName: "listDialog"
        property bool examples: false
        property var entries: []
        parent: dialogParent
        modal: true
        Overlay.modal: ModalShade {}
        standardButtons: Dialog.Cancel
        width: parent ? parent.width - 20 : 300
        height: parent ? parent.height - 20 : 400
        x: 10
        y: 10

        function showRecent() {
            examples = false
            title = qsTr("Recent Files")
            entries = recentFiles()
            filterField.text = ""
            open()
        }
        function showExamples() {
            examples = true
            title = qsTr("Examples")
            var e = []
            for (var i = 0; i < exampleFiles.count; i++)
                e.push(String(exampleFiles.get(i, "fileName")))
            entries = e
            filterField.text = ""
            open()
        }
        function pick(entry) {
            close()
            if (examples) {
                editor.text = Utility.arr2str(Utility.readAllFromFile(":/res/LispBM/Examples/" + entry))
                currentFilePath = ""
            } else {
                openPath(entry)
            }
        }

        ColumnLayout {
            anchors.fill: parent
            TextField {
                id: filterField
                Layout.fillWidth: true
                placeholderText: qsTr("Filter")
            }
            ListView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: listDialog.entries.filter(function(e) {
                    return e.toLowerCase().indexOf(filterField.text.toLowerCase()) >= 0
                })
                delegate: ItemDelegate {
                    required property string modelData
                    width: ListView.view ? ListView.view.width : 0
                    text: modelData
                    contentItem: Label {
                        text: modelData
                        textFormat: Text.PlainText
                        elide: Text.ElideLeft
                    }
                    onClicked: listDialog.pick(modelData)
                }
            }
        }
    }
}
