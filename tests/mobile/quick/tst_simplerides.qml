import QtQuick
import QtTest
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.simpletheme 1.0
import "qrc:/mobile/simple"

// The rides page on the simulated board's card, its plain rows and peaks,
// and the dyno's histories, peaks and run capture.
TestCase {
    id: ridesCase
    name: "SimpleRides"
    when: windowShown
    visible: true
    width: 480
    height: 900

    Component { id: ridesComponent; SimpleRides { width: 480; height: 900 } }
    Component { id: dynoComponent; SimpleDyno { width: 480; height: 900 } }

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

    function bytes(text) {
        var out = new Uint8Array(text.length)
        for (var i = 0; i < text.length; ++i)
            out[i] = text.charCodeAt(i) & 0xff
        return out.buffer
    }

    function putOnCard(path, text) {
        verify(KelbIf.commands().fileBlockWrite(path, bytes(text)), path)
    }

    function test_plainRows() {
        var page = createTemporaryObject(ridesComponent, ridesCase)
        var rows = [
            { name: "Efficiency", value: "12.3 Wh/km" },
            { name: "Total Time", value: "00:00:00.000" },
            { name: "Distance ABS", value: "0" },
            { name: "Distance GNSS", value: "-" },
            { name: "Avg Speed", value: "21.5 km/h" },
            { name: "Wh", value: "0.00 Wh" },
            { name: "Wh Charged", value: "1.2 Wh" },
            { name: "Samples", value: "1234" }
        ]
        compare(JSON.stringify(page.plainRows(rows)), JSON.stringify([
            { name: "Average speed", value: "21.5 km/h" },
            { name: "Energy back from braking", value: "1.2 Wh" },
            { name: "Energy per km", value: "12.3 Wh/km" }
        ]))
        compare(page.plainRows([{ name: "Total Time", value: "00:03:19.000" }])[0].name, "Time")
        compare(page.plainRows([{ name: "Total Time", value: "00:00:10.000" }]).length, 1)
    }

    function test_peakText_data() {
        return [
            { tag: "speed", p: { value: 31.26, unit: "km/h" }, text: "31 km/h" },
            { tag: "current", p: { value: 84.37, unit: "A" }, text: "84.4 A" },
            { tag: "braking", p: { value: -40.04, unit: "A" }, text: "40.0 A" },
            { tag: "power", p: { value: 2499.6, unit: "W" }, text: "2500 W" },
            { tag: "heat", p: { value: 71.5, unit: "°C" }, text: "72 °C" },
            { tag: "volts", p: { value: 44.06, unit: "V" }, text: "44.1 V" }
        ]
    }
    function test_peakText(data) {
        var page = createTemporaryObject(ridesComponent, ridesCase)
        compare(page.peakText(data.p), data.text)
    }

    function test_openLocalMissing() {
        var page = createTemporaryObject(ridesComponent, ridesCase)
        tryVerify(function() { return !page.busy }, 20000)
        page.openLocal("file:///nowhere/at/all/gone.csv", "gone.csv")
        compare(page.opened, "")
        verify(page.status !== "")
        compare(page.status, page.logModel.error)
    }

    function test_folderUrl() {
        var page = createTemporaryObject(ridesComponent, ridesCase)
        compare(page.folderUrl("/home/me/rides"), "file:///home/me/rides")
        compare(page.folderUrl("C:/rides"), "file:///C:/rides")
        compare(page.peakName("Top speed"), "Top speed")
        compare(page.peakName("Something new"), "Something new")
    }

    // The top level and two levels of folders are read, newest name first;
    // a file that the log reading cannot take leaves the list with its error.
    function test_card() {
        connectBoard()
        putOnCard("/a.csv", "x")
        putOnCard("/2026/b.csv", "x")
        putOnCard("/2026/06/c.csv", "x")
        putOnCard("/2026/06/deep/d.csv", "x")
        putOnCard("/2026/06/ride-2026-06-01.csv", "x")
        putOnCard("/2026/06/ride-2026-06-02.csv", "x")
        putOnCard("/2026/UPPER.CSV", "x")
        putOnCard("/notes.txt", "x")
        var page = createTemporaryObject(ridesComponent, ridesCase)
        compare(page.source, "vorarir")
        tryVerify(function() { return !page.busy }, 20000)
        var names = page.vorarir.map(function(r) { return r.name })
        compare(names.join(","), "ride-2026-06-02.csv,ride-2026-06-01.csv,c.csv,b.csv,a.csv,UPPER.CSV")
        var paths = page.vorarir.map(function(r) { return r.path })
        verify(paths.indexOf("/2026/06/c.csv") >= 0)
        verify(paths.indexOf("/a.csv") >= 0)
        compare(page.status, "")

        page.openVorarir(page.vorarir[0])
        tryVerify(function() { return !page.busy }, 20000)
        compare(page.opened, "")
        verify(page.status !== "" && page.status === page.logModel.error, page.status)
        compare(page.vorarir.length, 6)

        // A ride the log reading takes opens to its summary in plain words.
        var log = "t_day:Time:s:1:0:1;kmh_kelb:Speed:km/h:2\n"
        for (var i = 0; i < 10; ++i)
            log += (36000 + i) + ";" + (i * 10) + "\n"
        putOnCard("/rides/good.csv", log)
        page.openVorarir({ name: "good.csv", path: "/rides/good.csv", size: log.length })
        tryVerify(function() { return !page.busy }, 20000)
        compare(page.status, "")
        compare(page.opened, "good.csv")
        verify(page.allRows.length > page.summary.length)
        compare(page.summary[0].name, "Time")
        compare(page.summary[0].value, page.allRows.filter(function(r) { return r.name === "Total Time" })[0].value)
        page.showAll = true
        compare(page.summary.length, page.allRows.length)
        page.showAll = false
        compare(page.summary[0].name, "Time")
    }

    function test_dynoSamples() {
        var dyno = createTemporaryObject(dynoComponent, ridesCase)
        compare(dyno.fmt("power", undefined), "--")
        compare(dyno.graphFrom("volts"), 0)
        var base = { num_kelbs: 1, speed: 0, current_motor: 0, duty_now: 0, rpm: 0, temp_mos: 30, temp_motor: 40 }
        function v(amps, volts, phase) {
            var o = {}
            for (var k in base)
                o[k] = base[k]
            o.current_in = amps
            o.v_in = volts
            o.current_motor = phase
            return o
        }
        dyno.addSample(v(10, 50, 20), 0.1)
        dyno.addSample(v(-20, 52, -60), 0.1)
        compare(dyno.peak.power, 500)
        compare(dyno.now.power, -1040)
        compare(dyno.peak.phase, 60)
        compare(dyno.graphFrom("power"), -1040)
        compare(dyno.graphFrom("batt"), -20)
        compare(dyno.graphFrom("volts"), 50)
        compare(dyno.graphFrom("phase"), 0)
        compare(dyno.fmt("batt", -20), "-20.0 A")
        compare(dyno.fmt("rpm", 1234.4), "1234")
        fuzzyCompare(dyno.clockS, 0.2, 1e-9)

        dyno.startRun()
        dyno.addSample(v(8, 50, 30), 0.1)
        dyno.addSample(v(-30, 53, -10), 0.1)
        compare(dyno.runPeak.power, 400)
        compare(dyno.runPeak.phase, 30)
        fuzzyCompare(dyno.runLenS, 0.2, 1e-9)
        dyno.stopRun()
        dyno.addSample(v(40, 50, 80), 0.1)
        compare(dyno.runPeak.power, 400)
        compare(dyno.peak.power, 2000)

        dyno.startRun()
        compare(dyno.runPeak.power, undefined)
        compare(dyno.runLenS, 0)
        compare(dyno.peak.power, 2000)
        compare(dyno.peak.phase, 80)

        for (var i = 0; i < 310; ++i)
            dyno.addSample(v(1, 50, 1), 0.1)
        compare(dyno.hist.power.length, 300)
    }

    function test_screens_data() {
        return [{ tag: "day", night: false }, { tag: "night", night: true }]
    }
    function test_screens(data) {
        connectBoard()
        var was = SimpleTheme.night
        SimpleTheme.night = data.night
        var rides = createTemporaryObject(ridesComponent, ridesCase)
        tryVerify(function() { return !rides.busy }, 20000)
        waitForRendering(rides)
        save(rides, "rides")
        rides.opened = "ride-2026-06-02.csv"
        rides.summary = [{ name: "Time", value: "00:41:07.000" }, { name: "Distance", value: "18.2 km" }]
        rides.stats = { peaks: [{ what: "Top speed", value: 31.26, unit: "km/h" },
                                { what: "Most battery current", value: 84.37, unit: "A" }],
                        sprints: [{ what: "0 to 25 km/h", seconds: 4.26 }] }
        waitForRendering(rides)
        save(rides, "ride-summary")
        rides.destroy()
        var dyno = createTemporaryObject(dynoComponent, ridesCase)
        for (var i = 0; i < 200; ++i) {
            var a = 20 + 15 * Math.sin(i / 9)
            dyno.addSample({ num_kelbs: 1, current_in: a, v_in: 50 - a / 20, current_motor: a * 2.2, duty_now: a / 50,
                             rpm: 3000 + 50 * i, speed: 5 + i / 40, temp_mos: 35 + i / 20, temp_motor: 40 + i / 15 }, 0.1)
            if (i === 80)
                dyno.startRun()
            if (i === 150)
                dyno.stopRun()
        }
        waitForRendering(dyno)
        save(dyno, "dyno")
        SimpleTheme.night = was
    }
}
