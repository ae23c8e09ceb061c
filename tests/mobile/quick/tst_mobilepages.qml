import QtQuick
import QtTest
import Holmer.kelb.kelbinterface 1.0
import "qrc:/mobile"
import "qrc:/mobile/GaugeMath.js" as GaugeMath

// The realtime pages, their gauges and the battery page of the mobile
// interface: scales, marks, labels and texts from the values they get.
TestCase {
    id: pagesCase
    name: "MobilePages"
    when: windowShown
    width: 500
    height: 850

    Component {
        id: rtDataComponent
        RtData {
            width: 500
            height: 850
        }
    }
    Component {
        id: gaugeComponent
        CustomGauge {
            width: 200
        }
    }
    Component {
        id: gaugeV2Component
        CustomGaugeV2 {
            width: 240
            height: 200
        }
    }
    Component {
        id: imuComponent
        RtDataIMU {
            width: 500
        }
    }
    Component {
        id: bmsComponent
        BMS {
            width: 500
            height: 850
        }
    }
    Component {
        id: canComponent
        CanScreen {
            width: 300
            height: 500
        }
    }
    Component {
        id: statComponent
        StatPage {
            width: 500
            height: 850
        }
    }
    Component {
        id: inputsComponent
        HwInputs {
            width: 500
            height: 850
        }
    }
    Component {
        id: spinComponent
        DoubleSpinBox {
        }
    }
    Component {
        id: flickSpinComponent
        Flickable {
            property alias box: flickBox
            width: 400
            height: 300
            contentHeight: 900
            DoubleSpinBox {
                id: flickBox
                y: 100
                width: 400
                realFrom: -100
                realTo: 100
                decimals: 1
            }
        }
    }

    // The motor-current gauge follows the configured limit, keeping its
    // range while the limit stays above 0.7 of it.
    function test_currentGaugeFollowsTheLimit() {
        var page = createTemporaryObject(rtDataComponent, pagesCase)
        var conf = KelbIf.mcConfig()
        var steps = [[57, 60, 15], [45, 60, 15], [40, 40, 10]]
        for (var i = 0; i < steps.length; i++) {
            conf.updateParamDouble("l_current_max", steps[i][0])
            conf.updated()
            compare(page.currentGauge.maximumValue, steps[i][1], "limit " + steps[i][0])
            compare(page.currentGauge.minimumValue, -steps[i][1])
            compare(page.currentGauge.labelStep, steps[i][2])
        }
    }

    function test_marksAndLabels_data() {
        return [
            { tag: "power", min: -10000, max: 10000, step: 2000, scale: 0.001, suffix: "k", count: 11,
              first: "-10k", last: "10k" },
            { tag: "duty", min: -100, max: 100, step: 20, scale: 1, suffix: "", count: 11, first: "-100",
              last: "100" },
            { tag: "no step", min: 0, max: 100, step: 0, scale: 1, suffix: "", count: 0 },
            { tag: "empty range", min: 5, max: 5, step: 1, scale: 1, suffix: "", count: 0 }
        ]
    }
    function test_marksAndLabels(data) {
        var g = createTemporaryObject(gaugeComponent, pagesCase, {
            minimumValue: data.min, maximumValue: data.max, labelStep: data.step,
            tickmarkScale: data.scale, tickmarkSuffix: data.suffix })
        compare(g.majorCount, data.count)
        compare(g.labelTexts.length, data.count)
        if (data.count > 0) {
            compare(g.labelTexts[0], data.first)
            compare(g.labelTexts[data.count - 1], data.last)
        }
    }

    function test_voltageRange_data() {
        return [
            { tag: "43.2 V", v: 43.2, min: 35, max: 55 },
            { tag: "52 V", v: 52, min: 35, max: 55 },
            { tag: "56 V", v: 56, min: 35, max: 60 }
        ]
    }
    function test_voltageRange(data) {
        var r = GaugeMath.voltageRange(12, data.v)
        compare(r.min, data.min)
        compare(r.max, data.max)
    }

    function test_texts() {
        compare(GaugeMath.hms(3723000), "01:02:03")
        compare(GaugeMath.distanceText(1609.344, true), "1.0 mi")
        compare(GaugeMath.distanceText(1500, false), "1.5 km")
        // A fault is posted when it appears and again only when it changes.
        var last = ""
        var posted = []
        var seen = ["FAULT_CODE_NONE", "FAULT_CODE_OVER_VOLTAGE", "FAULT_CODE_OVER_VOLTAGE",
                    "FAULT_CODE_NONE", "FAULT_CODE_OVER_VOLTAGE", "FAULT_CODE_DRV"]
        for (var i = 0; i < seen.length; i++) {
            if (GaugeMath.faultToPost(seen[i], last))
                posted.push(seen[i])
            last = seen[i]
        }
        compare(posted, ["FAULT_CODE_OVER_VOLTAGE", "FAULT_CODE_OVER_VOLTAGE", "FAULT_CODE_DRV"])
    }

    function test_imuStrip() {
        var strip = createTemporaryObject(imuComponent, pagesCase)
        verify(strip.col1.startsWith("Roll   : 0.00"))
        strip.updateText({ roll: 1, pitch: -0.5, yaw: 0, accX: 0.1234, accY: 0, accZ: 9.81, gyroX: 0, gyroY: 0,
                           gyroZ: 2 })
        compare(strip.col1, "Roll   : 57.296\nPitch  : -28.648\nYaw    : 0.000")
        compare(strip.col2.split("\n")[0], "Acc X  : 0.123")
        compare(strip.col3.split("\n")[2], "Gyro Z : 2.000")
    }

    // Cells from 3.0 to 4.2 V with a sliver always shown; temperatures from
    // -10 to 60 degrees; a missing sensor is not a temperature.
    function test_batteryBars() {
        var page = createTemporaryObject(bmsComponent, pagesCase)
        compare(page.valText, "No Data")
        compare(page.cellBarLength(3.0, 100), 1.2)
        compare(page.cellBarLength(3.6, 100), 50)
        compare(page.cellBarLength(4.3, 100), 100)
        compare(page.tempBarLength(-10, 70), 0)
        compare(page.tempBarLength(60, 70), 70)
        compare(page.tempBarLength(95, 70), 70)
        compare(page.tempText(-280), " N/A")
        compare(page.tempText(21.5), "21.50 \u00B0C")
        compare(page.tempLabel(1, 1), "Cell Min")
        compare(page.tempLabel(1, 2), "T2")
    }

    // The empty record a page starts from has no distance: its efficiency
    // is shown as unknown, not as a number that is not one.
    function test_statisticsBeforeATrip() {
        var page = createTemporaryObject(statComponent, pagesCase)
        var lines = page.tripText.split("\n")
        compare(lines[0], "Time       : 00:00:00")
        compare(lines[2], "Efficiency : - Wh/km")
        compare(page.sinceStartText.split("\n")[4], "Dist       : 0.00 m")
    }

    // The inputs page's lines from the model's maps.
    function test_inputLines_data() {
        return [
            { tag: "kill unknown", fn: "killText", arg: { known: false, killMode: "Disabled" },
              text: "Kill switch: - (Disabled)" },
            { tag: "kill by input", fn: "killText",
              arg: { known: true, kill: true, killEnabled: true, killMode: "ADC", timeout: false },
              text: "Kill switch: KILL ACTIVE (ADC)   timeout: no" },
            { tag: "kill by script", fn: "killText",
              arg: { known: true, kill: true, killEnabled: false, killMode: "Disabled", timeout: true },
              text: "Kill switch: KILL ACTIVE, set by a script (Disabled)   timeout: yes" },
            { tag: "running", fn: "killText",
              arg: { known: true, kill: false, killEnabled: true, killMode: "PPM", timeout: false },
              text: "Kill switch: run (PPM)   timeout: no" },
            { tag: "halls off", fn: "hallStateText", arg: { reading: false }, text: "Not reading" },
            { tag: "halls waiting", fn: "hallStateText", arg: { reading: true, known: false },
              text: "Waiting..." },
            { tag: "halls error", fn: "hallStateText", arg: { reading: true, error: "No REPL" }, text: "No REPL" },
            { tag: "hall state", fn: "hallStateText",
              arg: { reading: true, known: true, state: 3, bitsText: "110", angle: 120.4 },
              text: "State 3 (110), 120 deg" },
            { tag: "hall state, no table", fn: "hallStateText",
              arg: { reading: true, known: true, state: 3, bitsText: "110", angle: -1 }, text: "State 3 (110)" },
            { tag: "guard", fn: "guardText",
              arg: { known: true, state: "ok", fault: "none", seen: true, seenMin: 0.8, seenMax: 3.1 },
              text: "Guard ok, fault none, seen 0.80-3.10 V" },
            { tag: "guard unseen", fn: "guardText", arg: { known: true, state: "ok", fault: "none" },
              text: "Guard ok, fault none, seen -" },
            { tag: "guard missing", fn: "guardText", arg: { known: false, reply: "" },
              text: "No throttle_status on this firmware" }
        ]
    }
    function test_inputLines(data) {
        var page = createTemporaryObject(inputsComponent, pagesCase)
        compare(page[data.fn](data.arg), data.text)
    }

    function test_recordedLines() {
        var page = createTemporaryObject(inputsComponent, pagesCase)
        compare(page.recordedText({ have: false }, 2, "V"), "Recorded: nothing yet")
        compare(page.recordedText({ have: true, min: 0.81, rest: 0.9, max: 3.1 }, 2, "V"),
                "Recorded: 0.81 / rest 0.90 / 3.10 V")
        compare(page.recordedText({ have: true, min: 1.0004, rest: 1.5, max: 2 }, 3, "ms"),
                "Recorded: 1.000 / rest 1.500 / 2.000 ms")
    }

    function test_canNodeNames() {
        var can = createTemporaryObject(canComponent, pagesCase)
        compare(can.nodeName("A_B_C", "X"), "A B_C-X")
        compare(can.nodeName("HW60", ""), "HW60")
        compare(can.nodeIcon("KELB BMS"), "icons/icons8-battery-100.png")
        compare(can.nodeIcon("Other"), "icons/Electronics-96.png")
    }

    // Typed numbers take "," as the decimal separator; a lone sign is 0.
    function test_spinBoxText_data() {
        return [
            { tag: "comma", text: "1,5", value: 1.5 },
            { tag: "point", text: "-2.25", value: -2.25 },
            { tag: "sign only", text: "-", value: 0 },
            { tag: "letters", text: "abc", value: 0 }
        ]
    }
    function test_spinBoxText(data) {
        var box = createTemporaryObject(spinComponent, pagesCase, { realFrom: -10, realTo: 10 })
        compare(box.valueFromText(data.text, Qt.locale("C")) / box.factor, data.value)
    }

    // The number is drawn clear of the prefix and the suffix beside it.
    function test_spinBoxRoomForPrefixAndSuffix_data() {
        return [
            { tag: "both", prefix: "Battery Current Regen: ", suffix: " A", value: -60 },
            { tag: "prefix", prefix: "Ts: ", suffix: "", value: 1000 },
            { tag: "suffix", prefix: "", suffix: " \u00b5S", value: 1000 }
        ]
    }
    function test_spinBoxRoomForPrefixAndSuffix(data) {
        var box = createTemporaryObject(spinComponent, pagesCase, {
            width: 360, realFrom: -1000, realTo: 10000, decimals: 1, prefix: data.prefix, suffix: data.suffix,
            realValue: data.value })
        var field = box.contentItem
        // The number is centred in the field less its paddings.
        var inner = field.width - field.leftPadding - field.rightPadding
        verify(field.contentWidth <= inner, "the number does not fit")
        var first = field.x + field.leftPadding + (inner - field.contentWidth) / 2
        var last = first + field.contentWidth
        var prefix = findChild(box, "prefixText")
        var suffix = findChild(box, "suffixText")
        verify(first >= prefix.x + prefix.contentWidth, "number at " + first + " under the prefix")
        verify(last <= suffix.x + suffix.width - suffix.contentWidth, "number ends at " + last + " under the suffix")
    }

    // Laid in a list, a touch that becomes a drag moves the list and leaves
    // the box without the keyboard; a tap gives the box the keyboard focus.
    function test_spinBoxTapToEdit() {
        // The test case itself is hidden; touches need a shown item.
        var flick = createTemporaryObject(flickSpinComponent, pagesCase.parent)
        var field = flick.box.contentItem
        var x = field.width / 2
        var y = field.height / 2
        var touch = touchEvent(field)
        touch.press(0, field, x, y).commit()
        for (var step = 1; step <= 10; step++) {
            wait(10)
            touch.move(0, field, x, y - 10 * step).commit()
        }
        touch.release(0, field, x, y - 100).commit()
        tryVerify(function() { return !flick.moving })
        verify(flick.contentY > 20, "the list did not move: " + flick.contentY)
        verify(!field.activeFocus, "a drag gave the box the keyboard")
        flick.contentY = 0
        touch.press(0, field, x, y).commit()
        touch.release(0, field, x, y).commit()
        tryVerify(function() { return field.activeFocus })
    }

    // The flat gauge: marks and labels by the same rules, none for an empty
    // step or range, angles not clamped, the value without decimals, the
    // radius from the smaller side.
    function test_flatGauge_data() {
        return [
            { tag: "power", min: -10000, max: 10000, step: 2000, scale: 0.001, suffix: "k", count: 11,
              first: "-10k", last: "10k", value: 12000, angle: 172.8, text: "12000" },
            { tag: "speed", min: 0, max: 2000, step: 200, scale: 1, suffix: "", count: 11, first: "0",
              last: "2000", value: 999.6, angle: -0.0576, text: "1000" },
            { tag: "no step", min: 0, max: 100, step: 0, scale: 1, suffix: "", count: 0, value: -10,
              angle: -172.8, text: "-10" },
            { tag: "empty range", min: 5, max: 5, step: 1, scale: 1, suffix: "", count: 0, value: 7,
              angle: -144, text: "7" }
        ]
    }
    function test_flatGauge(data) {
        var g = createTemporaryObject(gaugeV2Component, pagesCase, {
            minimumValue: data.min, maximumValue: data.max, labelStep: data.step,
            tickmarkScale: data.scale, tickmarkSuffix: data.suffix, value: data.value })
        compare(g.radius, 100)
        compare(g.majorCount, data.count)
        compare(g.labelTexts.length, data.count)
        if (data.count > 0) {
            compare(g.labelTexts[0], data.first)
            compare(g.labelTexts[data.count - 1], data.last)
        }
        fuzzyCompare(g.angleOf(data.value), data.angle, 1e-9)
        compare(g.valueText, data.text)
    }

    // The sector from zero to the value stays light and carries the accent
    // arc; the rest of the face is dark.
    function test_flatGaugeDrawing() {
        var g = createTemporaryObject(gaugeV2Component, pagesCase, { minimumValue: 0, maximumValue: 100,
                                                                     value: 50 })
        var accent = Qt.color(Utility.getAppHexColor("lightAccent"))
        var a = 37.44 * Math.PI / 180
        var lit
        var dark
        // The canvas paints on its own time: look until it has. A grab
        // answers when the window next renders, which on a busy machine is
        // later than one look; one grab is asked for at a time and the
        // newest picture is the one looked at.
        var shot = null
        var asking = false
        tryVerify(function() {
            if (!asking) {
                asking = true
                g.grabToImage(function(r) {
                    shot = r.image
                    asking = false
                    r.saveToFile(TestArtifactDir + "/mobile-gauge-v2-" + (Utility.isDarkMode() ? "dark" : "light")
                                 + ".png")
                })
            }
            if (shot === null)
                return false
            lit = ImageProbe.pixel(shot, 120 - 92 * Math.sin(a), 100 - 92 * Math.cos(a))
            dark = ImageProbe.pixel(shot, 120 + 92 * Math.sin(a), 100 - 92 * Math.cos(a))
            var drawn = Math.abs(lit.r - accent.r) + Math.abs(lit.g - accent.g) + Math.abs(lit.b - accent.b) < 0.15
            if (!drawn)
                shot = null
            return drawn
        }, 30000, "accent arc")
        var face = Qt.color(Utility.getAppHexColor("darkBackground"))
        verify(Math.abs(dark.r - face.r) + Math.abs(dark.g - face.g) + Math.abs(dark.b - face.b) < 0.15,
               "dark face " + dark)
    }
}
