import QtQuick

// The looks of the dash as live miniature dashes playing the demo ride, so a
// rider picks the very layout that will be used.
Rectangle {
    id: chooser

    property var candidates: []
    property real dashWidth: 412
    property real dashHeight: 915
    property bool live: false
    property color textColor: "white"
    property color lineColor: "gray"

    signal chosen(var layout)
    signal cancelled()

    readonly property real gap: 12
    readonly property real labelHeight: 22
    readonly property real margins: 16
    readonly property real header: 44
    // Every miniature starts here in its loop, so they light up together.
    readonly property real demoStartS: 6

    readonly property int count: candidates ? candidates.length : 0

    function scaleFor(c) {
        var n = Math.max(1, count)
        var rows = Math.max(1, Math.ceil(n / c))
        var cardW = (width - 32 - gap * (c - 1)) / c
        var cardH = (height - 32 - 88 - gap * rows) / rows
        return Math.min(cardW / Math.max(1, dashWidth), (cardH - labelHeight) / Math.max(1, dashHeight))
    }
    // A larger count wins only when it is strictly better.
    readonly property int columns: {
        var best = 1
        var bestScale = scaleFor(1)
        for (var c = 2; c <= count; ++c) {
            var s = scaleFor(c)
            if (s > bestScale) {
                best = c
                bestScale = s
            }
        }
        return best
    }
    readonly property int rows: Math.max(1, Math.ceil(Math.max(1, count) / columns))
    readonly property real cardWidth: (width - 32 - gap * (columns - 1)) / columns
    readonly property real cardHeight: (height - 32 - 88 - gap * rows) / rows
    readonly property real scale: Math.max(0.05, scaleFor(columns))

    color: Qt.rgba(0, 0, 0, 0.94)

    MouseArea { anchors.fill: parent }

    Text {
        x: chooser.margins
        y: chooser.margins
        text: qsTr("PICK A LOOK")
        color: chooser.textColor
        font.pixelSize: 15
        font.bold: true
        font.letterSpacing: 3
    }

    Repeater {
        model: chooser.count
        Item {
            objectName: "look_" + chooser.candidates[index].name
            x: chooser.margins + (index % chooser.columns) * (chooser.cardWidth + chooser.gap)
            y: 60 + Math.floor(index / chooser.columns) * (chooser.cardHeight + chooser.gap)
            width: chooser.cardWidth
            height: chooser.cardHeight

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                height: chooser.labelHeight
                text: chooser.candidates[index].title
                color: chooser.textColor
                font.pixelSize: 13
                font.bold: true
                font.letterSpacing: 2
            }

            Item {
                y: chooser.labelHeight
                width: chooser.dashWidth * chooser.scale
                height: chooser.dashHeight * chooser.scale
                anchors.horizontalCenter: parent.horizontalCenter
                clip: true

                SimpleDash {
                    width: chooser.dashWidth
                    height: chooser.dashHeight
                    transformOrigin: Item.TopLeft
                    scale: chooser.scale
                    preview: true
                    autoDemo: false
                    forceDemo: chooser.live
                    demoStartS: chooser.demoStartS
                    layoutOverride: chooser.candidates[index].layout
                }

                Rectangle {
                    anchors.fill: parent
                    color: "transparent"
                    border.width: 1
                    border.color: chooser.lineColor
                }
            }

            MouseArea {
                anchors.fill: parent
                onClicked: chooser.chosen(chooser.candidates[index].layout)
            }
        }
    }

    Rectangle {
        objectName: "lookCancel"
        x: chooser.margins
        y: chooser.height - chooser.margins - height
        width: 120
        height: 40
        color: "black"
        border.width: 2
        border.color: chooser.textColor
        Text {
            anchors.centerIn: parent
            text: qsTr("CANCEL")
            color: chooser.textColor
            font.pixelSize: 14
            font.bold: true
            font.letterSpacing: 2
        }
        MouseArea {
            anchors.fill: parent
            onClicked: chooser.cancelled()
        }
    }
}
