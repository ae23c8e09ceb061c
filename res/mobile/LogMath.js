.pragma library

// The log screen's arithmetic, apart from the items so that it can be checked
// on its own: spans, zoom, chart scales, axis labels and file sizes.

// Colours of the series, by their place in a panel.
var seriesColors = ["#58a6ff", "#f78166", "#56d364", "#d2a8ff", "#ffa657", "#79c0ff", "#ff7b72", "#a5f3fc"]

// The narrowest span, as a share of the whole log.
var minSpanShare = 0.0005

function seriesColor(i) {
    return seriesColors[((i % seriesColors.length) + seriesColors.length) % seriesColors.length]
}

// The span [t0, t1] kept inside [tMin, tMax]: never narrower than the least
// span, and shifted (not shrunk) when it sticks out.
function clampSpan(t0, t1, tMin, tMax) {
    var whole = tMax - tMin
    var span = Math.max(t1 - t0, whole * minSpanShare)
    if (!(span > 0) || span > whole)
        span = whole
    var a = t0
    if (a + span > tMax)
        a = tMax - span
    if (a < tMin)
        a = tMin
    return { t0: a, t1: a + span }
}

// Zoom about the point at share frac of [t0, t1]; a factor above 1 zooms in.
function zoomSpan(t0, t1, factor, frac) {
    if (!(factor > 0))
        return { t0: t0, t1: t1 }
    var f = Math.max(0, Math.min(1, frac))
    var pivot = t0 + f * (t1 - t0)
    var span = (t1 - t0) / factor
    return { t0: pivot - f * span, t1: pivot + (1 - f) * span }
}

// The value range a chart draws: a flat series sits in the middle, and the
// drawn range leaves 7 % of room on either side.
function chartRange(min, max) {
    var lo = min
    var hi = max
    if (lo === hi) {
        lo -= 1
        hi += 1
    }
    var pad = (hi - lo) * 0.07
    return { lo: lo - pad, hi: hi + pad }
}

function yOf(v, range, height) {
    return height - (v - range.lo) / (range.hi - range.lo) * height
}

// Decimals of a chart's axis labels: large values carry none.
function labelDecimals(precision, min, max) {
    if (Math.abs(min) >= 1000 || Math.abs(max) >= 1000)
        return 0
    var p = Number(precision)
    if (!(p >= 0))
        p = 0
    return Math.min(Math.floor(p), 2)
}

function labelText(v, decimals) {
    return Number(v).toFixed(decimals)
}

// A file size as the lists show it.
function sizeText(bytes) {
    var b = Number(bytes)
    if (b > 1048576)
        return (b / 1048576).toFixed(1) + " MB"
    if (b > 1024)
        return Math.round(b / 1024) + " KB"
    return Math.round(b) + " B"
}

// Files larger than this open over Bluetooth only on a second tap.
var bleArmBytes = 102400

function needsSecondTap(size, overBle) {
    return overBle && Number(size) > bleArmBytes
}

// The folder above a board path; the root stays the root.
function parentPath(path) {
    var p = String(path)
    while (p.length > 1 && p.endsWith("/"))
        p = p.substring(0, p.length - 1)
    var cut = p.lastIndexOf("/")
    if (cut <= 0)
        return "/"
    return p.substring(0, cut)
}

// A name from the board's card names one entry of the folder listed, as the
// desktop's card page checks: never empty, "." or "..", no separator, no
// drive colon and no control character (NUL included).
function isPlainName(name) {
    var n = String(name)
    if (n.length === 0 || n === "." || n === "..")
        return false
    for (var i = 0; i < n.length; i++) {
        var c = n.charCodeAt(i)
        if (c < 0x20 || c === 0x7f || n[i] === "/" || n[i] === "\\" || n[i] === ":")
            return false
    }
    return true
}

// Empty when the name would leave the folder.
function joinPath(dir, name) {
    if (!isPlainName(name))
        return ""
    return dir.endsWith("/") ? dir + name : dir + "/" + name
}

// Text that does not read as a number counts as 20 m.
function hAccOf(text) {
    var v = parseFloat(String(text))
    return isFinite(v) ? v : 20
}
