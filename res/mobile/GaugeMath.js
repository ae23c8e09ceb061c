.pragma library

// The arithmetic of the realtime gauges and pages: scales, marks, labels and
// the texts made from values. Kept apart from the drawing so that it reads
// (and is checked) on its own.

// The needle angle of a value; clamped to the sweep unless asked not to.
function angleOf(value, min, max, minAngle, maxAngle, noClamp) {
    if (max === min)
        return minAngle
    var f = (value - min) / (max - min)
    if (!noClamp)
        f = Math.max(0, Math.min(1, f))
    return minAngle + f * (maxAngle - minAngle)
}

// Major marks: one per label step from the minimum, at most 100; none when
// the step or the range is empty.
function majorCount(min, max, labelStep) {
    if (!(labelStep > 0) || !(max > min))
        return 0
    return Math.min(100, Math.floor((max - min) / labelStep + 1))
}

function majorValue(i, count, min, max) {
    return count > 1 ? min + i * (max - min) / (count - 1) : min
}

function labelText(value, scale, suffix) {
    return Math.round(value * scale).toFixed(0) + suffix
}

// Labels from the minimum, one per step, up to the maximum.
function labels(min, max, labelStep, scale, suffix) {
    var n = majorCount(min, max, labelStep)
    var out = []
    for (var i = 0; i < n; i++)
        out.push(labelText(min + i * labelStep, scale, suffix))
    return out
}

// A mark between zero and the value is covered.
function covered(v, value) {
    return value >= 0 ? (v >= 0 && v <= value) : (v >= value && v <= 0)
}

// A range changes only when what is needed leaves the band below it.
function bandMax(needed, current, band) {
    return (needed > current || needed < band * current) ? needed : current
}

// The motor-current gauge from the configured limit: +-m, labels every
// ceil(m / 20) * 5.
function currentScale(lCurrentMax, currentMax) {
    var m = Math.ceil(lCurrentMax / 5) * 5
    return { max: bandMax(m, currentMax, 0.7), step: Math.ceil(m / 20) * 5 }
}

// The top ERPM in thousands from the battery voltage and the flux linkage;
// 0 without a flux linkage.
function rpmMaxThousands(vIn, fluxLinkage) {
    if (!(fluxLinkage > 0))
        return 0
    var rpm = vIn * 60 / (Math.sqrt(3) * 2 * Math.PI * fluxLinkage)
    return Math.ceil(rpm / 5000) * 5
}

function powerMax(vIn, lInCurrentMax, lCurrentMax, lWattMax) {
    return Math.ceil(Math.min(vIn * Math.min(lInCurrentMax, lCurrentMax), lWattMax) / 1000) * 1000
}

// The battery-voltage gauge: whole fives around a cell's full range and the
// voltage seen.
function voltageRange(cells, vIn) {
    var c = Math.max(cells, 1)
    var max = Math.ceil(Math.max(4.2 * c, vIn) / 5) * 5
    var min = Math.floor(Math.min(3.0 * c, vIn) / 5) * 5
    return { min: min, max: max, step: Math.max(Math.ceil((max - min) / 50) * 5, 1) }
}

function pad2(n) {
    return (n < 10 ? "0" : "") + n
}

// Milliseconds as the time of day they reach, "hh:mm:ss".
function hms(ms) {
    var s = Math.floor(Math.max(0, ms) / 1000) % 86400
    return pad2(Math.floor(s / 3600)) + ":" + pad2(Math.floor(s / 60) % 60) + ":" + pad2(s % 60)
}

var mileFactor = 0.621371192

function unitFactor(imperial) {
    return imperial ? mileFactor : 1.0
}

function speedUnit(imperial) {
    return imperial ? "mph" : "km/h"
}

// Metres as kilometres or miles with one decimal.
function distanceText(metres, imperial) {
    return (metres * unitFactor(imperial) / 1000).toFixed(1) + (imperial ? " mi" : " km")
}

function degrees(rad) {
    return (rad * 57.2958).toFixed(3)
}

// Needle colours of the small gauges by what they show.
function temperatureColor(value, warnStart, red, orange, blue) {
    return value > warnStart ? red : (value > 40 ? orange : blue)
}

function consumptionColor(value, red, orange, blue) {
    return value > 45.0 ? red : (value > 25.0 ? orange : blue)
}

function batteryColor(percent, green, orange, red) {
    return percent > 50 ? green : (percent > 20 ? orange : red)
}

// The small dashboard gauges: their kinds, menu labels and slot defaults.
var smallKinds = ["motor_current", "battery_current", "power", "duty", "erpm", "esc_temp", "motor_temp",
                  "consumption", "battery_ah", "battery_wh", "battery_voltage"]
var smallKindLabels = ["Motor current", "Battery current", "Power (battery)", "Duty cycle", "ERPM",
                       "VOR temperature", "Motor temperature", "Consumption", "Battery Ah left", "Battery Wh left",
                       "Battery voltage"]
var slotDefaults = ["motor_current", "power", "duty", "esc_temp", "consumption", "motor_temp"]

