import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.utility 1.0

// The frame every detection dialog shares: modal, as wide as its parent less
// 20, its given height less 40, Escape or Close shuts it, the content
// scrolls.
Dialog {
    id: frame
    property real maxHeight: parent ? parent.height : 600
    default property alias content: column.data

    modal: true
    palette.windowText: Utility.getAppHexColor("lightText")
    closePolicy: Popup.CloseOnEscape
    standardButtons: Dialog.Close
    width: parent ? parent.width - 20 : 300
    height: maxHeight - 40
    x: 10
    y: 10
    Overlay.modal: ModalShade {}
    background: Rectangle {
        color: Utility.getAppHexColor("darkBackground")
        border.color: Utility.getAppHexColor("lightestBackground")
        radius: 4
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            id: column
            width: scroll.availableWidth
            spacing: 6
        }
    }
}
