import QtQuick
import QtTest
import Holmer.kelb.simpletheme 1.0
import "qrc:/mobile/simple"

// Screenshots of the simple interface's screens by day and at night, kept as
// evidence of what they look like.
TestCase {
    id: screensCase
    name: "SimpleScreens"
    when: windowShown
    // A test case is hidden by default; the items it makes are checked for being shown.
    visible: true
    width: 1920
    height: 1080

    Component {
        id: dashComponent
        SimpleDash {
            forceDemo: true
            autoDemo: false
        }
    }

    Component {
        id: settingsComponent
        SimpleCameraSettings {
            width: 412
            height: 915
        }
    }

    function save(item, name) {
        var path = TestArtifactDir + "/simple-" + name + (SimpleTheme.night ? "-night" : "-day") + ".png"
        var saved = null
        item.grabToImage(function(r) { saved = r.saveToFile(path) })
        tryVerify(function() { return saved !== null }, 5000)
        verify(saved, path)
    }

    // Calm mode has every part at rest: no flash or fade running, each
    // drawn at its level, and none lit but by a level that holds it.
    function calmAtRest(dash) {
        var parts = dash.data
        var seen = 0
        for (var i = 0; i < parts.length; i++) {
            var a = parts[i]
            if (!a || a.litUntil === undefined || a.fadeClock === undefined)
                continue
            seen++
            if (a.flashing || a.fade.running || Math.abs(a.shown - a.opacity) > 1e-9)
                return false
            if (a.enabled && a.lit && !a.reasons(a.lastValue, a.clock() + 1e9))
                return false
        }
        return seen > 0
    }

    // The demo ride plays a few seconds, so gauges, graphs and bars have
    // something to show.
    function showDash(w, h, name, extra) {
        var props = { width: w, height: h }
        for (var k in extra)
            props[k] = extra[k]
        var dash = createTemporaryObject(dashComponent, screensCase, props)
        for (var i = 0; i < 120; ++i)
            dash.demoRide.step()
        tryVerify(function() { return calmAtRest(dash) }, 20000, "calm mode at rest")
        waitForRendering(dash)
        save(dash, name)
        return dash
    }

    function test_screens_data() {
        return [{ tag: "day", night: false }, { tag: "night", night: true }]
    }
    function test_screens(data) {
        var was = SimpleTheme.night
        SimpleTheme.night = data.night
        showDash(412, 915, "dash-portrait", {})
        showDash(915, 412, "dash-landscape", {})
        showDash(1280, 800, "dash-desk", {})
        showDash(1920, 1080, "dash-large", {})
        var editing = showDash(412, 915, "dash-editing", { connected: false })
        editing.editing = true
        waitForRendering(editing)
        save(editing, "dash-editing")
        editing.pickFor = 2
        waitForRendering(editing)
        save(editing, "dash-picker")
        editing.pickFor = -2
        editing.choosing = true
        waitForRendering(editing)
        save(editing, "dash-looks")
        var panel = createTemporaryObject(settingsComponent, screensCase, { owner: editing })
        waitForRendering(panel)
        save(panel, "camera-settings")
        SimpleTheme.night = was
    }
}
