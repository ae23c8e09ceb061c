import QtQuick

// A made-up 60 s ride for the dash when nothing is connected, so the dash is
// seen alive and looks compare like for like.
QtObject {
    id: demo

    property bool running: false
    property real t: 0

    signal inputs(real throttle, real regen)
    signal values(var v)

    function smooth(a, b, x) {
        x = Math.max(0, Math.min(1, x))
        return a + (b - a) * x * x * (3 - 2 * x)
    }

    // Throttle, regen and speed of each stretch of the loop.
    function stretch(t) {
        if (t < 2)
            return { throttle: 0, regen: 0, kmh: 0 }
        if (t < 9)
            return { throttle: smooth(0, 1, (t - 2) / 1.2), regen: 0, kmh: smooth(0, 52, (t - 2) / 7) }
        if (t < 22)
            return { throttle: 0.38 + 0.04 * Math.sin(t), regen: 0, kmh: 52 + 2 * Math.sin(t / 2) }
        if (t < 27)
            return { throttle: 0, regen: smooth(0, 0.8, (t - 22) / 0.8), kmh: smooth(52, 18, (t - 22) / 5) }
        if (t < 42)
            return { throttle: 0.85, regen: 0, kmh: smooth(18, 30, (t - 27) / 4) }
        if (t < 47)
            return { throttle: 0, regen: smooth(0, 0.4, t - 42), kmh: smooth(30, 0, (t - 42) / 5) }
        if (t < 50)
            return { throttle: 0, regen: 0, kmh: 0 }
        if (t < 56)
            return { throttle: smooth(0, 0.6, t - 50), regen: 0, kmh: smooth(0, 35, (t - 50) / 6) }
        return { throttle: 0.2, regen: 0, kmh: 35 }
    }

    function at(t) {
        var s = stretch(t)
        var amps
        if (s.regen > 0.05)
            amps = -s.regen * 22
        else if (t >= 2 && t < 9)
            amps = s.throttle * 95
        else if (t >= 27 && t < 42)
            amps = s.throttle * 80
        else
            amps = s.throttle * 40
        var volts = 52.4 - amps * 0.045
        var phase = Math.abs(amps) * (s.kmh < 15 ? 3.2 : 1.6)
        var warmth = 0
        if (t >= 27 && t < 42)
            warmth = (t - 27) / 15
        else if (t >= 42)
            warmth = Math.max(0, 1 - (t - 42) / 18)
        return {
            num_kelbs: 1,
            v_in: volts,
            current_in: amps,
            current_motor: amps > 0 ? phase : -phase,
            speed: s.kmh / 3.6,
            rpm: s.kmh * 140,
            duty_now: Math.min(0.95, s.kmh / 60),
            temp_mos: 38 + 30 * warmth,
            temp_motor: 45 + 55 * warmth,
            battery_level: 0.82 - t / 6000,
            tachometer_abs: 12457000 + 12 * t,
            odometer: 0,
            fault_str: (t > 53 && t < 54) ? "FAULT_CODE_OVER_TEMP_FET" : "FAULT_CODE_NONE",
            throttle: s.throttle,
            regen: s.regen
        }
    }

    // One tenth of a second further round the loop; whole tenths, so the
    // loop does not drift.
    function step() {
        t = (Math.round(t * 10) + 1) % 600 / 10
        var v = at(t)
        inputs(v.throttle, v.regen)
        values(v)
    }

    property Timer timer: Timer {
        interval: 100
        repeat: true
        running: demo.running
        onTriggered: demo.step()
    }
}
