.pragma library

// Arithmetic of the motor detection dialogs and the input mappers, kept
// apart from the screens so that it can be checked on its own.

// Smaller figures are no measurement.
var tiny = 1e-10

function f(x, d) {
    return Number(x).toFixed(d)
}

// A BLDC result is bad only when both figures are near nothing.
function bldcResultBad(intLim, coupling) {
    return intLim < 0.01 && coupling < 0.01
}

function bldcText(intLim, coupling, hallTable, hallRes) {
    var t = "Integrator limit : " + f(intLim, 2) + "\n"
            + "BEMF Coupling    : " + f(coupling, 2) + "\n"
    switch (hallRes) {
    case 0:
        return t + "Detected hall sensor table:\n" + hallTable.join(", ")
    case -1:
        return t + "Hall sensor detection failed:\n" + hallTable.join(", ")
    case -2:
        return t + "WS2811 enabled. Hall sensors cannot be used."
    case -3:
        return t + "Encoder enabled. Hall sensors cannot be used."
    case -4:
        return t + "Detected hall sensor table:"
    default:
        return t + "Unknown hall error: " + hallRes
    }
}

// Current-loop gains for a time constant in microseconds: { error } names
// the missing measurement, else { kp, ki, bandwidth }.
function currentGains(r, l, tUs) {
    if (r < tiny)
        return { error: "R is 0. Please measure it first." }
    if (l < tiny)
        return { error: "L is 0. Please measure it first." }
    var tc = tUs * 1e-6
    return { kp: l / tc, ki: r / tc, bandwidth: 1 / tc }
}

function observerGain(r, lambda) {
    if (lambda < tiny)
        return { error: "\u03BB is 0. Please measure it first." }
    if (r < tiny)
        return { error: "R is 0. Please measure it first." }
    return { gain: 1e-3 / (lambda * lambda) }
}

// What keeps a FOC result from being applied, or "".
function focApplyError(r, l, lambda) {
    if (r < tiny)
        return "R is 0. Please measure it first."
    if (l < tiny)
        return "L is 0. Please measure it first."
    if (lambda < tiny)
        return "\u03BB is 0. Please measure it first."
    return ""
}

function focText(r, l, lambda, kp, ki, gain) {
    return "R      : " + f(r * 1e3, 2) + " m\u03A9\n"
            + "L      : " + f(l * 1e6, 2) + " \u00B5H\n"
            + "\u03BB      : " + f(lambda * 1e3, 3) + " mWb\n"
            + "KP     : " + f(kp, 4) + "\n"
            + "KI     : " + f(ki, 2) + "\n"
            + "Gain   : " + f(gain, 2)
}

// One sample of an input being swept: min and max follow the extremes, and
// the centre is where the input rests, unless it rests near an end.
// Returns the new { min, max, center, fresh }.
function track(state, now, withCenter) {
    var s = { min: state.min, max: state.max, center: state.center, fresh: false }
    if (state.fresh) {
        s.min = now
        s.max = now
    }
    if (now < s.min)
        s.min = now
    if (now > s.max)
        s.max = now
    if (withCenter) {
        var range = s.max - s.min
        var pos = now - s.min
        s.center = (pos > range / 4 && pos < 3 * range / 4) ? now : s.min + range / 2
    }
    return s
}

// A PPM mapping needs more than 0.4 ms between its ends.
function ppmValid(min, max) {
    return max - min > 0.4
}
