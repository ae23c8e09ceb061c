import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.simpletheme 1.0

// A dense live monitor of the controller, laid out like a terminal system
// monitor: a big rolling power graph, small graphs with their value now and
// peak, and a run capture whose peaks stay on screen. Green on black by day,
// the night theme's red at night.
Rectangle {
    id: page

    property int span: 300
    property var hist: ({})
    property var now: ({})
    property var peak: ({})
    property bool running: false
    property var runPeak: ({})
    property real runStartS: 0
    property real runLenS: 0
    // Seconds since the page opened, counted from samples.
    property real clockS: 0
    property var commands: KelbIf.commands()

    readonly property bool night: SimpleTheme.night
    readonly property color ink: night ? "#ff4a33" : "#49e07a"
    readonly property color dim: night ? "#7a2216" : "#2c6b40"
    readonly property color guide: night ? "#2a0806" : "#12301c"
    readonly property color textColor: night ? "#ff8a6a" : "#c9e8d2"

    readonly property var metrics: [
        { key: "power", title: "power", unit: "W", decimals: 0 },
        { key: "phase", title: "phase", unit: "A", decimals: 0 },
        { key: "batt", title: "battery", unit: "A", decimals: 1 },
        { key: "duty", title: "duty", unit: "%", decimals: 0 },
        { key: "rpm", title: "erpm", unit: "", decimals: 0 },
        { key: "speed", title: "speed", unit: "km/h", decimals: 1 },
        { key: "volts", title: "volts", unit: "V", decimals: 1 },
        { key: "fet", title: "ctrl temp", unit: "°C", decimals: 0 },
        { key: "motor", title: "motor temp", unit: "°C", decimals: 0 }
    ]

    signal done()

    color: "black"

    function metric(key) {
        for (var i = 0; i < metrics.length; ++i) {
            if (metrics[i].key === key)
                return metrics[i]
        }
        return null
    }

    function num(x) {
        var n = Number(x)
        return isFinite(n) ? n : 0
    }

    function valuesOf(v) {
        var n = Math.max(num(v.num_kelbs), 1)
        var ds = KelbIf.dashSpeed(num(v.speed), num(v.current_motor) / n)
        return {
            power: num(v.current_in) * num(v.v_in),
            phase: Math.abs(num(v.current_motor)),
            batt: num(v.current_in),
            duty: Math.abs(num(v.duty_now)) * 100,
            rpm: Math.abs(num(v.rpm)),
            speed: Math.abs(num(ds.speed)) * 3.6,
            volts: num(v.v_in),
            fet: num(v.temp_mos),
            motor: num(v.temp_motor)
        }
    }

    function addSample(v, dt) {
        clockS += dt
        var x = valuesOf(v)
        var h = {}, n = {}, p = {}, rp = {}
        for (var k in runPeak)
            rp[k] = runPeak[k]
        for (var i = 0; i < metrics.length; ++i) {
            var key = metrics[i].key
            var list = (hist[key] || []).slice()
            list.push(x[key])
            if (list.length > span)
                list.splice(0, list.length - span)
            h[key] = list
            n[key] = x[key]
            p[key] = peak[key] === undefined ? x[key] : Math.max(peak[key], x[key])
            if (running)
                rp[key] = rp[key] === undefined ? x[key] : Math.max(rp[key], x[key])
        }
        hist = h
        now = n
        peak = p
        if (running) {
            runPeak = rp
            runLenS = clockS - runStartS
        }
    }

    function startRun() {
        runPeak = {}
        runStartS = clockS
        runLenS = 0
        running = true
    }

    function stopRun() {
        running = false
    }

    function fmt(m, x) {
        var info = metric(m)
        if (x === undefined || x === null || !info)
            return "--"
        return Number(x).toFixed(info.decimals) + (info.unit !== "" ? " " + info.unit : "")
    }

    function lowest(arr) {
        if (!arr || arr.length === 0)
            return 0
        var low = arr[0]
        for (var i = 1; i < arr.length; ++i)
            low = Math.min(low, arr[i])
        return low
    }

    function graphFrom(m) {
        var low = lowest(hist[m])
        if (m === "volts")
            return low
        if (m === "power" || m === "batt")
            return Math.min(0, low)
        return 0
    }

    function clockText() {
        var s = Math.floor(clockS + 1e-6)
        var sec = s % 60
        return Math.floor(s / 60) + ":" + (sec < 10 ? "0" : "") + sec
    }

    Connections {
        target: page.commands
        enabled: page.visible
        function onValuesSetupReceived(values, mask) { page.addSample(values, 0.1) }
    }

    component Box: Item {
        id: box
        property string title
        property string label
        property color titleColor: page.ink
        default property alias content: inner.data
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 7
            color: "transparent"
            radius: 3
            border.width: 1
            border.color: page.dim
        }
        Rectangle {
            x: 8
            width: titleText.implicitWidth + 6
            height: titleText.implicitHeight
            color: "black"
            Text {
                id: titleText
                x: 3
                text: box.title
                color: box.titleColor
                font.family: "monospace"
                font.pixelSize: 12
                font.bold: true
            }
        }
        Rectangle {
            anchors.right: parent.right
            anchors.rightMargin: 8
            visible: box.label !== ""
            width: labelText.implicitWidth + 6
            height: labelText.implicitHeight
            color: "black"
            Text {
                id: labelText
                x: 3
                text: box.label
                color: page.textColor
                font.family: "monospace"
                font.pixelSize: 12
            }
        }
        Item {
            id: inner
            anchors.fill: parent
            anchors.topMargin: 20
            anchors.margins: 6
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 8
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            Text {
                text: "‹"
                color: page.ink
                font.pixelSize: 22
                font.family: "monospace"
                MouseArea {
                    objectName: "dynoBack"
                    anchors.fill: parent
                    anchors.margins: -10
                    onClicked: page.done()
                }
            }
            Text {
                text: "dyno"
                color: page.ink
                font.pixelSize: 15
                font.bold: true
                font.family: "monospace"
                Layout.fillWidth: true
            }
            Text {
                objectName: "dynoClock"
                text: "up " + page.clockText()
                color: page.textColor
                font.pixelSize: 13
                font.family: "monospace"
            }
        }

        Box {
            Layout.fillWidth: true
            Layout.preferredHeight: 190
            title: "power"
            label: page.fmt("power", page.now.power) + "  peak " + page.fmt("power", page.peak.power)
            SimpleSpark {
                anchors.fill: parent
                samples: page.hist.power || []
                from: page.graphFrom("power")
                zeroLine: true
                span: page.span
                lineColor: page.ink
                guideColor: page.guide
            }
        }

        GridLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            columns: 2
            rowSpacing: 6
            columnSpacing: 6
            Repeater {
                model: page.metrics.slice(1)
                Box {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredWidth: 1
                    title: modelData.title
                    label: page.fmt(modelData.key, page.now[modelData.key])
                    SimpleSpark {
                        anchors.fill: parent
                        anchors.bottomMargin: 14
                        samples: page.hist[modelData.key] || []
                        from: page.graphFrom(modelData.key)
                        zeroLine: modelData.key === "batt"
                        span: page.span
                        lineColor: page.ink
                        guideColor: page.guide
                    }
                    Text {
                        anchors.bottom: parent.bottom
                        text: "peak " + page.fmt(modelData.key, page.peak[modelData.key])
                        color: page.textColor
                        opacity: 0.8
                        font.pixelSize: 11
                        font.family: "monospace"
                    }
                }
            }
        }

        Box {
            Layout.fillWidth: true
            Layout.preferredHeight: 78
            title: page.running ? "run ●" : "run"
            label: page.runLenS > 0 ? page.runLenS.toFixed(1) + " s" : ""
            Text {
                objectName: "runText"
                anchors.left: parent.left
                anchors.right: runButton.left
                anchors.verticalCenter: parent.verticalCenter
                text: page.runPeak.power === undefined
                      ? "Start, ride a pull, Stop: its peaks stay here"
                      : "pwr " + page.fmt("power", page.runPeak.power) + "  ph " + page.fmt("phase", page.runPeak.phase)
                        + "  spd " + page.fmt("speed", page.runPeak.speed)
                color: page.textColor
                wrapMode: Text.Wrap
                font.family: "monospace"
                font.pixelSize: 12
            }
            Rectangle {
                id: runButton
                objectName: "runButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 70
                height: 30
                color: "black"
                border.width: 1
                border.color: page.ink
                Text {
                    anchors.centerIn: parent
                    text: page.running ? "stop" : "start"
                    color: page.ink
                    font.pixelSize: 13
                    font.bold: true
                    font.family: "monospace"
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: page.running ? page.stopRun() : page.startRun()
                }
            }
        }
    }
}
