import QtQuick
import QtTest
import QtQuick.Controls.Material
import QtCore
import Holmer.kelb.kelbinterface 1.0
import "qrc:/mobile"
import "qrc:/mobile/LogMath.js" as LogMath

// The "Logs" screen on the simulated board: its card listing and reads
// (also over a link taken for Bluetooth), span limits, live recordings,
// playback, which panels show, chart scales and labels, and saved images.
TestCase {
    id: logCase

    // The program's colours and its controls' theme, as a start in that
    // theme gives them.
    function useTheme(dark) {
        Theme.apply(dark)
        logCase.Material.theme = dark ? Material.Dark : Material.Light
        // Dialogs take theirs from the window.
        if (logCase.Window.window)
            logCase.Window.window.Material.theme = logCase.Material.theme
    }
    name: "LogAnalysis"
    when: windowShown
    // The screen's timers run only while it shows.
    visible: true
    width: 500
    height: 850

    Component {
        id: pageComponent
        LogAnalysis {
            width: 500
            height: 850
        }
    }

    SignalSpy {
        id: valuesSpy
        signalName: "valuesReceived"
    }

    Image {
        id: loadedImage
        cache: false
    }

    function tempDir() {
        return String(StandardPaths.writableLocation(StandardPaths.TempLocation)).replace(/^file:\/\//, "")
    }

    // A log with the time column, a flat voltage, a speed in the thousands
    // and, when asked, attitude and positions.
    function logText(rows, opts) {
        var o = opts || {}
        var head = ["t_day:Time:s:0:0:1", "v_in:Input Voltage:V:2", "erpm:ERPM::1"]
        if (o.attitude)
            head.push("roll:Roll:rad:3", "pitch:Pitch:rad:3", "yaw:Yaw:rad:3")
        if (o.positions)
            head.push("gnss_lat:Latitude:deg:6", "gnss_lon:Longitude:deg:6", "gnss_h_acc:H. Accuracy GNSS:m:2")
        var lines = [head.join(";")]
        for (var i = 0; i < rows; i++) {
            var cells = [(1000 + i * (o.step || 1)).toFixed(2), "42.5", String(1500 + (i % 100) * 10)]
            if (o.attitude)
                cells.push("0.1", "0.2", String((i % 10) / 10))
            if (o.positions)
                cells.push((57.7 + i * 1e-5).toFixed(6), (11.9 + i * 1e-5).toFixed(6), "3")
            lines.push(cells.join(";"))
        }
        return lines.join("\n") + "\n"
    }

    function bytesOf(text) {
        var a = new Uint8Array(text.length)
        for (var i = 0; i < text.length; i++)
            a[i] = text.charCodeAt(i) & 0xff
        return a.buffer
    }

    // A log text of at least the given size.
    function textOfSize(bytes) {
        var rows = Math.ceil(bytes / 20)
        var t = logText(rows)
        while (t.length < bytes) {
            rows += 100
            t = logText(rows)
        }
        return t
    }

    function connectedPage() {
        tryVerify(function() { return KelbIf.isPortConnected() }, 10000, "linked to the simulated board")
        var page = createTemporaryObject(pageComponent, logCase)
        verify(page)
        tryVerify(function() { return !page.busy }, 5000)
        return page
    }

    function chartOfField(page, field) {
        for (var i = 0; i < page.charts.count; i++) {
            var c = page.charts.itemAt(i)
            if (c.panel.fields.indexOf(field) >= 0)
                return c
        }
        return null
    }

    function fieldIndex(page, key) {
        for (var i = 0; i < page.logFields.length; i++) {
            if (page.logFields[i].key === key)
                return page.logFields[i].index
        }
        return -1
    }

    function test_texts_data() {
        return [
            { tag: "1048577 B", bytes: 1048577, text: "1.0 MB" },
            { tag: "2048 B", bytes: 2048, text: "2 KB" },
            { tag: "1000 B", bytes: 1000, text: "1000 B" },
            { tag: "1024 B", bytes: 1024, text: "1024 B" },
            { tag: "3.5 MB", bytes: 3670016, text: "3.5 MB" }
        ]
    }
    function test_texts(data) {
        compare(LogMath.sizeText(data.bytes), data.text)
    }

    function test_pathsAndTaps() {
        compare(LogMath.parentPath("/x"), "/")
        compare(LogMath.parentPath("/log_can/2026"), "/log_can")
        compare(LogMath.parentPath("/"), "/")
        verify(LogMath.needsSecondTap(204800, true))
        verify(!LogMath.needsSecondTap(51200, true))
        verify(!LogMath.needsSecondTap(204800, false))
        compare(LogMath.hAccOf("abc"), 20)
        compare(LogMath.hAccOf("150 m"), 150)
    }

    // A card's name never leaves the folder listed, on the board or on the
    // phone.
    function test_cardNames_data() {
        return [
            { tag: "plain", name: "ride 1.csv", plain: true },
            { tag: "empty", name: "", plain: false },
            { tag: "dot", name: ".", plain: false },
            { tag: "up", name: "..", plain: false },
            { tag: "separator", name: "../../.bashrc", plain: false },
            { tag: "backslash", name: "..\\x.csv", plain: false },
            { tag: "drive", name: "C:x.csv", plain: false },
            { tag: "NUL", name: "a\u0000.csv", plain: false },
            { tag: "control", name: "a\u0007.csv", plain: false },
            { tag: "last control", name: "a\u001f.csv", plain: false },
            { tag: "DEL", name: "a\u007f.csv", plain: false },
            { tag: "space", name: " .csv", plain: true },
            { tag: "tilde", name: "a~.csv", plain: true }
        ]
    }
    function test_cardNames(data) {
        compare(LogMath.isPlainName(data.name), data.plain)
        compare(LogMath.joinPath("/log_can", data.name), data.plain ? "/log_can/" + data.name : "")
        var page = createTemporaryObject(pageComponent, logCase)
        compare(page.localFile(data.name) === "", !data.plain)
    }

    // The board's listing offers no such name.
    function test_cardListingOffersPlainNamesOnly() {
        var c = KelbIf.commands()
        tryVerify(function() { return KelbIf.isPortConnected() }, 10000)
        verify(c.fileBlockWrite("/log_odd/fine.csv", bytesOf(logText(5))))
        verify(c.fileBlockWrite("/log_odd/a:b.csv", bytesOf(logText(5))))
        verify(c.fileBlockWrite("/log_odd/bell\u0007.csv", bytesOf(logText(5))))
        var page = connectedPage()
        page.browsePath = "/log_odd"
        page.refreshList()
        tryVerify(function() { return !page.busy && page.status === "3 entries" }, 5000, page.status)
        compare(page.deviceEntries.map(function(e) { return e.name }), ["..", "fine.csv"])
    }

    // Folders first, logs only, names as plain text; over a link taken for
    // Bluetooth a large log needs a second tap, a small one opens at once.
    function test_cardOverBluetooth() {
        var c = KelbIf.commands()
        tryVerify(function() { return KelbIf.isPortConnected() }, 10000)
        verify(c.fileBlockWrite("/log_can/small.csv", bytesOf(textOfSize(51200))))
        verify(c.fileBlockWrite("/log_can/big.csv", bytesOf(textOfSize(204800))))
        verify(c.fileBlockWrite("/log_can/<u>ride<u> &amp;.csv", bytesOf(logText(5))))
        verify(c.fileBlockWrite("/log_can/notes.txt", bytesOf("not a log")))
        verify(c.fileBlockWrite("/log_can/2026/inner.csv", bytesOf(logText(5))))

        var page = connectedPage()
        compare(page.status, "5 entries")
        var names = page.deviceEntries.map(function(e) { return e.name })
        compare(names, ["..", "2026", "<u>ride<u> &amp;.csv", "big.csv", "small.csv"])
        // A board's file name is shown as it stands, never as markup.
        var row = page.deviceList.itemAtIndex(2)
        verify(row)
        compare(row.contentItem.children[0].text, "<u>ride<u> &amp;.csv")
        compare(row.contentItem.children[0].textFormat, Text.PlainText)

        page.overBle = true
        var big = page.deviceEntries[3]
        page.tapDeviceEntry(big)
        compare(page.armedName, "big.csv", "the first tap only arms a large file")
        verify(!page.model.loaded)
        page.tapDeviceEntry(big)
        tryVerify(function() { return page.model.loaded }, 20000, "the second tap reads it")
        compare(page.model.name, "Device: big.csv")
        verify(page.status.indexOf("Read " + LogMath.sizeText(big.size) + " in ") === 0, page.status)

        page.closeLog()
        tryVerify(function() { return !page.busy && page.deviceEntries.length === 5 }, 5000)
        page.tapDeviceEntry(page.deviceEntries[4])
        tryVerify(function() { return page.model.loaded }, 20000, "a small file opens on the first tap")
        compare(page.model.name, "Device: small.csv")

        // Into a folder and back up.
        page.closeLog()
        tryVerify(function() { return !page.busy }, 5000)
        page.tapDeviceEntry(page.deviceEntries[1])
        tryVerify(function() { return !page.busy && page.browsePath === "/log_can/2026" }, 5000)
        compare(page.deviceEntries.map(function(e) { return e.name }), ["..", "inner.csv"])
        page.tapDeviceEntry(page.deviceEntries[0])
        tryVerify(function() { return !page.busy && page.browsePath === "/log_can" }, 5000)
    }

    function test_zoomStopsAtTheLeastSpan() {
        var page = createTemporaryObject(pageComponent, logCase)
        verify(page.model.openData("zoom", logText(1001)))
        fuzzyCompare(page.viewT1 - page.viewT0, 1000, 1e-9)
        for (var i = 0; i < 30; i++)
            page.zoomAbout(4, 0.3)
        fuzzyCompare(page.viewT1 - page.viewT0, 1000 * 0.0005, 1e-9)
        verify(page.zoomed)
        // A span sticking out is shifted back whole.
        page.clampView(-50, 150)
        fuzzyCompare(page.viewT0, 0, 1e-9)
        fuzzyCompare(page.viewT1, 200, 1e-9)
        page.clampView(950, 1100)
        fuzzyCompare(page.viewT0, 850, 1e-9)
        fuzzyCompare(page.viewT1, 1000, 1e-9)
        page.resetView()
        verify(!page.zoomed)
    }

    function test_playbackStopsOnTheLastSample() {
        var page = createTemporaryObject(pageComponent, logCase)
        verify(page.model.openData("play", logText(21, { step: 0.5 })))
        page.playSpeed = 20
        page.clampView(0, 3)
        page.play()
        compare(page.cursorT, 0)
        verify(page.playing)
        tryVerify(function() { return !page.playing }, 5000)
        compare(page.cursorT, page.model.timeMax)
        compare(page.model.timeMax, 10)
        // The span moved on with the cursor, its width kept.
        fuzzyCompare(page.viewT1 - page.viewT0, 3, 1e-9)
        fuzzyCompare(page.viewT1, 10, 1e-9)
    }

    function test_panelsByContent_data() {
        return [
            { tag: "plain", opts: {}, attitude: false, map: false, gnss: false },
            { tag: "attitude", opts: { attitude: true }, attitude: true, map: false, gnss: false },
            { tag: "positions", opts: { positions: true }, attitude: false, map: true, gnss: false },
            { tag: "live GNSS", opts: {}, attitude: false, map: true, gnss: true }
        ]
    }
    function test_panelsByContent(data) {
        var page = connectedPage()
        page.model.pollGnss = data.gnss
        verify(page.model.openData("content", logText(50, data.opts)))
        compare(page.attitudeLoader.active, data.attitude, "3D view")
        compare(page.attitudeLoader.item !== null, data.attitude, "3D view made only when needed")
        compare(page.mapShown, data.map, "map")
        tryCompare(page, "mapItem", data.map ? page.mapItem : null)
        compare(page.mapItem !== null, data.map, "map made only while shown")
        page.model.pollGnss = false
    }

    // A flat series sits in the middle, labelled with its value; values of
    // 1000 or more carry no decimals.
    function test_chartScalesAndLabels() {
        var page = createTemporaryObject(pageComponent, logCase)
        verify(page.model.openData("labels", logText(200)))
        var vIn = fieldIndex(page, "v_in")
        var erpm = fieldIndex(page, "erpm")
        var vChart = chartOfField(page, vIn)
        var eChart = chartOfField(page, erpm)
        verify(vChart && eChart)
        page.repaintNow()
        tryVerify(function() { return vChart.drawn.length > 0 && eChart.drawn.length > 0 }, 3000)

        var flat = vChart.drawn.filter(function(d) { return d.field === vIn })[0]
        compare(flat.top, "42.50")
        compare(flat.bottom, "42.50")
        fuzzyCompare((flat.lo + flat.hi) / 2, 42.5, 1e-9)
        var big = eChart.drawn.filter(function(d) { return d.field === erpm })[0]
        compare(big.top, "2490")
        compare(big.bottom, "1500")

        // The flat line is drawn across the middle row of the chart.
        var image = null
        vChart.grabToImage(function(r) { image = r.image })
        tryVerify(function() { return image !== null }, 3000)
        // The series colour is blue-heavy, the grid and background grey.
        var middle = 22 + Math.round(vChart.canvasHeight / 2)
        var x = Math.round(vChart.width / 2)
        function bluish(y) {
            var p = ImageProbe.pixel(image, x, y)
            return p.b > p.r + 0.25
        }
        var lit = 0
        for (var y = middle - 2; y <= middle + 2; y++)
            lit += bluish(y) ? 1 : 0
        verify(!bluish(22 + 16) && !bluish(22 + 112), "nothing drawn above or below the middle")
        verify(lit > 0, "the series colour crosses the middle")
    }

    function test_followedRecording() {
        tryVerify(function() { return KelbIf.isPortConnected() }, 10000)
        var dir = tempDir() + "/recordings"
        verify(KelbIf.openRtLogFile(dir))
        var c = KelbIf.commands()
        valuesSpy.target = c
        function addSamples(n) {
            for (var i = 0; i < n; i++) {
                var want = valuesSpy.count + 1
                c.getValues()
                tryVerify(function() { return valuesSpy.count >= want }, 3000)
                wait(15)
            }
        }
        addSamples(12)
        var page = createTemporaryObject(pageComponent, logCase)
        tryVerify(function() { return page.recording }, 3000)
        page.openRecordingLog()
        verify(page.model.loaded)
        verify(page.showingRecording)

        // Followed at its end: the newest samples come into view.
        var width = page.viewT1 - page.viewT0
        var endBefore = page.model.timeMax
        addSamples(4)
        page.refreshLive()
        verify(page.model.timeMax > endBefore)
        fuzzyCompare(page.viewT1, page.model.timeMax, 1e-9)
        fuzzyCompare(page.viewT1 - page.viewT0, width, 1e-9)

        // Viewed in its middle: the span stays put.
        var a = page.model.timeMin + (page.model.timeMax - page.model.timeMin) * 0.2
        var b = page.model.timeMin + (page.model.timeMax - page.model.timeMin) * 0.5
        page.clampView(a, b)
        addSamples(3)
        page.refreshLive()
        fuzzyCompare(page.viewT0, a, 1e-9)
        fuzzyCompare(page.viewT1, b, 1e-9)
        verify(page.model.timeMax > b)
        KelbIf.closeRtLogFile()
    }

    function test_savedChartsImage() {
        var page = createTemporaryObject(pageComponent, logCase)
        verify(page.model.openData("image", logText(300, { attitude: true })))
        tryVerify(function() { return page.chartColumn.width > 0 && page.chartColumn.height > 0 }, 3000)
        var path = tempDir() + "/charts.png"
        var result = null
        page.imageSaved.connect(function(ok, p) { result = ok })
        page.saveChartsImage(path)
        tryVerify(function() { return result !== null }, 5000)
        verify(result)
        verify(!page.exporting)

        loadedImage.source = ""
        loadedImage.source = "file://" + path
        tryCompare(loadedImage, "status", Image.Ready)
        compare(loadedImage.sourceSize.width, page.chartColumn.width)
        var grabbed = null
        loadedImage.grabToImage(function(r) { grabbed = r.image })
        tryVerify(function() { return grabbed !== null }, 3000)
        var seen = {}
        var kinds = 0
        for (var y = 2; y < loadedImage.sourceSize.height; y += 7) {
            for (var x = 2; x < loadedImage.sourceSize.width; x += 13) {
                var key = String(ImageProbe.pixel(grabbed, x, y))
                if (!seen[key]) {
                    seen[key] = true
                    kinds++
                }
            }
        }
        verify(kinds > 5, "the image is not blank: " + kinds + " colours")
    }

    // Both themes, browser and analysis, as evidence.
    function test_screenshots_data() {
        return [{ tag: "light", dark: false }, { tag: "dark", dark: true }]
    }
    function test_screenshots(data) {
        useTheme(data.dark)
        var page = connectedPage()
        var shots = [["loganalysis-browser", null], ["loganalysis-refused", "refused"],
                     ["loganalysis-charts", { positions: true, attitude: true }]]
        for (var i = 0; i < shots.length; i++) {
            if (shots[i][1] === "refused") {
                // A realtime log of 60,000 lines of a time and nothing else:
                // its rows would cost far more than the text, so it is
                // refused, and the status line says why.
                var line = "0" + ";".repeat(21) + "\n"
                var text = ["ms_today"].concat(new Array(21).fill("c")).join(";") + "\n" + line.repeat(60000)
                verify(!page.model.openData("short.csv", text))
                verify(page.model.error.indexOf("its rows would take more than") > 0)
                page.status = page.model.error
            } else if (shots[i][1]) {
                verify(page.model.openData("Device: ride.csv", logText(400, shots[i][1])))
                page.setCursor(120)
            }
            page.repaintNow()
            waitForRendering(page, 10000)
            var saved = null
            var name = shots[i][0] + "-" + data.tag + ".png"
            page.grabToImage(function(r) { saved = r.saveToFile(TestArtifactDir + "/" + name) })
            tryVerify(function() { return saved !== null }, 3000)
            verify(saved)
        }
    }
}
