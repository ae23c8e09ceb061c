import QtQuick
import QtTest
import Holmer.kelb.simpletheme 1.0
import Holmer.kelb.simpletrip 1.0
import "qrc:/mobile/simple"

// The simple interface's theme, trip and calm-mode tracker.
TestCase {
    id: coreCase
    name: "SimpleCore"

    Component {
        id: attentionComponent
        SimpleAttention {
            property real fakeNow: 0
            clock: function() { return fakeNow }
        }
    }

    function test_modeColor_data() {
        return [
            { tag: "legal eco is slate", mode: { name: "Eco", legal: true }, color: "#6b7686" },
            { tag: "sport in capitals", mode: { name: "SPORT ride", legal: false }, color: "#d5533a" },
            { tag: "eco", mode: { name: "eco", legal: false }, color: "#2f8f5b" },
            { tag: "other", mode: { name: "Trail", legal: false }, color: "#c4870f" },
            { tag: "no name", mode: {}, color: "#c4870f" },
            { tag: "none", mode: null, color: "#c4870f" }
        ]
    }
    function test_modeColor(data) {
        compare(SimpleTheme.modeColor(data.mode), data.color)
    }

    function test_nightColours_data() {
        var map = {
            "darkBackground": "#000000", "normalBackground": "#160202", "lightBackground": "#2a0808",
            "lightestBackground": "#3a0d0d", "darkAccent": "#5a1206", "lightAccent": "#ff8c3a",
            "lightText": "#ff4a33", "normalText": "#c23321", "disabledText": "#6e1a12", "red": "#ff2a1a",
            "orange": "#ff8c1a", "green": "#d8a61f"
        }
        var rows = []
        for (var name in map)
            rows.push({ tag: name, name: name, night: map[name] })
        return rows
    }
    function test_nightColours(data) {
        SimpleTheme.night = true
        compare(SimpleTheme.color(data.name), data.night)
        SimpleTheme.night = false
        compare(SimpleTheme.color(data.name), Utility.getAppHexColor(data.name))
    }

    function test_nightFallsBackToTheAppColours() {
        SimpleTheme.night = true
        compare(SimpleTheme.color("cyan"), Utility.getAppHexColor("cyan"))
        SimpleTheme.night = false
    }

    function test_trip() {
        SimpleTrip.startM = -1
        compare(SimpleTrip.update({ odometer: 5000, tachometer_abs: 10 }), 0, "the first reading sets the mark")
        compare(SimpleTrip.update({ odometer: 6200, tachometer_abs: 10 }), 1200)
        // The controller's own odometer reads 0: the tachometer counts.
        compare(SimpleTrip.update({ odometer: 0, tachometer_abs: 7000 }), 2000)
        compare(SimpleTrip.totalM, 7000)
        // Another controller with less on it: the mark follows down.
        compare(SimpleTrip.update({ odometer: 300, tachometer_abs: 0 }), 0)
        compare(SimpleTrip.startM, 300)
        compare(SimpleTrip.update({ odometer: 800, tachometer_abs: 0 }), 500)
        SimpleTrip.reset()
        compare(SimpleTrip.update({ odometer: 800, tachometer_abs: 0 }), 0)
    }

    function test_attentionNeverLightsOnLevelAboveItsReach() {
        var att = createTemporaryObject(attentionComponent, coreCase, { high: 2, nominal: 1, ghost: 0.2 })
        for (var t = 0; t <= 20; ++t) {
            att.fakeNow = t * 1000
            att.value = 0.6 + 0.01 * t   // slow
        }
        verify(!att.lit)
        verify(att.opacity < 1.0 && att.opacity >= 0.2)
    }

    function test_attentionLightsOnAJumpAndFallsBack() {
        var att = createTemporaryObject(attentionComponent, coreCase,
                                        { high: 2, nominal: 1, ghost: 0.2, rampFrom: 0.99, flashMs: 20 })
        att.fakeNow = 10000
        att.value = 0.1
        verify(!att.lit)
        att.fakeNow = 10500
        att.value = 0.5     // 0.4 in half a second
        verify(att.lit)
        verify(att.flashing)
        compare(att.opacity, 0.2, "the flash starts dim")
        tryVerify(function() { return !att.flashing }, 2000)
        compare(att.flashStep, 4)
        compare(att.opacity, 1.0)

        att.fakeNow = 11400
        att.tick(att.fakeNow)
        verify(att.lit, "still within the hold")
        att.fakeNow = 11501
        att.tick(att.fakeNow)
        verify(!att.lit, "a second after the last reason")
        compare(att.opacity, 0.2)
    }

    // A creep of the resting level is drawn at once; a jump fades in.
    function test_attentionDrawnLevel() {
        var att = createTemporaryObject(attentionComponent, coreCase, { high: 2, nominal: 1, ghost: 0.2 })
        compare(att.shown, att.opacity)
        att.fakeNow = 1000
        att.value = 0.62
        att.fakeNow = 2000
        att.value = 0.64
        verify(att.opacity > 0.2)
        compare(att.shown, att.opacity, "a small step follows the sample")
        att.enabled = false
        compare(att.opacity, 1.0)
        verify(att.shown < 0.9, "a large step is not drawn at once")
        tryCompare(att, "shown", 1.0, 2000)
    }

    // A fade takes its 350 ms in steps of 50 ms, not one for every animation
    // frame: at most seven drawn levels from the resting opacity to the lit
    // one, each further along the way.
    function test_attentionFadesInSteps() {
        var att = createTemporaryObject(attentionComponent, coreCase, { high: 2, nominal: 1, ghost: 0.2 })
        compare(att.shown, 0.2)
        var levels = []
        att.shownChanged.connect(function() { levels.push(att.shown) })
        var started = Date.now()
        att.enabled = false
        verify(att.fade.running)
        tryVerify(function() { return !att.fade.running }, 3000)
        var took = Date.now() - started
        verify(levels.length >= 3 && levels.length <= 7, "levels drawn: " + levels)
        for (var i = 1; i < levels.length; ++i)
            verify(levels[i] > levels[i - 1], "levels drawn: " + levels)
        compare(levels[levels.length - 1], 1.0)
        verify(took >= 320, "the fade took " + took + " ms")
    }

    // A new value steps a fade under way at once, in the same turn.
    function test_attentionFadeStepsWithASample() {
        var att = createTemporaryObject(attentionComponent, coreCase,
                                        { high: 2, nominal: 1, ghost: 0.2, fastPerS: 100 })
        var now = 5000
        att.fadeClock = function() { return now }
        att.enabled = false
        verify(att.fade.running)
        compare(att.shown, 0.2)
        now += 175
        att.fakeNow = 1000
        att.value = 0.01
        fuzzyCompare(att.shown, 0.6, 1e-9)
        now += 175
        att.value = 0.02
        compare(att.shown, 1.0)
        verify(!att.fade.running)
    }

    // A value that creeps on after a jump lets the jump's fade end: it is not
    // restarted by every small step, and what the steps added is drawn then.
    function test_attentionCreepLetsTheFadeEnd() {
        var att = createTemporaryObject(attentionComponent, coreCase,
                                        { high: 2, nominal: 1, ghost: 0.2, fastPerS: 100 })
        att.fakeNow = 1000
        att.value = 0.6
        att.fakeNow = 1100
        att.value = 0.95
        verify(att.fade.running, "a jump fades")
        var steps = 0
        var creep = Qt.createQmlObject("import QtQuick; Timer { interval: 20; repeat: true }", coreCase)
        creep.triggered.connect(function() {
            att.fakeNow += 20
            att.value -= 0.0005
            steps++
        })
        creep.start()
        tryVerify(function() { return !att.fade.running }, 5000, "the fade ends while the value creeps")
        tryVerify(function() { return steps > 0 && Math.abs(att.shown - att.opacity) < 1e-9 }, 5000)
        creep.stop()
        creep.destroy()
        verify(att.value < 0.95)
    }

    function test_attentionAlarmHoldsWhileItLasts() {
        var att = createTemporaryObject(attentionComponent, coreCase, { ghost: 0.2 })
        att.fakeNow = 1000
        att.alarm = true
        verify(att.lit)
        att.fakeNow = 60000
        att.tick(att.fakeNow)
        verify(att.lit)
        att.alarm = false
        att.fakeNow = 61001
        att.tick(att.fakeNow)
        verify(!att.lit)
        att.enabled = false
        compare(att.opacity, 1.0)
    }
}
