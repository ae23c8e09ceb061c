import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.simpletheme 1.0

// The notice that the simple interface is a preview, over everything until
// the rider accepts it.
Item {
    id: preview
    objectName: "simplePreview"

    signal accepted()
    signal advancedRequested()

    Rectangle {
        anchors.fill: parent
        color: "black"
        opacity: 0.75
    }

    // Takes every tap, so nothing below is touched through the veil.
    MouseArea {
        anchors.fill: parent
    }

    Rectangle {
        id: card
        anchors.centerIn: parent
        width: Math.min(preview.width - 32, 460)
        height: column.implicitHeight + 40
        radius: 10
        color: SimpleTheme.color("darkBackground")
        border.color: SimpleTheme.color("orange")
        border.width: 2

        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: 20
            spacing: 14

            Text {
                Layout.fillWidth: true
                text: qsTr("Simple is a preview")
                color: SimpleTheme.color("orange")
                font.pixelSize: 22
                font.bold: true
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
            }

            Text {
                Layout.fillWidth: true
                text: qsTr("This interface is new and still being built. Most of it has only been tried on a bench, and pages will change.")
                      + "\n\n"
                      + qsTr("What it writes to your controllers is real: check the settings it shows before you write them, and ride carefully after any change.")
                      + "\n\n" + qsTr("Everything is still in Advanced, the full interface, one tap away.")
                color: SimpleTheme.color("lightText")
                font.pixelSize: 16
                lineHeight: 1.2
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
            }

            RowLayout {
                Layout.fillWidth: true
                Item {
                    Layout.fillWidth: true
                }
                SimpleFlatButton {
                    objectName: "previewAdvanced"
                    text: qsTr("Open Advanced")
                    onClicked: preview.advancedRequested()
                }
                Button {
                    objectName: "previewAccept"
                    highlighted: true
                    text: qsTr("Got it")
                    onClicked: preview.accepted()
                }
            }
        }
    }
}
