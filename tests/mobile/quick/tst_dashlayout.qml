import QtQuick
import QtTest
import "qrc:/mobile/simple/DashLayout.js" as DashLayout

// The dash's layout library on its own: every change is a new layout or null.
TestCase {
    name: "DashLayout"

    readonly property var kinds: ["temps", "gauges", "inputs", "eff", "odo", "power", "speed", "phase",
        "battery", "ctrltemp", "motortemp", "trip", "rpm", "volts", "whkm", "range", "headroom", "pastnom", "camera"]
    readonly property var defaultWidgets: ["power", "speed", "phase", "battery", "trip", "ctrltemp",
        "motortemp", "rpm", "volts", "whkm", "range", "headroom"]

    function lay(cols, rows, pieces) {
        return { cols: cols, rows: rows, pieces: pieces }
    }
    function p(kind, x, y, w, h) {
        return { kind: kind, x: x, y: y, w: w, h: h }
    }
    function rowsOf(l) {
        var out = {}
        for (var i = 0; i < l.pieces.length; ++i)
            out[l.pieces[i].kind] = l.pieces[i].y
        return out
    }
    function cellsCovered(l) {
        var n = 0
        for (var i = 0; i < l.pieces.length; ++i)
            n += l.pieces[i].w * l.pieces[i].h
        return n
    }

    function test_fits_data() {
        var two = lay(6, 8, [p("power", 0, 0, 3, 3)])
        return [
            { tag: "touching on the right", l: two, r: p("speed", 3, 0, 3, 3), ok: true },
            { tag: "touching below", l: two, r: p("speed", 0, 3, 3, 3), ok: true },
            { tag: "ends on the last column and row", l: two, r: p("speed", 3, 5, 3, 3), ok: true },
            { tag: "one cell over", l: two, r: p("speed", 2, 2, 3, 3), ok: false },
            { tag: "past the last column", l: two, r: p("speed", 4, 4, 3, 3), ok: false },
            { tag: "under the minimum", l: two, r: p("trip", 3, 0, 3, 3), ok: false },
            { tag: "fractional", l: two, r: p("speed", 3.5, 0, 3, 3), ok: false },
            { tag: "negative", l: two, r: p("speed", -1, 4, 3, 3), ok: false }
        ]
    }
    function test_fits(data) {
        compare(DashLayout.fits(data.l, -1, data.r), data.ok)
    }

    function test_moved() {
        var l = lay(6, 10, [p("power", 2, 0, 3, 3), p("speed", 0, 5, 3, 3)])
        var before = JSON.stringify(l)

        var left = DashLayout.moved(l, 0, -3, 0.4)
        compare(left.pieces[0].x, 0)
        compare(left.pieces[0].y, 0)
        var halves = DashLayout.moved(l, 0, 2.5, 1.5).pieces[0]
        compare([halves.x, halves.y], [3, 2], "halves round upward")
        compare(DashLayout.moved(l, 0, 0, 4), null, "over another piece")
        compare(DashLayout.moved(l, 5, 0, 0), null, "no such piece")

        var same = DashLayout.moved(l, 0, 2, 0)
        compare(JSON.stringify(same), before)
        verify(same.pieces[0] !== l.pieces[0], "a copy, not the piece itself")
        compare(JSON.stringify(l), before, "the argument stays as it was")
    }

    function test_movedMakingRoomPushesDownTheColumn() {
        var l = DashLayout.defaults("portrait", defaultWidgets)
        var out = DashLayout.movedMakingRoom(l, 4, 0, 0)
        verify(out !== null)
        compare(rowsOf(out), { temps: 5, gauges: 9, inputs: 31, eff: 33, odo: 0 })
        compare(cellsCovered(out), 6 * 36)
        verify(DashLayout.valid(out, "portrait", kinds))
    }

    function test_movedMakingRoomTriesTheOtherDirection() {
        // "speed" dragged down onto the wide "power" first pushes up, which
        // would take "phase" off the top; pushing down at the same row works.
        var l = lay(6, 9, [p("speed", 0, 0, 3, 3), p("power", 0, 3, 6, 3), p("phase", 3, 0, 3, 3)])
        var out = DashLayout.movedMakingRoom(l, 0, 0, 3)
        verify(out !== null)
        compare(rowsOf(out), { speed: 3, power: 6, phase: 0 })
        compare(DashLayout.pushed(l, 0, 0, 3, -1), null)
    }

    function test_resized_data() {
        return [
            { tag: "under the minimum", i: 0, w: 1, h: 1, size: [3, 3] },
            { tag: "trip under its minimum", i: 2, w: 3, h: 2, size: [4, 4] },
            { tag: "a drag's fraction", i: 1, w: 3.5, h: 4.4, size: [4, 4] },
            { tag: "past the right edge", i: 0, w: 9, h: 3, size: [8, 3] },
            { tag: "past the foot", i: 1, w: 3, h: 20, size: [3, 6] },
            { tag: "over a piece", i: 0, w: 3, h: 5, size: null }
        ]
    }
    function test_resized(data) {
        var l = lay(8, 10, [p("power", 0, 0, 3, 3), p("speed", 0, 4, 3, 3), p("trip", 4, 4, 4, 4)])
        var out = DashLayout.resized(l, data.i, data.w, data.h)
        if (data.size === null) {
            compare(out, null)
        } else {
            compare([out.pieces[data.i].w, out.pieces[data.i].h], data.size)
        }
    }

    function test_addedAndWithKind() {
        var empty = lay(6, 10, [])
        var one = DashLayout.added(empty, "trip")
        compare(one.pieces[0], p("trip", 0, 0, 4, 4))
        compare(empty.pieces.length, 0)
        var full = lay(6, 6, [p("power", 0, 0, 6, 6)])
        compare(DashLayout.added(full, "speed"), null)

        var small = lay(6, 6, [p("power", 0, 0, 3, 3)])
        compare(DashLayout.withKind(small, 0, "trip"), null)
        compare(DashLayout.withKind(small, 0, "rpm").pieces[0], p("rpm", 0, 0, 3, 3))
        compare(DashLayout.removed(small, 0).pieces.length, 0)
        compare(small.pieces.length, 1)
    }

    function test_parseRefuses_data() {
        var good = DashLayout.defaults("portrait", defaultWidgets)
        var wide = JSON.parse(JSON.stringify(good))
        wide.cols = 7
        var half = JSON.parse(JSON.stringify(good))
        half.pieces[0].x = 1.5
        var unknown = JSON.parse(JSON.stringify(good))
        unknown.pieces[0].kind = "radar"
        var overlapping = JSON.parse(JSON.stringify(good))
        overlapping.pieces[1].y = 3
        return [
            { tag: "empty", text: "" },
            { tag: "not JSON", text: "{pieces: [" },
            { tag: "seven columns on portrait", text: JSON.stringify(wide) },
            { tag: "x 1.5", text: JSON.stringify(half) },
            { tag: "unknown kind", text: JSON.stringify(unknown) },
            { tag: "two overlapping pieces", text: JSON.stringify(overlapping) },
            { tag: "pieces not a list", text: "{\"cols\":6,\"rows\":36,\"pieces\":{}}" },
            { tag: "a number", text: "12" },
            { tag: "null", text: "null" }
        ]
    }
    function test_parseRefuses(data) {
        compare(DashLayout.parse(data.text, "portrait", kinds), null)
    }

    function test_parseReadsBack() {
        var good = DashLayout.defaults("portrait", defaultWidgets)
        compare(JSON.stringify(DashLayout.parse(JSON.stringify(good), "portrait", kinds)), JSON.stringify(good))
        compare(DashLayout.parse(JSON.stringify(good), "landscape", kinds), null, "another shape's grid")
    }

    function test_everyLookIsValid_data() {
        var rows = []
        for (var s = 0; s < DashLayout.shapes.length; ++s)
            rows.push({ tag: DashLayout.shapes[s], shape: DashLayout.shapes[s] })
        return rows
    }
    function test_everyLookIsValid(data) {
        verify(DashLayout.valid(DashLayout.defaults(data.shape, defaultWidgets), data.shape, kinds))
        var looks = DashLayout.candidates(data.shape, defaultWidgets)
        verify(looks.length >= 3)
        compare(looks[0].name, "classic")
        for (var i = 0; i < looks.length; ++i)
            verify(DashLayout.valid(looks[i].layout, data.shape, kinds), looks[i].name)
    }

    function test_unknownShapeGetsTheLargeLayout() {
        compare(JSON.stringify(DashLayout.defaults("huge", defaultWidgets)),
                JSON.stringify(DashLayout.defaults("large", defaultWidgets)))
    }
}
