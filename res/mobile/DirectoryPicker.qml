import QtQuick
import Qt.labs.platform as Platform

// The in-app folder browser: as the file picker, with Ok choosing the folder
// shown.
FilePicker {
    id: dirPicker
    signal dirSelected(string folder)
    folder: String(Platform.StandardPaths.writableLocation(Platform.StandardPaths.DocumentsLocation))
    nameFilters: []
    hasOk: true
    onOkClicked: function(folder) { dirPicker.dirSelected(folder) }
}
