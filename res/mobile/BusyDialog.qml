import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.utility 1.0

// The modal busy box of the mobile pages: it cannot be dismissed, shows a bar
// (indeterminate until a total is known) and, when asked, a Cancel button.
// run() opens it and does the work one event-loop turn later, so the box is
// painted before the page blocks on the board.
Dialog {
    background: DialogPanel {}
    id: busy
    property string text: qsTr("Processing...")
    property real progress: 0
    property real total: 0
    property bool cancelable: false
    property var pending: null
    signal cancelClicked()

    modal: true
    closePolicy: Popup.NoAutoClose
    focus: true
    width: parent ? Math.min(parent.width - 40, 400) : 300
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? Math.max(10, (parent.height - height) / 2) : 0
    Overlay.modal: ModalShade {}

    function run(title, work, indeterminate) {
        text = title
        total = indeterminate === false ? 1 : 0
        progress = 0
        cancelable = false
        pending = work
        open()
        busyTimer.start()
    }

    function setProgress(at, of) {
        total = of > 0 ? of : 0
        progress = at
    }

    Timer {
        id: busyTimer
        interval: 10
        onTriggered: {
            var work = busy.pending
            busy.pending = null
            try {
                if (work)
                    work()
            } finally {
                busy.close()
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: busy.text
            color: Utility.getAppHexColor("lightText")
        }
        ProgressBar {
            objectName: "busyBar"
            Layout.fillWidth: true
            indeterminate: busy.total <= 0
            from: 0
            to: busy.total > 0 ? busy.total : 1
            value: busy.progress
        }
        Button {
            objectName: "busyCancel"
            Layout.fillWidth: true
            visible: busy.cancelable
            text: qsTr("Cancel")
            onClicked: busy.cancelClicked()
        }
    }
}
