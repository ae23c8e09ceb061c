import QtQuick
import QtQuick.Controls
import Holmer.kelb.utility 1.0

// What became of a number typed beyond a box's limits, in a bubble of its
// own just below the box (above it where the window ends first). It floats
// over the screen, so it takes no room from the layout and no list clips it;
// it stands while text does and the box is in view, and a tap on it puts it
// away.
ToolTip {
    id: bubble
    objectName: "limitBubble"
    property Item box: parent
    property color noteColor: Utility.getAppHexColor("orange")
    property color fillColor: Utility.getAppHexColor("darkBackground")
    // Put away by a tap until the text changes.
    property bool dismissed: false
    property bool boxInView: false

    parent: box
    x: 0
    y: box ? box.height + 2 : 0
    width: Math.min(implicitWidth, box && box.Window.window ? box.Window.width - 2 * margins : implicitWidth)
    margins: 4
    padding: 6
    delay: 0
    timeout: -1
    closePolicy: Popup.NoAutoClose
    // Above a dialog that holds the box.
    z: 100
    enter: null
    exit: null
    visible: text !== "" && !dismissed && boxInView

    onTextChanged: {
        dismissed = false
        boxInView = inView()
    }

    // Shown only while the box's middle is inside the window and inside every
    // clipping view around it: a page scrolled or swiped away takes its
    // box's bubble with it.
    function inView() {
        if (!box || !box.visible || !box.Window.window)
            return false
        var mid = Qt.point(box.width / 2, box.height / 2)
        for (var up = box.parent; up; up = up.parent) {
            if (up.clip || up.parent === null) {
                var p = box.mapToItem(up, mid.x, mid.y)
                if (p.x < 0 || p.y < 0 || p.x > up.width || p.y > up.height)
                    return false
            }
        }
        return true
    }
    // Nothing tells of an outer view's scroll, so the bubble looks while it
    // has something to say.
    Timer {
        interval: 150
        repeat: true
        running: bubble.text !== "" && !bubble.dismissed
        onTriggered: bubble.boxInView = bubble.inView()
    }

    contentItem: Text {
        text: bubble.text
        font.pixelSize: 13
        font.bold: true
        color: bubble.noteColor
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
    background: Rectangle {
        color: bubble.fillColor
        border.color: bubble.noteColor
        border.width: 1
        radius: 4
        TapHandler {
            onTapped: bubble.dismissed = true
        }
    }
}
