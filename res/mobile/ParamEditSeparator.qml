import QtQuick
import QtQuick.Layouts
import Holmer.kelb.utility 1.0

// A heading between the cards of a list; it spans the whole row.
Rectangle {
    property string sepName: ""
    Layout.fillWidth: true
    Layout.preferredHeight: 25
    implicitHeight: 25
    color: Utility.getAppHexColor("darkAccent")
    Text {
        anchors.centerIn: parent
        font.bold: true
        font.pointSize: 12
        textFormat: Text.PlainText
        color: Utility.getAppHexColor("lightText")
        text: parent.sepName
    }
}
