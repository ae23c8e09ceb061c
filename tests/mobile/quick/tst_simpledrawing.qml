import QtQuick
import QtTest
import "qrc:/mobile/simple"

// The simple interface's drawing components, rendered and probed.
TestCase {
    id: drawingCase
    name: "SimpleDrawing"
    when: windowShown
    // A test case is hidden by default; the items it makes are checked for being shown.
    visible: true
    width: 400
    height: 400

    Component {
        id: barComponent
        Rectangle {
            property alias bar: gauge
            color: "black"
            width: 20
            height: 260
            SimpleGaugeBar {
                id: gauge
                anchors.fill: parent
            }
        }
    }

    Component {
        id: sparkComponent
        Rectangle {
            property alias spark: graph
            color: "black"
            width: 200
            height: 100
            SimpleSpark {
                id: graph
                anchors.fill: parent
                lineColor: "#ff0000"
                guideColor: "#0000ff"
            }
        }
    }

    Component {
        id: odometerComponent
        SimpleOdometer {}
    }

    Component {
        id: backdropComponent
        SimpleHudBackdrop {
            width: 300
            height: 200
        }
    }

    // The item as drawn; the image goes to ImageProbe for its pixels.
    // The item as drawn; the image goes to ImageProbe for its pixels. The
    // grab result lives only as long as its callback.
    function grab(item) {
        var image = null
        item.grabToImage(function(r) { image = r.image })
        tryVerify(function() { return image !== null }, 3000)
        return image
    }

    function near(actual, expected, what) {
        var ok = Math.abs(actual.r - expected[0]) < 0.02 && Math.abs(actual.g - expected[1]) < 0.02
                && Math.abs(actual.b - expected[2]) < 0.02
        verify(ok, what + ": " + actual + " is not " + expected)
    }

    // The centre of cell i of a vertical bar, counted from the bottom.
    function cellCentre(bar, i) {
        return bar.height - bar.cellLength / 2 - i * (bar.cellLength + bar.gap)
    }

    function makeBar(props) {
        var holder = createTemporaryObject(barComponent, drawingCase)
        for (var k in props)
            holder.bar[k] = props[k]
        waitForRendering(holder)
        return holder
    }

    function test_loadBarLightsFromTheBottom() {
        var empty = makeBar({ cells: 26, scheme: "load", nominal: 0.75, value: 0 })
        var image = grab(empty)
        near(ImageProbe.pixel(image, 10, cellCentre(empty.bar, 0)), [1.00, 0.95, 0.88], "bottom cell at 0")
        verify(ImageProbe.pixel(image, 10, cellCentre(empty.bar, 1)).r < 0.2, "second cell stays dark")
        verify(ImageProbe.pixel(image, 10, cellCentre(empty.bar, 25)).r < 0.2, "top cell stays dark")

        var full = makeBar({ cells: 26, scheme: "load", nominal: 0.75, value: 1 })
        image = grab(full)
        near(ImageProbe.pixel(image, 10, cellCentre(full.bar, 25)), [0.58, 0.08, 1.00], "top cell at full scale")
        for (var i = 0; i < 26; ++i)
            verify(ImageProbe.pixel(image, 10, cellCentre(full.bar, i)).r > 0.5, "cell " + i + " lit")
    }

    function test_schemeColours_data() {
        // Nine cells put fractions on eighths, 21 on twentieths.
        return [
            { tag: "load orange at half the nominal", scheme: "load", nominal: 0.75, cells: 9, cell: 3,
              rgb: [1.00, 0.52, 0.08] },
            { tag: "load red at the nominal", scheme: "load", nominal: 0.75, cells: 9, cell: 6,
              rgb: [1.00, 0.07, 0.04] },
            { tag: "load purple at full scale", scheme: "load", nominal: 0.75, cells: 9, cell: 8,
              rgb: [0.58, 0.08, 1.00] },
            { tag: "red full from 0.55", scheme: "red", nominal: 1, cells: 21, cell: 11, rgb: [1.00, 0.07, 0.04] },
            { tag: "red never purple", scheme: "red", nominal: 1, cells: 21, cell: 20, rgb: [1.00, 0.07, 0.04] },
            { tag: "unknown scheme is red", scheme: "blue", nominal: 1, cells: 21, cell: 15,
              rgb: [1.00, 0.07, 0.04] },
            { tag: "reversed temp red at the low end", scheme: "temp", reversed: true, nominal: 0.75, cells: 9,
              cell: 0, rgb: [1.00, 0.07, 0.04] },
            { tag: "reversed temp green at full", scheme: "temp", reversed: true, nominal: 0.75, cells: 9,
              cell: 8, rgb: [0.30, 0.86, 0.32] }
        ]
    }
    function test_schemeColours(data) {
        var holder = makeBar({ cells: data.cells, scheme: data.scheme, nominal: data.nominal,
                               reversed: data.reversed === true, value: 1, glow: false })
        near(ImageProbe.pixel(grab(holder), 10, cellCentre(holder.bar, data.cell)), data.rgb, data.tag)
    }

    function test_sparkDrawsOnlyGuidesForOneSample() {
        var holder = createTemporaryObject(sparkComponent, drawingCase)
        holder.spark.samples = [0.5]
        // Drawn with its one sample (a grab draws what the item holds now).
        waitForRendering(holder)
        compare(ImageProbe.redPixels(grab(holder), 0.1), 0)
        holder.spark.samples = [0.2, 0.5]
        tryVerify(function() { return ImageProbe.redPixels(grab(holder), 0.1) > 0 }, 10000)
    }

    // The guides are single whole pixels every fourth column, at a quarter,
    // half and three quarters of the height, in the guide colour itself.
    function test_sparkGuideDots() {
        var holder = createTemporaryObject(sparkComponent, drawingCase)
        holder.spark.samples = []
        waitForRendering(holder)
        var image = grab(holder)
        var rows = [25, 50, 75]
        for (var r = 0; r < rows.length; ++r) {
            near(ImageProbe.pixel(image, 0, rows[r]), [0, 0, 1], "dot at 0," + rows[r])
            near(ImageProbe.pixel(image, 196, rows[r]), [0, 0, 1], "dot at 196," + rows[r])
            near(ImageProbe.pixel(image, 2, rows[r]), [0, 0, 0], "gap at 2," + rows[r])
            near(ImageProbe.pixel(image, 0, rows[r] + 1), [0, 0, 0], "nothing below " + rows[r])
        }
    }

    function test_sparkFill_data() {
        var steady = []
        var signed = []
        for (var i = 0; i < 300; ++i) {
            steady.push(0.5)
            signed.push(5)
        }
        return [
            // A quiet signal under the top keeps the top where it is.
            { tag: "top stays at to", samples: steady, from: 0, to: 1, zeroLine: false,
              filled: [101, 60], empty: [101, 40] },
            // Signed samples fill towards the zero line, not the bottom.
            { tag: "toward the zero line", samples: signed, from: -10, to: 10, zeroLine: true,
              filled: [101, 40], empty: [101, 80] }
        ]
    }
    function test_sparkFill(data) {
        var holder = createTemporaryObject(sparkComponent, drawingCase)
        holder.spark.autoScale = true
        holder.spark.from = data.from
        holder.spark.to = data.to
        holder.spark.zeroLine = data.zeroLine
        holder.spark.samples = data.samples
        waitForRendering(holder)
        var image = grab(holder)
        verify(ImageProbe.pixel(image, data.filled[0], data.filled[1]).r > 0.1, "filled under the line")
        compare(ImageProbe.pixel(image, data.empty[0], data.empty[1]).r, 0, "nothing outside the fill")
    }

    function test_odometerShowsReelsAndFixedCharacters() {
        var odo = createTemporaryObject(odometerComponent, drawingCase,
                                        { number: 12.345, decimals: 1, suffix: "km" })
        compare(odo.shown, "12.3 km")
        var reels = 0
        var fixed = 0
        for (var i = 0; i < odo.children.length; ++i) {
            if (odo.children[i].objectName === "reel")
                ++reels
            else if (odo.children[i].objectName === "fixed")
                ++fixed
        }
        compare(reels, 3)
        compare(fixed, 4)
        odo.number = 9.96
        compare(odo.shown, "10.0 km")
        odo.suffix = ""
        odo.number = NaN
        compare(odo.shown, "0.0")
    }

    function grabbedBackdrop(seed) {
        var art = createTemporaryObject(backdropComponent, drawingCase, { seed: seed })
        waitForRendering(art)
        return grab(art)
    }

    function test_backdropIsTheSameForTheSameSeed() {
        var first = grabbedBackdrop(7)
        var second = grabbedBackdrop(7)
        verify(ImageProbe.same(first, second))
        verify(!ImageProbe.same(first, grabbedBackdrop(8)), "the seed lays out the traces")
    }
}
