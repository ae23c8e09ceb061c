import QtQuick
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.simpletheme 1.0

// The boot screen that plays when a controller comes on line: one line more
// per tick, then done. A tap finishes at once.
Rectangle {
    id: boot
    objectName: "simpleBoot"

    signal done()
    property string packLine: ""
    property int tickMs: 220
    // Off in tests, which call tick() themselves.
    property bool autoRun: true
    property int shown: 0
    property int ticks: 0
    property bool finished: false

    readonly property color lineColor: SimpleTheme.night ? "#ff4a33" : "#49e07a"
    readonly property var lines: {
        var l = ["Fernwick " + KelbIf.getFirmwareNow(), "> link " + KelbIf.getConnectedPortName(),
                 "> controller online"]
        if (packLine !== "")
            l.push("> pack " + packLine)
        l.push("> motor ready")
        l.push("> ok")
        return l
    }

    color: "black"

    function tick() {
        if (finished)
            return
        ticks++
        if (shown < lines.length) {
            shown++
            return
        }
        finish()
    }

    function finish() {
        if (finished)
            return
        finished = true
        timer.stop()
        done()
    }

    Timer {
        id: timer
        interval: boot.tickMs
        repeat: true
        running: boot.autoRun && !boot.finished
        onTriggered: boot.tick()
    }

    MouseArea {
        anchors.fill: parent
        onClicked: boot.finish()
    }

    Column {
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 20
        spacing: 2

        Repeater {
            model: boot.shown
            Text {
                text: boot.lines[index]
                color: boot.lineColor
                font.family: "monospace"
                font.pixelSize: 16
                textFormat: Text.PlainText
            }
        }

        Text {
            objectName: "bootCursor"
            visible: boot.shown < boot.lines.length
            text: "_"
            color: boot.lineColor
            font.family: "monospace"
            font.pixelSize: 16
            SequentialAnimation on opacity {
                running: boot.autoRun && boot.shown < boot.lines.length
                loops: Animation.Infinite
                NumberAnimation { to: 0; duration: 500 }
                NumberAnimation { to: 1; duration: 500 }
            }
        }
    }
}
