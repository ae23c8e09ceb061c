import QtQuick
import QtTest
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.simpletheme 1.0
import "qrc:/mobile/simple"
import "qrc:/mobile/simple/SimpleHealth.js" as Health

// The simple interface's boot screen, Home, the health page and the package
// pages, on the simulated board.
TestCase {
    id: pagesCase
    name: "SimplePages"
    when: windowShown
    visible: true
    width: 500
    height: 850

    Component {
        id: bootComponent
        SimpleBoot {
            width: 500
            height: 400
            autoRun: false
        }
    }
    Component {
        id: homeComponent
        SimpleHome {
            width: 500
            height: 850
        }
    }
    Component {
        id: healthComponent
        SimpleHealth {
            width: 500
            height: 850
            readOnOpen: false
        }
    }
    Component {
        id: packagesComponent
        SimplePackages {
            width: 500
            height: 600
        }
    }
    SignalSpy {
        id: doneSpy
        signalName: "done"
    }

    function grab(item) {
        var image = null
        item.grabToImage(function(r) { image = r.image })
        tryVerify(function() { return image !== null }, 3000)
        return image
    }

    function save(item, name) {
        var path = TestArtifactDir + "/simple-" + name + (SimpleTheme.night ? "-night" : "-day") + ".png"
        var saved = null
        item.grabToImage(function(r) { saved = r.saveToFile(path) })
        tryVerify(function() { return saved !== null }, 5000)
        verify(saved, path)
    }

    function findNamed(item, name) {
        if (item.objectName === name)
            return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = findNamed(item.children[i], name)
            if (found)
                return found
        }
        return null
    }

    function allNamed(item, name, out) {
        if (item.objectName === name)
            out.push(item)
        for (var i = 0; i < item.children.length; ++i)
            allNamed(item.children[i], name, out)
        return out
    }

    // Pixels of exactly this colour: the strokes of the lines' glyphs.
    function countColour(image, colour, w, h) {
        var n = 0
        for (var y = 0; y < h; y += 1) {
            for (var x = 0; x < w; x += 2) {
                if (Qt.colorEqual(ImageProbe.pixel(image, x, y), colour))
                    ++n
            }
        }
        return n
    }

    function test_boot_data() {
        return [
            { tag: "no pack, day", pack: "", night: false, lines: 5, colour: "#49e07a" },
            { tag: "pack, night", pack: "82%  48.2V", night: true, lines: 6, colour: "#ff4a33" }
        ]
    }
    function test_boot(data) {
        var was = SimpleTheme.night
        SimpleTheme.night = data.night
        var boot = createTemporaryObject(bootComponent, pagesCase, { packLine: data.pack })
        doneSpy.clear()
        doneSpy.target = boot
        compare(boot.lines.length, data.lines)
        compare(boot.lines[2], "> controller online")
        compare(boot.lines[data.lines - 1], "> ok")
        if (data.pack !== "")
            compare(boot.lines[3], "> pack " + data.pack)
        for (var i = 0; i < data.lines; ++i)
            boot.tick()
        compare(boot.shown, data.lines)
        compare(doneSpy.count, 0, "done only on the tick after the last line")
        waitForRendering(boot)
        var image = grab(boot)
        verify(countColour(image, data.colour, 260, 200) > 20, "lines drawn in " + data.colour)
        boot.tick()
        compare(doneSpy.count, 1)
        compare(boot.ticks * boot.tickMs, (data.lines + 1) * 220)
        boot.tick()
        compare(doneSpy.count, 1, "done once")
        SimpleTheme.night = was
    }

    function test_bootTapFinishes() {
        var boot = createTemporaryObject(bootComponent, pagesCase)
        doneSpy.clear()
        doneSpy.target = boot
        mouseClick(boot, 100, 100)
        compare(doneSpy.count, 1)
    }

    function test_home_data() {
        return [
            { tag: "metric, motor speed", imperial: false, gps: false, fault: "FAULT_CODE_NONE",
              speed: "36", unit: "km/h", trip: "km", health: "No faults" },
            { tag: "imperial, motor speed", imperial: true, gps: false, fault: "FAULT_CODE_NONE",
              speed: "22", unit: "mph", trip: "mi", health: "No faults" },
            { tag: "GPS without a fix", imperial: false, gps: true, fault: "FAULT_CODE_OVER_TEMP_FET",
              speed: "0", unit: "km/h · No GPS Fix", trip: "km", health: "OVER_TEMP_FET" },
            { tag: "a name from the board is text", imperial: false, gps: false, fault: "<b>X</b>",
              speed: "36", unit: "km/h", trip: "km", health: "<b>X</b>" }
        ]
    }
    function test_home(data) {
        var imperialWas = KelbIf.useImperialUnits()
        var gpsWas = KelbIf.speedDashUseGps()
        KelbIf.setUseImperialUnits(data.imperial)
        KelbIf.setSpeedDashUseGps(data.gps)
        var home = createTemporaryObject(homeComponent, pagesCase)
        home.showValues({ speed: -10, current_motor: 4, num_kelbs: 2, battery_level: 0.823, current_in: 10,
                          v_in: 48.24, fault_str: data.fault, odometer: 1000, tachometer_abs: 0 })
        compare(home.speedText, data.speed)
        compare(home.unitText, data.unit)
        compare(home.batteryText, "82%")
        compare(home.powerText, "0.5 kW")
        compare(home.packLine, "82%  48.2V")
        compare(home.healthText, data.health)
        compare(home.faulted, data.fault !== "FAULT_CODE_NONE")
        compare(findNamed(home, "homeTripOdo").suffix, data.trip)
        compare(findNamed(home, "homeSpeed").textFormat, Text.PlainText)
        // The units changed while the page stands: the next values and the
        // trip's unit follow.
        KelbIf.setUseImperialUnits(!data.imperial)
        home.showValues({ speed: -10, current_motor: 4, num_kelbs: 2, battery_level: 0.823, current_in: 10,
                          v_in: 48.24, fault_str: "FAULT_CODE_NONE", odometer: 1000, tachometer_abs: 0 })
        compare(findNamed(home, "homeTripOdo").suffix, data.imperial ? "km" : "mi")
        if (!data.gps)
            compare(home.speedText, data.imperial ? "36" : "22")
        KelbIf.setUseImperialUnits(imperialWas)
        KelbIf.setSpeedDashUseGps(gpsWas)
    }

    // The link's name keeps its host and port beside the header's marks,
    // however narrow the window.
    function test_homePortNameWhole_data() {
        return [
            { tag: "tcp, narrow", width: 360, night: false, name: "Connected (TCP) to 127.0.0.1:65102" },
            { tag: "tcp, narrow, night", width: 360, night: true, name: "Connected (TCP) to 127.0.0.1:65102" },
            { tag: "tcp, wide", width: 500, night: false, name: "Connected (TCP) to 127.0.0.1:65102" },
            { tag: "hub, narrow", width: 360, night: false,
              name: "Connected (hub) to my-long-board-name, as a friend" }
        ]
    }
    function test_homePortNameWhole(data) {
        var was = SimpleTheme.night
        SimpleTheme.night = data.night
        var home = createTemporaryObject(homeComponent, pagesCase, { width: data.width })
        home.modeNow = { name: "Eco", legal: false }
        home.portName = data.name
        var label = findNamed(home, "homePortName")
        waitForRendering(home)
        compare(label.text, data.name)
        if (data.width < 400 && data.tag.indexOf("tcp") === 0)
            save(home, "home-narrow")
        verify(!label.truncated, label.width + " wide for " + label.implicitWidth)
        verify(label.x + label.width <= home.width)
        SimpleTheme.night = was
    }

    function test_homePackageButton() {
        var home = createTemporaryObject(homeComponent, pagesCase)
        var button = findNamed(home, "homeGo_packages")
        home.packagePages = 0
        verify(!button.visible)
        home.packagePages = 1
        verify(button.visible)
        // One name for the package pages: the sidebar's and the page's own.
        compare(button.text, "Packages")
        home.packagePages = 3
        compare(button.text, "Packages (3)")
    }

    function test_homeScreens_data() {
        return [{ tag: "day", night: false }, { tag: "night", night: true }]
    }
    function test_homeScreens(data) {
        var was = SimpleTheme.night
        SimpleTheme.night = data.night
        var home = createTemporaryObject(homeComponent, pagesCase)
        home.showValues({ speed: 7.5, current_motor: 20, num_kelbs: 1, battery_level: 0.64, current_in: 22,
                          v_in: 50.1, fault_str: "FAULT_CODE_NONE", odometer: 1000, tachometer_abs: 0 })
        home.modeNow = { name: "Eco", legal: false }
        waitForRendering(home)
        save(home, "home")
        SimpleTheme.night = was
    }

    readonly property string twoFaults: "Active fault: FAULT_CODE_NONE\n"
        + "Fault            : FAULT_CODE_OVER_TEMP_FET\n  Current : 84.37\n  Voltage: 48.21\n"
        + "  RPM: 12000.4\n  Duty: 0.953\n  Nonsense line without colon\n"
        + "Fault: FAULT_CODE_SOMETHING_FOO_BAR\n  Current: abc\n"

    function test_faultTexts_data() {
        return [
            { tag: "none active, two blocks", text: twoFaults,
              headline: "No motor fault now; 2 since power-up", faults: 2 },
            { tag: "one block", text: "Active fault: FAULT_CODE_NONE\nFault: FAULT_CODE_DRV\n",
              headline: "No motor fault now; one since power-up", faults: 1 },
            { tag: "none at all", text: "Active fault: FAULT_CODE_NONE\n", headline: "No motor faults", faults: 0 },
            { tag: "active now", text: "Active fault: FAULT_CODE_OVER_VOLTAGE\r\nFault: FAULT_CODE_OVER_VOLTAGE\r\n",
              headline: "Faulted now: The battery voltage went over the limit.", faults: 1 },
            { tag: "garbage", text: ":::\n\u0000Fault\n: x\nFault:\n", headline: "No motor faults", faults: 0 }
        ]
    }
    function test_faultTexts(data) {
        var e = Health.entry({ id: -1 }, data.text, null)
        compare(e.name, "This controller")
        compare(e.faults.length, data.faults)
        compare(Health.headline(e), data.headline)
    }

    function test_faultDetails() {
        var parsed = Health.parse(twoFaults)
        compare(parsed.active, "")
        compare(parsed.faults[0].code, "FAULT_CODE_OVER_TEMP_FET")
        compare(Health.detail(parsed.faults[0]), "At the time: 84.4 A, 48.2 V, 12000 ERPM, duty 0.95")
        compare(Health.detail(parsed.faults[1]), "", "a number that does not parse is left out")
        compare(Health.plain(parsed.faults[0].code).what, "The controller got too hot.")
        var unknown = Health.plain(parsed.faults[1].code)
        compare(unknown.what, "something foo bar")
        compare(unknown.check, "See Advanced for the details.")
        compare(Health.plain("constructor").what, "constructor")
        compare(Health.plain("HIGH_OFFSET_CURRENT_SENSOR_2").what, "A current sensor read wrong at power-up.")
        compare(Health.entry({ error: "No answer from CAN 5" }, "", null).name, "")
        compare(Health.headline(Health.entry({ error: "No answer from CAN 5" }, "", null)), "No answer from CAN 5")
        compare(Health.entry({ id: 5 }, "", null).name, "CAN 5")
    }

    function test_throttleTexts_data() {
        return [
            { tag: "no map", t: null, head: null },
            { tag: "not known", t: { known: false, state: "held", fault: "low" }, head: null },
            { tag: "app off", t: { known: true, state: "off", low: 3, last: "low" }, head: null },
            { tag: "held by low whatever the counts", t: { known: true, state: "held", fault: "low", low: 0, high: 5, last: "high" },
              head: "Throttle held off now",
              detail: "The throttle signal dropped below its lowest. The throttle's + (power) or signal wire is open, or + is shorted to -. Check the plug, and the wires where they bend at the handlebar. Once it is fixed, let the throttle go fully and it comes back." },
            { tag: "one fault", t: { known: true, state: "guarded", low: 0, high: 0, spike: 1, last: "spike", since: 12.6, min: 0.8, max: 4.2 },
              head: "Throttle: one wiring fault since power-up",
              detail: "The last was 13 s ago. The throttle signal jumped all at once. A loose plug, or the throttle plugged in while powered on. Check the plug is fully home." },
            { tag: "three faults", t: { known: true, state: "guarded", low: 2, high: 1, spike: 0, last: "high", since: 4, min: 0.8, max: 4.2 },
              head: "Throttle: 3 wiring faults since power-up",
              detail: "The last was 4 s ago. The throttle signal went above its highest. The throttle's - (ground) wire is open, or + touches the signal wire. Check the plug and the wires." },
            { tag: "stock range, guarded", t: { known: true, state: "guarded", min: 0.0, max: 3.3 },
              head: "Throttle: no wiring check",
              detail: "Its range is the stock 0 to 3.3 V, which a broken wire never leaves. Run the throttle check in Set Up to catch one." },
            { tag: "unguarded", t: { known: true, state: "unguarded", min: 0.5, max: 3.0 },
              head: "Throttle: no wiring check",
              detail: "Its range is the stock 0 to 3.0 V, which a broken wire never leaves. Run the throttle check in Set Up to catch one." },
            { tag: "ok, seen", t: { known: true, state: "guarded", min: 0.8, max: 4.2, seen: true, seenMin: 0.85, seenMax: 3.9 },
              head: "Throttle wiring OK", detail: "It has read 0.85 to 3.90 V, inside 0.80 to 4.20 V." },
            { tag: "ok, unseen", t: { known: true, state: "guarded", min: 0.8, max: 4.2, seen: false },
              head: "Throttle wiring OK", detail: "" },
            { tag: "unknown kind", t: { known: true, state: "held", fault: "__proto__", low: 1, last: "toString", min: 0.8, max: 4.2 },
              head: "Throttle wiring OK", detail: "" }
        ]
    }
    function test_throttleTexts(data) {
        var r = Health.throttleText(data.t)
        if (data.head === null) {
            compare(r, null)
            return
        }
        compare(r.head, data.head)
        compare(r.detail, data.detail)
    }

    function sampleReport() {
        return [
            Health.entry({ id: -1 }, twoFaults, { known: true, state: "held", fault: "low", low: 1, last: "low" }),
            Health.entry({ id: 5 }, "Active fault: FAULT_CODE_<i>X</i>\n", null),
            Health.entry({ error: "No answer from CAN 9" }, "", null)
        ]
    }

    function test_healthPage() {
        var page = createTemporaryObject(healthComponent, pagesCase)
        // Nothing read yet: the page says what fills it.
        var empty = findNamed(page, "healthEmptyText")
        verify(empty.visible)
        verify(empty.text.indexOf("Check Again") >= 0, empty.text)
        page.report = sampleReport()
        waitForRendering(page)
        verify(!empty.visible)
        var heads = allNamed(page, "healthHeadline", [])
        compare(heads.length, 3)
        compare(heads[0].text, "No motor fault now; 2 since power-up")
        compare(heads[1].text, "Faulted now: <i>x</i>")
        compare(heads[1].textFormat, Text.PlainText)
        compare(heads[2].text, "No answer from CAN 9")
        var throttle = allNamed(page, "throttleHead", [])
        verify(throttle[0].visible)
        compare(throttle[0].text, "Throttle held off now")
        verify(!throttle[1].visible)
        var what = allNamed(page, "faultWhat", [])
        compare(what.length, 2)
        compare(what[0].text, "The controller got too hot.")
        var check = allNamed(page, "faultCheck", [])
        compare(check[0].text, "Give it more airflow or a heatsink, or lower the current limits.\n"
                + "At the time: 84.4 A, 48.2 V, 12000 ERPM, duty 0.95")
        compare(check[1].text, "See Advanced for the details.")
        doneSpy.clear()
        doneSpy.target = page
        mouseClick(findNamed(page, "healthDone"))
        compare(doneSpy.count, 1)
    }

    function test_healthScreens_data() {
        return [{ tag: "day", night: false }, { tag: "night", night: true }]
    }
    function test_healthScreens(data) {
        var was = SimpleTheme.night
        SimpleTheme.night = data.night
        var page = createTemporaryObject(healthComponent, pagesCase)
        page.report = sampleReport()
        waitForRendering(page)
        save(page, "health")
        SimpleTheme.night = was
    }

    function test_packagesList() {
        var page = createTemporaryObject(packagesComponent, pagesCase,
                                         { sources: ["import QtQuick\nItem { property string tabTitle: \"Lights\" }",
                                                     "this is not QML {", "import QtQuick\nItem {}"],
                                           names: ["", "Broken", "Horn"] })
        compare(page.listed.length, 3)
        compare(page.titleOf(0), "Package 1")
        compare(page.titleOf(1), "Broken")
        compare(page.titleOf(2), "Horn")
        var title = findNamed(page, "packagesTitle")
        compare(title.text, "Packages")

        page.open(1)
        compare(page.openIndex, 1)
        compare(page.openUi, null)
        compare(page.openError, "This package's page did not load.")
        verify(findNamed(page, "packagesError").visible)

        page.open(0)
        verify(page.openUi !== null)
        compare(page.openError, "")
        compare(page.openUi.objectName, "SimplePkg0")
        compare(title.text, "Lights", "the page's own title")
        page.open(7)
        compare(page.openIndex, -1, "an index out of range leaves the list")

        page.open(2)
        compare(title.text, "Horn")
        // The night switch is there on a package page, as on Home.
        var was = SimpleTheme.night
        var night = findNamed(page, "packagesNightToggle")
        verify(night.visible)
        night.clicked()
        compare(SimpleTheme.night, !was)
        night.clicked()
        compare(SimpleTheme.night, was)
        doneSpy.clear()
        doneSpy.target = page
        var back = findNamed(page, "packagesBack")
        back.clicked()
        compare(page.openIndex, -1, "back to the list first")
        compare(doneSpy.count, 0)
        back.clicked()
        compare(doneSpy.count, 1)

        page.sources = []
        compare(page.listed.length, 0)
        verify(findNamed(page, "packagesNone").visible)
        // On the interface's own ground, as its other pages.
        compare(String(page.color), String(SimpleTheme.color("darkBackground")))
    }

    function test_packagesScreens_data() {
        return [{ tag: "day", night: false }, { tag: "night", night: true }]
    }
    function test_packagesScreens(data) {
        var was = SimpleTheme.night
        SimpleTheme.night = data.night
        var page = createTemporaryObject(packagesComponent, pagesCase,
                                         { sources: ["import QtQuick\nItem {}", "this is not QML {"],
                                           names: ["", "Lights"] })
        waitForRendering(page)
        save(page, "packages")
        page.open(1)
        waitForRendering(page)
        save(page, "packages-failed")
        SimpleTheme.night = was
    }
}
