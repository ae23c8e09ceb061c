import QtQuick
import QtTest
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.simpletheme 1.0
import "qrc:/mobile/simple"

// The riding page and the ride modes on the simulated board (one
// controller): what is shown, what each control writes and what it says.
TestCase {
    id: ridingCase
    name: "SimpleRiding"
    when: windowShown
    visible: true
    width: 480
    height: 900

    Component { id: ridingComponent; SimpleRiding { width: 480; height: 1800 } }
    Component {
        id: prefsComponent
        QtObject {
            property string style: "corners"
            property string edgeSide: "right"
            property int edgeWidth: 8
            property string fillBy: "power"
            property string cornerTL: "power"
            property string cornerTR: "speed"
            property string cornerBL: "battery"
            property string cornerBR: "bogus"
            property string tempSource: "combined"
        }
    }
    Component { id: modesComponent; SimpleModes { width: 480; height: 1600 } }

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

    function test_tractionLevel_data() {
        return [
            { tag: "no masters", t: { masters: [] }, level: -1, text: "Off." },
            { tag: "first master off", t: { masters: [{ on: false }], kmh: 8 }, level: 0, text: "Off." },
            { tag: "7.8 km/h is gentle", t: { masters: [{ on: true }], kmh: 7.8 }, level: 1,
              text: "On: a wheel turning 7.8 km/h faster than the slowest has its current cut to nothing." },
            { tag: "8.5 km/h is gentle", t: { masters: [{ on: true }], kmh: 8.5 }, level: 1 },
            { tag: "3 km/h is firm", t: { masters: [{ on: true }], kmh: 3 }, level: 2 },
            { tag: "5 km/h is none", t: { masters: [{ on: true }], kmh: 5 }, level: -1 },
            { tag: "with a why", t: { masters: [{ on: false }], why: "CAN 2 has no drive" }, level: 0,
              text: "Off. CAN 2 has no drive." },
            { tag: "error", t: { error: "CAN 3 did not answer" }, level: -1, text: "CAN 3 did not answer" }
        ]
    }
    function test_tractionLevel(data) {
        var page = createTemporaryObject(ridingComponent, ridingCase, { imperial: false })
        compare(page.tractionLevel(data.t), data.level)
        if (data.text !== undefined)
            compare(page.tractionText(data.t), data.text)
    }

    function test_cruiseText_data() {
        return [
            { tag: "error", c: { error: "No answer" }, text: "No answer" },
            { tag: "unavailable, why", c: { available: false, why: "No ADC app" }, text: "No ADC app" },
            { tag: "unavailable", c: { available: false }, text: "Not connected to a controller" },
            { tag: "on", c: { available: true, on: true, exit: 0.25 },
              text: "On: anything past 25 % on the throttle or the brake ends it." },
            { tag: "off", c: { available: true, on: false, exit: 0.15 }, text: "Off." }
        ]
    }
    function test_cruiseText(data) {
        var page = createTemporaryObject(ridingComponent, ridingCase)
        compare(page.cruiseText(data.c), data.text)
    }

    // "Write" waits until the on box or the exit level differs from what
    // the controller holds.
    function test_cruiseWrite() {
        var page = createTemporaryObject(ridingComponent, ridingCase)
        page.cruise = { available: true, on: false, exit: 0.2 }
        var write = findNamed(page, "cruiseWrite")
        var on = findNamed(page, "cruiseOn")
        var exit = findNamed(page, "cruiseExit")
        compare(exit.value, 20)
        verify(!write.enabled)
        on.checked = true
        verify(write.enabled)
        on.checked = false
        verify(!write.enabled)
        exit.value = 25
        verify(write.enabled)
        exit.value = 20
        verify(!write.enabled)
        page.cruise = { available: false }
        verify(!on.parent.enabled)
    }

    // A cruise write the controller does not take (the simulated one has
    // no gesture cruise control) says why and leaves what the rider set.
    function test_cruiseWriteNotTaken() {
        connectBoard()
        var page = createTemporaryObject(ridingComponent, ridingCase)
        page.cruise = { available: true, on: false, exit: 0.2 }
        findNamed(page, "cruiseOn").checked = true
        findNamed(page, "cruiseExit").value = 35
        page.setCruise(true, 0.35)
        verify(page.status !== "" && page.status !== "Cruise control on", page.status)
        verify(findNamed(page, "cruiseOn").checked)
        compare(findNamed(page, "cruiseExit").value, 35)
    }

    function test_limitText_data() {
        return [
            { tag: "40 km/h in mph", imperial: true, kmh: 40, wheel: 0.5, text: "This controller: 25 mph" },
            { tag: "40 km/h", imperial: false, kmh: 40, wheel: 0.5, text: "This controller: 40 km/h" },
            { tag: "no wheel", imperial: false, kmh: 40, wheel: 0, text: "This controller: no wheel size set" }
        ]
    }
    function test_limitText(data) {
        var page = createTemporaryObject(ridingComponent, ridingCase, { imperial: data.imperial })
        var erpm = KelbIf.kmhToErpm(data.kmh, 7, 4, 0.5)
        compare(page.limitText({ id: -1, maxErpm: erpm, polePairs: 7, gear: 4, wheel: data.wheel }), data.text)
        compare(page.limitText({ id: 3, maxErpm: erpm, polePairs: 7, gear: 4, wheel: data.wheel }),
                data.text.replace("This controller", "CAN 3"))
    }

    // One controller: no traction group, and its status is never asked.
    function test_oneController() {
        connectBoard()
        var page = createTemporaryObject(ridingComponent, ridingCase)
        compare(page.controllers.length, 1)
        compare(Object.keys(page.traction).length, 0)
        verify(!findNamed(page, "tractionGroup").visible)
        verify(findNamed(page, "drive_-1") !== null)
        verify(!findNamed(page, "driveWrite_-1").enabled)
        verify(!findNamed(page, "speedoGroup").visible)
    }

    function test_driveWrite() {
        connectBoard()
        var page = createTemporaryObject(ridingComponent, ridingCase)
        var row = findNamed(page, "drive_-1")
        var was = row.scale
        row.slider.value = was > 0.5 ? 0.5 : 0.75
        var wanted = row.slider.value
        verify(findNamed(page, "driveWrite_-1").enabled)
        page.setDrive(-1, wanted)
        compare(page.status, "Drive strength written")
        compare(page.controllers[0].currentScale, wanted)
        KelbIf.setDrive(-1, was)
    }

    // A controller that swallows the write: the reason is the status, the
    // row shows the share the controller still holds beside it, and the
    // rider's share stays on the slider with Write still offered.
    function test_driveWriteNotTaken() {
        connectBoard()
        var page = createTemporaryObject(ridingComponent, ridingCase)
        var row = findNamed(page, "drive_-1")
        var was = row.scale
        var wanted = was > 0.5 ? 0.5 : 0.75
        row.slider.value = wanted
        verify(SimBoard.answer(SimBoard.commandId("SET_MCCONF"), ""))
        page.setDrive(-1, wanted)
        SimBoard.clearAnswers()
        verify(page.status !== "Drive strength written")
        verify(page.status !== "")
        row = findNamed(page, "drive_-1")
        compare(row.scale, was)
        compare(row.slider.value, wanted)
        verify(findNamed(page, "driveWrite_-1").enabled)
    }

    // Modes: the legal mode not turned on is faded and cannot be ridden; a
    // mode saved at 20 mph keeps 32.18688 km/h.
    function test_modes() {
        connectBoard()
        var stored = KelbIf.rideModes()
        for (var s = 0; s < stored.length; ++s) {
            if (stored[s].legal === true)
                stored[s].enabled = false
        }
        compare(KelbIf.saveRideModes(stored), "")
        var page = createTemporaryObject(modesComponent, ridingCase, { imperial: true })
        verify(page.modes.length >= 2)
        var legal = -1
        for (var i = 0; i < page.modes.length; ++i) {
            if (page.modes[i].legal === true)
                legal = i
        }
        verify(legal >= 0)
        page.chosen = legal
        compare(findNamed(page, "modeCard_" + legal).opacity, 0.45)
        verify(!findNamed(page, "rideIn").enabled)
        page.chosen = 0
        compare(findNamed(page, "modeCard_0").opacity, 1)
        verify(findNamed(page, "rideIn").enabled)
        compare(findNamed(page, "modeCard_0").border.width, 3)

        findNamed(page, "topField").value = 20
        page.saveChosen(page.editedMode())
        compare(page.status, "Saved; ride in it to send it to the controllers")
        fuzzyCompare(KelbIf.rideModes()[0].topKmh, 32.18688, 1e-9)
        compare(page.summary(page.modes[0]).indexOf("up to 20 mph") >= 0, true)
    }

    // Tapping a card fills the editor from that mode, whichever was chosen
    // before, and saving it untouched stores that mode's values as they
    // were: values off the sliders' steps, below a slider's lower end, or a
    // top speed that is no whole number in the unit shown included.
    function test_modesEachOwnValues_data() {
        return [{ tag: "km/h", imperial: false }, { tag: "mph", imperial: true }]
    }
    function test_modesEachOwnValues(data) {
        var seeded = [
            { name: "Eco", drive: 0.62, regen: 0.4, battery: 0.05, topKmh: 0, powerW: 333.3, response: "smooth" },
            { name: "Daily", drive: 0.85, regen: 1, battery: 1, topKmh: 31.7, powerW: 0, response: "linear" },
            { name: "Sport", drive: 1, regen: 0.9, battery: 0.95, topKmh: 0, powerW: 1500, response: "sharp" },
            { name: "Legal", drive: 0.7, regen: 1, battery: 1, topKmh: 25, powerW: 0, response: "smooth",
              legal: true, enabled: false }
        ]
        var original = KelbIf.rideModes()
        compare(KelbIf.saveRideModes(seeded), "")
        var before = KelbIf.rideModes()
        var page = createTemporaryObject(modesComponent, ridingCase, { imperial: data.imperial })
        waitForRendering(page)
        var keys = ["name", "drive", "regen", "battery", "topKmh", "powerW", "response", "rampS", "legal", "enabled"]
        var order = [2, 1, 0, 3, 1, 2]
        for (var t = 0; t < order.length; ++t) {
            var i = order[t]
            var card = findNamed(page, "modeCard_" + i)
            mouseClick(card)
            compare(page.chosen, i)
            compare(findNamed(page, "driveShareLabel").text,
                    "Drive: " + Math.round(seeded[i].drive * 100) + " % of each motor's own")
            var save = findNamed(page, "saveMode")
            compare(save.text, "Save " + seeded[i].name)
            if (t === 0 && !data.imperial) {
                waitForRendering(page)
                ridingCase.save(page, "modes-sport-tapped")
            }
            mouseClick(save)
            compare(page.status, "Saved; ride in it to send it to the controllers")
            var after = KelbIf.rideModes()
            compare(after.length, before.length)
            for (var m = 0; m < before.length; ++m) {
                for (var k = 0; k < keys.length; ++k)
                    compare(after[m][keys[k]], before[m][keys[k]], seeded[i].name + " saved: " + before[m].name
                            + "." + keys[k])
            }
        }
        compare(KelbIf.saveRideModes(original), "")
    }

    // The throttle response of the mode being edited is the one toggle
    // checked, and it is drawn apart from the other two, by day and at night:
    // after a card is tapped, after a toggle is tapped and after the checked
    // one is tapped again.
    function test_modesResponseMarked_data() {
        return [{ tag: "day", night: false }, { tag: "night", night: true }]
    }
    function test_modesResponseMarked(data) {
        var seeded = [
            { name: "Eco", drive: 0.6, regen: 1, battery: 1, topKmh: 0, powerW: 0, response: "smooth" },
            { name: "Daily", drive: 0.85, regen: 1, battery: 1, topKmh: 0, powerW: 0, response: "linear" },
            { name: "Sport", drive: 1, regen: 1, battery: 1, topKmh: 0, powerW: 0, response: "sharp" }
        ]
        var original = KelbIf.rideModes()
        compare(KelbIf.saveRideModes(seeded), "")
        var was = SimpleTheme.night
        SimpleTheme.night = data.night
        try {
            checkResponseMarked(seeded)
        } finally {
            SimpleTheme.night = was
            compare(KelbIf.saveRideModes(original), "")
        }
    }
    function checkResponseMarked(seeded) {
        var page = createTemporaryObject(modesComponent, ridingCase)
        waitForRendering(page)
        var keys = ["smooth", "linear", "sharp"]

        function grab() {
            var image = null
            page.grabToImage(function(r) { image = r.image })
            tryVerify(function() { return image !== null }, 5000)
            return image
        }
        // The fill just inside a toggle's left edge, clear of its text.
        function fill(image, button) {
            var at = button.mapToItem(page, 4, button.height / 2)
            return ImageProbe.pixel(image, Math.round(at.x), Math.round(at.y))
        }
        function apart(a, b) {
            return Math.abs(a.r - b.r) + Math.abs(a.g - b.g) + Math.abs(a.b - b.b)
        }
        function expectMarked(value, what) {
            var image = grab()
            var chosen = findNamed(page, "response_" + value)
            for (var k = 0; k < keys.length; ++k) {
                var button = findNamed(page, "response_" + keys[k])
                compare(button.checked, keys[k] === value, what + ": " + keys[k] + " checked")
                if (keys[k] !== value)
                    verify(apart(fill(image, chosen), fill(image, button)) > 0.5,
                           what + ": " + value + " drawn as " + fill(image, chosen) + ", " + keys[k] + " as "
                           + fill(image, button))
            }
        }

        var order = [2, 0, 1, 2]
        for (var t = 0; t < order.length; ++t) {
            mouseClick(findNamed(page, "modeCard_" + order[t]))
            expectMarked(seeded[order[t]].response, seeded[order[t]].name + " tapped")
        }
        mouseClick(findNamed(page, "response_smooth"))
        expectMarked("smooth", "smooth tapped")
        mouseClick(findNamed(page, "response_smooth"))
        expectMarked("smooth", "smooth tapped again")
        compare(page.editedMode().response, "smooth")
        // The edit is asked about first; let go, the other card shows with
        // its own response marked.
        mouseClick(findNamed(page, "modeCard_1"))
        var question = findNamed(page, "leaveModeQuestion")
        verify(question)
        tryVerify(function() { return question.opened })
        compare(page.chosen, 2)
        question.discarded()
        tryVerify(function() { return !question.visible })
        expectMarked("linear", "Daily tapped after an edit")
    }

    // Leaving a legal mode with a PIN asks for it; a wrong one shows the
    // reason given; an empty new PIN takes it off.
    function test_pin() {
        connectBoard()
        var page = createTemporaryObject(modesComponent, ridingCase, { imperial: false })
        var legal = -1
        for (var i = 0; i < page.modes.length; ++i) {
            if (page.modes[i].legal === true)
                legal = i
        }
        var other = legal === 0 ? 1 : 0
        page.chosen = legal
        findNamed(page, "legalBox").checked = true
        page.saveChosen(page.editedMode())
        compare(page.status, "Saved; ride in it to send it to the controllers")
        page.ride(page.modes[legal].name)
        compare(page.status, "Riding in " + page.modes[legal].name)
        compare(page.now, page.modes[legal].name)

        page.setPin("", "2468")
        compare(page.status, "PIN set")
        compare(findNamed(page, "pinLine").text, "A PIN is set.")
        verify(findNamed(page, "currentPin").visible)

        page.ride(page.modes[other].name)
        verify(page.askPin)
        verify(findNamed(page, "pinRow").visible)
        compare(page.status, "Leaving the legal mode needs its PIN")
        findNamed(page, "pinField").text = "1111"
        findNamed(page, "pinUnlock").clicked()
        compare(findNamed(page, "pinField").text, "")
        compare(page.status, "That is not the PIN")
        compare(page.now, page.modes[legal].name)

        // Loosening the ridden legal mode is guarded by the same PIN.
        page.chosen = legal
        findNamed(page, "legalBox").checked = false
        page.saveChosen(page.editedMode())
        verify(page.askPin)
        compare(page.status, "Changing the legal mode being ridden needs its PIN")

        page.ride(page.modes[other].name, "2468")
        compare(page.status, "Riding in " + page.modes[other].name)
        verify(!page.askPin)

        page.setPin("2468", "")
        compare(page.status, "PIN removed")
        compare(findNamed(page, "pinLine").text, "No PIN: anyone with this app can leave it.")
    }

    // Settings go straight into the speedo's store; a stored value that is
    // not in a list shows as its first entry.
    function test_speedoPrefs() {
        var prefs = createTemporaryObject(prefsComponent, ridingCase)
        var page = createTemporaryObject(ridingComponent, ridingCase, { speedoAvailable: true, speedoPrefs: prefs,
                                                                        speedoOn: true })
        var button = findNamed(page, "speedoButton")
        compare(button.text, "Speedo over other apps: on")
        var asked = 0
        page.speedoRequested.connect(function() { ++asked })
        button.clicked()
        compare(asked, 1)
        compare(findNamed(page, "speedo_cornerBR").currentIndex, 0)
        compare(findNamed(page, "speedo_cornerTR").currentIndex, 1)
        verify(findNamed(page, "speedo_cornerTL").visible)
        verify(!findNamed(page, "speedo_fillBy").visible)
        page.setPref("style", "edge")
        compare(prefs.style, "edge")
        verify(findNamed(page, "speedo_fillBy").visible)
        verify(!findNamed(page, "speedo_cornerTL").visible)
    }

    function test_screens_data() {
        return [{ tag: "day", night: false }, { tag: "night", night: true }]
    }
    function test_screens(data) {
        connectBoard()
        var was = SimpleTheme.night
        SimpleTheme.night = data.night
        var prefs = createTemporaryObject(prefsComponent, ridingCase)
        var riding = createTemporaryObject(ridingComponent, ridingCase, { speedoAvailable: true, speedoPrefs: prefs })
        waitForRendering(riding)
        save(riding, "riding")
        riding.destroy()
        var modes = createTemporaryObject(modesComponent, ridingCase)
        waitForRendering(modes)
        save(modes, "modes")
        SimpleTheme.night = was
    }
}
