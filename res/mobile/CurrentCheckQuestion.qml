import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0

// The question every write of the motor configuration asks before anything
// is sent: a current the absolute maximum does not cover cuts the controller
// out under load. Cancel has the focus, so Enter keeps the board as it is.
Dialog {
    id: question
    property alias text: questionText.text
    // What Yes runs; cleared once answered.
    property var pending: null

    // Runs write at once when the motor configuration needs no question,
    // otherwise asks and runs it only on Yes.
    function check(write) {
        var text = KelbIf.mcConfigWriteQuestion()
        if (text === "") {
            write()
            return
        }
        pending = write
        questionText.text = text
        open()
    }

    background: DialogPanel {}
    modal: true
    title: "Current Checks"
    standardButtons: Dialog.Yes | Dialog.Cancel
    width: parent ? parent.width - 20 : 300
    x: 10
    y: 10
    ColumnLayout {
        anchors.fill: parent
        Text {
            id: questionText
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            color: Utility.getAppHexColor("lightText")
        }
    }
    onOpened: standardButton(Dialog.Cancel).forceActiveFocus()
    onAccepted: {
        var write = pending
        pending = null
        if (write)
            write()
    }
    onRejected: pending = null
}
