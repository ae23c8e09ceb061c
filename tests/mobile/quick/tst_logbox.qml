import QtQuick
import QtTest
import QtQuick.Controls.Material
import QtCore
import Holmer.kelb.kelbinterface 1.0
import "qrc:/mobile"

// The start page's realtime logging group on the simulated board: no log
// without a link, a lost link unticks the box, the ride logger's size row.
TestCase {
    id: boxCase

    // The program's colours and its controls' theme, as a start in that
    // theme gives them.
    function useTheme(dark) {
        Theme.apply(dark)
        boxCase.Material.theme = dark ? Material.Dark : Material.Light
        // Dialogs take theirs from the window.
        if (boxCase.Window.window)
            boxCase.Window.window.Material.theme = boxCase.Material.theme
    }
    name: "LogBox"
    when: windowShown
    // The screen's timers run only while it shows.
    visible: true
    width: 500
    height: 500

    Component {
        id: boxComponent
        LogBox {
            width: 480
        }
    }

    SignalSpy {
        id: messages
        target: KelbIf
        signalName: "messageDialog"
    }

    function logDir() {
        return String(StandardPaths.writableLocation(StandardPaths.TempLocation)).replace(/^file:\/\//, "")
                + "/rtlogs"
    }

    function linked(on) {
        if (on && !KelbIf.isPortConnected())
            KelbIf.connectTcp(KelbIf.getLastTcpServer(), KelbIf.getLastTcpPort())
        if (!on)
            KelbIf.disconnectPort()
        tryVerify(function() { return KelbIf.isPortConnected() === on }, 10000, on ? "linked" : "unlinked")
    }

    function makeBox() {
        var box = createTemporaryObject(boxComponent, boxCase)
        verify(box)
        box.enterPath(logDir())
        return box
    }

    function init() {
        messages.clear()
    }

    function cleanup() {
        KelbIf.closeRtLogFile()
    }

    function test_noLinkNoLog() {
        linked(true)
        linked(false)
        var box = makeBox()
        mouseClick(box.logCheck)
        compare(messages.count, 1)
        compare(messages.signalArguments[0][0], "Log Data")
        compare(messages.signalArguments[0][1], "You must be connected to the KELB in order to log data.")
        verify(!box.logCheck.checked)
        verify(!KelbIf.isRtLogOpen())
        linked(true)
    }

    // Started with a link, the log ends with it: the box unticks by itself.
    function test_lostLinkUnticks() {
        linked(true)
        var box = makeBox()
        mouseClick(box.logCheck)
        verify(box.logCheck.checked)
        verify(KelbIf.isRtLogOpen())
        compare(messages.count, 1)
        compare(messages.signalArguments[0][0], "Logging Started")
        verify(messages.signalArguments[0][1].indexOf(KelbIf.rtLogFilePath()) > 0)
        verify(KelbIf.rtLogFilePath().indexOf(logDir()) === 0)

        linked(false)
        tryVerify(function() { return !box.logCheck.checked }, 3000, "unticked after the link went")
        verify(!KelbIf.isRtLogOpen())
        linked(true)
    }

    function test_unticking() {
        linked(true)
        var box = makeBox()
        mouseClick(box.logCheck)
        verify(KelbIf.isRtLogOpen())
        mouseClick(box.logCheck)
        verify(!box.logCheck.checked)
        verify(!KelbIf.isRtLogOpen())
        // The box's own check of the log has run since (its timer is among
        // the group's content).
        var ticks = 0
        var parts = box.contentData
        for (var i = 0; i < parts.length; i++) {
            if (parts[i].interval === 500 && parts[i].triggered !== undefined)
                parts[i].triggered.connect(function() { ticks++ })
        }
        tryVerify(function() { return ticks >= 1 }, 20000, "the box's check ran")
        verify(!box.logCheck.checked, "the check keeps it unticked")
    }

    function test_rideLogSizeRow() {
        var box = makeBox()
        var ride = KelbIf.rideLog()
        ride.enabled = false
        verify(!box.rideCheck.checked)
        verify(!box.capRow.visible)
        mouseClick(box.rideCheck)
        verify(ride.enabled)
        verify(box.capRow.visible)
        ride.capMb = 560
        compare(box.capSpin.value, 560)
        mouseClick(box.rideCheck)
        verify(!ride.enabled)
        verify(!box.capRow.visible)
    }

    function test_screenshots_data() {
        return [{ tag: "light", dark: false }, { tag: "dark", dark: true }]
    }
    function test_screenshots(data) {
        useTheme(data.dark)
        var holder = createTemporaryObject(backdrop, boxCase)
        var box = boxComponent.createObject(holder, { x: 10, y: 10 })
        KelbIf.rideLog().enabled = true
        waitForRendering(holder)
        var saved = null
        holder.grabToImage(function(r) { saved = r.saveToFile(TestArtifactDir + "/logbox-" + data.tag + ".png") })
        tryVerify(function() { return saved !== null }, 3000)
        verify(saved)
        KelbIf.rideLog().enabled = false
    }

    Component {
        id: backdrop
        Rectangle {
            width: 500
            height: 320
            color: Utility.getAppHexColor("darkBackground")
        }
    }
}
