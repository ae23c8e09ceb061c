import QtQuick
import Holmer.kelb.simpletheme 1.0

// The overlay speedo's pill: speed, power and battery on one rounded bar.
Rectangle {
    id: pill

    property string speed: "0"
    property string unit: "km/h"
    property string power: "0 W"
    property string battery: "0%"

    readonly property color ink: SimpleTheme.color("lightText")
    readonly property color dimInk: SimpleTheme.color("normalText")
    readonly property alias closeArea: closeTouch

    signal openRequested()
    signal closeRequested()

    implicitHeight: 40
    implicitWidth: row.implicitWidth + 22
    height: implicitHeight
    width: implicitWidth
    radius: height / 2
    color: SimpleTheme.color("normalBackground")
    border.width: 1
    border.color: dimInk

    Row {
        id: row

        x: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3

            Text {
                id: speedText

                text: pill.speed
                color: pill.ink
                font.pixelSize: 24
                font.bold: true
                textFormat: Text.PlainText
            }
            Text {
                // On the speed's baseline.
                y: speedText.baselineOffset - baselineOffset
                text: pill.unit
                color: pill.dimInk
                font.pixelSize: 11
                textFormat: Text.PlainText
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: pill.power
            color: pill.ink
            font.pixelSize: 15
            font.bold: true
            textFormat: Text.PlainText
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: pill.battery
            color: pill.ink
            font.pixelSize: 15
            font.bold: true
            textFormat: Text.PlainText
        }
        Text {
            id: closeMark

            anchors.verticalCenter: parent.verticalCenter
            text: "\u00d7"
            color: pill.dimInk
            font.pixelSize: 18

            MouseArea {
                id: closeTouch

                anchors.fill: parent
                anchors.margins: -8
                onClicked: pill.closeRequested()
            }
        }
    }
}
