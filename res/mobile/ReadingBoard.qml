import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.utility 1.0

// What stands over the pages while a board is connected and still says what
// it is: the pages have nothing of it to show yet, and the connect screen
// has gone. It takes the taps meant for what is under it.
Rectangle {
    id: cover
    objectName: "readingBoard"
    color: Utility.getAppHexColor("darkBackground")

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        onWheel: function(wheel) { wheel.accepted = true }
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 400)
        spacing: 12
        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            running: cover.visible
        }
        Label {
            objectName: "readingBoardText"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            font.pointSize: 14
            color: Utility.getAppHexColor("lightText")
            text: qsTr("Reading the board\u2026")
        }
    }
}
