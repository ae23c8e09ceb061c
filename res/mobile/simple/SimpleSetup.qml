import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material as M
import QtQuick.Layouts
import Qt.labs.settings
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.codeloader 1.0
import Holmer.kelb.simpletheme 1.0
// The touch interfaces' shared questions, named apart from this folder's
// and the labs' types.
import ".." as Mobile

// Set-up by vehicle: a vehicle profile from the package archive, or one the
// rider builds from the parts libraries, shown setting by setting with why,
// written to every controller of the vehicle; the checks that come before
// a first ride, and the speed check against GPS after one.
Item {
    id: page
    // Material draws its controls in colours of its own, not the palette's:
    // they follow the simple theme too, or at night they would be black on
    // the black ground. A combo box sets its own text colour from the
    // Material theme, so each one here is given the theme's as well.
    M.Material.theme: SimpleTheme.night || Qt.lighter(SimpleTheme.color("darkBackground"), 1.0).hslLightness < 0.5
                      ? M.Material.Dark : M.Material.Light
    M.Material.foreground: SimpleTheme.color("lightText")
    M.Material.background: SimpleTheme.color("lightBackground")

    signal done()

    property var profiles: []
    property var partsLibs: []
    property bool downloading: false
    property bool downloadFailed: false
    // The reason the last download did not work, in the user's words.
    property string downloadFailure: ""
    property var plan: []
    property string status: ""
    property var found: [{ "id": -1, "name": "This controller" }]
    property bool checking: false
    property var check: ({ "samples": 0, "needed": 10, "ready": false })

    // Choices of the page (indexes into their lists).
    property int vehicleIndex: -1
    property int packIndex: 0
    property int settingsFor: 0
    property var roleChoice: []
    property string kitName: ""
    property int motorIndex: 0
    property int wheelIndex: 0
    property int batteryIndex: 0
    property int kitCells: 14
    property real kitAh: 20
    property int kitPackCurrent: 0

    readonly property var motors: partsOf("motor")
    readonly property var wheels: partsOf("wheel")
    readonly property var batteries: partsOf("battery")
    readonly property bool kit: partsLibs.length > 0 && vehicleIndex === profiles.length
    readonly property bool kitListedBattery: kit && batteryIndex < batteries.length
    readonly property bool kitBatteryHasPacks: kitListedBattery && batteries[batteryIndex].section
                                               && Array.isArray(batteries[batteryIndex].section.packs)
                                               && batteries[batteryIndex].section.packs.length > 0
    readonly property var vehicle: current()
    readonly property bool alike: !vehicle || KelbIf.profileControllersAlike(vehicle.json, partsLibs)
    readonly property bool canWrite: plan.length > 0 && plan[0].error === undefined

    // The settings words of the plan: words and unit per parameter.
    readonly property var settingWords: ({
        "si_battery_cells": ["Cells in series", ""],
        "si_battery_ah": ["Capacity", " Ah"],
        "l_battery_cut_start": ["Battery cutoff starts at", " V"],
        "l_battery_cut_end": ["Battery cutoff ends at", " V"],
        "l_in_current_max": ["Battery current, at most", " A"],
        "si_motor_poles": ["Motor poles", ""],
        "si_gear_ratio": ["Gear ratio", " : 1"],
        "si_wheel_diameter": ["Wheel diameter", " m"]
    })

    property Settings dashStore: Settings {
        category: "simpleDash"
        property string ratings: ""
    }

    CodeLoader {
        id: loader
    }

    function loadProfiles(pkgs) {
        var vehicles = []
        var libs = []
        for (var i = 0; i < pkgs.length; i++) {
            var pkg = pkgs[i]
            var text = pkg.profile !== undefined && pkg.profile !== null ? String(pkg.profile) : ""
            if (text === "")
                continue
            var obj
            try {
                obj = JSON.parse(text)
            } catch (e) {
                continue
            }
            if (obj === null || typeof obj !== "object" || Array.isArray(obj))
                continue
            if (obj.kind === "parts") {
                libs.push(text)
                continue
            }
            if (pkg.path !== undefined && String(pkg.path) !== "")
                obj.vehicle = String(obj.vehicle !== undefined ? obj.vehicle : pkg.name) + " (yours)"
            vehicles.push({ "name": String(pkg.name !== undefined ? pkg.name : ""), "json": text, "obj": obj })
        }
        partsLibs = libs
        profiles = vehicles
        vehicleIndex = (vehicles.length > 0 || libs.length > 0) ? 0 : -1
        packIndex = 0
        resetRoles()
        updatePlan()
    }

    // asked: the user asked for the archive, so a missing one is told.
    function readAll(asked) {
        var pkgs = []
        var archive = asked || loader.packageArchiveLoaded() ? loader.reloadPackageArchive() : []
        for (var i = 0; i < archive.length; i++)
            pkgs.push({ "name": archive[i].name, "profile": archive[i].profile })
        return pkgs.concat(KelbIf.userProfiles())
    }

    function partsOf(kind) {
        var out = []
        for (var l = 0; l < partsLibs.length; l++) {
            var lib
            try {
                lib = JSON.parse(partsLibs[l])
            } catch (e) {
                continue
            }
            var parts = lib && Array.isArray(lib.parts) ? lib.parts : []
            for (var i = 0; i < parts.length; i++) {
                var p = parts[i]
                if (!p || p.kind !== kind)
                    continue
                out.push({ "id": p.id, "name": p.name !== undefined && p.name !== "" ? p.name : p.id,
                           "section": p[kind] !== undefined ? p[kind] : ({}) })
            }
        }
        return out
    }

    function round1(v) {
        return Math.round(v * 10) / 10
    }

    function kitProfile() {
        var name = kitName.trim()
        var p = { "profile": 1, "vehicle": name !== "" ? name : "Your own build", "fits": { "firmware": "Fernwick" } }
        var parts = {}
        if (motorIndex < motors.length)
            parts.motor = motors[motorIndex].id
        if (wheelIndex < wheels.length)
            parts.wheel = wheels[wheelIndex].id
        if (batteryIndex < batteries.length)
            parts.battery = batteries[batteryIndex].id
        p.parts = parts
        var battery = {}
        if (batteryIndex < batteries.length) {
            if (!kitBatteryHasPacks) {
                battery.packs = [{ "name": "Your", "ah": kitAh }]
                battery.packsSource = "the rider"
            }
        } else {
            battery.cells = kitCells
            battery.cellsSource = "the rider"
            battery.packs = [{ "name": "Your", "ah": kitAh }]
            battery.packsSource = "the rider"
            battery.cutStartV = round1(kitCells * 3.4)
            battery.cutEndV = round1(kitCells * 3.0)
            battery.cutSource = "3.4 and 3.0 V a cell, the usual cautious Li-ion cutoff"
        }
        if (kitPackCurrent > 0) {
            battery.packCurrentA = kitPackCurrent
            battery.packCurrentASource = "the rider"
        }
        p.battery = battery
        if (motorIndex < motors.length && motors[motorIndex].section.freewheel === true)
            p.speed = { "source": "gps-freewheel", "why": "the motor freewheels" }
        return p
    }

    // The chosen vehicle as {name, json, obj}, or null.
    function current() {
        if (vehicleIndex < 0)
            return null
        if (vehicleIndex < profiles.length)
            return profiles[vehicleIndex]
        if (kit) {
            var obj = kitProfile()
            return { "name": obj.vehicle, "json": JSON.stringify(obj), "obj": obj }
        }
        return null
    }

    function packNames() {
        var v = current()
        var packs = v && v.obj.battery && Array.isArray(v.obj.battery.packs) ? v.obj.battery.packs : []
        var out = []
        for (var i = 0; i < packs.length; i++)
            out.push(String(packs[i].name) + " (" + packs[i].ah + " Ah)")
        return out
    }

    function roles() {
        var v = current()
        return v && Array.isArray(v.obj.controllers) ? v.obj.controllers : []
    }

    function resetRoles() {
        var r = roles()
        var picks = []
        for (var i = 0; i < r.length; i++)
            picks.push(Math.min(i, found.length - 1))
        roleChoice = picks
        settingsFor = 0
    }

    function findControllers() {
        var list = KelbIf.isPortConnected() ? KelbIf.vehicleControllerList() : []
        found = list.length > 0 ? list : [{ "id": -1, "name": "This controller" }]
    }

    function assignment() {
        if (alike)
            return []
        var out = []
        var r = roles()
        for (var i = 0; i < r.length; i++) {
            var pick = i < roleChoice.length ? roleChoice[i] : found.length - 1
            out.push(found[Math.max(0, Math.min(pick, found.length - 1))].id)
        }
        return out
    }

    function chosenPack() {
        return kit ? 0 : Math.max(0, packIndex)
    }

    function updatePlan() {
        status = ""
        var v = current()
        plan = v ? KelbIf.profileSettings(v.json, chosenPack(), partsLibs, alike ? -1 : Math.max(0, settingsFor))
                 : []
    }

    // The currents the controllers end up with are asked about first, as
    // every write of a motor configuration asks.
    function write() {
        if (!current())
            return
        currentCheckQuestion.check(writeNow, plan)
    }

    function writeNow() {
        var v = current()
        if (!v)
            return
        var err = KelbIf.applyProfile(v.json, chosenPack(), partsLibs, assignment())
        status = err === "" ? "Written to every controller" : err
        if (err === "")
            dashStore.ratings = JSON.stringify(KelbIf.profileRatings(v.json, partsLibs, found.length))
    }

    function saveKit() {
        var v = current()
        if (!v)
            return
        var path = KelbIf.saveUserProfile(v.json)
        if (path === "")
            return
        var wanted = v.obj.vehicle + " (yours)"
        loadProfiles(readAll())
        for (var i = 0; i < profiles.length; i++) {
            if (profiles[i].obj.vehicle === wanted) {
                vehicleIndex = i
                break
            }
        }
        updatePlan()
        status = "Saved as " + path
    }

    function motorOf(p) {
        if (!p)
            return ({})
        var out = {}
        var id = p.obj.parts ? p.obj.parts.motor : undefined
        if (id !== undefined) {
            var list = motors
            for (var i = 0; i < list.length; i++) {
                if (list[i].id === id) {
                    for (var k in list[i].section)
                        out[k] = list[i].section[k]
                    break
                }
            }
        }
        if (p.obj.motor && typeof p.obj.motor === "object") {
            for (var m in p.obj.motor)
                out[m] = p.obj.motor[m]
        }
        return out
    }

    function settingText(m) {
        var w = settingWords[m.name]
        if (w !== undefined)
            return w[0] + ": " + Number(m.value) + w[1] + "  (" + m.name + ")"
        return m.name + " = " + Number(m.value)
    }

    function startCheck() {
        KelbIf.startSpeedGps()
        KelbIf.speedCheckReset()
        check = KelbIf.speedCheckResult()
        checking = true
    }

    function stopCheck() {
        checking = false
        KelbIf.stopSpeedGps()
    }

    function checkText(r) {
        if (!r.ready)
            return r.samples + " of " + r.needed + " readings. Ride on the flat at a steady throttle, above 11 km/h, "
                    + "with the sky in view."
        return r.why !== undefined ? String(r.why) : ""
    }

    function writeCheck() {
        var err = KelbIf.speedCheckApply(check.polePairs, check.diameter)
        if (err === "") {
            status = "Pole pairs and wheel written to every controller"
            stopCheck()
        } else {
            status = err
        }
    }

    function download() {
        downloading = true
        downloadFailed = false
        downloadTimer.start()
    }

    Component.onCompleted: {
        loader.setKelb(KelbIf)
        findControllers()
        loadProfiles(readAll())
    }
    Component.onDestruction: {
        if (checking)
            KelbIf.stopSpeedGps()
    }

    // So that the message shows before the download blocks.
    Timer {
        id: downloadTimer
        interval: 50
        onTriggered: {
            var ok = loader.downloadPackageArchive()
            page.loadProfiles(page.readAll(true))
            page.downloading = false
            page.downloadFailed = !ok || (page.profiles.length === 0 && page.partsLibs.length === 0)
            page.downloadFailure = !ok ? loader.lastDownloadFailure()
                                       : "the archive that arrived holds no vehicle profiles"
        }
    }

    Timer {
        interval: 200
        repeat: true
        running: page.checking
        onTriggered: {
            if (KelbIf.canTmpOverrideActive())
                return
            var t = KelbIf.liveController()
            if (t < -1)
                return
            if (t >= 0)
                KelbIf.canTmpOverride(true, t)
            KelbIf.commands().getValuesSetup()
            if (t >= 0)
                KelbIf.canTmpOverrideEnd()
        }
    }

    Connections {
        target: KelbIf.commands()
        enabled: page.checking
        function onValuesSetupReceived(values, mask) {
            KelbIf.speedCheckAdd(values.speed, values.current_motor / Math.max(values.num_kelbs, 1))
            page.check = KelbIf.speedCheckResult()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: SimpleTheme.color("darkBackground")
    }

    Flickable {
        id: flick
        anchors.fill: parent
        anchors.margins: 16
        contentHeight: column.implicitHeight
        clip: true

        ColumnLayout {
            id: column
            width: flick.width
            spacing: 10

            RowLayout {
                Layout.fillWidth: true
                Text {
                    Layout.fillWidth: true
                    text: "Set Up by Vehicle"
                    color: SimpleTheme.color("lightText")
                    font.pixelSize: 22
                    font.bold: true
                }
                Button {
                    objectName: "doneButton"
                    text: "Done"
                    flat: true
                    onClicked: page.done()
                }
            }

            Text {
                objectName: "downloadLine"
                Layout.fillWidth: true
                visible: page.profiles.length === 0 && page.partsLibs.length === 0
                wrapMode: Text.WordWrap
                color: SimpleTheme.color("normalText")
                textFormat: Text.PlainText
                text: page.downloading ? "Downloading the vehicle profiles..."
                    : page.downloadFailed ? "The download did not work: " + page.downloadFailure + ". Check the "
                                            + "network connection and try again, or update the archive from the "
                                            + "Packages page in Advanced."
                    : "No vehicle profiles here yet: they come with the package archive, which has not been "
                      + "downloaded."
            }
            Button {
                objectName: "downloadButton"
                visible: page.profiles.length === 0 && page.partsLibs.length === 0
                enabled: !page.downloading
                text: "Download Vehicle Profiles"
                onClicked: page.download()
            }

            ComboBox {
                M.Material.foreground: SimpleTheme.color("lightText")
                id: vehicleBox
                objectName: "vehicleBox"
                Layout.fillWidth: true
                visible: count > 0
                model: {
                    var names = []
                    for (var i = 0; i < page.profiles.length; i++)
                        names.push(String(page.profiles[i].obj.vehicle))
                    if (page.partsLibs.length > 0)
                        names.push("Build your own")
                    return names
                }
                currentIndex: page.vehicleIndex
                onActivated: function (index) {
                    page.vehicleIndex = index
                    page.packIndex = 0
                    page.resetRoles()
                    page.updatePlan()
                }
            }

            ComboBox {
                M.Material.foreground: SimpleTheme.color("lightText")
                objectName: "packBox"
                Layout.fillWidth: true
                visible: !page.kit && count > 0
                model: page.vehicleIndex >= 0 && !page.kit ? page.packNames() : []
                currentIndex: page.packIndex
                onActivated: function (index) {
                    page.packIndex = index
                    page.updatePlan()
                }
            }

            GridLayout {
                objectName: "kitFields"
                Layout.fillWidth: true
                visible: page.kit
                columns: 2

                Label { text: "Name"; color: SimpleTheme.color("lightText") }
                TextField {
                    objectName: "kitNameField"
                    Layout.fillWidth: true
                    placeholderText: "Your own build"
                    onEditingFinished: {
                        page.kitName = text
                        page.updatePlan()
                    }
                }
                Label { text: "Motor"; color: SimpleTheme.color("lightText") }
                ComboBox {
                    M.Material.foreground: SimpleTheme.color("lightText")
                    objectName: "motorBox"
                    Layout.fillWidth: true
                    model: page.motors.map(function (p) { return p.name }).concat(["Not listed"])
                    currentIndex: page.motorIndex
                    onActivated: function (index) { page.motorIndex = index; page.updatePlan() }
                }
                Label { text: "Wheel"; color: SimpleTheme.color("lightText") }
                ComboBox {
                    M.Material.foreground: SimpleTheme.color("lightText")
                    objectName: "wheelBox"
                    Layout.fillWidth: true
                    model: page.wheels.map(function (p) { return p.name }).concat(["Not listed"])
                    currentIndex: page.wheelIndex
                    onActivated: function (index) { page.wheelIndex = index; page.updatePlan() }
                }
                Label { text: "Battery"; color: SimpleTheme.color("lightText") }
                ComboBox {
                    M.Material.foreground: SimpleTheme.color("lightText")
                    objectName: "batteryBox"
                    Layout.fillWidth: true
                    model: page.batteries.map(function (p) { return p.name }).concat(["My own pack"])
                    currentIndex: page.batteryIndex
                    onActivated: function (index) { page.batteryIndex = index; page.updatePlan() }
                }
                Label {
                    text: "Cells in series"
                    visible: !page.kitListedBattery
                    color: SimpleTheme.color("lightText")
                }
                SpinBox {
                    objectName: "cellsBox"
                    visible: !page.kitListedBattery
                    from: 3
                    to: 30
                    value: page.kitCells
                    onValueModified: { page.kitCells = value; page.updatePlan() }
                }
                Label {
                    text: "Capacity"
                    visible: !page.kitBatteryHasPacks
                    color: SimpleTheme.color("lightText")
                }
                SpinBox {
                    objectName: "capacityBox"
                    visible: !page.kitBatteryHasPacks
                    from: 10
                    to: 2000
                    value: Math.round(page.kitAh * 10)
                    textFromValue: function (v) { return (v / 10).toFixed(1) }
                    valueFromText: function (t) { return Math.round(Number(t) * 10) }
                    onValueModified: { page.kitAh = value / 10; page.updatePlan() }
                }
                Label { text: "Pack current (0 if not known)"; color: SimpleTheme.color("lightText") }
                SpinBox {
                    objectName: "packCurrentBox"
                    from: 0
                    to: 500
                    value: page.kitPackCurrent
                    onValueModified: { page.kitPackCurrent = value; page.updatePlan() }
                }
            }

            ColumnLayout {
                objectName: "whichIsWhich"
                Layout.fillWidth: true
                visible: !page.alike

                Text {
                    text: "Which controller is which"
                    color: SimpleTheme.color("lightText")
                    font.bold: true
                }
                Repeater {
                    model: page.alike ? [] : page.roles()
                    RowLayout {
                        required property var modelData
                        required property int index
                        Layout.fillWidth: true
                        Label {
                            text: modelData && modelData.role ? String(modelData.role) : "Controller " + (index + 1)
                            color: SimpleTheme.color("lightText")
                        }
                        ComboBox {
                            M.Material.foreground: SimpleTheme.color("lightText")
                            Layout.fillWidth: true
                            model: page.found.map(function (c) { return c.name })
                            currentIndex: index < page.roleChoice.length ? page.roleChoice[index] : page.found.length - 1
                            onActivated: function (i) {
                                var picks = page.roleChoice.slice()
                                picks[index] = i
                                page.roleChoice = picks
                            }
                        }
                    }
                }
                ComboBox {
                    M.Material.foreground: SimpleTheme.color("lightText")
                    objectName: "settingsForBox"
                    Layout.fillWidth: true
                    model: page.alike ? [] : page.roles().map(function (r, i) {
                        return "Settings for " + (r && r.role ? String(r.role) : "controller " + (i + 1))
                    })
                    currentIndex: page.settingsFor
                    onActivated: function (i) { page.settingsFor = i; page.updatePlan() }
                }
            }

            Text {
                Layout.fillWidth: true
                visible: page.vehicle !== null && Array.isArray(page.vehicle.obj.setup) && page.vehicle.obj.setup.length > 0
                wrapMode: Text.WordWrap
                color: SimpleTheme.color("lightText")
                textFormat: Text.PlainText
                text: {
                    var v = page.vehicle
                    if (!v || !Array.isArray(v.obj.setup))
                        return ""
                    return "Before detecting the motors:\n" + v.obj.setup.map(function (s) { return "• " + s }).join("\n")
                }
            }

            Repeater {
                objectName: "planRows"
                model: page.plan
                ColumnLayout {
                    required property var modelData
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        textFormat: Text.PlainText
                        color: SimpleTheme.color(modelData.error !== undefined ? "red" : "lightText")
                        font.bold: modelData.error === undefined
                        text: modelData.error !== undefined ? String(modelData.error) : page.settingText(modelData)
                    }
                    Text {
                        Layout.fillWidth: true
                        visible: modelData.error === undefined && modelData.why !== undefined && modelData.why !== ""
                        wrapMode: Text.WordWrap
                        textFormat: Text.PlainText
                        opacity: 0.8
                        color: SimpleTheme.color("lightText")
                        text: modelData.why !== undefined ? String(modelData.why) : ""
                    }
                }
            }

            Text {
                objectName: "statusLine"
                Layout.fillWidth: true
                visible: text !== ""
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                color: SimpleTheme.color("lightAccent")
                text: page.status
            }

            Flow {
                Layout.fillWidth: true
                spacing: 8
                Button {
                    objectName: "saveKitButton"
                    visible: page.kit
                    text: "Save as a Profile"
                    onClicked: page.saveKit()
                }
                Button {
                    text: "Detect the Motors"
                    onClicked: checksLoader.openCheck("SimpleDetect.qml", "The motor detection",
                                                      { "part": page.motorOf(page.current()),
                                                        "steps": page.vehicle && Array.isArray(page.vehicle.obj.setup)
                                                                 ? page.vehicle.obj.setup : [] })
                }
                Button {
                    text: "Check the Throttle"
                    onClicked: checksLoader.openCheck("SimpleThrottle.qml", "The throttle check", {})
                }
                Button {
                    text: "Battery Safety"
                    onClicked: checksLoader.openCheck("SimpleBattery.qml", "The battery safety questions", {})
                }
                Button {
                    objectName: "writeButton"
                    text: "Write to the Controllers"
                    enabled: page.canWrite
                    onClicked: page.write()
                }
            }

            Text {
                text: "Later, after a first ride"
                color: SimpleTheme.color("lightText")
                font.bold: true
            }
            GroupBox {
                id: gpsGroup
                Layout.fillWidth: true
                title: "Check Against GPS"
                label: Text {
                    x: gpsGroup.leftPadding
                    width: gpsGroup.availableWidth
                    text: gpsGroup.title
                    color: SimpleTheme.color("lightText")
                    font.bold: true
                    elide: Text.ElideRight
                }

                ColumnLayout {
                    width: parent.width
                    Text {
                        objectName: "checkText"
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        textFormat: Text.PlainText
                        color: SimpleTheme.color("lightText")
                        text: page.checking ? page.checkText(page.check)
                                            : "The controller works out its speed from the pole pairs, the gear and the "
                                              + "wheel. Riding with GPS on shows whether they are right, and measures "
                                              + "the wheel."
                    }
                    RowLayout {
                        Button {
                            objectName: "checkButton"
                            text: page.checking ? "Stop" : "Start"
                            onClicked: page.checking ? page.stopCheck() : page.startCheck()
                        }
                        Button {
                            objectName: "checkWriteButton"
                            visible: page.checking && page.check.ready === true
                            text: page.check.confirmed === true ? "Write" : "Write Anyway"
                            onClicked: page.writeCheck()
                        }
                    }
                }
            }
        }
    }

    // The checks before a first ride, each over the page until its "Done".
    Loader {
        id: checksLoader
        objectName: "checksLoader"
        anchors.fill: parent
        z: 5
        active: false

        function openCheck(file, what, props) {
            if (!page.hasScreen(file)) {
                page.status = what + " is not part of this build yet."
                return
            }
            setSource(file, props)
            active = true
        }

        Connections {
            target: checksLoader.item
            ignoreUnknownSignals: true
            function onDone() {
                checksLoader.active = false
                checksLoader.source = ""
            }
        }
    }

    // The checks of this page that this build carries.
    readonly property var screensInBuild: ["SimpleBattery.qml", "SimpleDetect.qml", "SimpleThrottle.qml"]
    function hasScreen(file) {
        return screensInBuild.indexOf(file) >= 0
    }

    Mobile.CurrentCheckQuestion {
        id: currentCheckQuestion
        objectName: "setupCurrentCheckQuestion"
        parent: page
        textColor: SimpleTheme.color("lightText")
        M.Material.theme: page.M.Material.theme
    }
}
