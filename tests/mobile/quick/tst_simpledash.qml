import QtQuick
import QtTest
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.simpletrip 1.0
import "qrc:/mobile/simple"
import "qrc:/mobile/simple/DashLayout.js" as DashLayout

// The riding dash: scales from the controller's limits, efficiency, range,
// thermal headroom, faults, widgets and the demo ride.
TestCase {
    id: dashCase
    name: "SimpleDash"
    when: windowShown
    // A test case is hidden by default; the items it makes are checked for being shown.
    visible: true
    width: 412
    height: 915

    // The controller's limits as the dash reads them.
    Component {
        id: confComponent
        QtObject {
            property var values: ({})
            function hasParam(n) { return values[n] !== undefined }
            function getParamDouble(n) { return values[n] !== undefined ? values[n] : 0 }
            function getParamEnum(n) { return values[n] !== undefined ? values[n] : 0 }
            function getParamEnumNames(n) { return ["Disabled", "NTC 10K"] }
        }
    }

    Component {
        id: dashComponent
        SimpleDash {
            width: 412
            height: 915
            autoDemo: false
        }
    }

    function makeDash(conf, props) {
        var all = { mcConf: createTemporaryObject(confComponent, dashCase, { values: conf }) }
        for (var k in props)
            all[k] = props[k]
        return createTemporaryObject(dashComponent, dashCase, all)
    }

    function values(extra) {
        var v = { num_kelbs: 1, v_in: 50, current_in: 0, current_motor: 0, speed: 0, rpm: 0, duty_now: 0,
                  temp_mos: 30, temp_motor: 30, battery_level: 0.8, tachometer_abs: 1000, odometer: 0,
                  fault_str: "FAULT_CODE_NONE" }
        for (var k in extra)
            v[k] = extra[k]
        return v
    }

    function test_scales_data() {
        return [
            { tag: "no configuration", conf: {}, n: 1, volts: 50,
              scales: [1000, 20, 120, 12000, 100] },
            { tag: "two controllers", conf: { l_current_max: 60, l_in_current_max: 40 }, n: 2, volts: 50,
              scales: [120, 4, 120, 12000, 80] },
            { tag: "power capped by watts", conf: { l_current_max: 60, l_in_current_max: 40, l_watt_max: 1500 },
              n: 2, volts: 50, scales: [120, 3, 120, 12000, 80] },
            { tag: "no voltage yet", conf: { l_in_current_max: 40 }, n: 1, volts: 0,
              scales: [1000, 20, 120, 12000, 40] }
        ]
    }
    function test_scales(data) {
        var dash = makeDash(data.conf, {})
        dash.applyLimits(values({ v_in: data.volts }), data.n)
        compare([dash.phaseAMax, dash.powerKwMax, dash.speedKmhMax, dash.rpmMax, dash.battAMax], data.scales)
    }

    function test_ratings_data() {
        return [
            { tag: "half the scale", ratings: "{\"powerW\": 3000, \"motorA\": 150, \"batteryA\": 30}",
              noms: [0.5, 0.5, 0.5] },
            { tag: "unparsable", ratings: "{powerW: 3000", noms: [0.75, 0.75, 0.75] },
            { tag: "empty", ratings: "", noms: [0.75, 0.75, 0.75] },
            { tag: "a text where a number goes", ratings: "{\"powerW\": \"3000\"}", noms: [0.75, 0.75, 0.75] },
            { tag: "above full scale", ratings: "{\"powerW\": 9000, \"motorA\": 900}", noms: [1, 1, 0.75] },
            { tag: "tiny", ratings: "{\"powerW\": 1, \"batteryA\": 0.1}", noms: [0.05, 0.75, 0.05] }
        ]
    }
    function test_ratings(data) {
        // 60 A at 100 V: a 6 kW scale; 300 A phase, 60 A battery.
        var dash = makeDash({ l_current_max: 300, l_in_current_max: 60 }, {})
        dash.ratings = data.ratings
        dash.applyLimits(values({ v_in: 100 }), 1)
        compare(dash.powerKwMax, 6)
        compare([dash.powerNom, dash.phaseNom, dash.battNom], data.noms)
        dash.ratings = ""
    }

    function test_efficiencyAgainstTheTarget() {
        var dash = makeDash({}, {})
        var mode = dash.effMode
        dash.effMode = "target"
        dash.updateEfficiency(900, 30, 0, 0, 0, false)
        compare(dash.whKm, 30)
        compare(dash.efficiency, 0.5)
        // Standing still pauses the smoothing and restarts the count.
        dash.updateEfficiency(900, 5, 0, 0, 0, false)
        compare(dash.whKm, 30)
        compare(dash.whKmSamples, 0)
        dash.effMode = mode
    }

    function test_bestNeedsMoreThanThirtySteadySamples() {
        var dash = makeDash({}, {})
        var best = dash.effBestWhKm
        dash.effBestWhKm = -1
        for (var i = 0; i < 30; ++i)
            dash.updateEfficiency(400, 20, 0, 0, 0, false)
        compare(dash.effBestWhKm, -1)
        dash.updateEfficiency(400, 20, 0, 0, 0, false)
        compare(dash.effBestWhKm, 20)
        dash.effBestWhKm = best
    }

    // The part nearer to its cutback is shown; the motor only with a sensor,
    // and a tie stays with the controller.
    function test_headroomPart_data() {
        return [
            { tag: "controller nearer", ctrl: 80, motor: 70, sensor: true, degrees: 5, part: "ctrl" },
            { tag: "motor nearer", ctrl: 70, motor: 80, sensor: true, degrees: 5, part: "motor" },
            { tag: "motor nearer, no sensor", ctrl: 70, motor: 80, sensor: false, degrees: 15, part: "ctrl" },
            { tag: "tie", ctrl: 75, motor: 75, sensor: true, degrees: 10, part: "ctrl" },
            { tag: "both past cutback, tie", ctrl: 90, motor: 90, sensor: true, degrees: -5, part: "ctrl" }
        ]
    }

    function test_headroomPart(data) {
        var dash = makeDash({}, {})
        var h = dash.headroom(data.ctrl, 85, data.motor, 85, data.sensor)
        compare(h.degrees, data.degrees)
        compare(h.part, data.part)
    }

    function test_rangeAndHeadroom() {
        var dash = makeDash({}, {})
        compare(dash.packWh, 0)
        compare(dash.nowOf("range"), "--")
        compare(dash.rangeKm(50, 1000, -1, 0.5), -1, "Wh/km at 0.5 is no figure to go by")
        compare(dash.rangeKm(50, 1000, -1, 20), 25)
        compare(dash.rangeKm(50, 1000, 10, 20), 50, "this ride's use once it has one")

        compare(dash.minutesToCutback([[0, 20], [19000, 10]]), -1)
        var minutes = dash.minutesToCutback([[0, 18], [60000, 12]])
        compare(minutes, 2)
        compare(dash.cutbackText(minutes), "cutback in 2 min")
        compare(dash.cutbackColor(minutes), dash.faultPurple)
        compare(dash.cutbackText(-1), "steady")
        compare(dash.cutbackColor(-1), dash.lab)
        compare(dash.minutesToCutback([[0, 5], [30000, 0]]), 0)
        compare(dash.clock(75.9), "1:15")
        compare(dash.clock(-3), "0:00")
    }

    function test_faultShowsWithoutItsPrefixAndFlashes() {
        var dash = makeDash({}, {})
        dash.showValues(values({ fault_str: "FAULT_CODE_OVER_VOLTAGE" }), false)
        compare(dash.fault, "OVER_VOLTAGE")
        tryVerify(function() { return dash.faultFlash }, 2000)
        tryVerify(function() { return !dash.faultFlash }, 2000)
        dash.showValues(values({}), false)
        compare(dash.fault, "")
        verify(!dash.faultFlash)
    }

    function test_tapSkipsKindsThatDoNotFit() {
        var dash = makeDash({}, {})
        var lay = { cols: 6, rows: 36, pieces: [
            { kind: "gauges", x: 0, y: 0, w: 6, h: 10 },
            { kind: "motortemp", x: 0, y: 10, w: 3, h: 3 },
            { kind: "motortemp", x: 0, y: 14, w: 4, h: 4 } ] }
        dash.setLayout("portrait", lay)
        compare(dash.shape, "portrait")
        dash.cyclePiece(1)
        compare(dash.layout.pieces[1].kind, "rpm")
        dash.cyclePiece(2)
        compare(dash.layout.pieces[2].kind, "trip")
        dash.cyclePiece(0)
        compare(dash.layout.pieces[0].kind, "gauges", "a section does not cycle")
        dash.setLayout("portrait", null)
        compare(dash.layout.pieces.length, 5)
    }

    // The ride list is rewritten in place with every sample, its lines kept.
    function test_rideListKeepsItsLines() {
        var dash = makeDash({}, {})
        var now = 1000
        dash.timeSource = function() { return now }
        dash.setLayout("portrait", { cols: 6, rows: 36, pieces: [
            { kind: "gauges", x: 0, y: 0, w: 6, h: 10 },
            { kind: "trip", x: 0, y: 10, w: 4, h: 4 } ] })
        var line = findChild(dash, "widgetLine2")
        verify(line)
        compare(line.text, "distance  0.0 km")
        for (var i = 0; i < 20; ++i) {
            now += 1000
            dash.showValues(values({ speed: 20, current_in: 10 }), false)
        }
        compare(findChild(dash, "widgetLine2"), line)
        compare(line.text, "distance  0.4 km")
        compare(findChild(dash, "widgetLine0").text, "top  72 km/h")
        dash.setLayout("portrait", null)
    }

    function test_demoRide() {
        var dash = makeDash({}, { forceDemo: true, visible: false })
        var ride = dash.demoRide
        verify(!ride.running, "a hidden dash plays nothing")
        var mark = SimpleTrip.startM
        var best = dash.effBestWhKm
        for (var i = 0; i < 531; ++i)
            ride.step()
        compare(ride.t, 53.1)
        compare(dash.fault, "OVER_TEMP_FET")
        for (i = 0; i < 10; ++i)
            ride.step()
        compare(dash.fault, "")
        // Round to the start of the loop and once more.
        for (i = 0; i < 659; ++i)
            ride.step()
        compare(ride.t, 0)
        compare(SimpleTrip.startM, mark, "the stored trip mark is the rider's")
        compare(dash.effBestWhKm, best, "the made-up ride teaches no best")
        compare(dash.totalKm, 12457, "the demo keeps its own odometer")
    }

    function test_connectionStopsTheDemo() {
        var dash = createTemporaryObject(dashComponent, dashCase, { autoDemo: true })
        dash.connected = false
        verify(dash.demoing)
        verify(dash.demoRide.running)
        verify(findChild(dash, "demoTag").visible)
        dash.connected = true
        verify(!dash.demoing)
        verify(!dash.demoRide.running)
        verify(!findChild(dash, "demoTag").visible)
    }

    function test_shapes_data() {
        return [
            { tag: "phone upright", w: 412, h: 915, shape: "portrait" },
            { tag: "phone on its side", w: 915, h: 412, shape: "landscape" },
            { tag: "desk window", w: 1280, h: 800, shape: "desk" },
            { tag: "large window", w: 1920, h: 1080, shape: "large" }
        ]
    }
    // The dash's marks in the top corners stay clear of every text of the
    // body, on a phone and on a desk.
    function visibleTexts(item, out) {
        for (var i = 0; i < item.children.length; i++) {
            var c = item.children[i]
            if (!c.visible || c.opacity === 0)
                continue
            if (typeof c.text === "string" && c.text !== "" && c.contentWidth !== undefined)
                out.push(c)
            visibleTexts(c, out)
        }
        return out
    }
    function test_marksClearOfTheBody_data() {
        return test_shapes_data()
    }
    function test_marksClearOfTheBody(data) {
        var dash = makeDash({}, { width: data.w, height: data.h })
        dash.showValues(values({}), false)
        // Laid out and drawn with the values.
        waitForRendering(dash)
        var grid = findChild(dash, "dashGrid")
        var shown = visibleTexts(grid, [])
        verify(shown.length > 0)
        var names = ["backMark", "artMark", "editMark"]
        for (var n = 0; n < names.length; n++) {
            var mark = findChild(dash, names[n])
            for (var i = 0; i < shown.length; i++) {
                var r = shown[i].mapToItem(dash, 0, 0, shown[i].width, shown[i].height)
                var apart = r.x >= mark.x + mark.width || r.x + r.width <= mark.x
                            || r.y >= mark.y + mark.height || r.y + r.height <= mark.y
                verify(apart, names[n] + " sits on \"" + shown[i].text + "\"")
            }
        }
    }

    function test_shapes(data) {
        var dash = makeDash({}, { width: data.w, height: data.h })
        compare(dash.shape, data.shape)
        verify(DashLayout.valid(dash.layout, data.shape, dash.pieceKinds))
    }

    // At the sizes a phone and the default window give it, each section's
    // texts and bars stay inside the section's own cells (the regen bar
    // does not run into the efficiency title), and a label at rest in calm
    // mode still reads on the dash's black: at least 4.5:1 by day.
    function effectiveOpacity(item, top) {
        var o = 1
        for (var i = item; i && i !== top; i = i.parent)
            o *= i.opacity
        return o
    }
    function luminance(c, alpha) {
        function lin(v) {
            v = v * alpha
            return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4)
        }
        return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b)
    }
    // An odometer's reel holds every digit; only the one in its window shows.
    function clippedAway(item, top) {
        for (var p = item.parent; p && p !== top; p = p.parent) {
            if (!p.clip)
                continue
            var r = item.mapToItem(p, 0, 0, item.width, item.height)
            if (r.y >= p.height || r.y + r.height <= 0 || r.x >= p.width || r.x + r.width <= 0)
                return true
        }
        return false
    }
    function test_legibleAtItsSize_data() {
        return [
            { tag: "default window", w: 500, h: 850 },
            { tag: "phone upright", w: 412, h: 915 }
        ]
    }
    // Calm mode has every part at rest: no flash or fade running, each
    // drawn at its level, and none lit but by a level that holds it.
    function calmAtRest(dash) {
        var parts = dash.contentData !== undefined ? dash.contentData : dash.data
        var seen = 0
        for (var i = 0; i < parts.length; i++) {
            var a = parts[i]
            if (!a || a.litUntil === undefined || a.fadeClock === undefined)
                continue
            seen++
            if (a.flashing || a.fade.running || Math.abs(a.shown - a.opacity) > 1e-9)
                return false
            if (a.enabled && a.lit && !a.reasons(a.lastValue, a.clock() + 1e9))
                return false
        }
        return seen > 0
    }
    function test_legibleAtItsSize(data) {
        var dash = makeDash({}, { width: data.w, height: data.h })
        dash.showValues(values({}), false)
        tryVerify(function() { return calmAtRest(dash) }, 20000, "calm mode at rest")
        var grid = findChild(dash, "dashGrid")
        var sections = ["inputs", "eff", "odo", "temps", "gauges"]
        var boxes = []
        for (var s = 0; s < sections.length; s++) {
            var loader = findChild(grid, "section_" + sections[s])
            verify(loader && loader.item, sections[s])
            var cells = loader.parent
            var box = cells.mapToItem(dash, 0, 0, cells.width, cells.height)
            var piece = loader.item
            var inner = piece.mapToItem(dash, piece.childrenRect.x, piece.childrenRect.y,
                                        piece.childrenRect.width, piece.childrenRect.height)
            verify(inner.y + inner.height <= box.y + box.height + 0.5,
                   sections[s] + " runs " + (inner.y + inner.height - box.y - box.height) + " px past its cells")
            boxes.push(box)
        }
        for (var a = 0; a < boxes.length; a++) {
            for (var b = a + 1; b < boxes.length; b++) {
                var apart = boxes[a].y >= boxes[b].y + boxes[b].height || boxes[b].y >= boxes[a].y + boxes[a].height
                            || boxes[a].x >= boxes[b].x + boxes[b].width || boxes[b].x >= boxes[a].x + boxes[a].width
                verify(apart, sections[a] + " overlaps " + sections[b])
            }
        }
        var shown = visibleTexts(grid, [])
        for (var i = 0; i < shown.length; i++) {
            if (clippedAway(shown[i], dash))
                continue
            var alpha = effectiveOpacity(shown[i], dash)
            var ratio = (luminance(shown[i].color, alpha) + 0.05) / 0.05
            verify(ratio >= 4.5, "\"" + shown[i].text + "\" at " + ratio.toFixed(2) + ":1")
        }
    }
}
