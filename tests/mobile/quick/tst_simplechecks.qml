import QtQuick
import QtTest
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.simpletheme 1.0
import "qrc:/mobile/simple"
import "qrc:/mobile/simple/BatteryJudge.js" as BatteryJudge

// The battery safety questions judged against the controllers' draw, the
// motor detection page's conditions, and the throttle check page, on the
// simulated board.
TestCase {
    id: checksCase
    name: "SimpleChecks"
    when: windowShown
    visible: true
    width: 480
    height: 900

    Component { id: batteryComponent; SimpleBattery { width: 480; height: 900 } }
    Component { id: detectComponent; SimpleDetect { width: 480; height: 1400 } }
    Component { id: throttleComponent; SimpleThrottle { width: 480; height: 900 } }

    function findNamed(item, name) {
        return findChild(item, name)
    }

    function connectBoard() {
        tryVerify(function() { return KelbIf.isPortConnected() && KelbIf.fwRx() }, 15000)
    }

    function save(item, name) {
        var path = TestArtifactDir + "/simple-" + name + (SimpleTheme.night ? "-night" : "-day") + ".png"
        var saved = null
        item.grabToImage(function(r) { saved = r.saveToFile(path) })
        tryVerify(function() { return saved !== null }, 5000)
        verify(saved, path)
    }

    function test_judge_data() {
        return [
            { tag: "no BMS, no fuse", a: { bms: "no", fuse: "none" }, draw: 80, level: "unsafe",
              first: "Nothing protects the pack: no BMS and no fuse.", suggest: 0 },
            { tag: "bypassed BMS, no fuse", a: { bms: "bypassed", fuse: "none" }, draw: 80, level: "unsafe",
              first: "The BMS is bypassed and there is no fuse:", suggest: 0 },
            { tag: "200 A fuse over 80 A, no BMS", a: { bms: "no", fuse: "fuse", fuseA: 200 }, draw: 80,
              level: "unsafe", first: "A 200 A fuse is more than twice the 80 A the controllers can draw, so it would let a fault run far past their limit before it opened. One of about 100 A suits them.",
              suggest: 0 },
            { tag: "200 A fuse over 80 A, BMS through", a: { bms: "yes", bmsA: 100, fuse: "fuse", fuseA: 200 },
              draw: 80, level: "check", first: "A 200 A fuse is more than twice", suggest: 0 },
            { tag: "60 A fuse under 80 A", a: { bms: "no", fuse: "fuse", fuseA: 60 }, draw: 80, level: "check",
              first: "The 60 A fuse is below the 80 A the controllers can draw together: it will open at full power. Lower the controllers' battery current, or fit one of about 100 A.",
              suggest: 48 },
            { tag: "60 A fuse and 50 A BMS under 80 A", a: { bms: "yes", bmsA: 50, fuse: "fuse", fuseA: 60 }, draw: 80,
              level: "check", first: "The 60 A fuse is below", suggest: 48 },
            { tag: "50 A BMS alone under 80 A", a: { bms: "yes", bmsA: 50, fuse: "breaker", fuseA: 100 }, draw: 80,
              level: "check", first: "The 100 A breaker suits the 80 A the controllers can draw.", suggest: 50 },
            { tag: "fuse twice the draw", a: { bms: "yes", bmsA: 90, fuse: "fuse", fuseA: 160 }, draw: 80, level: "ok",
              first: "The 160 A fuse suits the 80 A the controllers can draw.", suggest: 0 },
            { tag: "fuse exactly the draw", a: { bms: "yes", bmsA: 80, fuse: "breaker", fuseA: 80 }, draw: 80,
              level: "ok", first: "The 80 A breaker suits the 80 A the controllers can draw.", suggest: 0 },
            { tag: "nothing known", a: {}, draw: 0, level: "check",
              first: "Find out whether the pack has a BMS", suggest: 0 },
            { tag: "not connected", a: { bms: "yes", bmsA: 50, fuse: "fuse", fuseA: 60 }, draw: 0, level: "check",
              first: "Connect to the controllers to compare the answers with what they can draw.", suggest: 0 },
            { tag: "answers not numbers", a: { bms: "yes", bmsA: "x", fuse: "fuse", fuseA: NaN }, draw: Infinity,
              level: "check", first: "Find the fuse or breaker and its rating;", suggest: 0 }
        ]
    }
    function test_judge(data) {
        var v = BatteryJudge.judge(data.a, data.draw)
        compare(v.level, data.level)
        compare(v.suggestA, data.suggest)
        verify(v.points.length > 0)
        verify(v.points[0].what.indexOf(data.first) === 0, v.points[0].what)
    }

    // One simulated controller: its own battery limit is the draw; the
    // button lowers it to what the fuse allows and the page reads it back.
    function test_batteryPage() {
        connectBoard()
        var page = createTemporaryObject(batteryComponent, checksCase)
        verify(page.drawA > 0)
        compare(page.controllerCount, 1)
        compare(findNamed(page, "batteryDraw").text,
                "The controller can draw " + Math.round(page.drawA) + " A from the battery.")
        page.bms = "no"
        page.fuse = "none"
        compare(findNamed(page, "batteryVerdict").text, "Unsafe to ride as it is")
        compare(String(findNamed(page, "batteryVerdict").color), "#e0533a")
        verify(!findNamed(page, "batteryLower").visible)
        verify(!findNamed(page, "fuseRating").enabled)

        var before = page.drawA
        page.bms = "yes"
        page.bmsA = 500
        page.fuse = "fuse"
        page.fuseA = Math.round(before / 2)
        var expectA = Math.floor(page.fuseA / 1.25)
        compare(findNamed(page, "batteryVerdict").text, "Worth a look")
        var button = findNamed(page, "batteryLower")
        verify(button.visible)
        compare(button.text, "Set the controllers to " + expectA + " A together")
        page.lowerCurrent()
        compare(page.status, "Battery current set")
        compare(Math.round(page.drawA), expectA)
        // What the controller now draws suits the fuse.
        verify(!findNamed(page, "batteryLower").visible)
        KelbIf.setBatteryCurrentTotal(before)
    }

    function test_detectRatedVoltage_data() {
        return [
            { tag: "cells only", part: { cells: 14 }, volts: 58.8 },
            { tag: "rated volts first", part: { cells: 14, ratedVolts: 48 }, volts: 48 },
            { tag: "neither", part: { resistanceOhm: 0.1 }, volts: 0 }
        ]
    }
    function test_detectRatedVoltage(data) {
        var page = createTemporaryObject(detectComponent, checksCase)
        page.part = data.part
        compare(page.ratedVolts, data.volts)
    }

    // The buttons wait for what their step needs; the loss choices put the
    // part's own figure first.
    function test_detectConditions() {
        var page = createTemporaryObject(detectComponent, checksCase, { part: { maxLossW: 90 } })
        var write = findNamed(page, "detectWrite")
        var spin = findNamed(page, "measureFlux")
        var run = findNamed(page, "measureFluxControl")
        compare(page.lossWatts, 90)
        compare(page.detector.maxPowerLoss, 90)
        verify(findNamed(page, "measureRL").enabled)

        page.derived = { kp: 0.01 }
        verify(!write.enabled)
        page.derived = { observerGain: 120 }
        verify(!write.enabled)
        page.derived = { kp: 0.01, ki: 10, bandwidth: 2000, observerGain: 120 }
        verify(write.enabled)
        page.running = "halls"
        verify(!write.enabled)
        page.running = ""

        verify(!spin.enabled)
        page.results = { r: 0.05, l: 0.0001 }
        verify(spin.enabled)

        page.ratedVolts = 48
        verify(!run.enabled)
        page.written = true
        verify(run.enabled)
        page.ratedVolts = 0
        verify(!run.enabled)
    }

    function test_detectFigures() {
        var page = createTemporaryObject(detectComponent, checksCase,
                                         { part: { resistanceOhm: 0.05, kvRpmPerV: 100, polePairs: 10 } })
        page.results = { r: 0.0512, l: 0.0000851, fluxLinkage: 0.0061, fluxRuns: [0.006, 0.0061, 0.0062] }
        compare(page.rlText(), "R 51.2 mΩ, L 85.1 µH")
        compare(page.fluxText(), "λ 6.100 mWb, the middle of 6.000, 6.100, 6.200")
        verify(page.compareLine("Resistance", 0.0512, 0.05, 0.25).indexOf("within") >= 0)
        compare(page.compareLine("Resistance", 0, 0.05, 0.25), "")
        // The flux expected from the rated kV is named as such.
        var line = page.fluxCompareLine()
        verify(line.indexOf("100 kV rated, ") >= 0, line)
        verify(line.indexOf("the motor part's figure") < 0, line)
        page.errors = { rl: "No answer from the controller" }
        compare(page.rlText(), "No answer from the controller")
    }

    function test_throttlePage() {
        connectBoard()
        var page = createTemporaryObject(throttleComponent, checksCase)
        compare(page.controllers.length, 1)
        compare(page.controllers[0].name, "This controller")
        compare(page.chosen, 0)
        compare(findNamed(page, "throttleStep").text, "Press Start, then leave the throttle released for two seconds.")
        verify(findNamed(page, "throttleStart").enabled)
        verify(!findNamed(page, "throttleWrite").visible)
    }

    function test_screens_data() {
        return [{ tag: "day", night: false }, { tag: "night", night: true }]
    }
    function test_screens(data) {
        connectBoard()
        var was = SimpleTheme.night
        SimpleTheme.night = data.night
        var battery = createTemporaryObject(batteryComponent, checksCase, { bms: "no", fuse: "fuse", fuseA: 20 })
        waitForRendering(battery)
        save(battery, "battery")
        battery.destroy()
        var detect = createTemporaryObject(detectComponent, checksCase,
                                           { part: { cells: 14, resistanceOhm: 0.05 }, steps: ["Lift the wheel"] })
        detect.results = { r: 0.0512, l: 0.0000851 }
        detect.derived = { kp: 0.17, ki: 102.4, bandwidth: 2000 }
        waitForRendering(detect)
        save(detect, "detect")
        detect.destroy()
        var throttle = createTemporaryObject(throttleComponent, checksCase)
        waitForRendering(throttle)
        save(throttle, "throttle")
        SimpleTheme.night = was
    }
}
