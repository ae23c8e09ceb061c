import QtQuick

// An outlined choice box of the simple panels: filled while chosen.
Rectangle {
    id: choice

    property string text
    property bool chosen: false
    property color accent: "#ffa31a"

    signal clicked()

    implicitWidth: label.implicitWidth + 24
    implicitHeight: 40
    radius: 3
    border.width: 1
    border.color: accent
    color: chosen ? accent : "transparent"

    Text {
        id: label
        anchors.centerIn: parent
        text: choice.text
        color: choice.chosen ? "black" : choice.accent
        font.pixelSize: 13
        font.bold: true
        font.letterSpacing: 1
        textFormat: Text.PlainText
    }

    MouseArea {
        anchors.fill: parent
        onClicked: choice.clicked()
    }
}
