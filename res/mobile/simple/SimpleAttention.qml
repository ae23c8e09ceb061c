import QtQuick

// Calm mode for one part of the dash: the part rests dim and lights only
// while it matters (a high level, past its nominal point, a fast change, an
// alarm), with a double flash when it lights.
QtObject {
    id: att

    property bool enabled: true
    property real value: 0
    property real high: 0.75
    property real nominal: 1.0
    property real fastPerS: 0.35
    property bool alarm: false
    property int holdMs: 1000
    property real ghost: 0.3
    property real rampFrom: 0.6
    property int flashMs: 90

    property bool lit: false
    property bool flashing: false
    property int flashStep: 0
    property real lastValue: -1
    property real lastMs: -1
    property real litUntil: 0

    // The time in ms; a test puts its own clock here.
    property var clock: function() { return Date.now() }

    readonly property real ramp: {
        var top = Math.min(high, nominal)
        var start = top * rampFrom
        if (!(top > start))
            return 0
        return Math.max(0, Math.min(1, (value - start) / (top - start)))
    }

    readonly property real opacity: {
        if (!enabled)
            return 1.0
        if (flashing)
            return flashStep % 2 === 0 ? ghost : 1.0
        if (lit)
            return 1.0
        return ghost + (1 - ghost) * ramp * 0.7
    }

    // What the part is drawn at: `opacity` reached over a 350 ms fade. A step
    // too small to see is taken at once, so a value that creeps along at the
    // sample rate keeps no fade running, and the screen is redrawn only when
    // something changed rather than on every animation frame. A fade under
    // way goes on to its end through such steps (restarting it on each would
    // keep it running for as long as the value creeps), and what they added
    // is taken when it ends.
    //
    // The fade moves in steps of `fadeStepMs` rather than on every animation
    // frame: each step redraws the part, and at 50 ms a step changes the
    // opacity by about what `visibleStep` already counts as the smallest
    // change worth showing. A new value steps a fade under way at once and
    // the next step comes `fadeStepMs` later: the dash's figures arrive
    // together, so every other step is drawn in the frame the sample draws
    // anyway, and the parts that fade share the frames between.
    property int fadeMs: 350
    property int fadeStepMs: 50
    property real visibleStep: 0.1
    property real shown: 1.0
    property bool settled: false
    property real fadeFrom: 1.0
    property real fadeTo: 1.0
    property real fadeStartMs: 0
    // The fade's own time: it runs in real time whatever `clock` says.
    property var fadeClock: function() { return Date.now() }

    function startFade(to) {
        fadeFrom = shown
        fadeTo = to
        fadeStartMs = fadeClock()
        fade.restart()
    }

    function follow() {
        if (!settled) {
            shown = opacity
        } else if (fade.running) {
            if (Math.abs(opacity - fadeTo) > visibleStep)
                startFade(opacity)
        } else if (Math.abs(opacity - shown) > visibleStep) {
            startFade(opacity)
        } else {
            shown = opacity
        }
    }

    // A step within half a step of the end ends the fade.
    function fadeOn() {
        var done = (fadeClock() - fadeStartMs) / Math.max(1, fadeMs)
        if (done >= 1 - 0.5 * fadeStepMs / Math.max(1, fadeMs)) {
            fade.stop()
            shown = fadeTo
            follow()
        } else if (done > 0) {
            shown = fadeFrom + (fadeTo - fadeFrom) * done
        }
    }

    onOpacityChanged: follow()
    Component.onCompleted: {
        shown = opacity
        settled = true
    }

    property Timer fade: Timer {
        interval: Math.max(1, att.fadeStepMs)
        repeat: true
        onTriggered: att.fadeOn()
    }

    function reasons(v, nowMs) {
        var fast = lastMs >= 0 && nowMs > lastMs
                && Math.abs(v - lastValue) / ((nowMs - lastMs) / 1000) > fastPerS
        return v >= high || v > nominal || fast || alarm
    }

    function sample(v, nowMs) {
        var was = lit
        if (reasons(v, nowMs))
            litUntil = nowMs + holdMs
        lastValue = v
        lastMs = nowMs
        lit = nowMs < litUntil
        if (lit && !was && enabled)
            startFlash()
    }

    function tick(nowMs) {
        // The billion-ms offset makes the fast test fail: only a level or an
        // alarm still holding keeps the part lit.
        lit = nowMs < litUntil || reasons(lastValue, nowMs + 1e9)
    }

    function startFlash() {
        flashStep = 0
        flashing = true
        flashTimer.restart()
    }

    onValueChanged: {
        sample(value, clock())
        if (fade.running) {
            fadeOn()
            if (fade.running)
                fade.restart()
        }
    }
    onAlarmChanged: sample(value, clock())

    property Timer holdTimer: Timer {
        interval: 100
        repeat: true
        running: att.enabled && att.lit
        onTriggered: att.tick(att.clock())
    }

    property Timer flashTimer: Timer {
        id: flashTimer
        interval: Math.max(1, att.flashMs)
        repeat: true
        onTriggered: {
            att.flashStep += 1
            if (att.flashStep >= 4) {
                att.flashing = false
                stop()
            }
        }
    }
}
