import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import "ImuMath.js" as ImuMath

// The IMU wizard: finds the chip that answers, picks a filter profile for
// the use, and calibrates the gyro and accelerometer offsets and the
// mounting angles from live IMU data. Everything it sets is in the app
// configuration; a temporary write lasts until the board's next power cycle.
Item {
    id: root
    property Item dialogParent: parent

    // Live IMU data, filtered.
    property real roll: 0
    property real pitch: 0
    property real yaw: 0
    property real accX: 0
    property real accY: 0
    property real accZ: 0
    property real gyroX: 0
    property real gyroY: 0
    property real gyroZ: 0
    property real lastGyroX: 0
    property real noiseLevel: 0
    property bool workingIMU: false
    property real peakX: -10.0
    property real peakY: -10.0
    property real peakZ: -10.0
    property real yawOffset: 0

    property var confRestore: ({})
    property var orientRestore: ({})
    property int imuType: 0
    property string imuString: "Unknown"
    property string profileName: "Default"
    property bool searching: false
    property int searchType: 0
    property int savedApp: 0
    // The wait for an answer after each type tried.
    property int searchStepMs: 2000
    // Bumped when the app configuration changes, so shown values follow.
    property int confRevision: 0

    property alias dialog: dialog
    property alias pages: pages
    property alias imuTimer: imuTimer
    property alias searchButton: searchButton
    readonly property int page: pages.currentIndex

    readonly property var confKeys: ["imu_conf.type", "imu_conf.sample_rate_hz", "imu_conf.mode",
        "imu_conf.accel_confidence_decay", "imu_conf.mahony_kp", "imu_conf.accel_lowpass_filter_z",
        "imu_conf.gyro_lowpass_filter"]
    readonly property var orientKeys: ["imu_conf.rot_roll", "imu_conf.rot_pitch", "imu_conf.rot_yaw",
        "imu_conf.gyro_offsets__0", "imu_conf.gyro_offsets__1", "imu_conf.gyro_offsets__2",
        "imu_conf.accel_offsets__0", "imu_conf.accel_offsets__1", "imu_conf.accel_offsets__2"]
    readonly property color textColor: Utility.getAppHexColor("lightText")

    function app() {
        return KelbIf.appConfig()
    }

    function openDialog() {
        pages.currentIndex = 0
        dialog.open()
        imuTimer.start()
    }

    function writeTemp() {
        KelbIf.commands().setAppConfNoStore()
    }

    function writeStored() {
        KelbIf.commands().setAppConf()
    }

    // A restore record: the values of the keys as they are now, each read
    // with its own type.
    function record(keys) {
        var a = app()
        var r = {}
        for (var i = 0; i < keys.length; i++) {
            var k = keys[i]
            if (a.isParamEnum(k))
                r[k] = { kind: "enum", value: a.getParamEnum(k) }
            else if (a.isParamInt(k))
                r[k] = { kind: "int", value: a.getParamInt(k) }
            else
                r[k] = { kind: "double", value: a.getParamDouble(k) }
        }
        return r
    }

    function putBack(r) {
        var a = app()
        for (var k in r) {
            if (r[k].kind === "enum")
                a.updateParamEnum(k, r[k].value)
            else if (r[k].kind === "int")
                a.updateParamInt(k, r[k].value)
            else
                a.updateParamDouble(k, r[k].value)
        }
    }

    function d(name) {
        return app().getParamDouble(name)
    }

    // Turns the stored gyro and accelerometer offsets by a rotation.
    function rotateCalibration(r, p, y) {
        var groups = ["imu_conf.gyro_offsets__", "imu_conf.accel_offsets__"]
        for (var g = 0; g < groups.length; g++) {
            var v = ImuMath.rotate([d(groups[g] + 0), d(groups[g] + 1), d(groups[g] + 2)], r, p, y)
            for (var i = 0; i < 3; i++)
                app().updateParamDouble(groups[g] + i, v[i])
        }
    }

    function refreshKind() {
        var type = app().getParamEnum("imu_conf.type")
        var k = ImuMath.imuKind(type, type === 1 ? Utility.readInternalImuType(KelbIf) : "")
        imuType = k.kind
        imuString = k.text
    }

    function applyProfile(name) {
        profileName = name
        var p = ImuMath.profile(name, imuType)
        var a = app()
        a.updateParamInt("imu_conf.sample_rate_hz", p.rate)
        a.updateParamEnum("imu_conf.mode", p.mode)
        a.updateParamDouble("imu_conf.accel_confidence_decay", p.decay)
        a.updateParamDouble("imu_conf.mahony_kp", p.kp)
        a.updateParamDouble("imu_conf.accel_lowpass_filter_z", p.accZ)
        a.updateParamDouble("imu_conf.gyro_lowpass_filter", p.gyro)
    }

    function openConfigurator() {
        confRestore = record(confKeys)
        applyProfile("Default")
        refreshKind()
        pages.currentIndex = 8
    }

    function openAccel() {
        peakX = -10.0
        peakY = -10.0
        peakZ = -10.0
        pages.currentIndex = 2
    }

    function openOrientation() {
        orientRestore = record(orientKeys)
        var rr = d("imu_conf.rot_roll"), rp = d("imu_conf.rot_pitch"), ry = d("imu_conf.rot_yaw")
        app().updateParamDouble("imu_conf.rot_roll", 0)
        app().updateParamDouble("imu_conf.rot_pitch", 0)
        app().updateParamDouble("imu_conf.rot_yaw", 0)
        // The offsets were found through the old mounting; take it out of
        // them, yaw first, the way it was put in.
        rotateCalibration(0, 0, -ImuMath.toRad(ry))
        rotateCalibration(0, -ImuMath.toRad(rp), 0)
        rotateCalibration(-ImuMath.toRad(rr), 0, 0)
        writeTemp()
        pages.currentIndex = 5
    }

    function setRoll(r) {
        app().updateParamDouble("imu_conf.rot_roll", ImuMath.toDeg(r))
        rotateCalibration(r, 0, 0)
        writeTemp()
    }

    function setPitch(p) {
        app().updateParamDouble("imu_conf.rot_pitch", ImuMath.toDeg(p))
        rotateCalibration(0, p, 0)
        writeTemp()
    }

    function setYaw(y) {
        app().updateParamDouble("imu_conf.rot_yaw", ImuMath.toDeg(y))
        rotateCalibration(0, 0, y)
        writeStored()
    }

    // The angle kept from before the orientation calibration, in radians.
    function keptAngle(key) {
        var r = orientRestore[key]
        return ImuMath.toRad(r !== undefined ? r.value : 0)
    }

    function clearMax(axis) {
        if (axis === 0) {
            accX *= 0.9
            peakX = -10.0
        } else if (axis === 1) {
            accY *= 0.9
            peakY = -10.0
        } else {
            accZ *= 0.9
            peakZ = -10.0
        }
    }

    function nextAccelPage() {
        pages.currentIndex = pages.currentIndex === 4 ? 0 : pages.currentIndex + 1
    }

    function skip() {
        switch (pages.currentIndex) {
        case 2:
        case 3:
        case 4:
            nextAccelPage()
            break
        case 5:
            setRoll(keptAngle("imu_conf.rot_roll"))
            pages.currentIndex = 6
            break
        case 6:
            setPitch(keptAngle("imu_conf.rot_pitch"))
            pages.currentIndex = 7
            break
        case 7:
            setYaw(keptAngle("imu_conf.rot_yaw"))
            pages.currentIndex = 0
            break
        }
    }

    function save() {
        var a = app()
        switch (pages.currentIndex) {
        case 1:
            a.updateParamDouble("imu_conf.gyro_offsets__0", d("imu_conf.gyro_offsets__0") + gyroX)
            a.updateParamDouble("imu_conf.gyro_offsets__1", d("imu_conf.gyro_offsets__1") + gyroY)
            a.updateParamDouble("imu_conf.gyro_offsets__2", d("imu_conf.gyro_offsets__2") + gyroZ)
            writeStored()
            pages.currentIndex = 0
            break
        case 2:
        case 3:
        case 4:
            var axis = pages.currentIndex - 2
            var key = "imu_conf.accel_offsets__" + axis
            a.updateParamDouble(key, d(key) + [peakX, peakY, peakZ][axis] - 1)
            writeStored()
            nextAccelPage()
            break
        case 5:
            setRoll(-roll)
            pages.currentIndex = 6
            break
        case 6:
            setPitch(pitch)
            pages.currentIndex = 7
            break
        case 7:
            setYaw(-yawOffset)
            pages.currentIndex = 0
            break
        case 8:
            writeStored()
            pages.currentIndex = 0
            break
        }
    }

    function cancel() {
        switch (pages.currentIndex) {
        case 0:
            imuTimer.stop()
            dialog.close()
            return
        case 8:
            putBack(confRestore)
            writeTemp()
            break
        case 5:
        case 6:
        case 7:
            putBack(orientRestore)
            writeTemp()
            break
        }
        pages.currentIndex = 0
    }

    function searchImu() {
        searching = true
        savedApp = app().getParamEnum("app_to_use")
        // No app may hold the port the IMU answers on while it is searched.
        app().updateParamEnum("app_to_use", 0)
        searchType = 1
        app().updateParamEnum("imu_conf.type", searchType)
        writeTemp()
        refreshKind()
        searchTimer.start()
    }

    function searchStep() {
        if (!workingIMU) {
            if (searchType < 5) {
                searchType++
                app().updateParamEnum("imu_conf.type", searchType)
                writeTemp()
                refreshKind()
                searchTimer.start()
                return
            }
            app().updateParamEnum("imu_conf.type", 0)
        }
        app().updateParamEnum("app_to_use", savedApp)
        writeTemp()
        refreshKind()
        applyProfile(profileName)
        searching = false
    }

    function onImuSample(v) {
        roll = v.roll
        pitch = v.pitch
        yaw = v.yaw
        accX = 0.98 * accX + 0.02 * v.accX
        accY = 0.98 * accY + 0.02 * v.accY
        accZ = 0.98 * accZ + 0.02 * v.accZ
        gyroX = 0.99 * gyroX + 0.01 * v.gyroX
        gyroY = 0.99 * gyroY + 0.01 * v.gyroY
        gyroZ = 0.99 * gyroZ + 0.01 * v.gyroZ
        noiseLevel = ImuMath.noiseLevel(noiseLevel, v.gyroX, lastGyroX)
        lastGyroX = v.gyroX
        workingIMU = noiseLevel >= ImuMath.workingLevel
        peakX = Math.max(peakX, accX)
        peakY = Math.max(peakY, accY)
        peakZ = Math.max(peakZ, accZ)
        yawOffset = ImuMath.yawSearch(yawOffset, roll, pitch, yaw)
    }

    function summaryText() {
        var unused = confRevision
        var a = app()
        return "Frequency: " + a.getParamInt("imu_conf.sample_rate_hz") + "\n"
                + "AHRS: " + ImuMath.ahrsName(a.getParamEnum("imu_conf.mode")) + "\n"
                + "Acc Decay: " + a.getParamDouble("imu_conf.accel_confidence_decay").toFixed(3) + "\n"
                + "Mahony kp: " + a.getParamDouble("imu_conf.mahony_kp").toFixed(3) + "\n"
                + "Accel Z Filter: " + a.getParamDouble("imu_conf.accel_lowpass_filter_z").toFixed(1) + "\n"
                + "Gyro Filter: " + a.getParamDouble("imu_conf.gyro_lowpass_filter").toFixed(1)
    }

    function storedDeg(key) {
        var unused = confRevision
        return d(key)
    }

    Timer {
        id: imuTimer
        interval: 20
        repeat: true
        onTriggered: KelbIf.commands().getImuData(0x1FF)
    }

    Timer {
        id: searchTimer
        interval: root.searchStepMs
        repeat: false
        onTriggered: root.searchStep()
    }

    Connections {
        target: KelbIf.commands()
        function onValuesImuReceived(values, mask) {
            root.onImuSample(values)
        }
    }

    Connections {
        target: KelbIf.appConfig()
        function onParamChangedDouble(src, name, newParam) {
            root.confRevision++
        }
        function onParamChangedInt(src, name, newParam) {
            root.confRevision++
        }
        function onParamChangedEnum(src, name, newParam) {
            root.confRevision++
        }
        function onUpdated() {
            root.confRevision++
        }
    }

    component Title: Text {
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        color: root.textColor
        font.family: "DejaVu Sans Mono"
        font.pointSize: 20
        font.bold: true
        font.underline: true
        textFormat: Text.PlainText
    }

    component Body: Text {
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        color: root.textColor
        font.family: "DejaVu Sans Mono"
        font.pointSize: 12
        textFormat: Text.PlainText
    }

    component WideButton: Button {
        Layout.fillWidth: true
    }

    component AccelPage: ColumnLayout {
        property int axis: 0
        readonly property string axisName: ["X", "Y", "Z"][axis]
        spacing: 10
        Title {
            text: "Accel " + axisName + " calibration"
        }
        Body {
            text: "To find the accelerometer offsets, the IMU must be rotated to the max value for all 3 axes. "
                  + "Avoid sharp movements & bumping the IMU to keep the reading stable. If you've overshot the "
                  + "reading, hit the 'Clear Max' button to reset the reading. \n\nAfter finding a stable max "
                  + axisName + " value, hit 'SAVE' to continue.\n"
        }
        Body {
            objectName: "accelLive" + axisName
            text: axisName + ":\t" + [root.accX, root.accY, root.accZ][axis].toFixed(3) + "\nMax " + axisName
                  + ":\t" + [root.peakX, root.peakY, root.peakZ][axis].toFixed(3)
        }
        RowLayout {
            Layout.fillWidth: true
            WideButton {
                text: qsTr("Clear Max")
                onClicked: root.clearMax(axis)
            }
            WideButton {
                text: qsTr("Skip")
                onClicked: root.skip()
            }
        }
        Item {
            Layout.fillHeight: true
        }
    }

    Dialog {
        id: dialog
        objectName: "imuWizardDialog"
        parent: root.dialogParent
        readonly property var safe: parent && parent.Window.window
                                    ? Utility.getSafeAreaMargins(parent.Window.window) : ({})
        readonly property real insetTop: safe["top"] !== undefined ? safe["top"] : 0
        readonly property real insetBottom: safe["bottom"] !== undefined ? safe["bottom"] : 0
        readonly property real insetLeft: safe["left"] !== undefined ? safe["left"] : 0
        readonly property real insetRight: safe["right"] !== undefined ? safe["right"] : 0
        modal: true
        palette.windowText: Utility.getAppHexColor("lightText")
        closePolicy: Popup.NoAutoClose
        x: 5 + insetLeft
        y: 5 + insetTop
        width: parent ? parent.width - 10 - insetLeft - insetRight : 300
        height: parent ? parent.height - 10 - insetTop - insetBottom : 500
        Overlay.modal: ModalShade {}
        // Escape leaves the wizard from any page: a page's own values are put
        // back first, as its Cancel does.
        Shortcut {
            sequences: [StandardKey.Cancel]
            context: Qt.WindowShortcut
            enabled: dialog.opened
            onActivated: {
                if (pages.currentIndex !== 0)
                    root.cancel()
                root.cancel()
            }
        }
        background: Rectangle {
            color: Utility.getAppHexColor("darkBackground")
            border.color: Utility.getAppHexColor("lightestBackground")
            radius: 4
        }

        footer: RowLayout {
            spacing: 8
            Button {
                objectName: "leftButton"
                Layout.fillWidth: true
                Layout.margins: 8
                text: pages.currentIndex === 0 ? qsTr("Close") : qsTr("Cancel")
                onClicked: root.cancel()
            }
            Button {
                objectName: "saveButton"
                Layout.fillWidth: true
                Layout.margins: 8
                visible: pages.currentIndex !== 0
                text: qsTr("Save")
                onClicked: root.save()
            }
        }

        ScrollView {
            id: scroll
            anchors.fill: parent
            contentWidth: availableWidth
            clip: true

            StackLayout {
                id: pages
                objectName: "pages"
                width: scroll.availableWidth

                // 0: menu
                ColumnLayout {
                    spacing: 10
                    Title {
                        text: "IMU Wizard"
                    }
                    Body {
                        text: "Welcome to the IMU Wizard. This tool is split into tasks which help simplify IMU "
                              + "config and calibration. They are intended to be ran sequentially, but can be run "
                              + "as one offs and in any order."
                    }
                    Body {
                        objectName: "notWorkingLine"
                        visible: !root.workingIMU
                        textFormat: Text.RichText
                        text: "We have detected that your IMU is <font color=\"" + Utility.getAppHexColor("red")
                              + "\">not working</font>. The IMU Configurator can help set it up."
                    }
                    WideButton {
                        text: qsTr("IMU Configurator")
                        onClicked: root.openConfigurator()
                    }
                    WideButton {
                        text: qsTr("Gyroscope Calibration")
                        onClicked: pages.currentIndex = 1
                    }
                    WideButton {
                        text: qsTr("Accelerometer Calibration")
                        onClicked: root.openAccel()
                    }
                    WideButton {
                        text: qsTr("Orientation Calibration")
                        onClicked: root.openOrientation()
                    }
                }

                // 1: gyroscope
                ColumnLayout {
                    spacing: 10
                    Title {
                        text: "Gyroscope calibration"
                    }
                    Body {
                        text: "To find the gyroscope offsets, the IMU must be left in a stable position without "
                              + "any vibration. However any orientation is acceptable.\n\nWait for the offsets to "
                              + "stabilize then hit 'SAVE'."
                    }
                    Body {
                        objectName: "gyroLive"
                        text: "X Offset: " + root.gyroX.toFixed(2) + "\nY Offset: " + root.gyroY.toFixed(2)
                              + "\nZ Offset: " + root.gyroZ.toFixed(2)
                    }
                }

                // 2 to 4: accelerometer X, Y, Z
                AccelPage {
                    axis: 0
                }
                AccelPage {
                    axis: 1
                }
                AccelPage {
                    axis: 2
                }

                // 5: roll
                ColumnLayout {
                    spacing: 10
                    Title {
                        text: "Roll Angle Calibration"
                    }
                    Body {
                        text: "To calibrate the roll angle, place the IMU on a flat stable surface, with both the "
                              + "pitch & roll angles leveled out.\n\nWait for the offset to stabilize then hit "
                              + "'SAVE'."
                    }
                    Body {
                        objectName: "rollLive"
                        text: "Roll Offset: " + (-root.roll * 180 / ImuMath.pi
                                                 - root.storedDeg("imu_conf.rot_roll")).toFixed(2)
                    }
                    WideButton {
                        text: qsTr("Skip")
                        onClicked: root.skip()
                    }
                }

                // 6: pitch
                ColumnLayout {
                    spacing: 10
                    Title {
                        text: "Pitch Angle Calibration"
                    }
                    Body {
                        text: "To calibrate the pitch angle, place the IMU on a flat stable surface, with both the "
                              + "pitch & roll angles leveled out.\n\nWait for the offset to stabilize then hit "
                              + "'SAVE'."
                    }
                    Body {
                        objectName: "pitchLive"
                        text: "Pitch Offset: " + (root.pitch * 180 / ImuMath.pi
                                                  - root.storedDeg("imu_conf.rot_pitch")).toFixed(2)
                    }
                    WideButton {
                        text: qsTr("Skip")
                        onClicked: root.skip()
                    }
                }

                // 7: yaw
                ColumnLayout {
                    spacing: 10
                    Title {
                        text: "Yaw Angle Calibration"
                    }
                    Body {
                        textFormat: Text.RichText
                        text: "To calculate the yaw orientation, place the IMU on a stable surface, with roll "
                              + "angle leveled out, and the <b>pitch angle raised to roughly </b><font color=\""
                              + Utility.getAppHexColor("red") + "\">45 degrees</font>.<br><br>Wait for the offset "
                              + "to stabilize then hit 'SAVE'."
                    }
                    Body {
                        objectName: "yawLive"
                        text: "Yaw Offset: " + (-root.yawOffset * 180 / ImuMath.pi
                                                - root.storedDeg("imu_conf.rot_yaw")).toFixed(2)
                    }
                    WideButton {
                        text: qsTr("Skip")
                        onClicked: root.skip()
                    }
                }

                // 8: configurator
                ColumnLayout {
                    spacing: 10
                    Title {
                        text: "IMU Detector"
                    }
                    Body {
                        objectName: "detectedLine"
                        textFormat: Text.RichText
                        text: "IMU Detected: " + (root.workingIMU
                                                  ? "<font color=\"" + Utility.getAppHexColor("green") + "\">True</font>"
                                                  : "<font color=\"" + Utility.getAppHexColor("red") + "\">False</font>")
                              + "<br>IMU Type: " + root.imuString
                    }
                    Body {
                        font.pointSize: 10
                        text: "After a search, the type Off means that the IMU is not connected properly. An IMU "
                              + "that was detected before a search and is not after it means that the configured "
                              + "app uses the same communication port."
                    }
                    WideButton {
                        id: searchButton
                        objectName: "searchButton"
                        enabled: !root.searching
                        text: root.searching ? qsTr("Searching....") : qsTr("Search for IMU")
                        onClicked: root.searchImu()
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 1
                        color: Utility.getAppHexColor("lightestBackground")
                    }
                    Title {
                        text: "IMU Profile Selector"
                    }
                    GridLayout {
                        Layout.fillWidth: true
                        columns: 2
                        Repeater {
                            model: ImuMath.profileNames
                            RadioButton {
                                required property string modelData
                                Layout.fillWidth: true
                                text: modelData
                                checked: root.profileName === modelData
                                onClicked: root.applyProfile(modelData)
                            }
                        }
                    }
                    Body {
                        objectName: "profileSummary"
                        text: root.summaryText()
                    }
                }
            }
        }
    }
}
