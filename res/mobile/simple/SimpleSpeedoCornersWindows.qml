import QtQuick
import QtQuick.Window

// One small window per screen corner whose metric is not "none". Small
// windows rather than one over the whole screen: without a compositor a
// transparent window paints black.
Item {
    id: set

    property var overlay: null
    property var screenInfo: null
    readonly property var cornerNames: ["tl", "tr", "bl", "br"]
    property var windows: []

    readonly property var shownCorners: {
        var out = []
        for (var i = 0; i < cornerNames.length; ++i) {
            if (metricName(cornerNames[i]) !== "none")
                out.push(cornerNames[i])
        }
        return out
    }

    function metricName(corner) {
        if (!overlay)
            return "none"
        var key = { "tl": overlay.cornerTL, "tr": overlay.cornerTR, "bl": overlay.cornerBL, "br": overlay.cornerBR }[corner]
        return key === undefined || key === "" ? "none" : key
    }

    function metricOf(corner) {
        var name = metricName(corner)
        var all = overlay ? overlay.metrics : null
        return all && all[name] ? all[name] : ({})
    }

    function collect() {
        var list = []
        for (var i = 0; i < makers.count; ++i) {
            if (makers.objectAt(i))
                list.push(makers.objectAt(i))
        }
        windows = list
    }

    Instantiator {
        id: makers

        model: set.shownCorners
        onObjectAdded: set.collect()
        onObjectRemoved: Qt.callLater(set.collect)

        delegate: Window {
            id: win

            required property string modelData
            readonly property alias bar: cornerBar
            readonly property var shownScreen: set.screenInfo ? set.screenInfo : Screen
            readonly property real screenWidth: shownScreen && shownScreen.width > 0 ? shownScreen.width : 800
            readonly property real screenHeight: shownScreen && shownScreen.height > 0 ? shownScreen.height : 800
            readonly property var metric: set.metricOf(modelData)

            flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.WindowDoesNotAcceptFocus
                   | Qt.WindowTransparentForInput
            color: "transparent"
            title: "Fernwick speedo"
            width: Math.ceil(cornerBar.implicitWidth)
            height: Math.ceil(cornerBar.implicitHeight)
            x: (shownScreen ? shownScreen.virtualX : 0) + (cornerBar.atRight ? screenWidth - width : 0)
            y: (shownScreen ? shownScreen.virtualY : 0) + (cornerBar.atBottom ? screenHeight - height : 0)
            visible: true

            SimpleSpeedoCorner {
                id: cornerBar

                anchors.fill: parent
                corner: win.modelData
                thickness: set.overlay ? set.overlay.edgeWidth : 8
                run: Math.round(Math.min(win.screenWidth, win.screenHeight) * 0.12)
                fill: win.metric.fill !== undefined ? win.metric.fill : 0
                barColor: win.metric.color !== undefined ? win.metric.color : "white"
                text: win.metric.text !== undefined ? win.metric.text : ""
                part: win.metric.part !== undefined ? win.metric.part : ""
                fault: set.overlay ? set.overlay.edgeFault : false
            }
        }
    }
}
