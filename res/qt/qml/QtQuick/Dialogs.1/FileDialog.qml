import QtQuick
import QtQuick.Dialogs as CurrentDialogs

// The current file dialog under the older interface that board and user QML
// still use.
CurrentDialogs.FileDialog {
    id: dialog

    property bool selectExisting: true
    property bool selectMultiple: false
    property alias folder: dialog.currentFolder
    readonly property url fileUrl: dialog.selectedFile
    readonly property var fileUrls: dialog.selectedFiles

    fileMode: !selectExisting ? CurrentDialogs.FileDialog.SaveFile
                              : (selectMultiple ? CurrentDialogs.FileDialog.OpenFiles
                                                : CurrentDialogs.FileDialog.OpenFile)
}
