import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt.labs.folderlistmodel
import Qt.labs.platform as Platform
import Holmer.kelb.utility 1.0
import "PickerPath.js" as PickerPath

// An in-app file browser: a toolbar with the folder and "..", folders first,
// a tap on a file picks it.
Item {
    id: picker
    property string folder: String(Platform.StandardPaths.writableLocation(Platform.StandardPaths.PicturesLocation))
    property var nameFilters: ["*.*"]
    property bool showDotAndDotDot: false
    property bool showHidden: true
    property bool showDirsFirst: true
    property bool hasOk: false
    property alias model: folderModel
    readonly property string themePath: "qrc" + Utility.getThemePath()
    signal fileSelected(string fileName)
    signal okClicked(string folder)

    function currentFolder() {
        return folder
    }

    function goUp() {
        if (!PickerPath.isRoot(folder))
            folder = PickerPath.parentOf(folder)
    }

    function tapped(name, isDir) {
        if (name === ".")
            return
        if (name === "..") {
            goUp()
            return
        }
        if (isDir)
            folder = PickerPath.enter(folder, name)
        else
            picker.fileSelected(name)
    }

    function dismiss() {
        visible = false
        enabled = false
    }

    FolderListModel {
        id: folderModel
        folder: picker.folder
        nameFilters: picker.nameFilters
        showDotAndDotDot: picker.showDotAndDotDot
        showHidden: picker.showHidden
        showDirsFirst: picker.showDirsFirst
    }

    Rectangle {
        anchors.fill: parent
        color: Utility.getAppHexColor("normalBackground")
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ToolBar {
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            RowLayout {
                anchors.fill: parent
                ToolButton {
                    objectName: "upButton"
                    text: ".."
                    enabled: !PickerPath.isRoot(picker.folder)
                    onClicked: goUp()
                }
                Label {
                    objectName: "folderLabel"
                    Layout.fillWidth: true
                    elide: Text.ElideMiddle
                    textFormat: Text.PlainText
                    text: PickerPath.shown(picker.folder)
                }
            }
        }

        ListView {
            id: list
            objectName: "pickerList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: folderModel
            header: Label {
                width: list.width
                leftPadding: 6
                font.bold: true
                text: qsTr("FileName")
            }
            delegate: ItemDelegate {
                required property string fileName
                required property bool fileIsDir
                width: list.width
                height: 36
                onClicked: tapped(fileName, fileIsDir)
                contentItem: RowLayout {
                    Image {
                        Layout.preferredWidth: 24
                        Layout.preferredHeight: 24
                        fillMode: Image.PreserveAspectFit
                        source: picker.themePath + (fileIsDir ? "icons/Open Folder-96.png" : "icons/Send File-96.png")
                    }
                    Label {
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        text: fileName
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Button {
                Layout.fillWidth: true
                text: qsTr("Cancel")
                onClicked: dismiss()
            }
            Button {
                objectName: "pickerOk"
                Layout.fillWidth: true
                visible: picker.hasOk
                text: qsTr("Ok")
                onClicked: {
                    picker.okClicked(picker.folder)
                    dismiss()
                }
            }
        }
    }
}
