.pragma library

// The dash's pieces on a grid of cells, one grid per window shape. Every
// operation is a pure function: it returns a new layout, or null when the
// change is refused (off the grid, under a piece's minimum, over another
// piece). Only the room-making move pushes other pieces, and only along their
// column.

var shapes = ["portrait", "landscape", "desk", "large"]

var grids = {
    "portrait": { cols: 6, rows: 36 },
    "landscape": { cols: 13, rows: 16 },
    "desk": { cols: 20, rows: 31 },
    "large": { cols: 33, rows: 43 }
}

var sections = ["temps", "gauges", "inputs", "eff", "odo"]

var minimums = {
    "temps": { w: 4, h: 4 },
    "gauges": { w: 4, h: 10 },
    "inputs": { w: 4, h: 2 },
    "eff": { w: 4, h: 3 },
    "odo": { w: 6, h: 5 },
    "trip": { w: 4, h: 4 }
}

var widgetMinimum = { w: 3, h: 3 }

// A room-making move settles at most this many pieces before it gives up.
var pushSteps = 400

function isSection(kind) {
    return sections.indexOf(kind) >= 0
}

function minimum(kind) {
    var m = (typeof kind === "string" && minimums.hasOwnProperty(kind)) ? minimums[kind] : widgetMinimum
    return { w: m.w, h: m.h }
}

function isLayoutLike(lay) {
    return lay !== null && typeof lay === "object" && Array.isArray(lay.pieces)
            && typeof lay.cols === "number" && typeof lay.rows === "number"
}

function isPieceLike(p) {
    return p !== null && typeof p === "object" && !Array.isArray(p)
}

function copyPiece(p) {
    return { kind: p.kind, x: p.x, y: p.y, w: p.w, h: p.h }
}

function copy(lay) {
    var pieces = []
    for (var i = 0; i < lay.pieces.length; ++i)
        pieces.push(isPieceLike(lay.pieces[i]) ? copyPiece(lay.pieces[i]) : lay.pieces[i])
    return { cols: lay.cols, rows: lay.rows, pieces: pieces }
}

function overlaps(a, b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h
}

function fits(lay, i, r) {
    if (!isLayoutLike(lay) || !isPieceLike(r))
        return false
    if (!Number.isInteger(r.x) || !Number.isInteger(r.y) || !Number.isInteger(r.w) || !Number.isInteger(r.h))
        return false
    var m = minimum(r.kind)
    if (r.w < m.w || r.h < m.h)
        return false
    if (r.x < 0 || r.y < 0 || r.x + r.w > lay.cols || r.y + r.h > lay.rows)
        return false
    for (var j = 0; j < lay.pieces.length; ++j) {
        if (j === i)
            continue
        var o = lay.pieces[j]
        if (isPieceLike(o) && overlaps(r, o))
            return false
    }
    return true
}

function valid(lay, shape, kinds) {
    if (typeof shape !== "string" || !grids.hasOwnProperty(shape))
        return false
    if (!isLayoutLike(lay) || !Array.isArray(kinds))
        return false
    var g = grids[shape]
    if (lay.cols !== g.cols || lay.rows !== g.rows)
        return false
    var before = { cols: lay.cols, rows: lay.rows, pieces: [] }
    for (var i = 0; i < lay.pieces.length; ++i) {
        var p = lay.pieces[i]
        if (!isPieceLike(p) || typeof p.kind !== "string" || kinds.indexOf(p.kind) < 0)
            return false
        if (!fits(before, -1, p))
            return false
        before.pieces.push(p)
    }
    return true
}

function parse(text, shape, kinds) {
    if (typeof text !== "string" || text.length === 0)
        return null
    var lay
    try {
        lay = JSON.parse(text)
    } catch (e) {
        return null
    }
    if (!valid(lay, shape, kinds))
        return null
    // Only the fields a layout has: whatever else a hand-edited text carries
    // is not kept.
    return copy(lay)
}

