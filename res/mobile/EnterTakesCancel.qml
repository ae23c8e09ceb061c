import QtQuick
import QtQuick.Controls

// Enter answers a question with its default, Cancel, as the desktop's
// questions do; the focused button itself answers only its own key.
Shortcut {
    property var dialog: null
    sequences: ["Return", "Enter"]
    enabled: !!dialog && dialog.opened
    onActivated: dialog.reject()
}