// The kinds the six slots show: stored ones where known, else the defaults.
function slotKinds(stored) {
    var out = []
    for (var i = 0; i < 6; i++) {
        var k = stored && i < stored.length ? String(stored[i]) : ""
        out.push(smallKinds.indexOf(k) >= 0 ? k : slotDefaults[i])
    }
    return out
}

// Scale and content of a small gauge. p(name) reads the motor configuration;
// prev is what the gauge showed ({kind, min, max}); a range is kept while the
// kind stays and the needed maximum stays in its band.
function smallGauge(kind, v, p, consumption, imperial, prev) {
    var n = Math.max(v.num_kelbs, 1)
    var g = { min: 0, max: 100, step: 10, value: 0, unit: "", type: "", scale: 1, suffix: "", warn: 0 }
    var same = prev && prev.kind === kind
    function keep(maxNeeded, band) {
        if (same && maxNeeded <= prev.max && maxNeeded >= band * prev.max)
            return prev.max
        return maxNeeded
    }
    switch (kind) {
    case "motor_current":
    case "battery_current":
        var bat = kind === "battery_current"
        var mx = Math.ceil(p(bat ? "l_in_current_max" : "l_current_max") / 5) * 5 * n
        var mn = Math.floor(p(bat ? "l_in_current_min" : "l_current_min") / 5) * 5 * n
        g.max = keep(mx, 0.7)
        g.min = same && g.max === prev.max ? prev.min : mn
        g.step = Math.ceil((g.max - g.min) / 40) * 5
        g.value = bat ? v.current_in : v.current_motor
        g.unit = "A"
        g.type = bat ? "Battery\nCurrent" : "Current"
        break
    case "power":
        var pmx = Math.ceil(Math.min(v.v_in * Math.min(p("l_in_current_max"), p("l_current_max")),
                                     p("l_watt_max")) * n / 1000) * 1000
        var pmn = Math.floor(Math.max(v.v_in * Math.max(p("l_in_current_min"), p("l_current_min")),
                                      p("l_watt_min")) * n / 1000) * 1000
        g.max = keep(pmx, 0.6)
        g.min = same && g.max === prev.max ? prev.min : pmn
        g.step = Math.ceil((g.max - g.min) / 5000) * 1000
        g.value = v.current_in * v.v_in
        g.unit = "W"
        g.type = "Power"
        g.scale = 0.001
        g.suffix = "k"
        break
    case "duty":
        g.min = -100
        g.max = 100
        g.step = 25
        g.value = v.duty_now * 100
        g.unit = "%"
        g.type = "Duty"
        break
    case "erpm":
        var rmx = Math.max(rpmMaxThousands(v.v_in, p("foc_motor_flux_linkage")), 5)
        g.max = keep(rmx, 0.6)
        g.min = -g.max
        g.step = Math.max(Math.ceil(g.max / 20) * 5, 5)
        g.value = v.rpm / 1000
        g.unit = "x1000"
        g.type = "ERPM"
        break
    case "esc_temp":
    case "motor_temp":
        var mot = kind === "motor_temp"
        g.max = Math.ceil(p(mot ? "l_temp_motor_end" : "l_temp_fet_end") / 5) * 5
        g.warn = Math.ceil(p(mot ? "l_temp_motor_start" : "l_temp_fet_start") / 5) * 5
        g.step = Math.ceil(g.max / 50) * 5
        g.value = mot ? v.temp_motor : v.temp_mos
        g.unit = "\u00B0C"
        g.type = mot ? "TEMP\nMOTOR" : "TEMP\nVOR"
        break
    case "battery_ah":
        g.max = Math.max(Math.ceil(p("si_battery_ah") / 5) * 5, 5)
        g.step = Math.max(Math.ceil(g.max / 20), 1)
        g.value = v.battery_level * p("si_battery_ah")
        g.unit = "Ah"
        g.type = "Ah Left"
        break
    case "battery_wh":
        var full = Math.max(p("si_battery_ah") * p("si_battery_cells") * 3.7, v.battery_wh)
        g.max = Math.max(Math.ceil(full / 100) * 100, 100)
        g.step = Math.max(Math.ceil(g.max / 500) * 100, 100)
        if (g.max >= 2000) {
            g.scale = 0.001
            g.suffix = "k"
        }
        g.value = v.battery_wh
        g.unit = "Wh"
        g.type = "Wh Left"
        break
    case "battery_voltage":
        var r = voltageRange(p("si_battery_cells"), v.v_in)
        g.min = r.min
        g.max = r.max
        g.step = r.step
        g.value = v.v_in
        g.unit = "V"
        g.type = "Battery"
        break
    case "consumption":
        g.min = -50
        g.max = 50
        g.step = 10
        g.value = consumption
        g.unit = imperial ? "WH/MI" : "WH/KM"
        g.type = "Consump."
        break
    }
    return g
}

// Posts a fault once when it appears or changes; the last one seen is kept
// by the caller.
function faultToPost(fault, lastFault) {
    return fault !== lastFault && fault !== "FAULT_CODE_NONE" && fault !== ""
}
