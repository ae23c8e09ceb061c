import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.utility 1.0

// A measurement's results, read-only in a fixed-width font.
TextArea {
    Layout.fillWidth: true
    Layout.minimumHeight: 120
    readOnly: true
    wrapMode: TextEdit.NoWrap
    textFormat: TextEdit.PlainText
    font.family: "DejaVu Sans Mono"
    color: Utility.getAppHexColor("lightText")
    background: Rectangle {
        color: Utility.getAppHexColor("normalBackground")
        border.color: Utility.getAppHexColor("lightestBackground")
    }
}
