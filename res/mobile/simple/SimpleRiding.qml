import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material as M
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.simpletheme 1.0
import ".." as Mobile

// The riding page: a speed limit, each controller's drive, traction and
// cruise control, where the speed shown comes from, and the overlay speedo.
// Every value is read back from the controllers after each write.
Rectangle {
    id: page
    // Material draws its controls in colours of its own, not the palette's:
    // they follow the simple theme too, or at night they would be black on
    // the black ground. A combo box sets its own text colour from the
    // Material theme, so each one here is given the theme's as well.
    M.Material.theme: SimpleTheme.night || Qt.lighter(SimpleTheme.color("darkBackground"), 1.0).hslLightness < 0.5
                      ? M.Material.Dark : M.Material.Light
    M.Material.foreground: SimpleTheme.color("lightText")
    M.Material.background: SimpleTheme.color("lightBackground")

    property bool speedoAvailable: false
    property bool speedoOn: false
    property var speedoPrefs: null
    property var controllers: []
    property var traction: ({})
    property var cruise: ({})
    property string status: ""
    property bool imperial: KelbIf.useImperialUnits()
    readonly property real unit: imperial ? 1.609344 : 1.0
    readonly property string speedUnit: imperial ? " mph" : " km/h"
    property string modeNow: ""

    // The wheel-speed difference at which a spinning wheel's current is cut
    // to nothing: gentle lets more slip through before it acts.
    readonly property var tractionLevels: [
        { name: qsTr("Off"), kmh: 0 },
        { name: qsTr("Gentle"), kmh: 8 },
        { name: qsTr("Firm"), kmh: 3 }
    ]
    readonly property var cornerMetrics: [
        { value: "power", name: qsTr("Power") },
        { value: "speed", name: qsTr("Speed") },
        { value: "battery", name: qsTr("Battery") },
        { value: "temp", name: qsTr("Controller temperature") },
        { value: "none", name: qsTr("Nothing") }
    ]
    readonly property var goodControllers: {
        var out = []
        for (var i = 0; i < controllers.length; ++i) {
            if (controllers[i] && controllers[i].error === undefined)
                out.push(controllers[i])
        }
        return out
    }

    signal done()
    signal speedoRequested()

    color: SimpleTheme.color("darkBackground")
    // The controls take the theme's colours, night ones included.
    palette.window: SimpleTheme.color("darkBackground")
    palette.windowText: SimpleTheme.color("lightText")
    palette.base: SimpleTheme.color("normalBackground")
    palette.text: SimpleTheme.color("lightText")
    palette.button: SimpleTheme.color("lightBackground")
    palette.buttonText: SimpleTheme.color("lightText")
    palette.light: SimpleTheme.color("lightestBackground")
    palette.midlight: SimpleTheme.color("lightestBackground")
    palette.mid: SimpleTheme.color("lightestBackground")
    palette.dark: SimpleTheme.color("normalText")
    palette.highlight: SimpleTheme.color("lightAccent")
    palette.highlightedText: SimpleTheme.color("darkBackground")
    palette.brightText: SimpleTheme.color("darkBackground")

    function refresh() {
        var connected = KelbIf.isPortConnected()
        controllers = connected ? KelbIf.controllersOnBus() : []
        traction = connected && controllers.length > 1 ? KelbIf.tractionStatus() : ({})
        cruise = connected ? KelbIf.cruiseStatus() : ({})
        modeNow = KelbIf.rideModeNow()
    }

    // The first controller that could not be read says why.
    function firstError() {
        for (var i = 0; i < controllers.length; ++i) {
            if (controllers[i] && controllers[i].error !== undefined)
                return String(controllers[i].error)
        }
        return ""
    }

    function nameOf(c) {
        return c && Number(c.id) >= 0 ? qsTr("CAN %1").arg(c.id) : qsTr("This controller")
    }

    function limitText(c) {
        var lines = []
        var list = c !== undefined ? [c] : goodControllers
        for (var i = 0; i < list.length; ++i) {
            var e = list[i]
            if (!e || e.error !== undefined)
                continue
            var limit
            if (Number(e.wheel) > 0) {
                var kmh = KelbIf.erpmToKmh(Number(e.maxErpm), Number(e.polePairs), Number(e.gear), Number(e.wheel))
                limit = (kmh / unit).toFixed(0) + speedUnit
            } else {
                limit = qsTr("no wheel size set")
            }
            lines.push(nameOf(e) + ": " + limit)
        }
        return lines.join("\n")
    }

    // v in the shown unit; 0 takes the limit off.
    function setLimit(v) {
        var err = KelbIf.setSpeedLimit(v * unit)
        if (err !== "")
            status = err
        else
            status = v > 0 ? qsTr("Speed limit set on every controller") : qsTr("Speed limit taken off")
        refresh()
    }

    // A larger share gives the motor more of the controller's current: asked
    // about first, as every write of motor limits asks.
    function setDrive(id, scale) {
        currentCheckQuestion.ask(KelbIf.driveWriteQuestion(id, scale), function() {
            var err = KelbIf.setDrive(id, scale)
            status = err === "" ? qsTr("Drive strength written") : err
            refresh()
            // Not taken: the rows now show what the controllers hold, but the
            // rider's share stays on the slider, to write again.
            if (err !== "")
                keepDriveEdit(id, scale)
        })
    }

    function keepDriveEdit(id, scale) {
        for (var i = 0; i < driveRepeater.count; ++i) {
            var row = driveRepeater.itemAt(i)
            if (row && row.objectName === "drive_" + id)
                row.slider.value = scale
        }
    }

    function tractionLevel(t) {
        if (!t || !t.masters || t.masters.length === 0)
            return -1
        if (!t.masters[0] || t.masters[0].on !== true)
            return 0
        for (var i = 1; i < tractionLevels.length; ++i) {
            if (Math.abs(tractionLevels[i].kmh - Number(t.kmh)) <= 0.5)
                return i
        }
        return -1
    }

    function tractionText(t) {
        if (!t)
            return ""
        if (t.error !== undefined && String(t.error) !== "")
            return String(t.error)
        var on = t.masters && t.masters.length > 0 && t.masters[0] && t.masters[0].on === true
        var text = on ? qsTr("On: a wheel turning %1 faster than the slowest has its current cut to nothing.")
                        .arg((Number(t.kmh) / unit).toFixed(1) + speedUnit)
                      : qsTr("Off.")
        if (t.why !== undefined && String(t.why) !== "")
            text += " " + t.why + "."
        return text
    }

    function setTraction(i) {
        var err = KelbIf.setTractionControl(tractionLevels[i].kmh)
        if (err !== "")
            status = err
        else
            status = i === 0 ? qsTr("Traction control off") : qsTr("Traction control set")
        refresh()
    }

    function cruiseText(c) {
        if (!c)
            return ""
        if (c.error !== undefined && String(c.error) !== "")
            return String(c.error)
        if (c.available !== true)
            return c.why !== undefined && String(c.why) !== "" ? String(c.why) : qsTr("Not connected to a controller")
        if (c.on === true)
            return qsTr("On: anything past %1 % on the throttle or the brake ends it.")
                .arg(Math.round(Number(c.exit) * 100))
        return qsTr("Off.")
    }

    function cruiseExitShown(c) {
        return Math.round(cruiseExitNow(c) * 100)
    }

    // The exit level the controller holds; 0.15 when it is not known.
    function cruiseExitNow(c) {
        return c && c.exit !== undefined && isFinite(Number(c.exit)) ? Number(c.exit) : 0.15
    }

    function setCruise(on, exitLevel) {
        var err = KelbIf.setCruise(on, exitLevel)
        if (err !== "")
            status = err
        else
            status = on ? qsTr("Cruise control on") : qsTr("Cruise control off")
        refresh()
        // Not taken: what the rider set stays in the controls, to write again.
        if (err !== "") {
            cruiseOn.checked = on
            cruiseExit.value = Math.round(exitLevel * 100)
        }
    }

    function pref(key, fallback) {
        return speedoPrefs && speedoPrefs[key] !== undefined ? speedoPrefs[key] : fallback
    }

    function setPref(key, value) {
        if (speedoPrefs)
            speedoPrefs[key] = value
    }

    // A stored value not in the list shows as its first entry.
    function indexIn(values, value) {
        return Math.max(0, values.indexOf(value))
    }

    function speedoLine(style) {
        if (style === "corners")
            return qsTr("A short bar round each corner of the screen, each one figure, the middle left clear. It takes no touches; turn it off here.")
        if (style === "edge")
            return qsTr("A bar down the edge of the screen that fills with power (or speed) and shows the battery at the top, for the corner of your eye. It takes no touches; turn it off here.")
        return qsTr("A slim strip with speed, power and battery that stays up while you use a map or another app.")
    }

    Component.onCompleted: refresh()

    // Opened before the board had answered, or kept open over a new link:
    // what is shown is read again once the board's firmware is known (and
    // cleared when the link goes).
    Connections {
        target: KelbIf
        function onFwRxChanged(rx, limited) { page.refresh() }
    }

    component Heading: Label {
        color: SimpleTheme.color("lightText")
        font.pixelSize: 17
        font.bold: true
        Layout.topMargin: 8
    }
    component Note: Label {
        color: SimpleTheme.color("normalText")
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        Layout.fillWidth: true
    }
    component Line: Label {
        color: SimpleTheme.color("lightText")
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        Layout.fillWidth: true
    }
    component PrefChoice: RowLayout {
        id: prefChoice
        property string title
        property string key
        property var values: []
        property var names: []
        property string fallback: values.length > 0 ? values[0] : ""
        Layout.fillWidth: true
        Label { text: prefChoice.title; color: SimpleTheme.color("lightText"); Layout.preferredWidth: 120 }
        ComboBox {
            M.Material.foreground: SimpleTheme.color("lightText")
            objectName: "speedo_" + prefChoice.key
            Layout.fillWidth: true
            model: prefChoice.names
            currentIndex: page.indexIn(prefChoice.values, page.pref(prefChoice.key, prefChoice.fallback))
            onActivated: function(i) { page.setPref(prefChoice.key, prefChoice.values[i]) }
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        clip: true

        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: page.width - 32
            spacing: 8

            RowLayout {
                Layout.fillWidth: true
                Label {
                    text: qsTr("Riding")
                    color: SimpleTheme.color("lightText")
                    font.pixelSize: 22
                    font.bold: true
                    Layout.fillWidth: true
                }
                Button {
                    objectName: "ridingDone"
                    text: qsTr("Done")
                    flat: true
                    onClicked: page.done()
                }
            }

            ColumnLayout {
                objectName: "speedoGroup"
                visible: page.speedoAvailable
                Layout.fillWidth: true
                spacing: 6

                Button {
                    objectName: "speedoButton"
                    text: page.speedoOn ? qsTr("Speedo over other apps: on") : qsTr("Speedo over other apps")
                    highlighted: page.speedoOn
                    Layout.fillWidth: true
                    onClicked: page.speedoRequested()
                }
                Note { text: page.speedoLine(page.pref("style", "pill")) }
                ColumnLayout {
                    visible: page.speedoPrefs !== null
                    Layout.fillWidth: true
                    PrefChoice {
                        title: qsTr("Style")
                        key: "style"
                        values: ["pill", "edge", "corners"]
                        names: [qsTr("Pill: speed, power, battery"), qsTr("Edge bar"), qsTr("Corners")]
                    }
                    PrefChoice {
                        visible: page.pref("style", "pill") === "edge"
                        title: qsTr("Fills by")
                        key: "fillBy"
                        values: ["power", "speed"]
                        names: [qsTr("Power"), qsTr("Speed")]
                    }
                    PrefChoice {
                        visible: page.pref("style", "pill") === "edge"
                        title: qsTr("Edge")
                        key: "edgeSide"
                        values: ["right", "left"]
                        names: [qsTr("Right"), qsTr("Left")]
                    }
                    Repeater {
                        model: [[qsTr("Top left"), "cornerTL"], [qsTr("Top right"), "cornerTR"],
                            [qsTr("Bottom left"), "cornerBL"], [qsTr("Bottom right"), "cornerBR"]]
                        PrefChoice {
                            visible: page.pref("style", "pill") === "corners"
                            title: modelData[0]
                            key: modelData[1]
                            values: page.cornerMetrics.map(function(m) { return m.value })
                            names: page.cornerMetrics.map(function(m) { return m.name })
                        }
                    }
                    PrefChoice {
                        visible: page.pref("style", "pill") === "corners"
                        title: qsTr("Temperature")
                        key: "tempSource"
                        values: ["combined", "controller", "motor"]
                        names: [qsTr("Hotter of controller and motor"), qsTr("Controller"), qsTr("Motor")]
                    }
                    RowLayout {
                        visible: page.pref("style", "pill") === "edge" || page.pref("style", "pill") === "corners"
                        Label { text: qsTr("Width (dp)"); color: SimpleTheme.color("lightText"); Layout.preferredWidth: 120 }
                        SpinBox {
                            objectName: "speedoWidth"
                            from: 2
                            to: 24
                            value: Number(page.pref("edgeWidth", 8))
                            onValueModified: page.setPref("edgeWidth", value)
                        }
                    }
                }
            }

            Button {
                objectName: "modesButton"
                text: page.modeNow !== "" ? qsTr("Ride Modes (in %1)").arg(page.modeNow) : qsTr("Ride Modes")
                Layout.fillWidth: true
                onClicked: modesLoader.active = true
            }

            Line {
                objectName: "controllerError"
                visible: text !== ""
                text: page.firstError()
            }

            Heading { text: qsTr("Speed limit") }
            Line { objectName: "limitsLine"; text: page.limitText() ; visible: text !== "" }
            RowLayout {
                Mobile.LimitSpinBox {
                    id: limitField
                    objectName: "limitField"
                    from: 1
                    to: 200
                    value: 25
                    unit: page.speedUnit
                    noteColor: SimpleTheme.color("orange")
                    noteFill: SimpleTheme.color("darkBackground")
                    textFromValue: function(v) { return v + page.speedUnit }
                    readText: function(t) { return parseInt(t) }
                }
                Button {
                    objectName: "limitSet"
                    text: qsTr("Set")
                    onClicked: page.setLimit(limitField.value)
                }
                Button {
                    objectName: "limitOff"
                    text: qsTr("Take Off")
                    onClicked: page.setLimit(0)
                }
            }
            Note {
                text: qsTr("Turned into each controller's own top motor speed from its pole pairs, gear and wheel. Taken off, each goes back to the limit it had before.")
            }

            Heading { text: qsTr("Drive") }
            Repeater {
                id: driveRepeater
                objectName: "driveRows"
                model: page.goodControllers
                RowLayout {
                    id: driveRow
                    objectName: "drive_" + modelData.id
                    readonly property real scale: Number(modelData.currentScale)
                    property alias slider: driveSlider
                    Layout.fillWidth: true
                    Label { text: page.nameOf(modelData); color: SimpleTheme.color("lightText"); Layout.preferredWidth: 110 }
                    Slider {
                        id: driveSlider
                        from: 0
                        to: 1
                        stepSize: 0.05
                        value: driveRow.scale
                        Layout.fillWidth: true
                    }
                    Label {
                        text: Math.round(driveSlider.value * 100) + " %"
                        color: SimpleTheme.color("lightText")
                        Layout.preferredWidth: 48
                    }
                    Button {
                        objectName: "driveWrite_" + modelData.id
                        text: qsTr("Write")
                        enabled: Math.abs(driveSlider.value - driveRow.scale) > 0.001
                        onClicked: page.setDrive(modelData.id, driveSlider.value)
                    }
                }
            }
            Note { text: qsTr("How much of its motor current each controller may use: 0 % leaves that motor out.") }

            ColumnLayout {
                objectName: "tractionGroup"
                visible: page.controllers.length > 1
                Layout.fillWidth: true
                spacing: 8

                Heading { text: qsTr("Traction control") }
                Line { objectName: "tractionText"; text: page.tractionText(page.traction) }
                Row {
                    spacing: 6
                    Repeater {
                        model: page.tractionLevels
                        Button {
                            objectName: "traction_" + index
                            text: modelData.name
                            checkable: true
                            checked: page.tractionLevel(page.traction) === index
                            enabled: index === 0 || page.traction.comparable === true
                            onClicked: page.setTraction(index)
                        }
                    }
                }
                Note {
                    text: qsTr("When one wheel spins faster than the others -- on gravel, wet or a lifted front -- its motor is eased off until it grips again. Gentle lets more slip through; firm acts sooner. To share the push between motors, set each one's drive above.")
                }
            }

            Heading { text: qsTr("Cruise control") }
            Line { objectName: "cruiseText"; text: page.cruiseText(page.cruise) }
            RowLayout {
                enabled: page.cruise.available === true
                CheckBox {
                    id: cruiseOn
                    objectName: "cruiseOn"
                    text: qsTr("On")
                    checked: page.cruise.on === true
                }
                Label { text: qsTr("Ends past"); color: SimpleTheme.color("lightText") }
                SpinBox {
                    id: cruiseExit
                    objectName: "cruiseExit"
                    from: 5
                    to: 50
                    stepSize: 5
                    value: page.cruiseExitShown(page.cruise)
                    textFromValue: function(v) { return v + " %" }
                    valueFromText: function(t) { return parseInt(t) }
                }
                Button {
                    objectName: "cruiseWrite"
                    text: qsTr("Write")
                    enabled: cruiseOn.checked !== (page.cruise.on === true)
                             || Math.abs(cruiseExit.value / 100 - page.cruiseExitNow(page.cruise)) > 0.001
                    onClicked: page.setCruise(cruiseOn.checked, cruiseExit.value / 100)
                }
            }
            Note {
                text: qsTr("Riding with the throttle held, squeeze the brake lever fully three times quickly. When you let go the last time, the speed of that moment is held and you can let go of the throttle. Opening the throttle or touching the brake past the threshold ends it at once, and so does slowing right down, a fault, or a sudden jolt; then let the throttle back before it drives again. The brake always wins over the throttle. Some places class an e-bike with cruise control differently, so check the rules where you ride.")
            }

            Heading { text: qsTr("Speed shown") }
            CheckBox {
                objectName: "speedFromGps"
                text: qsTr("From GPS")
                checked: KelbIf.speedDashUseGps()
                onToggled: KelbIf.setSpeedDashUseGps(checked)
            }
            CheckBox {
                objectName: "speedFreewheel"
                text: qsTr("The motor freewheels (a geared hub)")
                checked: KelbIf.speedDashFreewheel()
                onToggled: KelbIf.setSpeedDashFreewheel(checked)
            }
            Note { text: qsTr("A hub's own speed sensor, with the Hub Motor Speed Sensor package, comes first whenever it reports.") }

            Line {
                objectName: "ridingStatus"
                visible: page.status !== ""
                text: page.status
                font.bold: true
            }
        }
    }

    Loader {
        id: modesLoader
        objectName: "modesLoader"
        anchors.fill: parent
        active: false
        sourceComponent: SimpleModes {
            imperial: page.imperial
            onDone: {
                modesLoader.active = false
                page.refresh()
            }
        }
    }

    Mobile.CurrentCheckQuestion {
        id: currentCheckQuestion
        objectName: "ridingCurrentCheckQuestion"
        parent: page
        textColor: SimpleTheme.color("lightText")
        M.Material.theme: page.M.Material.theme
    }
}
