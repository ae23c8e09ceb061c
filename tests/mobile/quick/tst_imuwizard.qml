import QtQuick
import QtTest
import QtQuick.Controls.Material
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import "qrc:/mobile"
import "qrc:/mobile/ImuMath.js" as ImuMath

// The IMU wizard of the mobile interface, on IMU data scripted at the
// simulated board.
TestCase {
    id: imuCase

    // The program's colours and its controls' theme, as a start in that
    // theme gives them.
    function useTheme(dark) {
        Theme.apply(dark)
        imuCase.Material.theme = dark ? Material.Dark : Material.Light
        // Dialogs take theirs from the window.
        if (imuCase.Window.window)
            imuCase.Window.window.Material.theme = imuCase.Material.theme
    }
    name: "ImuWizard"
    when: windowShown
    width: 480
    height: 800

    Component {
        id: wizardComponent
        SetupWizardIMU {
            anchors.fill: parent
            searchStepMs: 150
        }
    }

    readonly property var orientKeys: ["imu_conf.rot_roll", "imu_conf.rot_pitch", "imu_conf.rot_yaw",
        "imu_conf.gyro_offsets__0", "imu_conf.gyro_offsets__1", "imu_conf.gyro_offsets__2",
        "imu_conf.accel_offsets__0", "imu_conf.accel_offsets__1", "imu_conf.accel_offsets__2"]

    SignalSpy {
        id: imuSpy
        target: KelbIf.commands()
        signalName: "valuesImuReceived"
    }

    SignalSpy {
        id: confSpy
        signalName: "updated"
    }

    // The test case itself is never shown; what a test looks at goes on the
    // window's content.
    function stage() {
        return imuCase.Window.window.contentItem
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
        readConf(KelbIf.appConfig(), function() { KelbIf.commands().getAppConf() })
    }

    function init() {
        // The objects of the test before are gone, so none of them answers
        // a reply meant for this one.
        wait(0)
        SimBoard.clearAnswers()
    }

    function openWizard() {
        var w = createTemporaryObject(wizardComponent, stage())
        w.openDialog()
        tryVerify(function() { return w.dialog.opened }, 3000)
        return w
    }

    // Waits until the wizard has taken this many more IMU samples.
    function samples(w, n) {
        var start = imuSpy.count
        tryVerify(function() { return imuSpy.count >= start + n }, 20000, n + " IMU samples")
    }

    function saveShot(name) {
        var path = TestArtifactDir + "/mobile-imu-" + name + (Utility.isDarkMode() ? "-dark" : "-light") + ".png"
        var saved = null
        imuCase.Window.window.contentItem.grabToImage(function(r) { saved = r.saveToFile(path) })
        tryVerify(function() { return saved !== null }, 5000)
        verify(saved, path)
    }

    // A gyro that never changes is a dead IMU; one that jitters works.
    function test_gyroNoiseTellsWorking() {
        var w = openWizard()
        SimBoard.setImu([0, 0, 0, 0, 0, 1, 0.3, 0, 0], 0.02)
        samples(w, 60)
        verify(w.workingIMU)
        SimBoard.setImu([0, 0, 0, 0, 0, 1, 0.3, 0, 0], 0)
        samples(w, 60)
        verify(!w.workingIMU)
        w.cancel()
        verify(!w.imuTimer.running)
    }

    // The rotation's matrix, case by case (angles in radians).
    function test_rotation_data() {
        var h = Math.PI / 2
        return [
            { tag: "no rotation", v: [0.1, 0.2, 0.3], r: 0, p: 0, y: 0, out: [0.1, 0.2, 0.3] },
            { tag: "yaw a quarter turn", v: [1, 0, 0], r: 0, p: 0, y: h, out: [0, 1, 0] },
            { tag: "pitch a quarter turn", v: [1, 0, 0], r: 0, p: h, y: 0, out: [0, 0, -1] },
            { tag: "roll a quarter turn", v: [0, 1, 0], r: h, p: 0, y: 0, out: [0, 0, 1] },
            { tag: "roll keeps roll", v: [0.5, 0, 0], r: 1.0, p: 0, y: 0, out: [0.5, 0, 0] },
            { tag: "half yaw", v: [1, 2, 3], r: 0, p: 0, y: Math.PI, out: [-1, -2, 3] },
            { tag: "all three", v: [1, 0, 0], r: h, p: h, y: h, out: [0, 0, -1] },
            { tag: "all three on y", v: [0, 1, 0], r: h, p: h, y: h, out: [0, 1, 0] }
        ]
    }
    function test_rotation(data) {
        var out = ImuMath.rotate(data.v, data.r, data.p, data.y)
        for (var i = 0; i < 3; i++)
            fuzzyCompare(out[i], data.out[i], 1e-9)
        // Undone by the opposite turns in the opposite order.
        var back = ImuMath.rotate(ImuMath.rotate(ImuMath.rotate(out, 0, 0, -data.y), 0, -data.p, 0), -data.r, 0, 0)
        if (data.r === 0 || data.p === 0 || data.y === 0) {
            for (var j = 0; j < 3; j++)
                fuzzyCompare(back[j], data.v[j], 1e-9)
        }
    }

    // The search steps 15 degrees towards the most pitch and wraps at pi.
    function test_yawSearch_data() {
        var s = ImuMath.yawStep
        return [
            { tag: "towards more pitch", offset: 0, roll: 0.5, pitch: 0, yaw: 0, out: s },
            { tag: "the other way", offset: 0, roll: -0.5, pitch: 0, yaw: 0, out: -s },
            { tag: "yaw alone moves nothing", offset: 0, roll: 0, pitch: 0, yaw: 0.5, out: 0 },
            { tag: "at the best step", offset: 0, roll: 0, pitch: 0.5, yaw: 0, out: 0 },
            { tag: "past +pi", offset: 3.0, roll: -0.5, pitch: 0, yaw: 0, out: -ImuMath.pi },
            { tag: "past -pi", offset: -3.0, roll: 0.5, pitch: 0, yaw: 0, out: ImuMath.pi }
        ]
    }
    function test_yawSearch(data) {
        fuzzyCompare(ImuMath.yawSearch(data.offset, data.roll, data.pitch, data.yaw), data.out, 1e-9)
    }

    // Pitched about an axis off the IMU's X axis, the search settles on the
    // 15-degree step nearest that axis, fed by the board's samples.
    function test_yawConvergesOnTheBoard() {
        var w = openWizard()
        var tilt = ImuMath.toRad(45), axis = ImuMath.toRad(30)
        // Roll and pitch of a board tilted 45 degrees about a horizontal axis
        // 30 degrees off X.
        SimBoard.setImu([tilt * Math.sin(axis), tilt * Math.cos(axis), 0, 0, 0, 1], 0.02)
        samples(w, 40)
        var steps = Math.round(w.yawOffset / ImuMath.yawStep)
        fuzzyCompare(w.yawOffset, steps * ImuMath.yawStep, 1e-9)
        // Rotating by the found offset leaves nearly all the tilt in pitch.
        var p = ImuMath.rotate([w.roll, w.pitch, w.yaw], 0, 0, w.yawOffset)[1]
        verify(p > tilt * Math.cos(ImuMath.yawStep / 2) - 1e-6, "pitch " + p)
        w.pages.currentIndex = 7
        var shown = -w.yawOffset * 180 / ImuMath.pi - KelbIf.appConfig().getParamDouble("imu_conf.rot_yaw")
        compare(findChild(w.dialog.contentItem, "yawLive").text, "Yaw Offset: " + shown.toFixed(2))
        w.pages.currentIndex = 0
    }

    function test_profiles_data() {
        return [
            { tag: "skateboard on LSM6DS3", type: 5, profile: "Balance Skateboard", rate: 832, kp: 2.0 },
            { tag: "unicycle on LSM6DS3", type: 5, profile: "Balance Unicycle", rate: 833, kp: 0.2 },
            { tag: "skateboard on BMI160", type: 4, profile: "Balance Skateboard", rate: 800, kp: 2.0 },
            { tag: "skateboard on Off", type: 0, profile: "Balance Skateboard", rate: 1000, kp: 2.0 },
            { tag: "unicycle on Off", type: 0, profile: "Balance Unicycle", rate: 1000, kp: 0.2 },
            { tag: "logs", type: 2, profile: "Logs", rate: 200, kp: 0.3 }
        ]
    }
    function test_profiles(data) {
        var w = openWizard()
        var app = KelbIf.appConfig()
        app.updateParamEnum("imu_conf.type", data.type)
        app.updateParamInt("imu_conf.sample_rate_hz", 500)
        w.openConfigurator()
        compare(w.page, 8)
        compare(app.getParamInt("imu_conf.sample_rate_hz"), 200)
        w.applyProfile(data.profile)
        compare(app.getParamInt("imu_conf.sample_rate_hz"), data.rate)
        fuzzyCompare(app.getParamDouble("imu_conf.mahony_kp"), data.kp, 1e-9)
        verify(findChild(w.dialog.contentItem, "profileSummary").text.indexOf("Frequency: " + data.rate + "\n") === 0)
        // Cancel puts the configurator's record back.
        w.cancel()
        compare(app.getParamEnum("imu_conf.type"), data.type)
        compare(app.getParamInt("imu_conf.sample_rate_hz"), 500)
        compare(w.page, 0)
    }

    function test_imuKind_data() {
        return [
            { tag: "off", type: 0, answer: "", kind: 0, text: "Off" },
            { tag: "mpu", type: 2, answer: "", kind: 2, text: "MPU6050" },
            { tag: "internal lsm", type: 1, answer: "LSM6DS3", kind: 5, text: "Internal LSM6DS3" },
            { tag: "internal bmi", type: 1, answer: "BMI160", kind: 4, text: "Internal BMI160" },
            { tag: "read error", type: 1, answer: "-> imu_type_internal \n", kind: 1,
              text: "Internal: Read error, redo search." }
        ]
    }
    function test_imuKind(data) {
        var k = ImuMath.imuKind(data.type, data.answer)
        compare(k.kind, data.kind)
        compare(k.text, data.text)
    }

    // Cancel on the pitch page puts back the angles and offsets from before
    // the orientation calibration, the roll step already taken included.
    function test_cancelOrientationRestores() {
        var w = openWizard()
        var app = KelbIf.appConfig()
        var before = [10, -5, 30, 0.01, -0.02, 0.03, 0.1, -0.1, 0.05]
        for (var i = 0; i < orientKeys.length; i++)
            app.updateParamDouble(orientKeys[i], before[i])
        SimBoard.setImu([0.1, 0.05, 0, 0, 0, 1], 0.02)
        samples(w, 5)
        w.openOrientation()
        compare(w.page, 5)
        fuzzyCompare(app.getParamDouble("imu_conf.rot_roll"), 0, 1e-9)
        w.save()
        compare(w.page, 6)
        fuzzyCompare(app.getParamDouble("imu_conf.rot_roll"), -w.roll * 180 / ImuMath.pi, 1e-6)
        w.cancel()
        compare(w.page, 0)
        for (var j = 0; j < orientKeys.length; j++)
            fuzzyCompare(app.getParamDouble(orientKeys[j]), before[j], 1e-9, orientKeys[j])
    }

    // Skipping every angle keeps the mounting the board had.
    function test_skipOrientationKeepsMounting() {
        var w = openWizard()
        var app = KelbIf.appConfig()
        var before = [10, -5, 30, 0.01, -0.02, 0.03, 0.1, -0.1, 0.05]
        for (var i = 0; i < orientKeys.length; i++)
            app.updateParamDouble(orientKeys[i], before[i])
        w.openOrientation()
        w.skip()
        w.skip()
        w.skip()
        compare(w.page, 0)
        for (var j = 0; j < 3; j++)
            fuzzyCompare(app.getParamDouble(orientKeys[j]), before[j], 1e-6, orientKeys[j])
    }

    // No type answers: the type ends at Off and the app comes back.
    function test_searchWithoutAnswer() {
        var w = openWizard()
        var app = KelbIf.appConfig()
        SimBoard.setImu([0, 0, 0, 0, 0, 1, 0.3, 0, 0], 0)
        samples(w, 60)
        verify(!w.workingIMU)
        app.updateParamEnum("app_to_use", 2)
        w.openConfigurator()
        w.applyProfile("Balance Skateboard")
        w.searchImu()
        verify(!w.searchButton.enabled)
        compare(w.searchButton.text, "Searching....")
        compare(app.getParamEnum("app_to_use"), 0)
        tryCompare(w, "searching", false, 20000)
        compare(app.getParamEnum("imu_conf.type"), 0)
        compare(app.getParamEnum("app_to_use"), 2)
        compare(w.imuString, "Off")
        compare(w.searchButton.text, "Search for IMU")
        compare(app.getParamInt("imu_conf.sample_rate_hz"), 1000)
        w.cancel()
    }

    // The search stops at the first type that answers.
    function test_searchStopsAtAnswer() {
        var w = openWizard()
        var app = KelbIf.appConfig()
        SimBoard.setImu([0, 0, 0, 0, 0, 1, 0.3, 0, 0], 0.05)
        samples(w, 40)
        verify(w.workingIMU)
        w.openConfigurator()
        w.searchImu()
        tryCompare(w, "searching", false, 20000)
        compare(app.getParamEnum("imu_conf.type"), 1)
        w.cancel()
    }

    function test_gyroSaveAddsOffsets() {
        var w = openWizard()
        var app = KelbIf.appConfig()
        app.updateParamDouble("imu_conf.gyro_offsets__0", 0.5)
        SimBoard.setImu([0, 0, 0, 0, 0, 1, 2.0, 0, 0], 0)
        samples(w, 20)
        w.pages.currentIndex = 1
        var g = w.gyroX
        verify(g > 0)
        w.save()
        compare(w.page, 0)
        fuzzyCompare(app.getParamDouble("imu_conf.gyro_offsets__0"), 0.5 + g, 1e-9)
    }

    function test_screenshots() {
        var themes = [true, false]
        for (var t = 0; t < themes.length; t++) {
            useTheme(themes[t])
            var w = openWizard()
            var pages = [[0, "menu"], [1, "gyro"], [2, "accel-x"], [5, "roll"], [7, "yaw"], [8, "configurator"]]
            for (var i = 0; i < pages.length; i++) {
                w.pages.currentIndex = pages[i][0]
                wait(0)
                saveShot(pages[i][1])
            }
            w.pages.currentIndex = 0
            w.cancel()
            w.destroy()
        }
        useTheme(true)
    }
}
