import QtQuick

// A rolling graph drawn like a terminal monitor's: newest sample at the right.
Canvas {
    id: spark

    property var samples: []
    property real from: 0
    property real to: 1
    property bool autoScale: true
    property color lineColor: "#49e07a"
    property color guideColor: "#1d3a26"
    property int span: 300
    property bool zeroLine: false

    onSamplesChanged: requestPaint()
    onLineColorChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    function dotted(ctx, y, every, color) {
        ctx.fillStyle = color
        for (var x = 0; x < width; x += every)
            ctx.fillRect(x, y, 1, 1)
    }

    onPaint: {
        var ctx = getContext("2d")
        ctx.clearRect(0, 0, width, height)
        var g = [0.25, 0.5, 0.75]
        for (var k = 0; k < g.length; ++k)
            dotted(ctx, Math.round(height * g[k]), 4, guideColor)

        var list = samples ? samples : []
        var values = []
        for (var s = 0; s < list.length; ++s) {
            var v = Number(list[s])
            values.push(isFinite(v) ? v : from)
        }
        var n = values.length
        if (n < 2 || width <= 0 || height <= 0)
            return

        var top = to
        if (autoScale) {
            for (s = 0; s < n; ++s)
                top = Math.max(top, values[s])
        }
        var range = Math.max(1e-9, top - from)
        var step = width / Math.max(1, span - 1)
        var x0 = width - (n - 1) * step
        var yOf = function(value) {
            return height - 1 - Math.max(0, Math.min(1, (value - from) / range)) * (height - 2)
        }
        var base = height
        if (zeroLine && from < 0) {
            base = yOf(0)
            dotted(ctx, Math.round(base), 2, Qt.rgba(lineColor.r, lineColor.g, lineColor.b, 0.45))
        }

        ctx.beginPath()
        ctx.moveTo(x0, base)
        for (s = 0; s < n; ++s)
            ctx.lineTo(x0 + s * step, yOf(values[s]))
        ctx.lineTo(x0 + (n - 1) * step, base)
        ctx.closePath()
        ctx.fillStyle = Qt.rgba(lineColor.r, lineColor.g, lineColor.b, 0.18)
        ctx.fill()

        ctx.beginPath()
        for (s = 0; s < n; ++s) {
            if (s === 0)
                ctx.moveTo(x0, yOf(values[0]))
            else
                ctx.lineTo(x0 + s * step, yOf(values[s]))
        }
        ctx.strokeStyle = lineColor
        ctx.lineWidth = 1.5
        ctx.stroke()
    }
}
