import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.utility 1.0

// The frame the set-up wizards share: a full-window modal dialog with a tab
// strip that only shows where the user is, one page per tab, "Cancel" or
// "Previous" on the left and the wizard's own button on the right; a busy
// dialog for operations that block on the board; and one question box.
Dialog {
    id: wizard
    property var tabs: []
    property int currentIndex: 0
    property string rightText: qsTr("Next")
    property bool rightEnabled: true
    readonly property bool busy: busyDialog.opened || busyTimer.running
    property var pendingWork: null
    property var questionAccepted: null
    property var questionRejected: null

    onCurrentIndexChanged: tabStrip.setCurrentIndex(currentIndex)

    signal leftClicked()
    signal rightClicked()
    // Escape while nothing runs: each wizard closes as its Cancel would.
    signal escapePressed()

    modal: true
    closePolicy: Popup.NoAutoClose
    Overlay.modal: ModalShade {}
    x: 5
    y: 5
    width: parent ? parent.width - 10 : 400
    height: parent ? parent.height - 10 : 600
    padding: 10
    // The wizard covers the window; what is under it must not show through.
    background: Rectangle {
        color: Utility.getAppHexColor("normalBackground")
        radius: 2
    }

    header: TabBar {
        id: tabStrip
        objectName: wizard.objectName + "Tabs"
        // Shows the page; a tap does not change it.
        enabled: false
        currentIndex: wizard.currentIndex
        // Adding tabs and the bar's own list move its index, and with it the
        // binding; the wizard's page is what it shows.
        onCountChanged: setCurrentIndex(wizard.currentIndex)
        onCurrentIndexChanged: {
            if (currentIndex !== wizard.currentIndex)
                setCurrentIndex(wizard.currentIndex)
        }
        Repeater {
            model: wizard.tabs
            // In the case they are written in, with little padding, so
            // that five names fit a phone or the desktop's welcome panel.
            TabButton {
                text: modelData
                font.capitalization: Font.MixedCase
                leftPadding: 4
                rightPadding: 4
            }
        }
    }

    // The wizard's pages are its content: one shows at a time.
    contentItem: StackLayout {
        currentIndex: wizard.currentIndex
        enabled: !wizard.busy
    }

    footer: RowLayout {
        spacing: 10
        Button {
            objectName: wizard.objectName + "Left"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.leftMargin: 10
            Layout.bottomMargin: 5
            enabled: !wizard.busy
            text: wizard.currentIndex === 0 ? qsTr("Cancel") : qsTr("Previous")
            onClicked: wizard.leftClicked()
        }
        Button {
            objectName: wizard.objectName + "Right"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.rightMargin: 10
            Layout.bottomMargin: 5
            enabled: !wizard.busy && wizard.rightEnabled
            text: wizard.rightText
            onClicked: wizard.rightClicked()
        }
    }

    // Escape leaves the wizard; while the board is waited on or a question
    // is open (which Escape closes by itself) it does nothing here.
    Shortcut {
        sequences: [StandardKey.Cancel]
        context: Qt.WindowShortcut
        enabled: wizard.opened && !wizard.busy && !question.visible
        onActivated: wizard.escapePressed()
    }

    // Shows the busy dialog and runs the work in the next event-loop turn,
    // so the dialog is painted before the board is waited on.
    function runBusy(work) {
        pendingWork = work
        busyDialog.open()
        busyTimer.restart()
    }

    // One question at a time; buttons are Dialog standard buttons. A check
    // box shows when checkText is given, and its state goes to onAccept.
    function ask(title, text, buttons, onAccept, onReject, checkText, checked) {
        question.title = title
        questionText.text = text
        question.standardButtons = buttons
        // Read back, visible is false while the dialog is still closed.
        var withCheck = checkText !== undefined && checkText !== null && checkText !== ""
        questionCheck.visible = withCheck
        questionCheck.text = withCheck ? checkText : ""
        questionCheck.checked = checked === undefined ? false : checked
        questionAccepted = onAccept || null
        questionRejected = onReject || null
        question.open()
    }

    function tell(title, text) {
        ask(title, text, Dialog.Ok, null, null)
    }

    Timer {
        id: busyTimer
        interval: 0
        onTriggered: {
            var work = wizard.pendingWork
            wizard.pendingWork = null
            try {
                if (work)
                    work()
            } finally {
                busyDialog.close()
            }
        }
    }

    Dialog {
        background: DialogPanel {}
        id: busyDialog
        objectName: wizard.objectName + "Busy"
        parent: Overlay.overlay
        z: wizard.z + 1
        modal: true
        Overlay.modal: ModalShade {}
        closePolicy: Popup.NoAutoClose
        title: qsTr("Processing...")
        width: Math.min(parent ? parent.width - 40 : 300, 400)
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? (parent.height - height) / 2 : 0
        ProgressBar {
            anchors.fill: parent
            indeterminate: busyDialog.visible
        }
    }

    Dialog {
        background: DialogPanel {}
        id: question
        objectName: wizard.objectName + "Question"
        parent: Overlay.overlay
        z: wizard.z + 1
        modal: true
        Overlay.modal: ModalShade {}
        closePolicy: Popup.CloseOnEscape
        width: parent ? parent.width - 40 : 300
        x: 20
        y: parent ? Math.max(20, (parent.height - height) / 2) : 20
        ColumnLayout {
            anchors.fill: parent
            Text {
                id: questionText
                objectName: wizard.objectName + "QuestionText"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                color: Utility.getAppHexColor("lightText")
            }
            CheckBox {
                id: questionCheck
                objectName: wizard.objectName + "QuestionCheck"
                Layout.fillWidth: true
            }
        }
        onAccepted: {
            var f = wizard.questionAccepted
            wizard.questionAccepted = null
            wizard.questionRejected = null
            if (f)
                f(questionCheck.checked)
        }
        onRejected: {
            var f = wizard.questionRejected
            wizard.questionAccepted = null
            wizard.questionRejected = null
            if (f)
                f()
        }
    }
}
