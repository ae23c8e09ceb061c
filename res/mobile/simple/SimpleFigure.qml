import QtQuick
import Holmer.kelb.simpletheme 1.0

// One figure in a tile of Home.
Rectangle {
    id: tile

    property string label
    property string value: "-"
    property bool warn: false

    implicitHeight: column.implicitHeight + 16
    radius: 8
    color: SimpleTheme.color(warn ? "red" : "normalBackground")

    Column {
        id: column

        anchors.centerIn: parent
        width: parent.width

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: tile.label
            color: SimpleTheme.color("lightText")
            font.pixelSize: 17
            textFormat: Text.PlainText
        }

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: tile.value
            color: SimpleTheme.color("lightText")
            font.pixelSize: 22
            font.bold: true
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 14
            textFormat: Text.PlainText
        }
    }
}
