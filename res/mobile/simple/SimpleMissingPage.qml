import QtQuick
import QtQuick.Controls
import Holmer.kelb.simpletheme 1.0

// Stands where a page of the simple interface has not been built yet, says
// so, and leads back home.
Rectangle {
    id: missingPage

    signal done()
    property string what: ""

    color: SimpleTheme.color("darkBackground")

    SimpleFlatButton {
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 16
        text: qsTr("Done")
        onClicked: missingPage.done()
    }

    Text {
        objectName: "missingText"
        anchors.centerIn: parent
        width: parent.width - 40
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
        color: SimpleTheme.color("lightText")
        font.pixelSize: 17
        text: qsTr("%1 is not part of this build yet.").arg(missingPage.what)
    }
}
