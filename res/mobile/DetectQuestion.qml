import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.utility 1.0

// A modal question with OK and Cancel; the action given to ask() runs on OK
// only.
Dialog {
    id: question
    property var action: null
    property alias text: body.text
    property alias textFormat: body.textFormat

    function ask(title, text, rich, onOk) {
        question.title = title
        body.textFormat = rich ? Text.RichText : Text.PlainText
        body.text = text
        action = onOk
        open()
    }

    modal: true
    palette.windowText: Utility.getAppHexColor("lightText")
    closePolicy: Popup.CloseOnEscape
    standardButtons: Dialog.Ok | Dialog.Cancel
    width: parent ? parent.width - 20 : 300
    x: 10
    y: parent ? Math.max(10, (parent.height - height) / 2) : 10
    Overlay.modal: ModalShade {}
    background: Rectangle {
        color: Utility.getAppHexColor("darkBackground")
        border.color: Utility.getAppHexColor("lightestBackground")
        radius: 4
    }

    onAccepted: {
        var a = action
        action = null
        if (a)
            a()
    }
    onRejected: action = null

    ColumnLayout {
        anchors.fill: parent
        Text {
            id: body
            objectName: "questionText"
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            color: Utility.getAppHexColor("lightText")
        }
    }
}
