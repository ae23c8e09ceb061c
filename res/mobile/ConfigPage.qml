import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Dialogs
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import Holmer.kelb.commands 1.0
import Holmer.kelb.configparams 1.0
import Holmer.kelb.userentry 1.0
import "ConfigFiles.js" as ConfigFiles

// What the motor, app and custom configuration pages share: group and
// subgroup selectors, the cards of the chosen subgroup, "Write", "Read" and a
// menu with the default read, the XML files and each page's own entries.
Item {
    id: page
    property Item dialogParent: null
    property bool isHorizontal: width > height
    property ConfigParams conf: null
    property Commands mCommands: KelbIf.commands()
    // Only the subgroups of this group are offered when it is set.
    property string fixedGroup: ""
    property string rootElement: ""
    property string proposedName: ""
    property string savedText: ""
    property string saveFailedText: ""
    property string loadedText: ""
    property string loadFailedText: ""
    // Each { text, run }: entries of the menu before the file entries.
    property var extraActions: []
    property bool ppmNote: false
    readonly property alias paramList: paramList
    readonly property alias groupBox: groupBox
    readonly property alias subgroupBox: subgroupBox
    property bool changingGroup: false
    // Set once the page is complete. Until then the list's layout does not
    // notice cards taken out of it (it keeps them in its grid and reads them
    // after they are gone), so the cards are first made then.
    property bool complete: false

    signal writeRequested()
    // The read goes now: asked first when it would overwrite an edit.
    signal readRequested()
    signal readDefaultRequested()

    // Values typed into the cards since the configuration was last read,
    // loaded or written, which a read would throw away; the desktop asks
    // about the same edits in the same words.
    property bool edited: false
    // The configuration as the question names it.
    property string configName: ""
    // The controller's answer to a write that takes the edits in.
    property string writtenAck: ""

    // Asked over unwritten values, Cancel first, so that a stray Enter keeps
    // what was typed; otherwise the read goes at once.
    function read(isDefault) {
        if (!edited) {
            readNow(isDefault)
            return
        }
        readQuestion.readsDefault = isDefault
        readQuestion.open()
    }

    function readNow(isDefault) {
        if (isDefault)
            readDefaultRequested()
        else
            readRequested()
    }

    // A card names itself as the source of its change; a read from the
    // controller or a file names none and ends with updated().
    function noteEdit(src) {
        if (src)
            edited = true
    }

    Connections {
        target: page.conf
        function onParamChangedDouble(src) { page.noteEdit(src) }
        function onParamChangedInt(src) { page.noteEdit(src) }
        function onParamChangedEnum(src) { page.noteEdit(src) }
        function onParamChangedQString(src) { page.noteEdit(src) }
        function onParamChangedBool(src) { page.noteEdit(src) }
        function onUpdated() { page.edited = false }
    }
    Connections {
        target: page.mCommands
        function onAckReceived(ack) {
            if (page.writtenAck !== "" && ack === page.writtenAck)
                page.edited = false
        }
    }
    // The cards were made again.
    signal rebuilt()

    function currentGroup() {
        return fixedGroup !== "" ? fixedGroup : groupBox.currentText
    }

    function reloadGroups() {
        changingGroup = true
        groupBox.model = conf && fixedGroup === "" ? conf.getParamGroups() : []
        changingGroup = false
        groupChanged()
    }

    function groupChanged() {
        var before = subgroupBox.currentText
        changingGroup = true
        var group = currentGroup()
        subgroupBox.model = conf && group !== "" ? conf.getParamSubgroups(group) : []
        changingGroup = false
        // One rebuild whether or not the subgroup's text changed with it.
        rebuild()
        return before
    }

    function rebuild() {
        if (!complete)
            return
        paramList.clear()
        var sub = subgroupBox.currentText
        if (!conf || currentGroup() === "" || sub === "") {
            rebuilt()
            return
        }
        var names = conf.getParamsFromSubgroup(currentGroup(), sub)
        if (ppmNote && names.indexOf("app_ppm_conf.input_mode") >= 0)
            paramList.addNote(mCommands.cppmMovedNote())
        for (var i = 0; i < names.length; i++) {
            var name = names[i]
            if (name.startsWith("::sep::"))
                paramList.addSeparator(name.substring(7))
            else
                paramList.addEditor(name, conf)
        }
        rebuilt()
    }

    function saveXmlTo(path) {
        var p = ConfigFiles.savePath(path)
        var ok = p !== "" && conf !== null && conf.saveXml(p, rootElement)
        KelbIf.emitStatusMessage(ok ? savedText : saveFailedText, ok)
        return ok
    }

    function loadXmlFrom(path) {
        var p = String(path)
        var ok = p !== "" && conf !== null && conf.loadXml(p, rootElement)
        KelbIf.emitStatusMessage(ok ? loadedText : loadFailedText, ok)
        return ok
    }

    function askForFile(save) {
        if (!Utility.requestFilePermission()) {
            KelbIf.emitMessageDialog("File Permissions", "Unable to request file system permission.", false, false)
            return
        }
        savingEntry.value = save
        fileDialog.fileMode = savingEntry.value ? FileDialog.SaveFile : FileDialog.OpenFile
        fileDialog.selectedFile = savingEntry.value ? proposedName : ""
        fileDialog.open()
    }

    Component.onCompleted: {
        complete = true
        reloadGroups()
    }
    onConfChanged: {
        edited = false
        reloadGroups()
    }
    onIsHorizontalChanged: rebuild()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 5
        spacing: 5

        GridLayout {
            Layout.fillWidth: true
            columns: page.isHorizontal ? 2 : 1
            ComboBox {
                id: groupBox
                objectName: "groupBox"
                Layout.fillWidth: true
                visible: page.fixedGroup === ""
                onCurrentTextChanged: {
                    if (!page.changingGroup)
                        page.groupChanged()
                }
            }
            ComboBox {
                id: subgroupBox
                objectName: "subgroupBox"
                Layout.fillWidth: true
                visible: count > 1
                onCurrentTextChanged: {
                    if (!page.changingGroup)
                        page.rebuild()
                }
            }
        }

        ScrollView {
            id: scroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: availableWidth
            ParamList {
                id: paramList
                objectName: "paramList"
                width: scroll.availableWidth
                columns: page.isHorizontal ? 2 : 1
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: "writeButton"
                Layout.fillWidth: true
                text: "Write"
                onClicked: page.writeRequested()
            }
            Button {
                objectName: "readButton"
                Layout.fillWidth: true
                text: "Read"
                onClicked: page.read(false)
            }
            Button {
                id: menuButton
                objectName: "menuButton"
                Layout.preferredWidth: 50
                text: "..."
                onClicked: menu.open()

                Menu {
                    id: menu
                    objectName: "configMenu"
                    y: -height
                    MenuItem {
                        text: "Read Default Settings"
                        onTriggered: page.read(true)
                    }
                    Instantiator {
                        model: page.extraActions
                        delegate: MenuItem {
                            required property var modelData
                            text: modelData.text
                            onTriggered: modelData.run()
                        }
                        onObjectAdded: function(index, object) { menu.insertItem(index + 1, object) }
                        onObjectRemoved: function(index, object) { menu.removeItem(object) }
                    }
                    MenuItem {
                        text: "Save XML"
                        onTriggered: page.askForFile(true)
                    }
                    MenuItem {
                        text: "Load XML"
                        onTriggered: page.askForFile(false)
                    }
                }
            }
        }
    }

    // Whether the file the user picks is written or read is what the user
    // asked for, and what the dialog showed them.
    UserEntry {
        id: savingEntry
        value: true
    }

    FileDialog {
        id: fileDialog
        objectName: "configFileDialog"
        title: "Please choose a file"
        nameFilters: ["*"]
        onAccepted: {
            var path = ConfigFiles.pathOf(selectedFile)
            if ((fileMode === FileDialog.SaveFile) !== Boolean(savingEntry.value))
                return
            if (savingEntry.value)
                page.saveXmlTo(path)
            else
                page.loadXmlFrom(path)
        }
    }

    Dialog {
        id: readQuestion
        objectName: "readQuestion"
        property bool readsDefault: false
        background: DialogPanel {}
        parent: page.dialogParent ? page.dialogParent : Overlay.overlay
        modal: true
        Overlay.modal: ModalShade {}
        title: "Unwritten Configuration"
        standardButtons: Dialog.Discard | Dialog.Cancel
        width: parent ? parent.width - 20 : 300
        x: 10
        y: 10
        ColumnLayout {
            anchors.fill: parent
            Text {
                objectName: "readQuestionText"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                color: Utility.getAppHexColor("lightText")
                text: "Values of " + page.configName + " were edited and not written to the controller. Read "
                      + "over them and lose the edit?"
            }
        }
        onOpened: standardButton(Dialog.Cancel).forceActiveFocus()
        EnterTakesCancel {
            dialog: readQuestion
        }
        onDiscarded: {
            close()
            page.readNow(readsDefault)
        }
    }
}
