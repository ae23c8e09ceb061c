import QtQuick
import QtQuick.Window
import QtTest
import Holmer.kelb.simpletheme 1.0
import "qrc:/mobile/simple"

// The overlay speedo's windows: their kind, where they sit, what the strip
// and the corner bars light, the fault flash and the pill's clicks.
TestCase {
    id: speedoCase
    name: "SpeedoWindows"
    when: windowShown
    visible: true
    width: 300
    height: 300

    // A stand-in overlay whose figures a test sets freely (the real one
    // checks its style values).
    Component {
        id: fakeOverlay
        QtObject {
            property string speed: "23"
            property string unit: "km/h"
            property string power: "1.2 kW"
            property string battery: "81%"
            property string edgeSide: "right"
            property int edgeWidth: 8
            property real edgeFill: 0.5
            property color edgeColor: "#ff0000"
            property real edgeBattery: 0.5
            property color edgeBatteryColor: "#00ff00"
            property bool edgeFault: false
            property string cornerTL: "power"
            property string cornerTR: "speed"
            property string cornerBL: "battery"
            property string cornerBR: "temp"
            property var metrics: ({
                "power": { fill: 0.5, color: "#ff0000", text: "1.2k", part: "" },
                "speed": { fill: 0.3, color: "#ffffff", text: "23", part: "" },
                "battery": { fill: 0.8, color: "#00ff00", text: "81%", part: "" },
                "temp": { fill: 0.4, color: "#ffaa00", text: "41", part: "C" }
            })
        }
    }
    Component { id: pillWindow; SimpleSpeedoWindow {} }
    Component { id: edgeWindow; SimpleSpeedoEdgeWindow {} }
    Component { id: cornersWindows; SimpleSpeedoCornersWindows {} }
    Component {
        id: stripHolder
        Rectangle {
            property alias strip: edge
            color: "black"
            width: 8
            height: 200
            SimpleSpeedoEdge { id: edge; anchors.fill: parent }
        }
    }
    Component {
        id: spy
        SignalSpy {}
    }

    function grab(item) {
        var image = null
        item.grabToImage(function(r) { image = r.image })
        tryVerify(function() { return image !== null }, 3000)
        return image
    }

    function save(item, name) {
        var done = false
        item.grabToImage(function(r) { r.saveToFile(TestArtifactDir + "/" + name); done = true })
        tryVerify(function() { return done }, 3000)
    }

    function checkKind(win, inputTransparent) {
        compare(win.title, "Fernwick speedo")
        verify((win.flags & Qt.Tool) === Qt.Tool, "tool window")
        verify(win.flags & Qt.FramelessWindowHint, "frameless")
        verify(win.flags & Qt.WindowStaysOnTopHint, "on top")
        verify(win.flags & Qt.WindowDoesNotAcceptFocus, "takes no focus")
        compare(!!(win.flags & Qt.WindowTransparentForInput), inputTransparent)
        compare(Qt.colorEqual(win.color, "transparent"), true)
    }

    function test_pillWindow() {
        var overlay = createTemporaryObject(fakeOverlay, speedoCase)
        var win = createTemporaryObject(pillWindow, speedoCase, { overlay: overlay })
        checkKind(win, false)
        waitForRendering(win.pill)
        compare(win.width, Math.ceil(win.pill.width))
        compare(win.x, win.Screen.desktopAvailableWidth - win.width - 24)
        compare(win.y, 64)
        save(win.pill, "speedo_pill.png")

        var opens = createTemporaryObject(spy, speedoCase, { target: win, signalName: "openRequested" })
        var closes = createTemporaryObject(spy, speedoCase, { target: win, signalName: "closeRequested" })
        // The close mark closes without raising the interface.
        var mark = win.pill.closeArea
        mouseClick(mark, mark.width / 2, mark.height / 2)
        compare(closes.count, 1)
        compare(opens.count, 0)
        // Anywhere else raises it.
        mouseClick(win.dragArea, 20, 20)
        compare(opens.count, 1)
        compare(closes.count, 1)
        // A drag moves the window by the pointer's way and raises nothing.
        var x0 = win.x
        var y0 = win.y
        mousePress(win.dragArea, 20, 20)
        mouseMove(win.dragArea, 60, 30)
        mouseRelease(win.dragArea, 60, 30)
        compare(win.x, x0 + 40)
        compare(win.y, y0 + 10)
        compare(opens.count, 1)
        // A move within 4 px is still a click.
        mousePress(win.dragArea, 20, 20)
        mouseMove(win.dragArea, 22, 21)
        mouseRelease(win.dragArea, 22, 21)
        compare(win.x, x0 + 40)
        compare(opens.count, 2)
    }

    function test_pillWithoutOverlay() {
        var win = createTemporaryObject(pillWindow, speedoCase)
        compare(win.pill.speed, "0")
        compare(win.pill.unit, "km/h")
        compare(win.pill.power, "0 W")
        compare(win.pill.battery, "0%")
    }

    function test_edgeSide_data() {
        return [
            { tag: "left", side: "left", atLeft: true },
            { tag: "right", side: "right", atLeft: false },
            { tag: "anything else", side: "top", atLeft: false },
            { tag: "empty", side: "", atLeft: false }
        ]
    }
    function test_edgeSide(data) {
        var overlay = createTemporaryObject(fakeOverlay, speedoCase, { edgeSide: data.side, edgeWidth: 12 })
        var screen = { width: 1920, height: 1080, virtualX: 100, virtualY: 50 }
        var win = createTemporaryObject(edgeWindow, speedoCase, { overlay: overlay, screenInfo: screen })
        checkKind(win, true)
        compare(win.width, 12)
        compare(win.height, 1080)
        compare(win.x, data.atLeft ? 100 : 100 + 1920 - 12)
        compare(win.y, 50)
    }

    function test_edgeWithoutOverlay() {
        var win = createTemporaryObject(edgeWindow, speedoCase)
        compare(win.width, 8)
        verify(win.height > 0)
    }

    function test_stripProportions_data() {
        return [
            { tag: "8 x 1080", w: 8, h: 1080, segment: 108, gap: 4 },
            { tag: "2 x 30", w: 2, h: 30, segment: 8, gap: 2 },
            { tag: "24 x 600", w: 24, h: 600, segment: 96, gap: 12 }
        ]
    }
    function test_stripProportions(data) {
        var holder = createTemporaryObject(stripHolder, speedoCase, { width: data.w, height: data.h })
        compare(holder.strip.batteryHeight, data.segment)
        compare(holder.strip.gap, data.gap)
    }

    // Drawn: the main bar's lit share from the bottom, clamped.
    function test_stripFill_data() {
        return [
            { tag: "above 1 lights all", fill: 1.7, litTop: true, litBottom: true },
            { tag: "below 0 lights nothing", fill: -0.4, litTop: false, litBottom: false },
            { tag: "half", fill: 0.5, litTop: false, litBottom: true }
        ]
    }
    function test_stripFill(data) {
        var holder = createTemporaryObject(stripHolder, speedoCase)
        holder.strip.barColor = "#ff0000"
        holder.strip.batteryColor = "#00ff00"
        holder.strip.battery = 1
        holder.strip.fill = data.fill
        waitForRendering(holder)
        var image = grab(holder)
        var top = holder.strip.batteryHeight + holder.strip.gap + 2
        var lit = function(y) { return ImageProbe.pixel(image, 4, y).r > 0.9 }
        compare(lit(top), data.litTop)
        compare(lit(holder.height - 2), data.litBottom)
        // The unlit track is the bar colour at 14 %.
        if (!data.litTop)
            fuzzyCompare(ImageProbe.pixel(image, 4, top).r, 0.14, 0.02)
        // The battery segment is full and green.
        verify(ImageProbe.pixel(image, 4, 2).g > 0.9)
        // The gap stays clear.
        verify(ImageProbe.pixel(image, 4, holder.strip.batteryHeight + 1).r < 0.05)
    }

    // A fault flashes the whole strip purple, starting lit, and a cleared
    // fault leaves it unlit.
    function test_stripFaultFlash() {
        var holder = createTemporaryObject(stripHolder, speedoCase)
        holder.strip.fault = true
        compare(holder.strip.faultOn, true)
        waitForRendering(holder)
        var image = grab(holder)
        var purple = ImageProbe.pixel(image, 4, holder.height / 2)
        fuzzyCompare(purple.r, 0x8a / 255, 0.02)
        fuzzyCompare(purple.b, 0xb0 / 255, 0.02)
        tryCompare(holder.strip, "faultOn", false, 3000)
        tryCompare(holder.strip, "faultOn", true, 3000)
        holder.strip.flashing = false
        compare(holder.strip.faultOn, true)
        holder.strip.fault = false
        compare(holder.strip.faultOn, false)
    }

    function test_corners_data() {
        return [
            { tag: "all four", corners: ["power", "speed", "battery", "temp"], made: ["tl", "tr", "bl", "br"] },
            { tag: "one none", corners: ["power", "none", "battery", "temp"], made: ["tl", "bl", "br"] },
            { tag: "all none", corners: ["none", "none", "none", "none"], made: [] }
        ]
    }
    function test_corners(data) {
        var overlay = createTemporaryObject(fakeOverlay, speedoCase, {
            cornerTL: data.corners[0], cornerTR: data.corners[1], cornerBL: data.corners[2], cornerBR: data.corners[3]
        })
        var screen = { width: 1000, height: 800, virtualX: 0, virtualY: 0 }
        var set = createTemporaryObject(cornersWindows, speedoCase, { overlay: overlay, screenInfo: screen })
        tryCompare(set.windows, "length", data.made.length)
        for (var i = 0; i < set.windows.length; ++i) {
            var win = set.windows[i]
            compare(win.bar.corner, data.made[i])
            checkKind(win, true)
            compare(win.bar.run, 96)
            compare(win.bar.thickness, 8)
            compare(win.width, Math.ceil(win.bar.implicitWidth))
            compare(win.x, win.bar.atRight ? 1000 - win.width : 0)
            compare(win.y, win.bar.atBottom ? 800 - win.height : 0)
            compare(win.bar.text, overlay.metrics[data.corners[["tl", "tr", "bl", "br"].indexOf(data.made[i])]].text)
        }
        // A corner turned off later takes its window away.
        if (data.made.length === 4) {
            overlay.cornerTR = "none"
            tryCompare(set.windows, "length", 3)
        }
    }

    function test_cornerBarDrawing() {
        var overlay = createTemporaryObject(fakeOverlay, speedoCase)
        var set = createTemporaryObject(cornersWindows, speedoCase,
                                        { overlay: overlay, screenInfo: { width: 1000, height: 800, virtualX: 0,
                                                                          virtualY: 0 } })
        tryCompare(set.windows, "length", 4)
        var tl = set.windows[0].bar
        tl.fill = 2
        waitForRendering(tl)
        var image = grab(tl)
        // The vertical run along the left edge is lit in the metric's red.
        verify(ImageProbe.pixel(image, Math.round(tl.m), Math.round(tl.m + tl.r + tl.run / 2)).r > 0.9)
        save(tl, "speedo_corner_tl.png")
        // A fault flashes the bar purple, starting lit.
        overlay.edgeFault = true
        compare(tl.faultOn, true)
        tryCompare(tl, "faultOn", false, 3000)
    }

    // The pill in the simple theme's colours, and the strip and a corner bar
    // in the overlay's, each on a black ground as over a dark map.
    Component {
        id: shotsHolder
        Rectangle {
            property alias pill: shownPill
            property alias strip: shownStrip
            property alias corner: shownCorner
            color: "black"
            width: 300
            height: 220
            SimpleSpeedo { id: shownPill; x: 10; y: 10; speed: "23"; power: "1.2 kW"; battery: "81%" }
            SimpleSpeedoEdge {
                id: shownStrip
                x: 280; y: 10; width: 8; height: 200
                fill: 0.6; barColor: "#ff3222"; battery: 0.8; batteryColor: "#49e07a"
            }
            SimpleSpeedoCorner {
                id: shownCorner
                x: 10; y: 70
                fill: 0.5; barColor: "#ffa31a"; text: "41"; part: "C"
            }
        }
    }
    function test_screens_data() {
        return [{ tag: "day", night: false }, { tag: "night", night: true }]
    }
    function test_screens(data) {
        var was = SimpleTheme.night
        SimpleTheme.night = data.night
        var holder = createTemporaryObject(shotsHolder, speedoCase)
        waitForRendering(holder)
        save(holder, "speedo-" + data.tag + ".png")
        SimpleTheme.night = was
    }
}
