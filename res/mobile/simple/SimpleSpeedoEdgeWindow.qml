import QtQuick
import QtQuick.Window

// The strip in a window down one edge of the screen. Clicks pass through it,
// so it is closed from the riding page's speedo switch.
Window {
    id: win

    property var overlay: null
    // The screen to use (the simple interface's); the window's own without one.
    property var screenInfo: null
    readonly property alias strip: edge

    readonly property var shownScreen: screenInfo ? screenInfo : Screen
    readonly property bool onLeft: overlay ? overlay.edgeSide === "left" : false

    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.WindowDoesNotAcceptFocus
           | Qt.WindowTransparentForInput
    color: "transparent"
    title: "Fernwick speedo"
    visible: true
    width: overlay ? overlay.edgeWidth : 8
    height: shownScreen && shownScreen.height > 0 ? shownScreen.height : 600
    x: (shownScreen ? shownScreen.virtualX : 0) + (onLeft ? 0 : (shownScreen ? shownScreen.width : 0) - width)
    y: shownScreen ? shownScreen.virtualY : 0

    SimpleSpeedoEdge {
        id: edge

        anchors.fill: parent
        fill: win.overlay ? win.overlay.edgeFill : 0
        barColor: win.overlay ? win.overlay.edgeColor : "white"
        battery: win.overlay ? win.overlay.edgeBattery : 0
        batteryColor: win.overlay ? win.overlay.edgeBatteryColor : "white"
        fault: win.overlay ? win.overlay.edgeFault : false
    }
}