// Whether two layouts hold the same pieces in the same order, whatever order
// their fields were written in.
function samePieces(a, b) {
    if (!isLayoutLike(a) || !isLayoutLike(b) || a.pieces.length !== b.pieces.length)
        return false
    for (var i = 0; i < a.pieces.length; ++i) {
        var p = a.pieces[i]
        var q = b.pieces[i]
        if (!isPieceLike(p) || !isPieceLike(q) || p.kind !== q.kind || p.x !== q.x || p.y !== q.y || p.w !== q.w
                || p.h !== q.h)
            return false
    }
    return true
}

function hasPiece(lay, i) {
    return isLayoutLike(lay) && Number.isInteger(i) && i >= 0 && i < lay.pieces.length
            && isPieceLike(lay.pieces[i])
}

// Whole cells from a drag's fractional ones, halves upward.
function cell(v) {
    return Math.floor(Number(v) + 0.5)
}

function clampedPlace(lay, p, x, y) {
    return {
        x: Math.max(0, Math.min(lay.cols - p.w, cell(x))),
        y: Math.max(0, Math.min(lay.rows - p.h, cell(y)))
    }
}

function moved(lay, i, x, y) {
    if (!hasPiece(lay, i))
        return null
    var p = lay.pieces[i]
    var at = clampedPlace(lay, p, x, y)
    var r = copyPiece(p)
    r.x = at.x
    r.y = at.y
    if (!fits(lay, i, r))
        return null
    var out = copy(lay)
    out.pieces[i] = r
    return out
}

function movedMakingRoom(lay, i, x, y) {
    var plain = moved(lay, i, x, y)
    if (plain !== null)
        return plain
    if (!hasPiece(lay, i))
        return null
    var p = lay.pieces[i]
    var at = clampedPlace(lay, p, x, y)
    if (!Number.isInteger(at.x) || !Number.isInteger(at.y))
        return null
    var first = at.y <= p.y ? 1 : -1
    var placed = { kind: p.kind, x: at.x, y: at.y, w: p.w, h: p.h }
    var rows = [at.y]
    for (var j = 0; j < lay.pieces.length; ++j) {
        var b = lay.pieces[j]
        if (j === i || !isPieceLike(b) || !overlaps(placed, b))
            continue
        var row = first === 1 ? b.y : b.y + b.h - p.h
        if (Number.isInteger(row) && row >= 0 && row + p.h <= lay.rows && rows.indexOf(row) < 0)
            rows.push(row)
    }
    // Nearest first; of two equally far, the one nearer the top.
    rows.sort(function(a, c) {
        var d = Math.abs(a - at.y) - Math.abs(c - at.y)
        return d !== 0 ? d : a - c
    })
    for (var k = 0; k < rows.length; ++k) {
        var out = pushed(lay, i, at.x, rows[k], first)
        if (out === null)
            out = pushed(lay, i, at.x, rows[k], -first)
        if (out !== null)
            return out
    }
    return null
}

function pushed(lay, i, x, y, dir) {
    if (!hasPiece(lay, i) || (dir !== 1 && dir !== -1))
        return null
    var out = copy(lay)
    var me = out.pieces[i]
    me.x = x
    me.y = y
    var queue = [i]
    var steps = 0
    while (queue.length > 0 && steps < pushSteps) {
        var ai = queue.shift()
        var a = out.pieces[ai]
        ++steps
        for (var j = 0; j < out.pieces.length; ++j) {
            if (j === i || j === ai)
                continue
            var b = out.pieces[j]
            if (!isPieceLike(b) || !overlaps(a, b))
                continue
            b.y = dir === 1 ? a.y + a.h : a.y - b.h
            if (b.y < 0 || b.y + b.h > out.rows || overlaps(b, me))
                return null
            queue.push(j)
        }
    }
    if (queue.length > 0)
        return null
    for (var k = 0; k < out.pieces.length; ++k) {
        if (!fits(out, k, out.pieces[k]))
            return null
    }
    return out
}

