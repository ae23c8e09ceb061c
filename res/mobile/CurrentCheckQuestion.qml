import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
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
    // An interface with a theme of its own gives its text colour (and its
    // Material theme, which the panel follows).
    property color textColor: Utility.getAppHexColor("lightText")

    // Runs write at once when the motor configuration needs no question,
    // otherwise asks and runs it only on Yes. settings, when given, are
    // what the write changes in the configuration first.
    function check(write, settings) {
        ask(settings ? KelbIf.mcConfigWriteQuestionWith(settings) : KelbIf.mcConfigWriteQuestion(), write)
    }

    // The same with the question already worked out (a write whose values
    // come from a profile, a ride mode or each controller's own
    // configuration): empty runs write at once.
    function ask(text, write) {
        if (!text) {
            write()
            return
        }
        pending = write
        questionText.text = text
        open()
    }

    background: DialogPanel {}
    // The title in the text's colour whichever style draws it.
    palette.windowText: textColor
    Material.foreground: textColor
    modal: true
    Overlay.modal: ModalShade {}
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
            color: question.textColor
        }
    }
    onOpened: standardButton(Dialog.Cancel).forceActiveFocus()
    EnterTakesCancel {
        dialog: question
    }
    onAccepted: {
        var write = pending
        pending = null
        if (write) {
            // The board's reply then tells only what was not asked here.
            KelbIf.currentCheckAnswered()
            write()
        }
    }
    onRejected: pending = null
}
