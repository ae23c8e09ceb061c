import QtQuick
import QtTest
import QtQuick.Controls.Material
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import "qrc:/mobile"
import "qrc:/mobile/DetectMath.js" as DetectMath

// The motor detection dialogs, the direction list and the input mappers of
// the mobile interface, against the simulated board with scripted replies.
TestCase {
    id: detectCase

    // The program's colours and its controls' theme, as a start in that
    // theme gives them.
    function useTheme(dark) {
        Theme.apply(dark)
        detectCase.Material.theme = dark ? Material.Dark : Material.Light
        // Dialogs take theirs from the window.
        if (detectCase.Window.window)
            detectCase.Window.window.Material.theme = detectCase.Material.theme
    }
    name: "DetectDialogs"
    when: windowShown
    width: 480
    height: 800

    Component {
        id: bldcComponent
        DetectBldc {
            anchors.fill: parent
        }
    }
    Component {
        id: focComponent
        DetectFocParam {
            anchors.fill: parent
        }
    }
    Component {
        id: hallComponent
        DetectFocHall {
            anchors.fill: parent
        }
    }
    Component {
        id: encoderComponent
        DetectFocEncoder {
            anchors.fill: parent
        }
    }
    Component {
        id: directionComponent
        DirectionSetup {
            width: 480
        }
    }
    Component {
        id: ppmComponent
        PpmMap {
            width: 480
        }
    }
    Component {
        id: adcComponent
        AdcMap {
            width: 480
        }
    }
    Component {
        id: nrfComponent
        NrfPair {
            width: 480
        }
    }

    // What the dialogs tell the user; the connection's own notice about
    // this build, which comes whenever the link's handshake ends, is not
    // theirs.
    QtObject {
        id: messages
        property var signalArguments: []
        property int count: 0
        function clear() {
            signalArguments = []
            count = 0
        }
    }
    Connections {
        target: KelbIf
        function onMessageDialog(title, msg, isGood, richText) {
            if (title === "Fernwick Tool Test Version")
                return
            var a = messages.signalArguments
            a.push([title, msg, isGood, richText])
            messages.signalArguments = a
            messages.count = a.length
        }
    }

    function lastMessage() {
        return messages.count > 0 ? messages.signalArguments[messages.count - 1][1] : ""
    }

    SignalSpy {
        id: confSpy
        signalName: "updated"
    }

    // The test case itself is never shown; what a test looks at goes on the
    // window's content.
    function stage() {
        return detectCase.Window.window.contentItem
    }

    // Reads a configuration from the board and waits for it.
    function readConf(conf, ask) {
        confSpy.target = conf
        confSpy.clear()
        ask()
        confSpy.wait(5000)
        confSpy.target = null
    }

    function initTestCase() {
        tryVerify(function() { return KelbIf.isPortConnected() }, 10000)
        readConf(KelbIf.mcConfig(), function() { KelbIf.commands().getMcconf() })
        readConf(KelbIf.appConfig(), function() { KelbIf.commands().getAppConf() })
    }

    function init() {
        // The objects of the test before are gone, so none of them answers
        // a reply meant for this one.
        wait(0)
        SimBoard.clearAnswers()
        messages.clear()
    }

    function cmd(name) {
        var id = SimBoard.commandId(name)
        verify(id >= 0, name)
        return id
    }

    function hallBytes(table) {
        var hex = ""
        for (var i = 0; i < table.length; i++)
            hex += SimBoard.int8(table[i])
        return hex
    }

    // A measurement is confirmed first; OK sends it.
    function confirm(dlg) {
        tryVerify(function() { return dlg.question.opened }, 3000)
        dlg.question.accept()
    }

    function saveShot(name) {
        var path = TestArtifactDir + "/mobile-" + name + (Utility.isDarkMode() ? "-dark" : "-light") + ".png"
        var saved = null
        detectCase.Window.window.contentItem.grabToImage(function(r) { saved = r.saveToFile(path) })
        tryVerify(function() { return saved !== null }, 5000)
        verify(saved, path)
    }

    // Only both figures below 0.01 make a bad BLDC result; a failed hall
    // detection still gives the two figures, but its table is not applied.
    function test_bldcResult_data() {
        return [
            { tag: "small integrator limit", intLim: 0.005, coupling: 0.5, hallRes: 0, good: true },
            { tag: "small coupling", intLim: 30.0, coupling: 0.005, hallRes: 0, good: true },
            { tag: "both small", intLim: 0.005, coupling: 0.009, hallRes: 0, good: false },
            { tag: "failed halls", intLim: 30.0, coupling: 0.5, hallRes: -1, good: true }
        ]
    }
    function test_bldcResult(data) {
        var dlg = createTemporaryObject(bldcComponent, stage())
        var table = [1, 5, 3, 4, 6, 2, 1, 5]
        var mc = KelbIf.mcConfig()
        for (var k = 0; k < 8; k++)
            mc.updateParamInt("hall_table__" + k, 7)
        SimBoard.answer(cmd("DETECT_MOTOR_PARAM"), SimBoard.scaled32(data.intLim, 1000)
                        + SimBoard.scaled32(data.coupling, 1000) + hallBytes(table) + SimBoard.int8(data.hallRes))
        dlg.openDialog()
        dlg.detect()
        confirm(dlg)
        if (!data.good) {
            tryCompare(messages, "count", 1, 5000)
            compare(messages.signalArguments[0][0], "BLDC Detection")
            compare(lastMessage(), "Bad Detection Result Received")
            verify(!dlg.resultReceived)
            verify(!dlg.applyResult())
            compare(lastMessage(), "Detection result not received. Make sure to run the detection first.")
            return
        }
        tryCompare(dlg, "resultReceived", true, 5000)
        fuzzyCompare(dlg.intLim, data.intLim, 1e-6)
        fuzzyCompare(dlg.coupling, data.coupling, 1e-6)
        var tableText = (data.hallRes === 0 ? "Detected hall sensor table:" : "Hall sensor detection failed:")
                + "\n1, 5, 3, 4, 6, 2, 1, 5"
        verify(dlg.resultText.indexOf(tableText) > 0, dlg.resultText)
        verify(dlg.applyResult())
        fuzzyCompare(mc.getParamDouble("sl_cycle_int_limit"), data.intLim, 1e-6)
        fuzzyCompare(mc.getParamDouble("sl_bemf_coupling_k"), data.coupling, 1e-6)
        for (var i = 0; i < 8; i++)
            compare(mc.getParamInt("hall_table__" + i), data.hallRes === 0 ? table[i] : 7, "hall_table__" + i)
        tryVerify(function() { return !dlg.dialog.visible }, 3000)
    }

    // Cancel on the confirmation sends nothing to the board.
    function test_cancelSendsNothing() {
        var dlg = createTemporaryObject(bldcComponent, stage())
        var before = SimBoard.requests(cmd("DETECT_MOTOR_PARAM"))
        dlg.detect()
        tryVerify(function() { return dlg.question.opened }, 3000)
        dlg.question.reject()
        // A request that was sent would be on the board by the time the
        // next one is answered.
        KelbIf.commands().measureRL()
        tryVerify(function() { return SimBoard.requests(cmd("MEASURE_RL")) > 0 }, 5000)
        compare(SimBoard.requests(cmd("DETECT_MOTOR_PARAM")), before)
    }

    function test_bldcHallTexts_data() {
        return [
            { tag: "failed", res: -1, text: "Hall sensor detection failed:\n1, 2" },
            { tag: "ws2811", res: -2, text: "WS2811 enabled. Hall sensors cannot be used." },
            { tag: "encoder", res: -3, text: "Encoder enabled. Hall sensors cannot be used." },
            { tag: "before detection", res: -4, text: "Detected hall sensor table:" },
            { tag: "other", res: -7, text: "Unknown hall error: -7" }
        ]
    }
    function test_bldcHallTexts(data) {
        var t = DetectMath.bldcText(1.234, 0.5, [1, 2], data.res)
        compare(t, "Integrator limit : 1.23\nBEMF Coupling    : 0.50\n" + data.text)
    }

    // R 0.05 ohm and L 20 uH at 1000 us give Kp 0.02 and Ki 50; a flux
    // linkage of 5 mWb gives gain 40, written as 4e7.
    function test_focParameters() {
        var dlg = createTemporaryObject(focComponent, stage())
        fuzzyCompare(dlg.currentBox.realValue, KelbIf.mcConfig().getParamDouble("l_current_max") / 3, 0.01)
        SimBoard.answer(cmd("MEASURE_RL"), SimBoard.scaled32(0.05, 1e6) + SimBoard.scaled32(20, 1e3))
        SimBoard.answer(cmd("MEASURE_LINKAGE_OPENLOOP"), SimBoard.scaled32(0.005, 1e7))
        dlg.openDialog()
        dlg.detectRL()
        confirm(dlg)
        tryVerify(function() { return dlg.res > 0 }, 5000)
        fuzzyCompare(dlg.res, 0.05, 1e-9)
        fuzzyCompare(dlg.ind, 20e-6, 1e-12)
        fuzzyCompare(dlg.kp, 0.02, 1e-9)
        fuzzyCompare(dlg.ki, 50, 1e-6)
        dlg.detectLambda()
        verify(dlg.question.text.indexOf("Warning: ") >= 0)
        confirm(dlg)
        tryVerify(function() { return dlg.lambda > 0 }, 5000)
        fuzzyCompare(dlg.gain, 40, 1e-6)
        compare(dlg.resultText, "R      : 50.00 m\u03A9\nL      : 20.00 \u00B5H\n\u03BB      : 5.000 mWb\n"
                + "KP     : 0.0200\nKI     : 50.00\nGain   : 40.00")
        saveShot("detect-foc-result")
        verify(dlg.applyResult())
        var mc = KelbIf.mcConfig()
        fuzzyCompare(mc.getParamDouble("foc_current_kp"), 0.02, 1e-9)
        fuzzyCompare(mc.getParamDouble("foc_current_ki"), 50, 1e-6)
        fuzzyCompare(mc.getParamDouble("foc_observer_gain"), 4e7, 1)
        fuzzyCompare(mc.getParamDouble("foc_motor_flux_linkage"), 0.005, 1e-9)
        compare(messages.count, 0, lastMessage())
    }

    // A missing figure is named and nothing reaches the configuration.
    function test_focApplyRefused_data() {
        return [
            { tag: "no R", r: 0, l: 2e-5, lambda: 0.005, text: "R is 0. Please measure it first." },
            { tag: "no L", r: 0.05, l: 0, lambda: 0.005, text: "L is 0. Please measure it first." },
            { tag: "no lambda", r: 0.05, l: 2e-5, lambda: 0, text: "\u03BB is 0. Please measure it first." }
        ]
    }
    function test_focApplyRefused(data) {
        var dlg = createTemporaryObject(focComponent, stage())
        var mc = KelbIf.mcConfig()
        mc.updateParamDouble("foc_current_kp", 0.123)
        dlg.res = data.r
        dlg.ind = data.l
        dlg.lambda = data.lambda
        verify(!dlg.applyResult())
        compare(messages.signalArguments[0][0], "Apply Error")
        compare(lastMessage(), data.text)
        fuzzyCompare(mc.getParamDouble("foc_current_kp"), 0.123, 1e-9)
    }

    function test_focBadMeasurement() {
        var dlg = createTemporaryObject(focComponent, stage())
        SimBoard.answer(cmd("MEASURE_RL"), SimBoard.scaled32(0, 1e6) + SimBoard.scaled32(0, 1e3))
        dlg.detectRL()
        confirm(dlg)
        tryCompare(messages, "count", 1, 5000)
        compare(lastMessage(), "Could not measure the motor resistance and inductance.")
        compare(dlg.res, 0)
        // Without R there is no flux measurement to ask for.
        dlg.detectLambda()
        compare(lastMessage(), "R is 0. Please measure it first.")
        verify(!dlg.question.opened)
    }

    function test_hallTable() {
        var dlg = createTemporaryObject(hallComponent, stage())
        dlg.table = [1, 2, 3, 4, 5, 6, 7]
        verify(!dlg.applyResult())
        compare(lastMessage(), "Hall table is empty.")

        var table = [255, 1, 3, 2, 5, 6, 4, 255]
        SimBoard.answer(cmd("MEASURE_HALL_FOC"), hallBytes(table) + SimBoard.int8(0))
        dlg.openDialog()
        dlg.detect()
        confirm(dlg)
        tryVerify(function() { return dlg.table.length === 8 }, 5000)
        compare(dlg.resultText, "Hall Table:\n255, 1, 3, 2, 5, 6, 4, 255")
        verify(dlg.applyResult())
        for (var i = 0; i < 8; i++)
            compare(KelbIf.mcConfig().getParamInt("foc_hall_table__" + i), table[i])
    }

    function test_encoder_data() {
        return [
            { tag: "result", offset: 120.5, ratio: 7, inverted: 1, ok: true },
            { tag: "no encoder support", offset: 1001, ratio: 7, inverted: 0, ok: false }
        ]
    }
    function test_encoder(data) {
        var dlg = createTemporaryObject(encoderComponent, stage())
        SimBoard.answer(cmd("MEASURE_ENCODER"), SimBoard.scaled32(data.offset, 1e6) + SimBoard.scaled32(data.ratio, 1e6)
                        + SimBoard.int8(data.inverted))
        dlg.detect()
        confirm(dlg)
        if (!data.ok) {
            tryCompare(messages, "count", 1, 5000)
            compare(lastMessage(), "Encoder support is not enabled. Enable it in the general settings.")
            compare(dlg.mOffset, 0)
            return
        }
        tryVerify(function() { return dlg.mOffset > 0 }, 5000)
        compare(dlg.resultText, "Offset   : 120.5\nRatio    : 7.0\nInverted : true")
        dlg.applyResult()
        fuzzyCompare(KelbIf.mcConfig().getParamDouble("foc_encoder_offset"), 120.5, 1e-6)
        compare(KelbIf.mcConfig().getParamBool("foc_encoder_inverted"), true)
    }

    // Feeds pulse lengths through the board, one after another, each until
    // the mapper has seen it.
    function sweepPpm(map, lengths) {
        for (var i = 0; i < lengths.length; i++) {
            SimBoard.answer(cmd("GET_DECODED_PPM"), SimBoard.scaled32(0.1, 1e6) + SimBoard.scaled32(lengths[i], 1e6))
            tryVerify(function() { return Math.abs(map.msNow - lengths[i]) < 1e-6 }, 5000)
        }
    }

    function test_ppmMapping_data() {
        return [
            { tag: "rest in the middle", sweep: [1.0, 2.0, 1.52], min: 1.0, max: 2.0, center: 1.52, valid: true },
            { tag: "rest near an end", sweep: [1.0, 2.0, 1.1], min: 1.0, max: 2.0, center: 1.5, valid: true },
            { tag: "short sweep", sweep: [1.4, 1.7, 1.55], min: 1.4, max: 1.7, center: 1.55, valid: false }
        ]
    }
    function test_ppmMapping(data) {
        var map = createTemporaryObject(ppmComponent, stage())
        var app = KelbIf.appConfig()
        app.updateParamDouble("app_ppm_conf.pulse_start", 0.9)
        sweepPpm(map, data.sweep)
        fuzzyCompare(map.msMin, data.min, 1e-6)
        fuzzyCompare(map.msMax, data.max, 1e-6)
        fuzzyCompare(map.msCenter, data.center, 1e-6)
        compare(map.isValid(), data.valid)
        var writes = SimBoard.requests(cmd("SET_APP_CONF"))
        compare(map.applyMapping(), data.valid)
        if (data.valid) {
            fuzzyCompare(app.getParamDouble("app_ppm_conf.pulse_start"), data.min, 1e-6)
            fuzzyCompare(app.getParamDouble("app_ppm_conf.pulse_center"), data.center, 1e-6)
            tryVerify(function() { return SimBoard.requests(cmd("SET_APP_CONF")) > writes }, 5000, "written")
        } else {
            compare(lastMessage(), "Mapped values are not valid. Move the throttle to min, then to max and then "
                    + "leave it in the center.")
            fuzzyCompare(app.getParamDouble("app_ppm_conf.pulse_start"), 0.9, 1e-6)
        }
        // A reset starts the tracking again from the next sample.
        sweepPpm(map, [1.3])
        map.reset()
        tryCompare(map, "resetDone", false, 5000)
        fuzzyCompare(map.msMin, 1.3, 1e-6)
        fuzzyCompare(map.msMax, 1.3, 1e-6)
    }

    // The ADC mapping is written whatever its range.
    function test_adcMappingAppliesAnyRange() {
        var map = createTemporaryObject(adcComponent, stage())
        var volts = [[1.0, 0.5], [1.1, 0.6], [1.05, 0.55]]
        for (var i = 0; i < volts.length; i++) {
            SimBoard.answer(cmd("GET_DECODED_ADC"), SimBoard.scaled32(0.2, 1e6) + SimBoard.scaled32(volts[i][0], 1e6)
                            + SimBoard.scaled32(0.3, 1e6) + SimBoard.scaled32(volts[i][1], 1e6))
            tryVerify(function() { return Math.abs(map.vNow - volts[i][0]) < 1e-6 }, 5000)
        }
        fuzzyCompare(map.vMin, 1.0, 1e-6)
        fuzzyCompare(map.vMax, 1.1, 1e-6)
        fuzzyCompare(map.vCenter, 1.05, 1e-6)
        fuzzyCompare(map.vMin2, 0.5, 1e-6)
        fuzzyCompare(map.vMax2, 0.6, 1e-6)
        map.applyMapping()
        var app = KelbIf.appConfig()
        fuzzyCompare(app.getParamDouble("app_adc_conf.voltage_start"), 1.0, 1e-6)
        fuzzyCompare(app.getParamDouble("app_adc_conf.voltage_end"), 1.1, 1e-6)
        fuzzyCompare(app.getParamDouble("app_adc_conf.voltage2_end"), 0.6, 1e-6)
        compare(messages.count, 0)
    }

    // The board on the link is listed only while commands are not forwarded.
    function test_directionRows_data() {
        return [
            { tag: "local", forward: false, rows: 1 },
            { tag: "forwarded", forward: true, rows: 0 }
        ]
    }
    function test_directionRows(data) {
        var list = createTemporaryObject(directionComponent, stage())
        KelbIf.commands().setSendCan(data.forward, 3)
        list.setCanDevs([])
        tryVerify(function() { return !list.busy.opened && !list.busy.visible }, 15000)
        KelbIf.commands().setSendCan(false, -1)
        compare(list.rows.count, data.rows)
        if (data.rows > 0)
            compare(list.rows.get(0).name, "This KELB")
    }

    function test_nrfPairing_data() {
        return [
            { tag: "paired", res: 1, text: "Pairing was successful." },
            { tag: "timed out", res: 2, text: "Pairing timed out. Make sure to put your remote in pairing mode "
                      + "before the time runs out.\n\nTo put a compatible remote in pairing mode, switch it on "
                      + "with any of its buttons pressed after it has been off." }
        ]
    }
    function test_nrfPairing(data) {
        var pair = createTemporaryObject(nrfComponent, stage(), { hideAfterPair: true })
        SimBoard.answer(cmd("PAIR_NRF"), SimBoard.int8(data.res))
        pair.startPairing()
        verify(!pair.startButton.enabled)
        tryCompare(pair, "pairOngoing", false, 5000)
        compare(lastMessage(), data.text)
        verify(pair.startButton.enabled)
        verify(!pair.visible)
    }

    // A board that never answers: the countdown runs out, and the
    // no-response message follows.
    function test_nrfNoResponse() {
        var pair = createTemporaryObject(nrfComponent, stage())
        SimBoard.answer(cmd("PAIR_NRF"), "")
        pair.timeBox.realValue = 1.0
        pair.startPairing()
        compare(pair.bar.value, 1)
        tryVerify(function() { return pair.startButton.enabled }, 10000)
        verify(pair.pairOngoing)
        tryCompare(pair, "pairOngoing", false, 10000)
        compare(lastMessage(), "No response received. This most likely means that the hardware you are using is not "
                + "capable of KELB Remote pairing or that something is not plugged in properly.")
        verify(pair.visible)
    }

    function test_screenshots() {
        var themes = [true, false]
        for (var t = 0; t < themes.length; t++) {
            useTheme(themes[t])
            var comps = [[bldcComponent, "detect-bldc"], [hallComponent, "detect-foc-hall"],
                         [encoderComponent, "detect-foc-encoder"], [focComponent, "detect-foc"]]
            for (var i = 0; i < comps.length; i++) {
                var dlg = createTemporaryObject(comps[i][0], stage())
                dlg.openDialog()
                tryVerify(function() { return dlg.dialog.opened }, 3000)
                saveShot(comps[i][1])
                dlg.dialog.close()
                tryVerify(function() { return !dlg.dialog.visible }, 3000)
                dlg.destroy()
            }
            var others = [[directionComponent, "direction-setup"], [ppmComponent, "ppm-map"],
                          [adcComponent, "adc-map"], [nrfComponent, "nrf-pair"]]
            for (var j = 0; j < others.length; j++) {
                // Embedded screens sit on the page colour of the theme.
                var backdrop = createTemporaryQmlObject("import QtQuick; Rectangle { anchors.fill: parent }", stage())
                backdrop.color = Utility.getAppHexColor("darkBackground")
                var item = createTemporaryObject(others[j][0], backdrop, { x: 10, y: 10, width: 460 })
                if (others[j][1] === "direction-setup") {
                    item.setCanDevs([])
                    tryVerify(function() { return !item.busy.visible }, 15000)
                }
                saveShot(others[j][1])
                item.destroy()
                backdrop.destroy()
            }
        }
        useTheme(true)
    }
}