function resized(lay, i, w, h) {
    if (!hasPiece(lay, i))
        return null
    var p = lay.pieces[i]
    var m = minimum(p.kind)
    var r = copyPiece(p)
    r.w = Math.max(m.w, Math.min(lay.cols - p.x, cell(w)))
    r.h = Math.max(m.h, Math.min(lay.rows - p.y, cell(h)))
    if (!fits(lay, i, r))
        return null
    var out = copy(lay)
    out.pieces[i] = r
    return out
}

function freeSpot(lay, kind, w, h) {
    if (!isLayoutLike(lay))
        return null
    for (var y = 0; y + h <= lay.rows; ++y) {
        for (var x = 0; x + w <= lay.cols; ++x) {
            if (fits(lay, -1, { kind: kind, x: x, y: y, w: w, h: h }))
                return { x: x, y: y }
        }
    }
    return null
}

function added(lay, kind) {
    var m = minimum(kind)
    var at = freeSpot(lay, kind, m.w, m.h)
    if (at === null)
        return null
    var out = copy(lay)
    out.pieces.push({ kind: kind, x: at.x, y: at.y, w: m.w, h: m.h })
    return out
}

function removed(lay, i) {
    if (!isLayoutLike(lay))
        return null
    var out = copy(lay)
    if (Number.isInteger(i) && i >= 0 && i < out.pieces.length)
        out.pieces.splice(i, 1)
    return out
}

function withKind(lay, i, kind) {
    if (!hasPiece(lay, i))
        return null
    var r = copyPiece(lay.pieces[i])
    r.kind = kind
    if (!fits(lay, i, r))
        return null
    var out = copy(lay)
    out.pieces[i] = r
    return out
}

function piece(kind, x, y, w, h) {
    return { kind: kind, x: x, y: y, w: w, h: h }
}

function widgetOf(widgets, n) {
    return Array.isArray(widgets) ? widgets[n] : undefined
}

function gridLayout(shape, pieces) {
    var g = grids[shape]
    return { cols: g.cols, rows: g.rows, pieces: pieces }
}

function knownShape(shape) {
    return (typeof shape === "string" && grids.hasOwnProperty(shape)) ? shape : "large"
}

function defaults(shape, widgets) {
    shape = knownShape(shape)
    var p = []
    var n
    if (shape === "portrait") {
        p = [piece("temps", 0, 0, 6, 4), piece("gauges", 0, 4, 6, 22), piece("inputs", 0, 26, 6, 2),
             piece("eff", 0, 28, 6, 3), piece("odo", 0, 31, 6, 5)]
    } else if (shape === "landscape") {
        p = [piece("gauges", 0, 0, 5, 14), piece("inputs", 0, 14, 5, 2), piece("temps", 5, 0, 8, 4),
             piece("eff", 5, 4, 8, 3), piece(widgetOf(widgets, 0), 5, 7, 4, 4),
             piece(widgetOf(widgets, 1), 9, 7, 4, 4), piece("odo", 5, 11, 8, 5)]
    } else if (shape === "desk") {
        p = [piece("gauges", 0, 0, 6, 29), piece("inputs", 0, 29, 6, 2), piece("temps", 6, 0, 14, 4),
             piece("eff", 6, 4, 14, 3), piece("odo", 6, 25, 14, 6)]
        for (n = 0; n < 6; ++n)
            p.push(piece(widgetOf(widgets, n), 6 + 7 * (n % 2), 7 + 6 * Math.floor(n / 2), 7, 6))
    } else {
        p = [piece("gauges", 0, 0, 9, 40), piece("inputs", 0, 40, 9, 3), piece("temps", 9, 0, 8, 7),
             piece("eff", 17, 0, 8, 7), piece("odo", 25, 0, 8, 7)]
        for (n = 0; n < 6; ++n)
            p.push(piece(widgetOf(widgets, n), 9 + 8 * (n % 3), 7 + 18 * Math.floor(n / 3), 8, 18))
    }
    return gridLayout(shape, p)
}

