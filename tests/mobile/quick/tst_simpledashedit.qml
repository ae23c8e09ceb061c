import QtQuick
import QtTest
import "qrc:/mobile/simple"
import "qrc:/mobile/simple/DashLayout.js" as DashLayout

// Arranging the dash: edit mode, dragging pieces on the grid, the kind
// picker and the looks.
TestCase {
    id: editCase
    name: "SimpleDashEdit"
    when: windowShown
    // A test case is hidden by default; the items it makes are checked for being shown.
    visible: true
    width: 915
    height: 915

    Component {
        id: dashComponent
        SimpleDash {
            width: 412
            height: 915
            autoDemo: false
        }
    }

    Component {
        id: gridComponent
        SimpleDashGrid {
            // 60 px cells with the 12 px gap.
            width: 6 * 72 - 12
            height: 10 * 72 - 12
            editing: true
        }
    }

    Component {
        id: chooserComponent
        SimpleDashChooser {}
    }

    SignalSpy {
        id: editedSpy
        signalName: "edited"
    }

    function p(kind, x, y, w, h) {
        return { kind: kind, x: x, y: y, w: w, h: h }
    }

    // Held until the mark's own press-and-hold has fired, then let go.
    function holdEditMark(dash) {
        var mark = findChild(dash, "editMark")
        var area = mark.children[0]
        var held = false
        var note = function() { held = true }
        area.pressAndHold.connect(note)
        mousePress(mark, mark.width / 2, mark.height / 2)
        tryVerify(function() { return held }, 20000, "the mark was held")
        mouseRelease(mark, mark.width / 2, mark.height / 2)
        area.pressAndHold.disconnect(note)
    }

    function test_editModeWaitsForTheVehicleToStop() {
        var dash = createTemporaryObject(dashComponent, editCase)
        dash.connected = true
        dash.speedKmh = 4
        holdEditMark(dash)
        verify(!dash.editing)
        compare(dash.hintText, "stop to arrange the dash")

        dash.speedKmh = 0
        var mark = findChild(dash, "editMark")
        mouseClick(mark)
        verify(!dash.editing, "a tap only tells")
        compare(dash.hintText, "hold to arrange the dash")
        holdEditMark(dash)
        verify(dash.editing)
        verify(findChild(dash, "editBar").visible)

        dash.speedKmh = 4
        verify(!dash.editing, "moving off ends editing")
    }

    function makeGrid(pieces, rows) {
        var grid = createTemporaryObject(gridComponent, editCase,
                                         { layout: { cols: 6, rows: rows || 10, pieces: pieces } })
        editedSpy.target = grid
        editedSpy.clear()
        return grid
    }

    // A finger on piece index's handle, moved by dx, dy in steps; grid
    // coordinates, since the handle follows the finger.
    function drag(grid, index, dx, dy, release) {
        var handle = findChild(grid, "handle" + index)
        var x = handle.x + handle.width / 2
        var y = handle.y + handle.height / 2
        mousePress(grid, x, y)
        var steps = 6
        for (var s = 1; s <= steps; ++s)
            mouseMove(grid, x + dx * s / steps, y + dy * s / steps)
        if (release !== false)
            mouseRelease(grid, x + dx, y + dy)
        return handle
    }

    function test_moveOntoAPiecePushesItAlongItsColumn() {
        var grid = makeGrid([p("power", 0, 0, 3, 3), p("speed", 0, 4, 3, 3)])
        drag(grid, 1, 0, -4 * 72)
        compare(editedSpy.count, 1)
        var lay = editedSpy.signalArguments[0][0]
        compare(lay.pieces[1].y, 0)
        compare(lay.pieces[0].y, 3)
        compare(lay.pieces[0].x, 0)
    }

    function test_blockedMoveKeepsTheLastFitAndTurnsPurple() {
        // The column is full: nothing can make room for "speed" at the top.
        var grid = makeGrid([p("power", 0, 0, 3, 5), p("phase", 0, 5, 3, 5), p("speed", 3, 0, 3, 3)])
        var handle = drag(grid, 2, -3 * 72, 2 * 72, false)
        verify(grid.dragBlocked)
        compare(grid.dragTarget.x, 3, "the target stays at the last place that fitted")
        compare(String(findChild(handle, "veil").border.color), String(grid.refused))
        mouseRelease(grid, handle.x + handle.width / 2, handle.y + handle.height / 2)
        verify(!grid.dragBlocked)
        compare(editedSpy.count, 0)
    }

    function test_releaseAtItsOwnPlaceEmitsNothing() {
        var grid = makeGrid([p("power", 0, 0, 3, 3), p("speed", 0, 4, 3, 3)])
        mousePress(grid, 40, 40)
        mouseMove(grid, 70, 40)
        mouseMove(grid, 130, 40)
        verify(grid.dragLayout !== null, "the drag got going")
        mouseMove(grid, 70, 40)
        mouseMove(grid, 40, 40)
        mouseRelease(grid, 40, 40)
        compare(editedSpy.count, 0)
    }

    function test_resizeAndRemoveHandles() {
        var grid = makeGrid([p("power", 0, 0, 3, 3), p("rpm", 0, 4, 3, 3)])
        // 3 cells tall is 204 px: the remove handle stays in the corner.
        var tall = findChild(grid, "handle0")
        verify(findChild(tall, "removeHandle").x === tall.width - grid.handleSize)

        var shortGrid = createTemporaryObject(gridComponent, editCase,
                                              { layout: { cols: 6, rows: 30, pieces: [p("rpm", 0, 0, 3, 3)] },
                                                x: 500, height: 30 * 20 - 12 })
        var low = findChild(shortGrid, "handle0")
        verify(low.height < 66)
        var remove = findChild(low, "removeHandle")
        var resize = findChild(low, "resizeHandle")
        verify(remove.x + remove.width <= resize.x, "left of the resize handle")

        mouseClick(findChild(tall, "removeHandle"))
        compare(editedSpy.count, 1)
        compare(editedSpy.signalArguments[0][0].pieces.length, 1)
    }

    function test_pickerDimsWhatDoesNotFit() {
        var dash = createTemporaryObject(dashComponent, editCase)
        dash.connected = false
        dash.setLayout("portrait", { cols: 6, rows: 36, pieces: [p("gauges", 0, 0, 6, 10),
                                                                 p("motortemp", 0, 10, 3, 3)] })
        dash.editing = true
        dash.pickFor = 1
        waitForRendering(dash)
        verify(findChild(dash, "kindPicker").visible)
        compare(findChild(dash, "pick_trip").opacity, 0.3)
        compare(findChild(dash, "pick_rpm").opacity, 1)
        mouseClick(findChild(dash, "pick_rpm"))
        compare(dash.pickFor, -2)
        compare(dash.layout.pieces[1].kind, "rpm")

        // The default portrait layout fills its grid.
        dash.setLayout("portrait", null)
        dash.pickFor = -1
        waitForRendering(dash)
        verify(findChild(dash, "noRoom").visible)
        compare(findChild(dash, "noRoom").text, "No room left: make a piece smaller or remove one first.")
        compare(findChild(dash, "pick_power").opacity, 0.3)
        compare(findChild(dash, "pick_temps").opacity, 0.3)
        var flick = findChild(dash, "pickFlick")
        flick.contentY = Math.max(0, flick.contentHeight - flick.height)
        waitForRendering(dash)
        mouseClick(findChild(dash, "pickCancel"))
        compare(dash.pickFor, -2)
    }

    function test_yoursOnlyWhenItDiffers() {
        var dash = createTemporaryObject(dashComponent, editCase)
        dash.setLayout("portrait", dash.defaultLayout("portrait"))
        compare(dash.looks("portrait")[0].name, "classic")
        dash.setLayout("portrait", DashLayout.candidates("portrait", dash.widgetsFor(12))[2].layout)
        var looks = dash.looks("portrait")
        compare(looks[0].name, "yours")
        compare(looks[0].title, "YOURS")
        dash.setLayout("portrait", null)
        compare(dash.looks("portrait")[0].title, "CLASSIC")
    }

    function test_chooserColumns_data() {
        return [
            { tag: "upright", w: 412, h: 915, columns: 2 },
            { tag: "on its side", w: 915, h: 412, columns: 3 }
        ]
    }
    function test_chooserColumns(data) {
        var three = DashLayout.candidates("portrait", ["power", "speed"])
        var looks = []
        for (var i = 0; i < 3; ++i)
            looks.push({ name: three[i].name, title: three[i].name, layout: three[i].layout })
        var chooser = createTemporaryObject(chooserComponent, editCase,
                                            { width: data.w, height: data.h, dashWidth: data.w,
                                              dashHeight: data.h, candidates: looks })
        compare(chooser.columns, data.columns)
    }
}
