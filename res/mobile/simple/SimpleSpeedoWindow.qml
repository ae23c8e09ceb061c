import QtQuick
import QtQuick.Window

// The pill kept over other applications. It never takes the focus; a click
// raises the simple interface, a drag moves the pill, the "×" closes it.
Window {
    id: win

    property var overlay: null
    readonly property alias pill: pillItem
    readonly property alias dragArea: touch

    signal openRequested()
    signal closeRequested()

    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.WindowDoesNotAcceptFocus
    color: "transparent"
    title: "Fernwick speedo"
    visible: true
    width: Math.ceil(pillItem.width)
    height: Math.ceil(pillItem.height)

    // Set once, so that where the rider dragged it stays.
    Component.onCompleted: {
        x = Screen.desktopAvailableWidth - width - 24
        y = 64
    }

    // Under the pill, so that the close mark keeps its own clicks.
    MouseArea {
        id: touch

        property point pressAt
        property bool dragging: false

        anchors.fill: parent
        onPressed: function (mouse) {
            pressAt = Qt.point(mouse.x, mouse.y)
            dragging = false
        }
        onPositionChanged: function (mouse) {
            var dx = mouse.x - pressAt.x
            var dy = mouse.y - pressAt.y
            if (!dragging && Math.abs(dx) + Math.abs(dy) > 4) {
                dragging = true
                // Wayland compositors place windows themselves.
                if (Qt.platform.pluginName.indexOf("wayland") === 0 && win.startSystemMove()) {
                    return
                }
            }
            if (dragging && Qt.platform.pluginName.indexOf("wayland") !== 0) {
                win.x += dx
                win.y += dy
            }
        }
        onReleased: {
            if (!dragging)
                win.openRequested()
            dragging = false
        }
    }

    SimpleSpeedo {
        id: pillItem

        speed: win.overlay ? win.overlay.speed : "0"
        unit: win.overlay ? win.overlay.unit : "km/h"
        power: win.overlay ? win.overlay.power : "0 W"
        battery: win.overlay ? win.overlay.battery : "0%"
        onCloseRequested: win.closeRequested()
    }
}
