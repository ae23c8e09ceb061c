import QtQuick
import Holmer.kelb.utility 1.0
import "GaugeMath.js" as GaugeMath

// A round gauge: a needle nib over a glowing trace from zero, major and minor
// marks with upright labels, covered marks lit, and the value, unit and type
// in the middle. Angles run clockwise from twelve o'clock.
Item {
    id: gauge
    property real value: 0
    property real minimumValue: 0
    property real maximumValue: 100
    property real labelStep: 10
    property real minAngle: -140
    property real maxAngle: 140
    property int minorTickmarkCount: 4
    property string unitText: ""
    property string typeText: ""
    property string tickmarkSuffix: ""
    property real tickmarkScale: 1
    property int precision: 0
    property color nibColor: Utility.getAppHexColor("tertiary2")
    property color traceColor: Qt.lighter(nibColor, 1.5)
    property color coveredColor: Utility.getAppHexColor("lightText")
    property color uncoveredColor: Utility.getAppHexColor("disabledText")
    property bool tickmarksVisible: true
    property bool centerTextVisible: true
    property real shownValue: value
    readonly property real radius: width / 2
    readonly property int majorCount: GaugeMath.majorCount(minimumValue, maximumValue, labelStep)
    readonly property var labelTexts: GaugeMath.labels(minimumValue, maximumValue, labelStep, tickmarkScale,
                                                       tickmarkSuffix)

    height: width
    Behavior on shownValue {
        NumberAnimation {
            duration: 100
            easing.type: Easing.OutCirc
        }
    }

    function rad(deg) {
        return (deg - 90) * Math.PI / 180
    }

    onShownValueChanged: face.requestPaint()
    onMinimumValueChanged: face.requestPaint()
    onMaximumValueChanged: face.requestPaint()
    onLabelStepChanged: face.requestPaint()
    onNibColorChanged: face.requestPaint()
    onWidthChanged: face.requestPaint()

    Canvas {
        id: face
        anchors.fill: parent
        onPaint: {
            var ctx = getContext("2d")
            var R = gauge.radius
            ctx.reset()
            if (R <= 0)
                return
            ctx.save()
            ctx.translate(R, R)
            // Face and bezel.
            ctx.beginPath()
            ctx.arc(0, 0, R * 0.98, 0, 2 * Math.PI)
            ctx.fillStyle = Utility.getAppHexColor(Utility.isDarkMode() ? "darkBackground" : "normalBackground")
            ctx.fill()
            ctx.lineWidth = R * 0.02
            ctx.strokeStyle = Utility.getAppHexColor("lightestBackground")
            ctx.stroke()
            ctx.beginPath()
            ctx.arc(0, 0, R * 0.94, 0, 2 * Math.PI)
            ctx.lineWidth = R * 0.01
            ctx.stroke()

            var lo = gauge.minimumValue
            var hi = gauge.maximumValue
            var a0 = GaugeMath.angleOf(0, lo, hi, gauge.minAngle, gauge.maxAngle)
            var aV = GaugeMath.angleOf(gauge.shownValue, lo, hi, gauge.minAngle, gauge.maxAngle)

            // Trace from zero to the needle.
            if (aV !== a0) {
                ctx.beginPath()
                ctx.arc(0, 0, R * 0.88 - R * 0.1, gauge.rad(Math.min(a0, aV)), gauge.rad(Math.max(a0, aV)))
                ctx.lineWidth = R * 0.2
                var g = ctx.createRadialGradient(0, 0, R * 0.68, 0, 0, R * 0.88)
                g.addColorStop(0, "transparent")
                g.addColorStop(1, gauge.traceColor)
                ctx.strokeStyle = g
                ctx.stroke()
            }

            if (gauge.tickmarksVisible && gauge.majorCount > 0) {
                var n = gauge.majorCount
                var span = gauge.maxAngle - gauge.minAngle
                for (var i = 0; i < n; i++) {
                    var v = lo + i * gauge.labelStep
                    var a = gauge.minAngle + i * gauge.labelStep / (hi - lo) * span
                    var lit = GaugeMath.covered(v, gauge.shownValue)
                    ctx.save()
                    ctx.rotate(a * Math.PI / 180)
                    ctx.fillStyle = lit ? gauge.coveredColor : gauge.uncoveredColor
                    ctx.fillRect(-R * 0.01, -R + R * 0.07, R * 0.02, R * 0.1)
                    ctx.restore()
                    if (i < n - 1) {
                        for (var j = 1; j <= gauge.minorTickmarkCount; j++) {
                            var mv = v + j * gauge.labelStep / (gauge.minorTickmarkCount + 1)
                            var ma = a + j * gauge.labelStep / (hi - lo) * span / (gauge.minorTickmarkCount + 1)
                            ctx.save()
                            ctx.rotate(ma * Math.PI / 180)
                            ctx.fillStyle = GaugeMath.covered(mv, gauge.shownValue) ? gauge.coveredColor
                                                                                    : gauge.uncoveredColor
                            ctx.fillRect(-R * 0.0075, -R + R * 0.07, R * 0.015, R * 0.07)
                            ctx.restore()
                        }
                    }
                    var lr = R - R * 0.34
                    ctx.fillStyle = lit ? gauge.coveredColor : gauge.uncoveredColor
                    ctx.font = Math.max(1, Math.round(R * 0.12)) + "px sans-serif"
                    ctx.textAlign = "center"
                    ctx.textBaseline = "middle"
                    ctx.fillText(gauge.labelTexts[i], lr * Math.cos(gauge.rad(a)), lr * Math.sin(gauge.rad(a)))
                }
            }

            // The nib near the rim.
            ctx.save()
            ctx.rotate(aV * Math.PI / 180)
            var ng = ctx.createLinearGradient(-R * 0.03, 0, R * 0.03, 0)
            ng.addColorStop(0, Qt.darker(gauge.nibColor, 1.3))
            ng.addColorStop(0.5 + 0.4 * Math.sin(aV * Math.PI / 180), gauge.nibColor)
            ng.addColorStop(1, Qt.darker(gauge.nibColor, 1.3))
            ctx.fillStyle = ng
            ctx.fillRect(-R * 0.03, -R * 0.9, R * 0.06, R * 0.2)
            ctx.restore()
            ctx.restore()
        }
    }

    Column {
        anchors.centerIn: parent
        visible: gauge.centerTextVisible
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            color: gauge.coveredColor
            font.pixelSize: Math.max(1, gauge.radius * 0.12)
            textFormat: Text.PlainText
            text: gauge.typeText.toUpperCase()
        }
        Text {
            objectName: "valueText"
            anchors.horizontalCenter: parent.horizontalCenter
            color: gauge.coveredColor
            font.pixelSize: Math.max(1, gauge.radius * 0.3)
            textFormat: Text.PlainText
            text: gauge.value.toFixed(gauge.precision)
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            color: gauge.coveredColor
            font.pixelSize: Math.max(1, gauge.radius * 0.12)
            textFormat: Text.PlainText
            text: gauge.unitText.toUpperCase()
        }
    }

    // Glass glare over the face.
    Rectangle {
        anchors.centerIn: parent
        width: gauge.width * 0.9
        height: width
        radius: width / 2
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#18FFFFFF" }
            GradientStop { position: 0.5; color: "#00FFFFFF" }
        }
    }
}
