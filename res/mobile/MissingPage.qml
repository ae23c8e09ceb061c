import QtQuick
import QtQuick.Controls

// Stands where a screen of the interface has not been built yet, and says so.
Item {
    id: missingPage
    property string what: ""

    Label {
        objectName: "missingText"
        anchors.centerIn: parent
        width: parent.width - 40
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
        text: qsTr("%1 is not part of this build yet.").arg(missingPage.what)
    }
}
