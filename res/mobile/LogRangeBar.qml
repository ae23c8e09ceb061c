import QtQuick
import Holmer.kelb.utility 1.0

// The log screen's navigation bar: the first charted field over the whole
// log, the span on screen outlined and the rest dimmed.
Item {
    id: bar
    property var logModel: null
    property int field: -1
    property real timeMin: 0
    property real timeMax: 0
    property real t0: 0
    property real t1: 0

    // Asks the page for a new span; the page keeps it inside the log.
    signal spanRequested(real t0, real t1)

    height: 54

    function repaint() {
        canvas.requestPaint()
    }

    function timeAt(x) {
        return timeMin + x / Math.max(1, width) * (timeMax - timeMin)
    }
    function xAt(t) {
        return (t - timeMin) / Math.max(1e-12, timeMax - timeMin) * width
    }

    Canvas {
        id: canvas
        anchors.fill: parent
        onPaint: {
            var ctx = getContext("2d")
            var w = width
            var h = height
            ctx.reset()
            ctx.fillStyle = Utility.getAppHexColor("darkBackground")
            ctx.fillRect(0, 0, w, h)
            if (!bar.logModel || !(bar.timeMax > bar.timeMin))
                return
            if (bar.field >= 0) {
                var env = bar.logModel.envelope(bar.field, bar.timeMin, bar.timeMax, Math.max(1, Math.floor(w)))
                if (env.n > 0 && isFinite(env.min)) {
                    var span = env.max - env.min
                    if (span === 0)
                        span = 1
                    ctx.strokeStyle = Utility.getAppHexColor("disabledText")
                    ctx.lineWidth = 1
                    ctx.beginPath()
                    for (var c = 0; c < env.n; c++) {
                        var y = h - 3 - (env.hi[c] - env.min) / span * (h - 6)
                        if (c === 0)
                            ctx.moveTo(env.px[c] + 0.5, y)
                        else
                            ctx.lineTo(env.px[c] + 0.5, y)
                    }
                    ctx.stroke()
                }
            }
            var x0 = bar.xAt(bar.t0)
            var x1 = bar.xAt(bar.t1)
            ctx.fillStyle = "rgba(0, 0, 0, 0.45)"
            ctx.fillRect(0, 0, Math.max(0, x0), h)
            ctx.fillRect(x1, 0, Math.max(0, w - x1), h)
            ctx.strokeStyle = Utility.getAppHexColor("lightAccent")
            ctx.lineWidth = 2
            ctx.strokeRect(x0 + 1, 1, Math.max(1, x1 - x0 - 2), h - 2)
        }
    }

    PinchArea {
        anchors.fill: parent
        property real startT0: 0
        property real startT1: 0
        property real frac: 0.5
        onPinchStarted: function(p) {
            startT0 = bar.t0
            startT1 = bar.t1
            frac = (bar.timeAt(p.center.x) - startT0) / Math.max(1e-12, startT1 - startT0)
        }
        onPinchUpdated: function(p) {
            if (p.scale <= 0.05)
                return
            var f = Math.max(0, Math.min(1, frac))
            var pivot = startT0 + f * (startT1 - startT0)
            var span = (startT1 - startT0) / p.scale
            bar.spanRequested(pivot - f * span, pivot + (1 - f) * span)
        }

        MouseArea {
            anchors.fill: parent
            property real pressX: 0
            property real pressT0: 0
            onPressed: function(m) {
                var t = bar.timeAt(m.x)
                var width = bar.t1 - bar.t0
                if (t < bar.t0 || t > bar.t1) {
                    bar.spanRequested(t - width / 2, t + width / 2)
                }
                pressX = m.x
                pressT0 = bar.t0
            }
            onPositionChanged: function(m) {
                var width = bar.t1 - bar.t0
                var dt = (m.x - pressX) * (bar.timeMax - bar.timeMin) / Math.max(1, bar.width)
                bar.spanRequested(pressT0 + dt, pressT0 + dt + width)
            }
        }
    }
}
