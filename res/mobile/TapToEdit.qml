import QtQuick
import QtQuick.Controls

// Laid over a text field or a combo box that has no focus: a press may still
// become a drag of the list around it, and only a press let go without one is
// a tap. A tap opens the combo box's list, or gives the field focus with the
// cursor where it was tapped. With the field focused, taps go to it.
MouseArea {
    id: area
    property Item field: null
    anchors.fill: parent
    enabled: field !== null && !field.activeFocus
    preventStealing: false
    propagateComposedEvents: true

    onClicked: function(mouse) {
        if (!field)
            return
        if (field.popup !== undefined) {
            field.popup.open()
            return
        }
        field.forceActiveFocus()
        if (field.positionAt !== undefined)
            field.cursorPosition = field.positionAt(mouse.x, mouse.y)
        Qt.inputMethod.show()
    }
}