function candidates(shape, widgets) {
    shape = knownShape(shape)
    var w = function(n) { return widgetOf(widgets, n) }
    var out = [{ name: "classic", layout: defaults(shape, widgets) }]
    var n
    var p
    if (shape === "portrait") {
        out.push({ name: "graphs", layout: gridLayout(shape, [
            piece("temps", 0, 0, 6, 4), piece("gauges", 0, 4, 6, 14), piece("inputs", 0, 18, 6, 2),
            piece(w(0), 0, 20, 3, 7), piece(w(1), 3, 20, 3, 7), piece("eff", 0, 27, 6, 3),
            piece("odo", 0, 30, 6, 6)]) })
        out.push({ name: "minimal", layout: gridLayout(shape, [
            piece("gauges", 0, 0, 6, 26), piece("inputs", 0, 26, 6, 2), piece("odo", 0, 28, 6, 5),
            piece("range", 0, 33, 6, 3)]) })
    } else if (shape === "landscape") {
        out.push({ name: "graphs", layout: gridLayout(shape, [
            piece("gauges", 0, 0, 5, 14), piece("inputs", 0, 14, 5, 2), piece("temps", 5, 0, 8, 4),
            piece(w(0), 5, 4, 4, 6), piece(w(1), 9, 4, 4, 6), piece("odo", 5, 10, 8, 6)]) })
        out.push({ name: "wide gauges", layout: gridLayout(shape, [
            piece("gauges", 0, 0, 7, 14), piece("inputs", 0, 14, 7, 2), piece("temps", 7, 0, 6, 4),
            piece("eff", 7, 4, 6, 3), piece("odo", 7, 7, 6, 5), piece(w(0), 7, 12, 6, 4)]) })
    } else if (shape === "desk") {
        p = [piece("gauges", 0, 0, 6, 29), piece("inputs", 0, 29, 6, 2), piece("temps", 6, 0, 14, 4),
             piece("odo", 6, 24, 14, 7)]
        for (n = 0; n < 8; ++n)
            p.push(piece(w(n), 6 + 7 * (n % 2), 4 + 5 * Math.floor(n / 2), 7, 5))
        out.push({ name: "graphs", layout: gridLayout(shape, p) })
        out.push({ name: "wide gauges", layout: gridLayout(shape, [
            piece("gauges", 0, 0, 9, 29), piece("inputs", 0, 29, 9, 2), piece("temps", 9, 0, 11, 4),
            piece("eff", 9, 4, 11, 3), piece("odo", 9, 7, 11, 5), piece(w(0), 9, 12, 5, 9),
            piece(w(1), 14, 12, 6, 9), piece(w(2), 9, 21, 5, 10), piece(w(3), 14, 21, 6, 10)]) })
    } else {
        out.push({ name: "readouts", layout: gridLayout(shape, [
            piece("gauges", 0, 0, 9, 40), piece("inputs", 0, 40, 9, 3), piece("temps", 9, 0, 12, 7),
            piece("eff", 21, 0, 12, 7), piece(w(0), 9, 7, 8, 29), piece(w(1), 17, 7, 8, 29),
            piece(w(2), 25, 7, 8, 29), piece("odo", 9, 36, 24, 7)]) })
        p = [piece("gauges", 0, 0, 9, 40), piece("inputs", 0, 40, 9, 3), piece("temps", 9, 0, 8, 7),
             piece("eff", 17, 0, 8, 7), piece("odo", 25, 0, 8, 7)]
        for (n = 0; n < 12; ++n)
            p.push(piece(w(n), 9 + 6 * (n % 4), 7 + 12 * Math.floor(n / 4), 6, 12))
        out.push({ name: "graph wall", layout: gridLayout(shape, p) })
    }
    return out
}
