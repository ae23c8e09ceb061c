import QtQuick
import Holmer.kelb.simpletheme 1.0

// A mechanical rolling odometer: every digit is a reel that slides to its place.
Row {
    id: odo

    property real number: 0
    property int decimals: 1
    property string suffix: ""
    property int cellSize: 34
    property color textColor: SimpleTheme.color("lightText")

    readonly property string shown: (isFinite(number) ? number : 0).toFixed(Math.max(0, Math.min(10, decimals)))
                                    + (suffix.length > 0 ? " " + suffix : "")

    // Rebuilt without animation when the number of characters changes.
    Repeater {
        model: odo.shown.length

        Item {
            id: place

            readonly property string ch: odo.shown.charAt(index)
            readonly property bool digit: ch >= "0" && ch <= "9"

            objectName: digit ? "reel" : "fixed"
            width: digit ? odo.cellSize * 0.62 : fixedText.implicitWidth
            height: odo.cellSize
            clip: digit

            Column {
                visible: place.digit
                y: -(place.digit ? Number(place.ch) : 0) * odo.cellSize

                Behavior on y {
                    NumberAnimation { duration: 320; easing.type: Easing.OutCubic }
                }

                Repeater {
                    model: 10

                    Text {
                        width: odo.cellSize * 0.62
                        height: odo.cellSize
                        text: index
                        color: odo.textColor
                        font.bold: true
                        font.pixelSize: Math.max(1, odo.cellSize * 0.8)
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }

            Text {
                id: fixedText

                visible: !place.digit
                height: odo.cellSize
                text: place.digit ? "" : place.ch
                color: odo.textColor
                font.bold: true
                font.pixelSize: Math.max(1, odo.cellSize * (place.ch === " " ? 0.8 : 0.6))
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
