import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.utility 1.0

// Shown while the board is being talked to: modal, not dismissable, with a
// bar that only says work is going on.
Dialog {
    id: busy
    property string reason: "Communicating..."
    modal: true
    closePolicy: Popup.NoAutoClose
    Overlay.modal: Rectangle {
        color: "#AA000000"
    }
    title: reason
    width: parent ? parent.width - 40 : 300
    x: 20
    y: parent ? (parent.height - height) / 2 : 20

    ProgressBar {
        width: parent.width
        indeterminate: true
    }
}
