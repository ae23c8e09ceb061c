import QtQuick
import QtQuick.Controls
import Holmer.kelb.simpletheme 1.0

// A flat button whose text follows the simple theme, so it reads on the dark
// grounds by day and at night.
Button {
    id: button
    flat: true
    property color textColor: SimpleTheme.color(enabled ? "lightText" : "disabledText")
    contentItem: Text {
        text: button.text
        font: button.font
        color: button.textColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        textFormat: Text.PlainText
    }
}
