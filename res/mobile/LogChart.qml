import QtQuick
import QtQuick.Controls
import Holmer.kelb.utility 1.0
import "LogMath.js" as LogMath

// One panel of the log screen: a legend line and a chart of the panel's
// fields over the span on screen, drawn from the model's envelope, one
// stroke per pixel column.
Item {
    id: chart
    property var logModel: null
    property var panel: ({ title: "", fields: [] })
    property var fieldInfo: []
    property var values: []
    property real t0: 0
    property real t1: 0
    property real cursorT: -1
    // Paints only while near the visible part of the page, or for an image.
    property bool active: true
    readonly property int axisWidth: 54
    readonly property int canvasHeight: 128
    // A wide line over a long zigzag is filled as one huge outline whose
    // every scanline crosses thousands of edges; stroked in short runs that
    // meet at a shared point it looks the same and paints several times
    // faster.
    readonly property int strokeColumns: 16
    // What the last paint drew, for the page's checks: per field its range
    // and labels.
    property var drawn: []
    property int paintCount: 0

    signal tapped(real t)
    signal pinchZoom(real factor, real frac)

    height: 150

    function repaint() {
        if (active)
            canvas.requestPaint()
    }
    onActiveChanged: repaint()

    function fieldName(idx) {
        return fieldInfo[idx] !== undefined ? fieldInfo[idx].name : ""
    }
    function valueText(idx) {
        return values[idx] !== undefined ? values[idx].value : ""
    }

    Row {
        id: legend
        x: 4
        height: 22
        spacing: 8
        clip: true
        width: parent.width - 8
        Text {
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            font.bold: true
            font.pixelSize: 11
            color: Utility.getAppHexColor("lightText")
            text: String(chart.panel.title).toUpperCase()
        }
        Repeater {
            model: chart.panel.fields
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 3
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8
                    height: 8
                    radius: 4
                    color: LogMath.seriesColor(index)
                }
                Text {
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: Utility.getAppHexColor("lightText")
                    text: chart.fieldName(modelData) + " " + chart.valueText(modelData)
                }
            }
        }
    }

    Canvas {
        id: canvas
        objectName: "chartCanvas"
        y: legend.height
        width: parent.width
        height: chart.canvasHeight

        onPaint: {
            var ctx = getContext("2d")
            var w = width
            var h = height
            var ax = chart.axisWidth
            ctx.reset()
            ctx.fillStyle = Utility.getAppHexColor("normalBackground")
            ctx.fillRect(0, 0, w, h)
            ctx.strokeStyle = Utility.getAppHexColor("lightestBackground")
            ctx.lineWidth = 1
            ctx.beginPath()
            for (var g = 1; g <= 3; g++) {
                var gy = Math.round(h * g / 4) + 0.5
                ctx.moveTo(ax, gy)
                ctx.lineTo(w, gy)
            }
            ctx.stroke()

            var drawn = []
            var fields = chart.panel.fields
            var columns = Math.max(1, Math.floor(w - ax))
            if (chart.logModel && chart.t1 > chart.t0) {
                for (var i = 0; i < fields.length; i++) {
                    var idx = fields[i]
                    var env = chart.logModel.envelope(idx, chart.t0, chart.t1, columns)
                    if (env.n < 1 || !isFinite(env.min))
                        continue
                    var range = LogMath.chartRange(env.min, env.max)
                    var colour = LogMath.seriesColor(i)
                    var px = env.px
                    var hi = env.hi
                    var lo = env.lo
                    ctx.strokeStyle = colour
                    ctx.lineWidth = 1.5
                    ctx.beginPath()
                    var lastX = 0
                    var lastY = 0
                    for (var c = 0; c < env.n; c++) {
                        var x = ax + px[c] + 0.5
                        var yHi = LogMath.yOf(hi[c], range, h)
                        if (c === 0) {
                            ctx.moveTo(x, yHi)
                        } else if (c % chart.strokeColumns === 0) {
                            ctx.stroke()
                            ctx.beginPath()
                            ctx.moveTo(lastX, lastY)
                            ctx.lineTo(x, yHi)
                        } else {
                            ctx.lineTo(x, yHi)
                        }
                        lastX = x
                        lastY = yHi
                        if (lo[c] !== hi[c]) {
                            lastY = LogMath.yOf(lo[c], range, h)
                            ctx.lineTo(x, lastY)
                        }
                    }
                    ctx.stroke()
                    var entry = { field: idx, lo: range.lo, hi: range.hi, top: "", bottom: "" }
                    if (i < 2) {
                        var info = chart.fieldInfo[idx]
                        var dec = LogMath.labelDecimals(info ? info.precision : 0, env.min, env.max)
                        entry.top = LogMath.labelText(env.max, dec)
                        entry.bottom = LogMath.labelText(env.min, dec)
                        ctx.fillStyle = colour
                        ctx.font = "9px sans-serif"
                        ctx.textAlign = i === 0 ? "right" : "left"
                        var lx = i === 0 ? ax - 3 : ax + 3
                        ctx.textBaseline = "top"
                        ctx.fillText(entry.top, lx, 1)
                        ctx.textBaseline = "bottom"
                        ctx.fillText(entry.bottom, lx, h - 1)
                    }
                    drawn.push(entry)
                }
                if (chart.cursorT >= chart.t0 && chart.cursorT <= chart.t1) {
                    var cx = Math.round(ax + (chart.cursorT - chart.t0) / (chart.t1 - chart.t0) * columns) + 0.5
                    ctx.strokeStyle = Utility.getAppHexColor("lightText")
                    ctx.lineWidth = 1
                    ctx.beginPath()
                    ctx.moveTo(cx, 0)
                    ctx.lineTo(cx, h)
                    ctx.stroke()
                }
            }
            chart.drawn = drawn
            chart.paintCount++
        }

        PinchArea {
            id: pinch
            anchors.fill: parent
            property real lastScale: 1
            onPinchStarted: lastScale = 1
            onPinchUpdated: function(p) {
                if (p.scale <= 0.05)
                    return
                var factor = p.scale / lastScale
                lastScale = p.scale
                var frac = (p.center.x - chart.axisWidth) / Math.max(1, canvas.width - chart.axisWidth)
                chart.pinchZoom(factor, frac)
            }
            MouseArea {
                anchors.fill: parent
                // One finger scrolls the page; a tap places the cursor.
                preventStealing: false
                onClicked: function(m) {
                    var frac = (m.x - chart.axisWidth) / Math.max(1, canvas.width - chart.axisWidth)
                    frac = Math.max(0, Math.min(1, frac))
                    chart.tapped(chart.t0 + frac * (chart.t1 - chart.t0))
                }
            }
        }
    }
}
