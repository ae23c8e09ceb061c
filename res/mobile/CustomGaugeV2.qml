import QtQuick
import Holmer.kelb.utility 1.0
import "GaugeMath.js" as GaugeMath

// A flat round gauge: a dark face with the sector from zero to the value
// left light, an accent arc over it, marks and upright labels lit where the
// value covers them, a short needle dash, and the value, unit and type in
// the middle. Angles run clockwise from twelve o'clock and are not clamped.
Item {
    id: gauge
    property real value: 0
    property real minimumValue: 0
    property real maximumValue: 100
    property real labelStep: 10
    property real minAngle: -144
    property real maxAngle: 144
    property string unitText: ""
    property string typeText: ""
    property string tickmarkSuffix: ""
    property real tickmarkScale: 1
    property color traceColor: Utility.getAppHexColor("lightAccent")
    readonly property int minorTickmarkCount: 4
    readonly property real tickmarkInset: 2
    readonly property real labelInset: 0.28 * radius
    readonly property real radius: Math.min(width, height) / 2
    readonly property int majorCount: GaugeMath.majorCount(minimumValue, maximumValue, labelStep)
    readonly property var labelTexts: GaugeMath.labels(minimumValue, maximumValue, labelStep, tickmarkScale,
                                                       tickmarkSuffix)
    readonly property string valueText: Number(value).toFixed(0)

    implicitWidth: 200
    implicitHeight: 200

    function angleOf(v) {
        return GaugeMath.angleOf(v, minimumValue, maximumValue, minAngle, maxAngle, true)
    }

    function rad(deg) {
        return (deg - 90) * Math.PI / 180
    }

    onValueChanged: face.requestPaint()
    onMinimumValueChanged: face.requestPaint()
    onMaximumValueChanged: face.requestPaint()
    onLabelStepChanged: face.requestPaint()
    onTraceColorChanged: face.requestPaint()
    onWidthChanged: face.requestPaint()
    onHeightChanged: face.requestPaint()

    Canvas {
        id: face
        anchors.centerIn: parent
        width: gauge.radius * 2
        height: width
        onPaint: {
            var ctx = getContext("2d")
            var R = gauge.radius
            ctx.reset()
            if (R <= 0)
                return
            ctx.save()
            ctx.translate(R, R)

            var a0 = gauge.angleOf(0)
            var aV = gauge.angleOf(gauge.value)
            var from = gauge.rad(Math.min(a0, aV))
            var to = gauge.rad(Math.max(a0, aV))

            ctx.beginPath()
            ctx.arc(0, 0, R * 0.99, 0, 2 * Math.PI)
            ctx.fillStyle = Utility.getAppHexColor("darkBackground")
            ctx.fill()
            if (aV !== a0) {
                ctx.beginPath()
                ctx.moveTo(0, 0)
                ctx.arc(0, 0, R * 0.99, from, to)
                ctx.closePath()
                ctx.fillStyle = Utility.getAppHexColor("normalBackground")
                ctx.fill()
            }
            ctx.beginPath()
            ctx.arc(0, 0, R * 0.99, 0, 2 * Math.PI)
            ctx.lineWidth = 1
            ctx.strokeStyle = Utility.getAppHexColor("normalText")
            ctx.stroke()

            if (aV !== a0) {
                ctx.beginPath()
                ctx.arc(0, 0, R * 0.95, from, to)
                ctx.lineWidth = R * 0.1
                ctx.strokeStyle = gauge.traceColor
                ctx.stroke()
            }

            var n = gauge.majorCount
            var lo = gauge.minimumValue
            var lit = Utility.getAppHexColor("lightText")
            var dimMajor = Utility.getAppHexColor("lightestBackground")
            var dimMinor = Utility.getAppHexColor("normalText")
            for (var i = 0; i < n; i++) {
                var v = lo + i * gauge.labelStep
                var a = gauge.angleOf(v)
                var covered = GaugeMath.covered(v, gauge.value)
                ctx.save()
                ctx.rotate(a * Math.PI / 180)
                ctx.fillStyle = covered ? lit : dimMajor
                ctx.fillRect(-1, -R + gauge.tickmarkInset, 2, R * 0.09)
                ctx.restore()
                if (i < n - 1) {
                    for (var j = 1; j <= gauge.minorTickmarkCount; j++) {
                        var mv = v + j * gauge.labelStep / (gauge.minorTickmarkCount + 1)
                        ctx.save()
                        ctx.rotate(gauge.angleOf(mv) * Math.PI / 180)
                        ctx.fillStyle = GaugeMath.covered(mv, gauge.value) ? lit : dimMinor
                        ctx.fillRect(-0.75, -R + gauge.tickmarkInset, 1.5, R * 0.05)
                        ctx.restore()
                    }
                }
                var lr = R - gauge.labelInset
                ctx.fillStyle = covered ? lit : dimMajor
                ctx.font = Math.max(1, Math.round(R * 0.15)) + "px sans-serif"
                ctx.textAlign = "center"
                ctx.textBaseline = "middle"
                ctx.fillText(gauge.labelTexts[i], lr * Math.cos(gauge.rad(a)), lr * Math.sin(gauge.rad(a)))
            }

            // The needle dash with its glow.
            ctx.save()
            ctx.rotate(aV * Math.PI / 180)
            ctx.lineCap = "round"
            ctx.beginPath()
            ctx.moveTo(0, -R * 0.82)
            ctx.lineTo(0, -R * 0.64)
            ctx.lineWidth = R * 0.08
            ctx.strokeStyle = Utility.getAppHexColor("lightAccent")
            ctx.stroke()
            ctx.lineWidth = R * 0.04
            ctx.strokeStyle = Utility.getAppHexColor("darkAccent")
            ctx.stroke()
            ctx.restore()
            ctx.restore()
        }
    }

    Column {
        anchors.centerIn: parent
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            color: Utility.getAppHexColor("lightText")
            font.pixelSize: Math.max(1, gauge.radius * 0.15)
            textFormat: Text.PlainText
            text: gauge.typeText
        }
        Text {
            objectName: "valueText"
            anchors.horizontalCenter: parent.horizontalCenter
            color: Utility.getAppHexColor("lightText")
            font.pixelSize: Math.max(1, gauge.radius * 0.3)
            textFormat: Text.PlainText
            text: gauge.valueText
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            color: Utility.getAppHexColor("lightText")
            font.pixelSize: Math.max(1, gauge.radius * 0.15)
            textFormat: Text.PlainText
            text: gauge.unitText
        }
    }
}
