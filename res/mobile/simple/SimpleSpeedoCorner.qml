import QtQuick

// One of the overlay's corner bars: a track hugging the screen's corner,
// lit along its length, with the metric's figure beyond its end. Drawn for
// the top left corner and mirrored for the others.
Item {
    id: bar

    property string corner: "tl"
    property real fill: 0.0
    property color barColor: "white"
    property string text: ""
    property string part: ""
    property bool fault: false
    property bool flashing: true
    property bool faultOn: false
    property real dp: 1
    property real radius: 40 * dp
    property real thickness: 8 * dp
    property real run: 60 * dp
    readonly property color faultColor: "#8a1fb0"

    readonly property real m: thickness / 2 + 2 * dp
    readonly property real r: Math.max(radius - m, thickness)
    readonly property real trackLength: 2 * run + Math.PI * r / 2
    readonly property real litLength: trackLength * Math.max(0, Math.min(1, fill))
    readonly property real fontSize: 13 * dp
    readonly property bool atRight: corner === "tr" || corner === "br"
    readonly property bool atBottom: corner === "bl" || corner === "br"
    readonly property bool faultShown: fault && faultOn

    // The first length px of the track as points, top-left form.
    function trackPoints(length) {
        var pts = [Qt.point(m, m + r + run)]
        var up = Math.min(length, run)
        pts.push(Qt.point(m, m + r + run - up))
        var left = length - up
        if (left <= 0)
            return pts
        var arc = Math.min(left, Math.PI * r / 2)
        var a = arc / r
        var steps = Math.max(2, Math.ceil(a / 0.08))
        for (var k = 1; k <= steps; ++k) {
            var t = Math.PI + a * k / steps
            pts.push(Qt.point(m + r + r * Math.cos(t), m + r + r * Math.sin(t)))
        }
        left -= arc
        if (left <= 0)
            return pts
        var along = Math.min(left, run)
        pts.push(Qt.point(m + r + along, m))
        return pts
    }

    function faint(c) {
        return Qt.rgba(c.r * 0.14, c.g * 0.14, c.b * 0.14, 1)
    }

    implicitWidth: m + r + run + 6 * dp + figures.width + 4 * dp
    implicitHeight: m + r + run + m

    onFaultChanged: faultOn = fault && flashing

    Timer {
        interval: 500
        repeat: true
        running: bar.fault && bar.flashing
        onRunningChanged: {
            if (running)
                bar.faultOn = true
            else if (!bar.fault)
                bar.faultOn = false
        }
        onTriggered: bar.faultOn = !bar.faultOn
    }

    Canvas {
        id: canvas

        anchors.fill: parent
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            ctx.save()
            if (bar.atRight) {
                ctx.translate(width, 0)
                ctx.scale(-1, 1)
            }
            if (bar.atBottom) {
                ctx.translate(0, height)
                ctx.scale(1, -1)
            }
            ctx.lineWidth = bar.thickness
            ctx.lineCap = "butt"
            ctx.lineJoin = "round"
            var strokes = [[bar.trackLength, bar.faultShown ? bar.faultColor : bar.faint(bar.barColor)],
                           [bar.litLength, bar.faultShown ? bar.faultColor : bar.barColor]]
            for (var s = 0; s < strokes.length; ++s) {
                if (strokes[s][0] <= 0)
                    continue
                var pts = bar.trackPoints(strokes[s][0])
                ctx.strokeStyle = strokes[s][1]
                ctx.beginPath()
                ctx.moveTo(pts[0].x, pts[0].y)
                for (var i = 1; i < pts.length; ++i)
                    ctx.lineTo(pts[i].x, pts[i].y)
                ctx.stroke()
            }
            ctx.restore()
        }
    }

    Connections {
        target: bar
        function onFillChanged() { canvas.requestPaint() }
        function onBarColorChanged() { canvas.requestPaint() }
        function onFaultShownChanged() { canvas.requestPaint() }
        function onWidthChanged() { canvas.requestPaint() }
        function onHeightChanged() { canvas.requestPaint() }
        function onCornerChanged() { canvas.requestPaint() }
        function onRadiusChanged() { canvas.requestPaint() }
        function onThicknessChanged() { canvas.requestPaint() }
    }

    Row {
        id: figures

        x: bar.atRight ? bar.width - (bar.m + bar.r + bar.run + 6 * bar.dp) - width : bar.m + bar.r + bar.run + 6 * bar.dp
        y: {
            var centre = Math.max(bar.m, height / 2 + 2 * bar.dp)
            return bar.atBottom ? bar.height - centre - height / 2 : centre - height / 2
        }
        spacing: 1 * bar.dp

        Text {
            id: figure

            text: bar.text
            color: bar.faultShown ? bar.faultColor : bar.barColor
            font.pixelSize: bar.fontSize
            font.bold: true
            style: Text.Outline
            styleColor: "black"
            textFormat: Text.PlainText
        }
        Text {
            visible: bar.part !== ""
            y: figure.baselineOffset - baselineOffset
            text: bar.part
            color: figure.color
            font.pixelSize: bar.fontSize * 0.7
            font.bold: true
            style: Text.Outline
            styleColor: "black"
            textFormat: Text.PlainText
        }
    }
}
