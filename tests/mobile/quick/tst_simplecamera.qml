import QtQuick
import QtTest
import QtCore
import Holmer.kelb.camerafeed 1.0
import "qrc:/mobile/simple"

// The rear camera's picture with what is said over it, and its settings panel.
TestCase {
    id: cameraCase
    name: "SimpleCamera"
    when: windowShown
    // A test case is hidden by default; the items it makes are checked for being shown.
    visible: true
    width: 480
    height: 480

    Component {
        id: feedComponent
        CameraFeed {}
    }

    Component {
        id: cameraComponent
        SimpleCamera {
            width: 320
            height: 240
        }
    }

    Component {
        id: ownerComponent
        QtObject {
            property string cameraVia: "local"
            property string cameraHost: ""
            property string cameraHubName: ""
            property string cameraSize: "qvga"
            property bool cameraBackground: false
            property bool cameraMirror: true
        }
    }

    Component {
        id: settingsComponent
        SimpleCameraSettings {
            width: 480
            height: 480
        }
    }

    Component {
        id: pictureComponent
        Rectangle {
            width: 64
            height: 48
            color: "#3060c0"
        }
    }

    function test_ageText_data() {
        return [
            { tag: "negative", ms: -1, text: "" },
            { tag: "400", ms: 400, text: "0.4 s" },
            { tag: "9999", ms: 9999, text: "10.0 s" },
            { tag: "10000", ms: 10000, text: "10 s" },
            { tag: "12000", ms: 12000, text: "12 s" },
            { tag: "119999", ms: 119999, text: "120 s" },
            { tag: "120000", ms: 120000, text: "2 min" },
            { tag: "180000", ms: 180000, text: "3 min" },
            { tag: "7200000", ms: 7200000, text: "2 h" }
        ]
    }
    function test_ageText(data) {
        var cam = createTemporaryObject(cameraComponent, cameraCase)
        compare(cam.ageText(data.ms), data.text)
    }

    function test_stateText_data() {
        return [
            { tag: "no feed", feed: null, text: "" },
            { tag: "unset", feed: { state: "unset", message: "Set the camera board's address." },
              text: "Set the camera board's address." },
            { tag: "error", feed: { state: "error", message: "No answer from the camera board." },
              text: "No answer from the camera board." },
            { tag: "connecting", feed: { state: "connecting", message: "" }, text: "Reaching the camera..." },
            { tag: "starting", feed: { state: "starting", message: "" }, text: "Starting the camera..." },
            { tag: "live", feed: { state: "live", message: "" }, text: "" }
        ]
    }
    function test_stateText(data) {
        var cam = createTemporaryObject(cameraComponent, cameraCase)
        compare(cam.stateTextOf(data.feed), data.text)
    }

    function test_unsetFeedSaysWhatIsMissing() {
        var feed = createTemporaryObject(feedComponent, cameraCase, { via: "hub" })
        feed.active = true
        var cam = createTemporaryObject(cameraComponent, cameraCase, { feed: feed, hint: "hold for camera settings" })
        compare(feed.state, "unset")
        var state = findChild(cam, "cameraStateText")
        compare(state.text, "Choose the paired camera board.")
        verify(state.visible)
        verify(findChild(cam, "cameraHint").visible)
        verify(!findChild(cam, "cameraStale").visible)
        feed.active = false
    }

    function stillPath() {
        var holder = createTemporaryObject(pictureComponent, cameraCase)
        waitForRendering(holder)
        var folder = String(StandardPaths.writableLocation(StandardPaths.TempLocation)).replace(/^file:\/\//, "")
        var path = folder + "/simple-camera-still.png"
        var saved = null
        holder.grabToImage(function(r) { saved = r.saveToFile(path) })
        tryVerify(function() { return saved !== null }, 3000)
        verify(saved)
        return path
    }

    function test_stalePicture_data() {
        return [
            { tag: "as a piece", footLabel: false, height: 240, age: "4.0 s OLD", notLive: true },
            { tag: "short piece", footLabel: false, height: 80, age: "4.0 s OLD", notLive: false },
            { tag: "as the background", footLabel: true, height: 240, age: "CAMERA 4.0 s OLD", notLive: true }
        ]
    }
    function test_stalePicture(data) {
        var feed = createTemporaryObject(feedComponent, cameraCase, { staleAfterMs: 1500 })
        verify(feed.showStill(stillPath(), 4000))
        var cam = createTemporaryObject(cameraComponent, cameraCase,
                                        { feed: feed, footLabel: data.footLabel, height: data.height })
        verify(cam.hasFrame)
        verify(cam.stale)
        var age = findChild(cam, "cameraAge")
        compare(age.text, data.age)
        compare(findChild(cam, "cameraNotLive").visible, data.notLive)
        verify(!findChild(cam, "cameraAgeSmall").visible)
        verify(!findChild(cam, "cameraStateText").visible)
        var box = findChild(cam, "cameraStale")
        if (data.footLabel) {
            compare(age.font.pixelSize, 14)
            compare(box.y + box.height, cam.height - 8)
        } else {
            compare(box.y, (cam.height - box.height) / 2)
        }
    }

    function test_hubWithoutPairingsHidesTheAddress() {
        var owner = createTemporaryObject(ownerComponent, cameraCase)
        var paired = []
        var panel = createTemporaryObject(settingsComponent, cameraCase,
                                          { owner: owner, pairedDevices: function() { return paired } })
        verify(findChild(panel, "cameraHost").visible)
        mouseClick(findChild(panel, "cameraViaHub"))
        compare(owner.cameraVia, "hub")
        verify(findChild(panel, "cameraNoBoard").visible)
        verify(!findChild(panel, "cameraHost").visible)
        // A board paired meanwhile shows once HUB is chosen again.
        paired = [{ name: "Shed" }]
        mouseClick(findChild(panel, "cameraViaHub"))
        verify(!findChild(panel, "cameraNoBoard").visible)
        mouseClick(findChild(panel, "cameraHub_Shed"))
        compare(owner.cameraHubName, "Shed")
        mouseClick(findChild(panel, "cameraViaLocal"))
        compare(owner.cameraVia, "local")
        verify(findChild(panel, "cameraHost").visible)
    }

    function test_addressIsStoredTrimmed() {
        var owner = createTemporaryObject(ownerComponent, cameraCase)
        var panel = createTemporaryObject(settingsComponent, cameraCase, { owner: owner })
        var field = findChild(panel, "cameraHost")
        mouseClick(field)
        field.forceActiveFocus()
        var typed = "  10.0.0.7 "
        for (var i = 0; i < typed.length; ++i)
            keyClick(typed.charAt(i))
        keyClick(Qt.Key_Return)
        compare(owner.cameraHost, "10.0.0.7")

        mouseClick(findChild(panel, "cameraSize_vga"))
        compare(owner.cameraSize, "vga")
        mouseClick(findChild(panel, "cameraMirror"))
        compare(owner.cameraMirror, false)
        var closed = false
        panel.closed.connect(function() { closed = true })
        mouseClick(findChild(panel, "cameraDone"))
        verify(closed)
    }
}
