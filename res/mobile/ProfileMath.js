.pragma library

// Speed profiles: the units and the power-limit rule the pages share.
var kmhPerMs = 3.6
var mphPerKmh = 0.621371192
// A profile without a power limit carries these.
var noPowerLimitMax = 1500000
var noPowerLimitMin = -1500000

function hasPowerLimit(p) {
    return p.watt_max < 1400000 || p.watt_min > -1400000
}

// m/s to the unit shown (km/h, or mph in imperial units).
function speedShown(ms, imperial) {
    var kmh = ms * kmhPerMs
    return imperial ? kmh * mphPerKmh : kmh
}

function speedUnit(imperial) {
    return imperial ? "mph" : "km/h"
}

// The card's monospace lines.
function infoLines(p, imperial) {
    var u = speedUnit(imperial)
    var lines = [
        "Speed Forward   : " + speedShown(p.erpm_or_speed_max, imperial).toFixed(1) + " " + u,
        "Speed Reverse   : " + speedShown(-p.erpm_or_speed_min, imperial).toFixed(1) + " " + u,
        "Current Accel   : " + (p.current_max_scale * 100).toFixed(0) + " %",
        "Current Brake   : " + (p.current_min_scale * 100).toFixed(0) + " %"
    ]
    if (hasPowerLimit(p)) {
        lines.push("Max Power Out   : " + Number(p.watt_max).toFixed(1) + " W")
        lines.push("Max Power Regen : " + Number(p.watt_min).toFixed(1) + " W")
    }
    return lines
}
