import QtQuick
import Qt.labs.settings
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.camerafeed 1.0
import Holmer.kelb.simplescales 1.0
import Holmer.kelb.simpletheme 1.0
import Holmer.kelb.simpletrip 1.0
import "DashLayout.js" as DashLayout

// The riding dash: a dark head-up display laid out like an equalizer. Purple
// on a gauge always means past what the vehicle can sustain.
Item {
    id: dash

    signal done()

    // Set by an embedding.
    property bool preview: false
    property var layoutOverride: null
    property bool forceDemo: false
    property bool autoDemo: true
    property bool appInFront: Qt.application.state === Qt.ApplicationActive
    // Demo start point, for miniatures that play in step.
    property real demoStartS: 0

    // The time in ms; a test puts its own clock here.
    property var timeSource: function() { return Date.now() }
    // Where the controller's limits are read; a test may hand in its own.
    property var mcConf: KelbIf.mcConfig()
    property var commands: KelbIf.commands()

    property bool connected: KelbIf.isPortConnected()
    readonly property bool demoing: forceDemo || (autoDemo && !connected)

    // Live figures, with example values before any data arrives.
    property real engineTemp: 87
    property real engineTempMax: 120
    property real ctrlTemp: 71
    property real ctrlTempMax: 100
    property real phaseA: 742
    property real phaseAMax: 1000
    property real powerKw: 12.6
    property real powerKwMax: 20
    property real speedKmh: 65.8
    property real speedKmhMax: 120
    property real rpm: 8420
    property real rpmMax: 12000
    property real battA: 68.3
    property real battAMax: 100
    property real efficiency: 0.72
    property real tripKm: 243.7
    property real totalKm: 12457.3
    property real battTemp: 34
    property bool battTempKnown: false
    property real battPct: 82
    property string fault: ""
    property bool faultFlash: false
    property bool flashing: true
    property real throttle: 0
    property real regenIn: 0
    property real regenA: 0
    property real regenKw: 0
    property bool cruiseOn: false
    property real cruiseKmh: 0
    property bool cruiseChanged: false
    property int cruiseFlashMs: 1500
    property var modeNow: ({ name: "", legal: false })
    property real packV: 0

    property real phaseNom: 0.75
    property real powerNom: 0.75
    property real battNom: 0.75
    property real speedNom: 0.86
    property real rpmNom: 0.86
    property real erpmPerDuty: -1
    property real kmhPerErpm: -1

    property alias effMode: store.effMode
    property alias effTargetWhKm: store.effTargetWhKm
    property alias effBestWhKm: store.effBestWhKm
    property real whKm: -1
    property int whKmSamples: 0

    property real packWh: 0
    property real ctrlStartC: 85
    property real motorStartC: 85
    property bool motorSensor: true
    property var headroomLog: []

    property real rideTopKmh: 0
    property real rideKm: 0
    property real rideWh: 0
    property real rideS: 0
    property real pastNomS: 0
    property real pastNomRunS: 0
    property real pastNomLongestS: 0
    property real lastSampleMs: -1

    readonly property int histSpan: 240
    property var powerHist: []
    property var speedHist: []
    property var phaseHist: []
    property var battHist: []
    property var ctrlTempHist: []
    property var motorTempHist: []
    property var rpmHist: []
    property var voltsHist: []
    property var whKmHist: []
    property var rangeHist: []
    property var headroomHist: []

    property bool imperial: KelbIf.useImperialUnits()
    readonly property real distK: imperial ? 0.621371192 : 1
    readonly property string spdUnit: imperial ? "mph" : "km/h"
    readonly property string distUnit: imperial ? "mi" : "km"
    readonly property string perDistUnit: imperial ? "Wh/mi" : "Wh/km"
    function spd(kmh) { return kmh * distK }
    function dist(km) { return km * distK }
    function perDist(wk) { return wk / distK }

    readonly property bool night: SimpleTheme.night
    readonly property string loadPal: night ? "red" : "load"
    readonly property string tempPal: night ? "red" : "temp"
    readonly property bool goodPalReversed: !night
    readonly property color red: night ? "#ff3222" : "#ffa31a"
    readonly property color lab: night ? "#ff3222" : "#d9cfc0"
    readonly property color faultPurple: "#8a1fb0"

    readonly property var widgetKinds: ["power", "speed", "phase", "battery", "ctrltemp", "motortemp", "trip",
        "rpm", "volts", "whkm", "range", "headroom", "pastnom", "camera"]
    readonly property var pieceKinds: DashLayout.sections.concat(widgetKinds)

    property alias ratings: store.ratings
    property alias widgetChoice: store.widgetChoice
    property alias art: store.art
    property alias calm: store.calm
    property alias calmGhost: store.calmGhost
    property alias cameraVia: store.cameraVia
    property alias cameraHost: store.cameraHost
    property alias cameraHubName: store.cameraHubName
    property alias cameraSize: store.cameraSize
    property alias cameraBackground: store.cameraBackground
    property alias cameraMirror: store.cameraMirror
    property alias cameraFeed: dashFeed

    // Edit state.
    property bool editing: false
    property int pickFor: -2
    property bool choosing: false
    property bool editBarTop: false
    property bool cameraSettingsOpen: false
    property string hintText: ""

    readonly property var sectionTitles: ({
        "temps": qsTr("TEMPERATURES"), "gauges": qsTr("GAUGES"), "inputs": qsTr("THROTTLE AND REGEN"),
        "eff": qsTr("EFFICIENCY"), "odo": qsTr("ODOMETERS AND BATTERY")
    })
    readonly property var lookTitles: ({
        "yours": qsTr("YOURS"), "classic": qsTr("CLASSIC"), "graphs": qsTr("GRAPHS"), "minimal": qsTr("MINIMAL"),
        "wide gauges": qsTr("WIDE GAUGES"), "readouts": qsTr("READOUTS"), "graph wall": qsTr("GRAPH WALL")
    })

    Settings {
        id: store
        category: "simpleDash"
        property string effMode: "best"
        property real effTargetWhKm: 15
        property real effBestWhKm: -1
        property bool art: true
        property string ratings: ""
        property string widgetChoice: "power,speed,phase,battery,trip,ctrltemp"
        property string layoutPortrait: ""
        property string layoutLandscape: ""
        property string layoutDesk: ""
        property string layoutLarge: ""
        property bool calm: true
        // Dim, yet a resting label still reads on the black by day (at least
        // 4.5:1): at a fifth of its light it was dark grey on black.
        property real calmGhost: 0.65
        property string cameraVia: "local"
        property string cameraHost: ""
        property string cameraHubName: ""
        property string cameraSize: "qvga"
        property bool cameraBackground: false
        property bool cameraMirror: true
    }

    // ---- Shape and layout ----

    readonly property real bodyWidth: width - 28
    readonly property real bodyHeight: height - 28
    readonly property string shape: {
        var landscape = width > height * 1.25
        if (!landscape)
            return "portrait"
        var gaugeCol = Math.round(Math.max(360, Math.min(bodyWidth * 0.6, bodyHeight * 0.5)))
        var room = bodyWidth - gaugeCol - 24
        if (room >= 1050 && bodyHeight >= 700)
            return "large"
        if (room >= 700 && bodyHeight >= 600)
            return "desk"
        return "landscape"
    }
    readonly property var layout: layoutOverride ? layoutOverride : layoutOf(shape)

    function keyOf(s) {
        return { "portrait": "layoutPortrait", "landscape": "layoutLandscape", "desk": "layoutDesk" }[s]
                || "layoutLarge"
    }
    function savedLayout(s) {
        return DashLayout.parse(store[keyOf(s)], s, pieceKinds)
    }
    function widgetsFor(n) {
        var out = []
        for (var i = 0; i < n; ++i)
            out.push(widgetAt(i))
        return out
    }
    function defaultLayout(s) {
        return DashLayout.defaults(s, widgetsFor(6))
    }
    function layoutOf(s) {
        var saved = savedLayout(s)
        return saved !== null ? saved : defaultLayout(s)
    }
    function validLayout(lay, s) {
        return DashLayout.valid(lay, s, pieceKinds)
    }
    function setLayout(s, lay) {
        if (preview)
            return
        store[keyOf(s)] = lay ? JSON.stringify(lay) : ""
    }
    function widgetAt(i) {
        var choice = String(store.widgetChoice).split(",")
        if (i < choice.length && widgetKinds.indexOf(choice[i].trim()) >= 0)
            return choice[i].trim()
        return widgetKinds[i % widgetKinds.length]
    }

    // ---- Pure helpers ----

    function nominalFrom(sustained, full) {
        return SimpleScales.nominalFrom(sustained, full)
    }
    function rangeKm(pct, wh, rideWhKm, rollingWhKm) {
        var perKm = rideWhKm > 0 ? rideWhKm : rollingWhKm
        if (wh > 0 && perKm > 0.5)
            return Math.max(0, pct / 100 * wh / perKm)
        return -1
    }
    readonly property real rangeNow: rangeKm(battPct, packWh, rideKm >= 1 ? rideWh / rideKm : -1, whKm)
    function headroom(ctrlC, ctrlStart, motorC, motorStart, sensor) {
        var ctrl = ctrlStart - ctrlC
        var motor = motorStart - motorC
        if (sensor && motor < ctrl)
            return { degrees: motor, part: "motor" }
        return { degrees: ctrl, part: "ctrl" }
    }
    readonly property var headroomNow: headroom(ctrlTemp, ctrlStartC, engineTemp, motorStartC, motorSensor)
    function minutesToCutback(log) {
        if (!log || log.length < 2)
            return -1
        var first = log[0]
        var last = log[log.length - 1]
        var seconds = (last[0] - first[0]) / 1000
        if (seconds < 20)
            return -1
        if (last[1] <= 0)
            return 0
        var rate = (first[1] - last[1]) / seconds
        if (rate > 0.005)
            return last[1] / rate / 60
        return -1
    }
    function cutbackText(minutes) {
        if (minutes === -1)
            return qsTr("steady")
        if (minutes < 1)
            return qsTr("cutback now")
        return qsTr("cutback in %1 min").arg(Math.floor(minutes))
    }
    function cutbackColor(minutes) {
        return minutes !== -1 && minutes <= 3 ? faultPurple : lab
    }
    function clock(sec) {
        var s = Math.max(0, Math.floor(isFinite(sec) ? sec : 0))
        var m = Math.floor(s / 60)
        var r = s % 60
        return m + ":" + (r < 10 ? "0" : "") + r
    }
    function scaleOf(full) {
        return Math.max(1e-6, full)
    }

    // ---- Taking values ----

    function appended(list, v) {
        var out = list.length >= histSpan ? list.slice(list.length - histSpan + 1) : list.slice()
        out.push(v)
        return out
    }

    function param(name) {
        if (!mcConf || !mcConf.hasParam(name))
            return 0
        var v = mcConf.getParamDouble(name)
        return isFinite(v) ? v : 0
    }

    property real demoStartM: -1

    function showValues(v, fromDemo) {
        var n = Math.max(Number(v.num_kelbs) || 0, 1)
        engineTemp = v.temp_motor
        ctrlTemp = v.temp_mos
        phaseA = Math.abs(v.current_motor)
        powerKw = v.current_in * v.v_in / 1000
        var ds = fromDemo ? { speed: v.speed } : KelbIf.dashSpeed(v.speed, v.current_motor / n)
        speedKmh = Math.abs(Number(ds.speed) || 0) * 3.6
        applyLimits(v, n)
        rpm = Math.abs(v.rpm)
        battA = Math.abs(v.current_in)
        battPct = Math.round(v.battery_level * 100)
        if (fromDemo) {
            // The made-up ride keeps its own trip: the stored mark is the rider's.
            var total = SimpleTrip.totalFrom(v)
            if (demoStartM < 0 || total < demoStartM)
                demoStartM = total
            totalKm = total / 1000
            tripKm = (total - demoStartM) / 1000
        } else {
            var tripM = SimpleTrip.update(v)
            totalKm = SimpleTrip.totalM / 1000
            tripKm = (KelbIf.speedDashUseGps() ? KelbIf.gpsDistance() : tripM) / 1000
        }
        var fs = String(v.fault_str)
        fault = (fs === "FAULT_CODE_NONE" || fs === "") ? "" : fs.replace(/^FAULT_CODE_/, "")
        var powerW = v.current_in * v.v_in
        addSample(powerW, speedKmh, timeSource())
        addGaugeSample(Math.abs(v.current_motor), v.current_in, v.temp_mos, v.temp_motor, Math.abs(v.rpm), v.v_in)
        updateEfficiency(powerW, speedKmh, v.current_motor, v.rpm, param("foc_motor_flux_linkage"), fromDemo)
        regenA = v.current_in < 0 ? -v.current_in : 0
        regenKw = regenA * v.v_in / 1000
    }

    function applyLimits(v, n) {
        var lcm = param("l_current_max")
        if (lcm > 0)
            phaseAMax = lcm * n
        var ah = param("si_battery_ah")
        var cells = param("si_battery_cells")
        packWh = (ah > 0 && cells > 0) ? ah * cells * 3.6 : 0
        var fetStart = param("l_temp_fet_start")
        if (fetStart > 0)
            ctrlStartC = fetStart
        var motorStart = param("l_temp_motor_start")
        if (motorStart > 0)
            motorStartC = motorStart
        if (mcConf && mcConf.hasParam("m_motor_temp_sens_type")) {
            var names = mcConf.getParamEnumNames("m_motor_temp_sens_type")
            var at = mcConf.getParamEnum("m_motor_temp_sens_type")
            motorSensor = !(at >= 0 && at < names.length && names[at] === "Disabled")
        }
        var lin = param("l_in_current_max")
        if (lin > 0)
            battAMax = lin * n
        // Only a battery limit the controller reports sets the power scale:
        // the example battery scale is no limit of this vehicle.
        if (lin > 0 && battAMax > 0 && v.v_in > 0) {
            var kw = battAMax * v.v_in / 1000
            var watts = param("l_watt_max")
            powerKwMax = watts > 0 ? Math.min(kw, watts * n / 1000) : kw
        }
        // A hand-edited settings file can hold anything: only figures read
        // back as positive numbers count.
        powerNom = nominalFrom(SimpleScales.rating(store.ratings, "powerW") / 1000, powerKwMax)
        phaseNom = nominalFrom(SimpleScales.rating(store.ratings, "motorA"), phaseAMax)
        battNom = nominalFrom(SimpleScales.rating(store.ratings, "batteryA"), battAMax)

        var fw = param("foc_fw_current_max")
        var fwStart = param("foc_fw_duty_start")
        var maxDuty = param("l_max_duty")
        if (!(maxDuty > 0))
            maxDuty = 0.95
        var weakening = fw > 0 && fwStart > 0
        var duty = Math.abs(v.duty_now)
        var erpm = Math.abs(v.rpm)
        if (duty > 0.15 && erpm > 500) {
            var perDuty = erpm / duty
            erpmPerDuty = erpmPerDuty < 0 ? perDuty : erpmPerDuty + 0.05 * (perDuty - erpmPerDuty)
            kmhPerErpm = speedKmh / erpm
        }
        if (erpmPerDuty > 0) {
            var top = erpmPerDuty * maxDuty * (weakening ? 1.25 : 1.0)
            var limit = param("l_max_erpm")
            rpmMax = limit > 0 ? Math.min(limit, top) : top
            if (kmhPerErpm > 0)
                speedKmhMax = rpmMax * kmhPerErpm
            rpmNom = weakening ? Math.max(0.05, Math.min(1, erpmPerDuty * fwStart / scaleOf(rpmMax))) : 1
        } else {
            rpmNom = weakening ? fwStart : 1
        }
        speedNom = rpmNom
    }

    function updateEfficiency(powerW, kmh, motorA, erpm, flux, fromDemo) {
        if (kmh > 8 && powerW > 0) {
            var now = powerW / kmh
            whKm = whKm <= 0 ? now : whKm + 0.1 * (now - whKm)
            whKmSamples += 1
            // The made-up ride never teaches the rider's best.
            if (!fromDemo && whKmSamples > 30 && kmh > 15 && (effBestWhKm <= 0 || whKm < effBestWhKm))
                effBestWhKm = whKm
        } else {
            whKmSamples = 0
        }
        if (effMode === "motor") {
            var omega = Math.abs(erpm) * 2 * Math.PI / 60
            var mech = 1.5 * flux * Math.abs(motorA) * omega
            efficiency = (powerW > 20 && flux > 0) ? Math.max(0, Math.min(1, mech / powerW)) : 0
        } else if (whKm > 0) {
            var ref = effMode === "target" ? effTargetWhKm : effBestWhKm
            efficiency = ref > 0 ? Math.max(0, Math.min(1, ref / whKm)) : 0
        } else {
            efficiency = 0
        }
    }

    function addSample(powerW, kmh, nowMs) {
        var dt = lastSampleMs < 0 ? 0 : Math.max(0, Math.min(2, (nowMs - lastSampleMs) / 1000))
        lastSampleMs = nowMs
        powerHist = appended(powerHist, powerW / 1000)
        speedHist = appended(speedHist, kmh)
        rideTopKmh = Math.max(rideTopKmh, kmh)
        if (kmh > 1) {
            rideS += dt
            rideKm += kmh * dt / 3600
        }
        rideWh += powerW * dt / 3600
        var past = phaseA / scaleOf(phaseAMax) > phaseNom || powerKw / scaleOf(powerKwMax) > powerNom
                || battA / scaleOf(battAMax) > battNom
        if (past) {
            pastNomS += dt
            pastNomRunS += dt
            pastNomLongestS = Math.max(pastNomLongestS, pastNomRunS)
        } else {
            pastNomRunS = 0
        }
        if (rangeNow >= 0)
            rangeHist = appended(rangeHist, rangeNow)
        var log = []
        for (var i = 0; i < headroomLog.length; ++i) {
            if (nowMs - headroomLog[i][0] <= 60000)
                log.push(headroomLog[i])
        }
        log.push([nowMs, headroomNow.degrees])
        headroomLog = log
        headroomHist = appended(headroomHist, headroomNow.degrees)
    }

    function addGaugeSample(phase, batt, tCtrl, tMotor, erpm, volts) {
        rpmHist = appended(rpmHist, erpm)
        voltsHist = appended(voltsHist, volts)
        packV = volts
        if (whKm > 0)
            whKmHist = appended(whKmHist, whKm)
        phaseHist = appended(phaseHist, phase)
        battHist = appended(battHist, batt)
        ctrlTempHist = appended(ctrlTempHist, tCtrl)
        motorTempHist = appended(motorTempHist, tMotor)
    }

    function showCruise(on, kmh) {
        if (on)
            cruiseKmh = kmh
        if (on !== cruiseOn) {
            cruiseOn = on
            cruiseChanged = true
            cruiseTimer.restart()
        }
    }

    function refreshMode() {
        var name = KelbIf.rideModeNow()
        var found = { name: name, legal: false }
        var modes = KelbIf.rideModes()
        for (var i = 0; i < modes.length; ++i) {
            if (modes[i] && modes[i].name === name) {
                found = modes[i]
                break
            }
        }
        modeNow = found
    }

    function effLabel() {
        if (effMode === "target")
            return qsTr("VS") + " " + perDist(effTargetWhKm).toFixed(0) + " " + perDistUnit
        if (effMode === "motor")
            return qsTr("MOTOR")
        return qsTr("VS BEST") + (effBestWhKm > 0 ? " " + perDist(effBestWhKm).toFixed(1) : "")
    }
    function nextEffMode() {
        effMode = effMode === "best" ? "target" : effMode === "target" ? "motor" : "best"
    }

    // ---- Widgets ----

    function widgetTitle(k) {
        return ({
            "power": qsTr("POWER"), "speed": qsTr("SPEED"), "phase": qsTr("PHASE AMPS"),
            "battery": qsTr("BATTERY AMPS"), "ctrltemp": qsTr("CONTROLLER TEMP"), "motortemp": qsTr("MOTOR TEMP"),
            "trip": qsTr("THIS RIDE"), "rpm": qsTr("MOTOR RPM"), "volts": qsTr("PACK VOLTAGE"),
            "whkm": qsTr("ENERGY USE"), "range": qsTr("RANGE LEFT"), "headroom": qsTr("THERMAL HEADROOM"),
            "pastnom": qsTr("PAST NOMINAL"), "camera": qsTr("REAR CAMERA")
        })[k] || String(k).toUpperCase()
    }
    // One history read per call: a graph's binding then follows its own
    // history only, not the ten others that move with every sample.
    function histOf(k) {
        switch (k) {
        case "power": return powerHist
        case "speed": return speedHist
        case "phase": return phaseHist
        case "battery": return battHist
        case "ctrltemp": return ctrlTempHist
        case "motortemp": return motorTempHist
        case "rpm": return rpmHist
        case "volts": return voltsHist
        case "whkm": return whKmHist
        case "range": return rangeHist
        case "headroom": return headroomHist
        }
        return []
    }
    function nowOf(k) {
        switch (k) {
        case "power": return powerKw.toFixed(1) + " kW"
        case "speed": return spd(speedKmh).toFixed(0) + " " + spdUnit
        case "phase": return phaseA.toFixed(0) + " A"
        case "battery": return (battHist.length > 0 ? battHist[battHist.length - 1] : battA).toFixed(1) + " A"
        case "ctrltemp": return ctrlTemp.toFixed(0) + " °C"
        case "motortemp": return engineTemp.toFixed(0) + " °C"
        case "rpm": return rpm.toFixed(0)
        case "volts": return packV.toFixed(1) + " V"
        case "whkm": return whKm > 0 ? perDist(whKm).toFixed(1) + " " + perDistUnit : "--"
        case "range": return rangeNow >= 0 ? dist(rangeNow).toFixed(0) + " " + distUnit : "--"
        case "headroom": return headroomNow.degrees.toFixed(0) + " °C " + headroomNow.part
        case "pastnom": return clock(pastNomS)
        }
        return ""
    }
    function widgetAtt(k) {
        return ({
            "power": attPower, "speed": attSpeed, "phase": attPhase, "battery": attBatt,
            "ctrltemp": attCtrlTemp, "motortemp": attMotorTemp, "rpm": attRpm
        })[k] || null
    }
    function bottomOf(k, hist) {
        var low = Infinity
        for (var i = 0; i < hist.length; ++i)
            low = Math.min(low, hist[i])
        if (!isFinite(low))
            low = 0
        if (k === "power" || k === "battery")
            return Math.min(0, low)
        if (k === "speed" || k === "phase" || k === "rpm")
            return 0
        return low - 2
    }
    function cyclePiece(i) {
        var p = layout.pieces[i]
        if (!p || DashLayout.isSection(p.kind))
            return
        var from = widgetKinds.indexOf(p.kind)
        for (var step = 1; step <= widgetKinds.length; ++step) {
            var k = widgetKinds[(from + step) % widgetKinds.length]
            var next = DashLayout.withKind(layout, i, k)
            if (next !== null) {
                if (!preview)
                    setLayout(shape, next)
                return
            }
        }
    }

    // ---- Editing ----

    readonly property bool editAllowed: !(connected && !forceDemo && speedKmh > 3)
    onEditAllowedChanged: if (!editAllowed) editing = false
    onEditingChanged: {
        pickFor = -2
        choosing = false
    }
    onShapeChanged: choosing = false

    function showHint(text) {
        hintText = text
        hintTimer.restart()
    }
    function editMarkTapped() {
        showHint(editAllowed ? qsTr("hold to arrange the dash") : qsTr("stop to arrange the dash"))
    }
    function editMarkHeld() {
        if (editAllowed)
            editing = true
        else
            showHint(qsTr("stop to arrange the dash"))
    }
    function pickResult(k) {
        if (pickFor === -1)
            return DashLayout.added(layout, k)
        if (pickFor >= 0)
            return DashLayout.withKind(layout, pickFor, k)
        return null
    }
    function pick(k) {
        var r = pickResult(k)
        if (r !== null)
            setLayout(shape, r)
        pickFor = -2
    }
    function looks(s) {
        var widgets = widgetsFor(12)
        var all = DashLayout.candidates(s, widgets)
        var out = []
        for (var i = 0; i < all.length; ++i) {
            if (DashLayout.valid(all[i].layout, s, pieceKinds))
                out.push({ name: all[i].name, title: lookTitles[all[i].name] || all[i].name, layout: all[i].layout })
        }
        var saved = savedLayout(s)
        if (saved !== null && (out.length === 0 || !DashLayout.samePieces(saved, out[0].layout)))
            out.unshift({ name: "yours", title: lookTitles["yours"], layout: saved })
        return out
    }
    function chooseLook(lay) {
        setLayout(shape, lay)
        choosing = false
    }
    function pieceTitle(k) {
        return DashLayout.isSection(k) ? sectionTitles[k] : widgetTitle(k)
    }
    function pieceTitles() {
        var out = {}
        for (var i = 0; i < pieceKinds.length; ++i)
            out[pieceKinds[i]] = pieceTitle(pieceKinds[i])
        return out
    }

    // ---- Listening ----

    Connections {
        target: KelbIf
        function onPortConnectedChanged() { dash.connected = KelbIf.isPortConnected() }
        function onUseImperialUnitsChanged(on) { dash.imperial = on }
    }

    Connections {
        target: dash.commands
        enabled: dash.visible && !dash.forceDemo
        function onValuesSetupReceived(values, mask) { dash.showValues(values, false) }
        function onDecodedAdcReceived(value, voltage, value2, voltage2) {
            dash.throttle = value
            dash.regenIn = value2
        }
        function onAdcCruiseReceived(reported, flags, setSpeed, lastExit) {
            if (reported)
                dash.showCruise((flags & 2) !== 0, setSpeed * 3.6)
        }
        function onBmsValuesRx(val) {
            dash.battTemp = val.temp_cells_highest
            dash.battTempKnown = true
        }
        function onCameraRx(packet) {
            if (dashFeed.shared)
                dashFeed.takePacket(packet)
        }
    }

    SimpleDemoRide {
        id: demoRide
        t: dash.demoStartS
        running: dash.demoing && dash.visible
        onInputs: function(th, rg) {
            dash.throttle = th
            dash.regenIn = rg
        }
        onValues: function(v) { dash.showValues(v, true) }
    }
    property alias demoRide: demoRide

    Timer {
        id: cruiseTimer
        interval: dash.cruiseFlashMs
        onTriggered: dash.cruiseChanged = false
    }

    Timer {
        interval: 500
        repeat: true
        running: dash.fault !== "" && dash.flashing
        onTriggered: dash.faultFlash = !dash.faultFlash
        onRunningChanged: if (!running) dash.faultFlash = false
    }

    Timer {
        id: hintTimer
        interval: 2500
        onTriggered: dash.hintText = ""
    }

    onVisibleChanged: if (visible) refreshMode()
    Component.onCompleted: refreshMode()

    CameraFeed {
        id: dashFeed
        via: dash.cameraVia
        host: dash.cameraHost
        hubName: dash.cameraHubName
        size: dash.cameraSize
        shared: KelbIf.mainLinkKey() !== "" && KelbIf.mainLinkKey() === shareKey
        active: (dash.hasCameraPiece || dash.cameraBackground) && dash.visible && !dash.preview && dash.appInFront
        onOutgoing: function(payload) {
            if (shared)
                dash.commands.sendCameraPacket(payload)
        }
    }
    readonly property bool hasCameraPiece: {
        var p = layout.pieces
        for (var i = 0; i < p.length; ++i) {
            if (p[i].kind === "camera")
                return true
        }
        return false
    }

    // ---- Calm mode ----

    readonly property bool anyFault: fault !== ""
    property var trackerClock: function() { return dash.timeSource() }

    SimpleAttention { id: attPhase; enabled: dash.calm; ghost: dash.calmGhost; clock: dash.trackerClock
        value: dash.phaseA / dash.scaleOf(dash.phaseAMax); nominal: dash.phaseNom; alarm: dash.anyFault }
    SimpleAttention { id: attPower; enabled: dash.calm; ghost: dash.calmGhost; clock: dash.trackerClock
        value: dash.powerKw / dash.scaleOf(dash.powerKwMax); nominal: dash.powerNom; alarm: dash.anyFault }
    SimpleAttention { id: attSpeed; enabled: dash.calm; ghost: dash.calmGhost; clock: dash.trackerClock
        value: dash.speedKmh / dash.scaleOf(dash.speedKmhMax); nominal: dash.speedNom; alarm: dash.anyFault }
    SimpleAttention { id: attRpm; enabled: dash.calm; ghost: dash.calmGhost; clock: dash.trackerClock
        value: dash.rpm / dash.scaleOf(dash.rpmMax); nominal: dash.rpmNom; alarm: dash.anyFault }
    SimpleAttention { id: attBatt; enabled: dash.calm; ghost: dash.calmGhost; clock: dash.trackerClock
        value: dash.battA / dash.scaleOf(dash.battAMax); nominal: dash.battNom; alarm: dash.anyFault }
    SimpleAttention { id: attMotorTemp; enabled: dash.calm; ghost: dash.calmGhost; clock: dash.trackerClock
        value: dash.engineTemp / dash.scaleOf(dash.engineTempMax); fastPerS: 0.02 }
    SimpleAttention { id: attCtrlTemp; enabled: dash.calm; ghost: dash.calmGhost; clock: dash.trackerClock
        value: dash.ctrlTemp / dash.scaleOf(dash.ctrlTempMax); fastPerS: 0.02 }
    SimpleAttention { id: attThrottle; enabled: dash.calm; ghost: dash.calmGhost; clock: dash.trackerClock
        value: dash.throttle; high: 0.05 }
    SimpleAttention { id: attRegen; enabled: dash.calm; ghost: dash.calmGhost; clock: dash.trackerClock
        value: Math.max(dash.regenIn, dash.regenA > 1 ? 1 : 0); high: 0.05 }
    SimpleAttention { id: attCruise; enabled: dash.calm; ghost: dash.calmGhost; clock: dash.trackerClock
        value: dash.cruiseOn ? 1 : 0; high: 0.5; alarm: dash.cruiseChanged }
    SimpleAttention { id: attBattery; enabled: dash.calm; ghost: dash.calmGhost; clock: dash.trackerClock
        value: dash.battPct / 100; high: 2; alarm: dash.battPct < 20 || dash.anyFault }
    SimpleAttention { id: attEff; enabled: dash.calm; ghost: dash.calmGhost; clock: dash.trackerClock
        value: dash.efficiency; high: 2; fastPerS: 0.25 }
    SimpleAttention { id: attOdo; enabled: dash.calm; ghost: dash.calmGhost; clock: dash.trackerClock
        value: 0; high: 2; fastPerS: 1e9; alarm: dash.anyFault }

    // ---- Drawing ----

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    SimpleHudBackdrop {
        anchors.fill: parent
        visible: dash.art && !(dash.cameraBackground && !dash.preview)
        lineColor: dash.lab
        ground: "black"
    }

    SimpleCamera {
        objectName: "cameraBackdrop"
        anchors.fill: parent
        visible: dash.cameraBackground && !dash.preview
        feed: visible ? dash.cameraFeed : null
        fill: true
        mirror: dash.cameraMirror
        textColor: dash.red
        labelColor: dash.lab
        pictureOpacity: 0.55
        footLabel: true
    }

    readonly property real editBarSpace: editing ? 14 + editBar.height + 10 : 0
    // The body's first row starts below the dash's own marks in the top
    // corners, so they never sit on a title; an edit bar at the top already
    // clears them.
    readonly property real markSpace: preview || (editing && editBarTop)
                                      ? 0 : Math.max(0, backMark.y + backMark.height + 2 - 14)

    SimpleDashGrid {
        id: grid
        objectName: "dashGrid"
        x: 14
        y: 14 + (dash.editBarTop ? dash.editBarSpace : 0) + dash.markSpace
        width: dash.bodyWidth
        height: dash.bodyHeight - dash.editBarSpace - dash.markSpace
        layout: dash.layout
        framed: dash.shape === "large"
        lineColor: dash.lab
        accent: dash.red
        refused: dash.faultPurple
        editing: dash.editing && !dash.preview
        titles: dash.pieceTitles()
        widgetComponent: widgetPiece
        components: ({ "temps": tempsPiece, "gauges": gaugesPiece, "inputs": inputsPiece, "eff": effPiece,
                       "odo": odoPiece })
        onEdited: function(lay) { dash.setLayout(dash.shape, lay) }
        onKindAsked: function(i) { dash.pickFor = i }
    }

    component Label: Text {
        color: dash.lab
        textFormat: Text.PlainText
    }
    component Figure: Text {
        color: dash.red
        font.bold: true
        textFormat: Text.PlainText
    }

    Component {
        id: tempsPiece
        Item {
            property string kind
            property int piece
            implicitHeight: 92
            Row {
                anchors.fill: parent
                spacing: 16
                Repeater {
                    model: [
                        { title: qsTr("ENGINE TEMP"), att: attMotorTemp, which: "engine" },
                        { title: qsTr("CONTROLLER TEMP"), att: attCtrlTemp, which: "ctrl" }
                    ]
                    Column {
                        id: tempCol
                        readonly property real value: modelData.which === "engine" ? dash.engineTemp : dash.ctrlTemp
                        readonly property real cap: modelData.which === "engine" ? dash.engineTempMax : dash.ctrlTempMax
                        width: (parent.width - 16) / 2
                        spacing: 4
                        opacity: modelData.att.shown
                        // On a phone's half width the title shrinks rather than run past the edge.
                        Label { text: modelData.title; font.pixelSize: 15; font.bold: true; font.letterSpacing: 2
                            width: parent.width; fontSizeMode: Text.HorizontalFit; minimumPixelSize: 10 }
                        Row {
                            spacing: 6
                            SimpleGaugeBar {
                                width: tempCol.width - capText.width - 6
                                height: 18
                                horizontal: true
                                cells: 20
                                scheme: dash.tempPal
                                nominal: dash.night ? 0.85 : 1
                                value: tempCol.value / dash.scaleOf(tempCol.cap)
                            }
                            Label { id: capText; text: tempCol.cap.toFixed(0) + "°C"; font.pixelSize: 12 }
                        }
                        Figure { text: tempCol.value.toFixed(0) + "°C"; font.pixelSize: 30 }
                    }
                }
            }
        }
    }

    Component {
        id: gaugesPiece
        Row {
            id: gaugeRow
            property string kind
            property int piece
            spacing: 14
            readonly property var taper: [0.5, 0.78, 1, 0.78, 0.5]
            // What each column shows, read one figure at a time: a list of
            // them all would redo every column's texts and bar whenever any
            // one figure moved, several times a sample.
            readonly property var rows: [
                { unit: "A", name: qsTr("PHASE"), dec: 0, att: attPhase },
                { unit: "KW", name: qsTr("POWER"), dec: 1, att: attPower },
                { unit: dash.imperial ? "MPH" : "KMH", name: qsTr("SPEED"), dec: 1, att: attSpeed },
                { unit: "RPM", name: qsTr("MOTOR"), dec: 0, att: attRpm },
                { unit: "A", name: qsTr("BATT"), dec: 1, att: attBatt }
            ]
            function valueOf(i) {
                return i === 0 ? dash.phaseA : i === 1 ? dash.powerKw : i === 2 ? dash.spd(dash.speedKmh)
                     : i === 3 ? dash.rpm : dash.battA
            }
            function fullOf(i) {
                return i === 0 ? dash.phaseAMax : i === 1 ? dash.powerKwMax : i === 2 ? dash.spd(dash.speedKmhMax)
                     : i === 3 ? dash.rpmMax : dash.battAMax
            }
            function nomOf(i) {
                return i === 0 ? dash.phaseNom : i === 1 ? dash.powerNom : i === 2 ? dash.speedNom
                     : i === 3 ? dash.rpmNom : dash.battNom
            }
            Repeater {
                model: 5
                Column {
                    id: gaugeCol
                    readonly property var g: gaugeRow.rows[index]
                    readonly property real value: gaugeRow.valueOf(index)
                    readonly property real full: gaugeRow.fullOf(index)
                    width: Math.max(0, (gaugeRow.width - 4 * 14) * gaugeRow.taper[index] / 3.56)
                    height: gaugeRow.height
                    opacity: g.att.shown
                    Label { id: unitText; anchors.horizontalCenter: parent.horizontalCenter; text: gaugeCol.g.unit
                        font.pixelSize: 17; font.bold: true }
                    Label { id: nameText; anchors.horizontalCenter: parent.horizontalCenter; text: gaugeCol.g.name
                        font.pixelSize: 11 }
                    Figure { id: valueText; anchors.horizontalCenter: parent.horizontalCenter
                        text: gaugeCol.value.toFixed(gaugeCol.g.dec); font.pixelSize: 16
                        fontSizeMode: Text.HorizontalFit; minimumPixelSize: 9; width: gaugeCol.width
                        horizontalAlignment: Text.AlignHCenter }
                    Label { id: fullText; anchors.horizontalCenter: parent.horizontalCenter
                        text: gaugeCol.full.toFixed(gaugeCol.g.dec); font.pixelSize: 12 }
                    SimpleGaugeBar {
                        width: gaugeCol.width
                        height: Math.max(0, gaugeCol.height - unitText.height - nameText.height - valueText.height
                                         - fullText.height - 4)
                        cells: 26
                        scheme: dash.loadPal
                        nominal: gaugeRow.nomOf(index)
                        value: gaugeCol.value / dash.scaleOf(gaugeCol.full)
                    }
                }
            }
        }
    }

    Component {
        id: inputsPiece
        Column {
            id: inputs
            property string kind
            property int piece
            spacing: 4
            // Each input's label over its bar while the cells have room for
            // that; in cells too short for it the bar sits beside its label,
            // so nothing runs into the section below.
            readonly property real labelHeight: inputsMetrics.height
            readonly property bool beside: height > 0 && height < 2 * (labelHeight + 11) + spacing
            TextMetrics {
                id: inputsMetrics
                font.pixelSize: 11
                font.bold: true
                text: "REGEN"
            }
            Repeater {
                model: [
                    { text: qsTr("THROTTLE"), att: attThrottle, which: "throttle" },
                    { text: qsTr("REGEN"), att: attRegen, which: "regen" }
                ]
                Item {
                    width: parent.width
                    height: inputs.beside ? inputs.labelHeight : inputLabel.height + inputBar.height
                    opacity: modelData.att.shown
                    TextMetrics {
                        id: inputLabelMetrics
                        font: inputLabel.font
                        text: inputLabel.text
                    }
                    Label {
                        id: inputLabel
                        width: inputs.beside ? Math.min(Math.ceil(inputLabelMetrics.advanceWidth) + 1, parent.width * 0.55)
                                             : parent.width
                        elide: Text.ElideRight
                        font.pixelSize: 11
                        font.bold: true
                        text: modelData.which === "throttle"
                              ? modelData.text + "  " + Math.round(dash.throttle * 100) + "%"
                              : modelData.text + "  " + dash.regenA.toFixed(0) + " A · " + dash.regenKw.toFixed(1)
                                + " kW"
                    }
                    SimpleGaugeBar {
                        id: inputBar
                        x: inputs.beside ? inputLabel.width + 8 : 0
                        y: inputs.beside ? (inputs.labelHeight - height) / 2 : inputLabel.height
                        width: parent.width - x
                        height: 11
                        horizontal: true
                        cells: 22
                        scheme: dash.loadPal
                        nominal: 1
                        value: modelData.which === "throttle" ? dash.throttle : dash.regenIn
                    }
                }
            }
        }
    }

    Component {
        id: effPiece
        Column {
            property string kind
            property int piece
            spacing: 4
            opacity: attEff.shown
            Item {
                width: parent.width
                height: effTitle.height
                Row {
                    spacing: 6
                    Label { id: effTitle; text: qsTr("EFFICIENCY"); font.pixelSize: 13; font.bold: true
                        font.letterSpacing: 3 }
                    Label { objectName: "effModeLabel"; text: "· " + dash.effLabel(); font.pixelSize: 12
                        anchors.baseline: effTitle.baseline }
                }
                Figure {
                    anchors.right: parent.right
                    text: dash.whKm > 0 ? dash.perDist(dash.whKm).toFixed(1) : "--"
                    font.pixelSize: 13
                }
            }
            Item {
                width: parent.width
                height: 14
                SimpleGaugeBar {
                    anchors.fill: parent
                    horizontal: true
                    cells: 40
                    scheme: dash.tempPal
                    nominal: 1
                    reversed: dash.goodPalReversed
                    value: 1
                }
                Rectangle {
                    x: Math.max(0, Math.min(parent.width - 2, dash.efficiency * parent.width - 1))
                    width: 2
                    height: parent.height + 4
                    y: -2
                    color: "white"
                }
            }
            Item {
                width: parent.width
                height: 12
                Label { text: "0%"; font.pixelSize: 10 }
                Label { anchors.horizontalCenter: parent.horizontalCenter; text: "50%"; font.pixelSize: 10 }
                Label { anchors.right: parent.right; text: "100%"; font.pixelSize: 10 }
            }
            TapHandler {
                enabled: !dash.preview && !dash.editing
                onTapped: dash.nextEffMode()
            }
        }
    }

    Component {
        id: odoPiece
        Item {
            id: odoRoot
            property string kind
            property int piece
            implicitHeight: Math.max(leftCol.implicitHeight, rightCol.implicitHeight, midCol.implicitHeight)
            Column {
                id: leftCol
                opacity: attOdo.shown
                spacing: 2
                Item {
                    width: tripOdo.width
                    height: tripOdo.height
                    SimpleOdometer {
                        id: tripOdo
                        objectName: "tripOdometer"
                        number: dash.dist(dash.tripKm)
                        decimals: 1
                        cellSize: 30
                        suffix: dash.distUnit
                        textColor: dash.red
                    }
                    MouseArea {
                        anchors.fill: parent
                        enabled: !dash.preview && !dash.editing
                        onPressAndHold: {
                            SimpleTrip.reset()
                            dash.tripKm = 0
                        }
                    }
                }
                Label { text: dash.imperial ? qsTr("TRIP MI") : qsTr("TRIP KM"); font.pixelSize: 10 }
                Item {
                    width: totalOdo.width
                    height: Math.max(totalOdo.height, 28)
                    SimpleOdometer {
                        id: totalOdo
                        objectName: "totalOdometer"
                        visible: !(dash.fault !== "" && dash.faultFlash)
                        number: dash.dist(dash.totalKm)
                        decimals: 1
                        cellSize: 24
                        textColor: dash.red
                    }
                    Rectangle {
                        objectName: "faultPanel"
                        visible: dash.fault !== "" && dash.faultFlash
                        width: Math.max(totalOdo.width, faultText.implicitWidth + 12)
                        height: 28
                        color: dash.faultPurple
                        Text {
                            id: faultText
                            anchors.centerIn: parent
                            text: dash.fault
                            color: "white"
                            font.bold: true
                            font.pixelSize: 13
                            textFormat: Text.PlainText
                        }
                    }
                }
                Label { text: dash.imperial ? qsTr("TOTAL MI") : qsTr("TOTAL KM"); font.pixelSize: 10 }
            }
            Column {
                id: midCol
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 4
                opacity: attOdo.shown
                Label { text: qsTr("BAT TEMP"); font.pixelSize: 10; anchors.horizontalCenter: parent.horizontalCenter }
                Figure { anchors.horizontalCenter: parent.horizontalCenter; font.pixelSize: 18
                    text: dash.battTempKnown ? dash.battTemp.toFixed(0) + "°C" : "--" }
                Rectangle {
                    objectName: "modeChip"
                    visible: !!dash.modeNow && String(dash.modeNow.name || "").length > 0
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: modeText.implicitWidth + 14
                    height: modeText.implicitHeight + 6
                    color: "transparent"
                    border.width: 2
                    border.color: SimpleTheme.modeColor(dash.modeNow)
                    Text {
                        id: modeText
                        anchors.centerIn: parent
                        text: String(dash.modeNow ? dash.modeNow.name || "" : "").toUpperCase()
                        color: "white"
                        font.pixelSize: 12
                        font.bold: true
                        textFormat: Text.PlainText
                    }
                }
            }
            Column {
                id: rightCol
                anchors.right: parent.right
                spacing: 4
                opacity: attBattery.shown
                Rectangle {
                    width: 96
                    height: 26
                    color: "transparent"
                    border.width: 1
                    border.color: dash.lab
                    SimpleGaugeBar {
                        anchors.centerIn: parent
                        width: 90
                        height: 20
                        horizontal: true
                        cells: 10
                        scheme: dash.tempPal
                        nominal: 1
                        reversed: dash.goodPalReversed
                        value: dash.battPct / 100
                    }
                }
                Figure { text: dash.battPct.toFixed(0) + "%"; font.pixelSize: 26 }
                Label { text: qsTr("BATTERY"); font.pixelSize: 10 }
            }
        }
    }

    Component {
        id: widgetPiece
        Item {
            id: widget
            property string kind
            property int piece
            readonly property var tracker: dash.widgetAtt(kind)
            opacity: kind === "camera" ? 1 : tracker ? tracker.shown : (dash.calm ? dash.calmGhost : 1)

            Rectangle {
                anchors.fill: parent
                color: "transparent"
                radius: 3
                border.width: 1
                border.color: Qt.rgba(dash.lab.r, dash.lab.g, dash.lab.b, 0.35)
            }
            Label {
                id: titleText
                x: 6
                y: 4
                text: dash.widgetTitle(widget.kind)
                font.pixelSize: 11
                font.letterSpacing: 2
            }
            Figure {
                anchors.right: parent.right
                anchors.rightMargin: 6
                y: 3
                text: dash.nowOf(widget.kind)
                font.pixelSize: 13
            }
            Item {
                id: body
                x: 6
                y: titleText.y + titleText.height + 4
                width: parent.width - 12
                height: parent.height - y - 6

                SimpleSpark {
                    visible: widget.kind !== "trip" && widget.kind !== "pastnom" && widget.kind !== "camera"
                    anchors.fill: parent
                    anchors.topMargin: widget.kind === "headroom" ? cutbackText.height + 2 : 0
                    samples: visible ? dash.histOf(widget.kind) : []
                    from: dash.bottomOf(widget.kind, samples)
                    to: from + 1
                    span: dash.histSpan
                    lineColor: dash.red
                    guideColor: Qt.rgba(dash.lab.r, dash.lab.g, dash.lab.b, 0.18)
                    zeroLine: widget.kind === "power" || widget.kind === "battery"
                }
                Label {
                    id: cutbackText
                    visible: widget.kind === "headroom"
                    readonly property real minutes: dash.minutesToCutback(dash.headroomLog)
                    text: dash.cutbackText(minutes)
                    color: dash.cutbackColor(minutes)
                    font.pixelSize: 12
                    font.bold: true
                }
                Column {
                    id: lineList
                    visible: widget.kind === "trip" || widget.kind === "pastnom"
                    spacing: 2
                    readonly property var lines: widget.kind === "trip" ? dash.tripLines()
                                                                        : widget.kind === "pastnom"
                                                                          ? dash.pastNomLines() : []
                    // A count, not the lines: the entries are rewritten every
                    // sample, and a list as the model would make the labels
                    // anew each time.
                    Repeater {
                        model: lineList.lines.length
                        Label {
                            objectName: "widgetLine" + index
                            text: index < lineList.lines.length ? lineList.lines[index] : ""
                            font.pixelSize: 14
                            font.bold: index === 0
                        }
                    }
                }
                SimpleCamera {
                    visible: widget.kind === "camera"
                    anchors.fill: parent
                    feed: visible && !dash.preview ? dash.cameraFeed : null
                    mirror: dash.cameraMirror
                    textColor: dash.red
                    labelColor: dash.lab
                    hint: qsTr("hold for camera settings")
                }
            }
            MouseArea {
                anchors.fill: parent
                enabled: !dash.preview && !dash.editing
                onClicked: dash.cyclePiece(widget.piece)
                onPressAndHold: {
                    if (widget.kind === "camera")
                        dash.cameraSettingsOpen = true
                }
            }
        }
    }

    function tripLines() {
        var avg = rideS > 0 ? rideKm / (rideS / 3600) : 0
        return [
            qsTr("top") + "  " + spd(rideTopKmh).toFixed(0) + " " + spdUnit,
            qsTr("average") + "  " + spd(avg).toFixed(0) + " " + spdUnit,
            qsTr("distance") + "  " + dist(rideKm).toFixed(1) + " " + distUnit,
            qsTr("energy") + "  " + rideWh.toFixed(0) + " Wh",
            qsTr("use") + "  " + (rideKm > 0.1 ? perDist(rideWh / rideKm) : 0).toFixed(1) + " " + perDistUnit
        ]
    }
    function pastNomLines() {
        var pastNow = pastNomRunS > 0
        return [
            qsTr("total") + "  " + clock(pastNomS),
            qsTr("share") + "  " + (rideS > 0 ? 100 * pastNomS / rideS : 0).toFixed(0) + " %",
            qsTr("longest") + "  " + clock(pastNomLongestS),
            qsTr("now") + "  " + (pastNow ? clock(pastNomRunS) : "--")
        ]
    }

    // ---- Controls ----

    Rectangle {
        objectName: "cruiseIndicator"
        visible: dash.cruiseOn || dash.cruiseChanged
        anchors.horizontalCenter: parent.horizontalCenter
        y: 8
        z: 5
        width: cruiseRow.width + 16
        height: cruiseRow.height + 8
        color: "black"
        border.width: 2
        border.color: dash.red
        opacity: attCruise.opacity
        Row {
            id: cruiseRow
            anchors.centerIn: parent
            spacing: 8
            Figure { text: "CC"; font.pixelSize: 20 }
            Figure {
                anchors.verticalCenter: parent.verticalCenter
                font.pixelSize: 16
                text: dash.cruiseOn ? dash.spd(dash.cruiseKmh).toFixed(0) + " " + dash.spdUnit : qsTr("OFF")
            }
        }
    }

    Text {
        objectName: "demoTag"
        visible: dash.demoing && !dash.editing && !dash.preview
        anchors.horizontalCenter: parent.horizontalCenter
        y: 2
        z: 5
        text: qsTr("DEMO RIDE")
        color: dash.lab
        opacity: 0.6
        font.pixelSize: 11
        font.letterSpacing: 3
    }

    Text {
        id: backMark
        objectName: "backMark"
        visible: !dash.preview
        x: 6
        y: 0
        z: 6
        text: "‹"
        color: dash.lab
        opacity: 0.6
        font.pixelSize: 30
        MouseArea {
            anchors.fill: parent
            anchors.margins: -10
            onClicked: {
                if (dash.editing)
                    dash.editing = false
                else
                    dash.done()
            }
        }
    }

    Text {
        objectName: "artMark"
        visible: !dash.preview
        anchors.right: parent.right
        anchors.rightMargin: 8
        y: 6
        z: 6
        text: "⬡"
        color: dash.lab
        opacity: dash.art ? 0.6 : 0.25
        font.pixelSize: 18
        MouseArea {
            anchors.fill: parent
            anchors.margins: -10
            onClicked: dash.art = !dash.art
        }
    }

    Text {
        objectName: "editMark"
        visible: !dash.editing && !dash.preview
        x: dash.width - 40 - width
        y: 8
        z: 6
        text: "▦"
        color: Qt.rgba(dash.lab.r, dash.lab.g, dash.lab.b, 0.35)
        font.pixelSize: 18
        MouseArea {
            anchors.fill: parent
            anchors.margins: -10
            pressAndHoldInterval: 700
            onClicked: dash.editMarkTapped()
            onPressAndHold: dash.editMarkHeld()
        }
    }

    Text {
        objectName: "hint"
        visible: dash.hintText.length > 0
        anchors.horizontalCenter: parent.horizontalCenter
        y: 40
        z: 7
        text: dash.hintText
        color: dash.red
        font.pixelSize: 14
        font.bold: true
        style: Text.Outline
        styleColor: "black"
    }

    Rectangle {
        id: editBar
        objectName: "editBar"
        visible: dash.editing && !dash.preview
        z: 8
        anchors.horizontalCenter: parent.horizontalCenter
        y: dash.editBarTop ? 10 : dash.height - 10 - height
        width: barRow.width + 16
        height: barRow.height + 16
        color: Qt.rgba(0, 0, 0, 0.85)
        border.width: 1
        border.color: dash.red
        // A phone held upright has no room for every button in one row.
        Flow {
            id: barRow
            anchors.centerIn: parent
            width: Math.min(oneRowWidth, dash.width - 36)
            readonly property real oneRowWidth: {
                var w = 0
                for (var i = 0; i < barButtons.count; ++i) {
                    var button = barButtons.itemAt(i)
                    if (button)
                        w += button.width
                }
                return w + Math.max(0, barButtons.count - 1) * spacing
            }
            spacing: 8
            Repeater {
                id: barButtons
                model: [
                    { name: "ADD", text: qsTr("ADD"), wide: 72 },
                    { name: "LOOKS", text: qsTr("LOOKS"), wide: 72 },
                    { name: "RESET", text: qsTr("RESET"), wide: 72 },
                    { name: "CAMERA", text: qsTr("CAMERA"), wide: 72 },
                    { name: "DONE", text: qsTr("DONE"), wide: 72 },
                    { name: "FLIP", text: "⇅", wide: 40 }
                ]
                Rectangle {
                    objectName: "editBar" + modelData.name
                    width: Math.max(modelData.wide, barText.implicitWidth + 20)
                    height: 40
                    color: "black"
                    border.width: 2
                    border.color: dash.red
                    Text {
                        id: barText
                        anchors.centerIn: parent
                        text: modelData.text
                        color: dash.red
                        font.pixelSize: 14
                        font.bold: true
                        font.letterSpacing: 2
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: dash.editBarAction(modelData.name)
                    }
                }
            }
        }
    }

    function editBarAction(name) {
        if (name === "ADD")
            pickFor = -1
        else if (name === "LOOKS")
            choosing = true
        else if (name === "RESET")
            setLayout(shape, null)
        else if (name === "CAMERA")
            cameraSettingsOpen = true
        else if (name === "DONE")
            editing = false
        else if (name === "FLIP")
            editBarTop = !editBarTop
    }

    Rectangle {
        id: picker
        objectName: "kindPicker"
        visible: dash.editing && dash.pickFor > -2 && !dash.preview
        anchors.fill: parent
        z: 9
        color: Qt.rgba(0, 0, 0, 0.88)
        readonly property bool noRoom: {
            if (dash.pickFor !== -1)
                return false
            for (var i = 0; i < dash.pieceKinds.length; ++i) {
                if (dash.pickResult(dash.pieceKinds[i]) !== null)
                    return false
            }
            return true
        }
        MouseArea { anchors.fill: parent }
        Flickable {
            objectName: "pickFlick"
            anchors.fill: parent
            contentHeight: pickColumn.height + 48
            clip: true
            Column {
                id: pickColumn
                width: Math.min(dash.width - 32, 640)
                x: (parent.width - width) / 2
                y: 24
                spacing: 8
                Text {
                    text: dash.pickFor === -1 ? qsTr("ADD A PIECE") : qsTr("CHANGE TO")
                    color: dash.red
                    font.pixelSize: 16
                    font.bold: true
                    font.letterSpacing: 3
                }
                Text {
                    objectName: "noRoom"
                    visible: picker.noRoom
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: qsTr("No room left: make a piece smaller or remove one first.")
                    color: dash.lab
                    font.pixelSize: 14
                }
                Repeater {
                    model: picker.visible ? dash.pieceKinds : []
                    Rectangle {
                        objectName: "pick_" + modelData
                        readonly property bool usable: dash.pickResult(modelData) !== null
                        width: parent.width
                        height: 40
                        color: "black"
                        border.width: 1
                        border.color: dash.red
                        opacity: usable ? 1 : 0.3
                        Text {
                            anchors.centerIn: parent
                            text: dash.pieceTitle(modelData)
                            color: dash.red
                            font.pixelSize: 14
                            font.bold: true
                            font.letterSpacing: 2
                        }
                        MouseArea {
                            anchors.fill: parent
                            enabled: parent.usable
                            onClicked: dash.pick(modelData)
                        }
                    }
                }
                Rectangle {
                    objectName: "pickCancel"
                    width: 120
                    height: 40
                    color: "black"
                    border.width: 2
                    border.color: dash.red
                    Text {
                        anchors.centerIn: parent
                        text: qsTr("CANCEL")
                        color: dash.red
                        font.pixelSize: 14
                        font.bold: true
                        font.letterSpacing: 2
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: dash.pickFor = -2
                    }
                }
            }
        }
    }

    Loader {
        objectName: "chooserLoader"
        anchors.fill: parent
        z: 9
        active: dash.editing && dash.choosing && !dash.preview
        // By name: the chooser holds dashes of its own.
        source: active ? Qt.resolvedUrl("SimpleDashChooser.qml") : ""
        onLoaded: {
            item.candidates = Qt.binding(function() { return dash.looks(dash.shape) })
            item.dashWidth = Qt.binding(function() { return dash.width })
            item.dashHeight = Qt.binding(function() { return dash.height })
            item.live = Qt.binding(function() { return dash.autoDemo || dash.forceDemo })
            item.textColor = Qt.binding(function() { return dash.red })
            item.lineColor = Qt.binding(function() { return dash.lab })
            item.chosen.connect(function(lay) { dash.chooseLook(lay) })
            item.cancelled.connect(function() { dash.choosing = false })
        }
    }

    Loader {
        objectName: "cameraSettingsLoader"
        anchors.fill: parent
        z: 10
        active: dash.cameraSettingsOpen && !dash.preview
        sourceComponent: SimpleCameraSettings {
            owner: dash
            onClosed: dash.cameraSettingsOpen = false
        }
    }
}
