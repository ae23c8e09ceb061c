import QtQuick

// The dash's faint line art: a hex grid, circuit traces, rulers and corner
// brackets. The traces come from a fixed generator, so the art is the same
// on every start.
Canvas {
    id: art

    property color lineColor: "#ff3222"
    property real strength: 1.0
    property int seed: 7

    onLineColorChanged: requestPaint()
    onStrengthChanged: requestPaint()
    onSeedChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    function ink(alpha) {
        return Qt.rgba(lineColor.r, lineColor.g, lineColor.b, Math.max(0, Math.min(1, alpha * strength)))
    }

    function hexGrid(ctx) {
        var r = 22
        var w = r * Math.sqrt(3)
        ctx.strokeStyle = ink(0.05)
        ctx.lineWidth = 1
        ctx.beginPath()
        for (var row = 0; row * 1.5 * r <= height + r; ++row) {
            var cy = row * 1.5 * r
            var shift = (row % 2) ? w / 2 : 0
            for (var cx = shift; cx <= width + w; cx += w) {
                for (var k = 0; k < 6; ++k) {
                    var a = (30 + k * 60) * Math.PI / 180
                    var b = (30 + (k + 1) * 60) * Math.PI / 180
                    ctx.moveTo(cx + r * Math.cos(a), cy + r * Math.sin(a))
                    ctx.lineTo(cx + r * Math.cos(b), cy + r * Math.sin(b))
                }
            }
        }
        ctx.stroke()
    }

    function traces(ctx) {
        var n = seed
        var draw = function() {
            n += 1
            var v = Math.sin(n * 12.9898 + 78.233) * 43758.5453
            return v - Math.floor(v)
        }
        ctx.lineWidth = 1.2
        for (var t = 0; t < 14; ++t) {
            var fromLeft = t % 2 === 0
            var dir = fromLeft ? 1 : -1
            var y = 40 + draw() * (height - 80)
            var run1 = 20 + draw() * width * 0.18
            var sign = draw() < 0.5 ? -1 : 1
            var jog = 10 + draw() * 30
            var run2 = 10 + draw() * width * 0.12
            var x0 = fromLeft ? 0 : width
            var x1 = x0 + dir * run1
            var x2 = x1 + dir * jog
            var y2 = y + sign * jog
            var x3 = x2 + dir * run2
            ctx.strokeStyle = ink(0.13)
            ctx.fillStyle = ink(0.13)
            ctx.beginPath()
            ctx.moveTo(x0, y)
            ctx.lineTo(x1, y)
            ctx.lineTo(x2, y2)
            ctx.lineTo(x3, y2)
            ctx.stroke()
            ctx.beginPath()
            ctx.arc(x3, y2, 2.5, 0, 2 * Math.PI, false)
            ctx.stroke()
            if (draw() < 0.4)
                ctx.fillRect(x3 - dir * run2 / 2 - 1.5, y2 - 1.5, 3, 3)
        }
    }

    function rulers(ctx) {
        ctx.strokeStyle = ink(0.16)
        ctx.lineWidth = 1
        ctx.beginPath()
        for (var i = 0; i * 12 <= height; ++i) {
            var len = i % 5 === 0 ? 9 : 4
            var y = i * 12
            ctx.moveTo(0, y)
            ctx.lineTo(len, y)
            ctx.moveTo(width, y)
            ctx.lineTo(width - len, y)
        }
        ctx.stroke()
    }

    function brackets(ctx) {
        var m = 4
        var l = 22
        ctx.strokeStyle = ink(0.28)
        ctx.lineWidth = 1.5
        ctx.beginPath()
        var corners = [[m, m, 1, 1], [width - m, m, -1, 1], [m, height - m, 1, -1], [width - m, height - m, -1, -1]]
        for (var c = 0; c < corners.length; ++c) {
            var p = corners[c]
            ctx.moveTo(p[0] + p[2] * l, p[1])
            ctx.lineTo(p[0], p[1])
            ctx.lineTo(p[0], p[1] + p[3] * l)
        }
        ctx.stroke()
    }

    onPaint: {
        var ctx = getContext("2d")
        ctx.reset()
        ctx.clearRect(0, 0, width, height)
        if (strength <= 0 || width <= 0 || height <= 0)
            return
        hexGrid(ctx)
        traces(ctx)
        rulers(ctx)
        brackets(ctx)
    }
}
