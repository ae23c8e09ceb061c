import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material as M
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.simpletheme 1.0
import ".." as Mobile

// The ride modes: a card for each, tap to choose, double tap (or "Ride in")
// to ride in it; below, what the chosen one does, to change and save, and the
// PIN that guards leaving the legal mode.
Rectangle {
    id: page
    // Material draws its controls in colours of its own, not the palette's:
    // they follow the simple theme too, or at night they would be black on
    // the black ground.
    M.Material.theme: SimpleTheme.night || Qt.lighter(SimpleTheme.color("darkBackground"), 1.0).hslLightness < 0.5
                      ? M.Material.Dark : M.Material.Light
    M.Material.foreground: SimpleTheme.color("lightText")
    M.Material.background: SimpleTheme.color("lightBackground")

    property var modes: []
    property string now: ""
    property int chosen: 0
    property string status: ""
    property bool askPin: false
    property string pendingMode: ""
    // A save that loosens the legal mode being ridden waits here for its PIN.
    property var pendingSave: null
    property bool pinSet: false
    property bool imperial: KelbIf.useImperialUnits()
    readonly property real unit: imperial ? 1.609344 : 1.0
    readonly property string speedUnit: imperial ? " mph" : " km/h"
    readonly property var chosenMode: chosen >= 0 && chosen < modes.length ? modes[chosen] : null
    readonly property bool chosenRideable: chosenMode !== null
                                           && !(chosenMode.legal === true && chosenMode.enabled !== true)

    signal done()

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

    function load() {
        modes = KelbIf.rideModes()
        now = KelbIf.rideModeNow()
        pinSet = KelbIf.rideModePinSet()
        if (chosen >= modes.length)
            chosen = 0
        fillControls()
    }

    function num(x, fallback) {
        var n = Number(x)
        return x !== undefined && x !== null && isFinite(n) ? n : fallback
    }

    function summary(m) {
        var parts = [qsTr("drive %1 %").arg(Math.round(num(m.drive, 1) * 100))]
        var top = num(m.topKmh, 0)
        parts.push(top > 0 ? qsTr("up to %1").arg((top / unit).toFixed(0) + speedUnit) : qsTr("no extra speed limit"))
        if (num(m.powerW, 0) > 0)
            parts.push(qsTr("%1 W").arg(Math.round(num(m.powerW, 0))))
        return parts.join(", ")
    }

    // What the mode leaves each controller's motor currents is asked about
    // first, as every write of motor limits asks; the PIN, when one is
    // needed, comes after.
    function ride(name, pin) {
        currentCheckQuestion.ask(KelbIf.rideModeWriteQuestion(name), function() { rideNow(name, pin) })
    }

    function rideNow(name, pin) {
        var err = KelbIf.applyRideMode(name, pin === undefined ? "" : pin)
        if (err === "pin") {
            pendingMode = name
            pendingSave = null
            askPin = true
            status = qsTr("Leaving the legal mode needs its PIN")
            return
        }
        askPin = false
        status = err === "" ? qsTr("Riding in %1").arg(name) : err
        load()
    }

    function saveList(list, pin) {
        var err = KelbIf.saveRideModes(list, pin === undefined ? "" : pin)
        if (err === "pin") {
            pendingSave = list
            pendingMode = ""
            askPin = true
            status = qsTr("Changing the legal mode being ridden needs its PIN")
            return
        }
        askPin = false
        pendingSave = null
        status = err === "" ? qsTr("Saved; ride in it to send it to the controllers") : err
        load()
        return err === ""
    }

    // True once the list with m is stored.
    function saveChosen(m) {
        var list = modes.slice()
        if (chosen < 0 || chosen >= list.length)
            return false
        list[chosen] = m
        return saveList(list)
    }

    // Whether the controls hold a change of the chosen mode not yet saved.
    function edited() {
        var now = shownValues()
        var m = modeAt(chosen)
        for (var key in now) {
            if (key === "enabled" && !(m && m.legal === true))
                continue
            if (now[key] !== shown[key])
                return true
        }
        return false
    }

    // Another card shows only once the rider said what becomes of a change
    // of this one: switching would fill the controls from the other mode.
    function choose(i) {
        if (i === chosen)
            return
        if (!edited()) {
            chosen = i
            return
        }
        leaveQuestion.target = i
        leaveQuestion.open()
    }

    function unlock(pin) {
        if (pendingSave !== null)
            saveList(pendingSave, pin)
        else
            rideNow(pendingMode, pin)
    }

    // The mode at index i, read from the list itself: a handler of chosen
    // runs before bindings on it (chosenMode) have caught up.
    function modeAt(i) {
        return i >= 0 && i < modes.length ? modes[i] : null
    }

    // What fillControls put in each control, so that a control the rider
    // left alone keeps the mode's own value: a slider's lower end, a whole
    // km/h shown in mph or watts rounded would otherwise change it.
    property var shown: ({})

    // The chosen mode as the controls show it, changed fields on a copy.
    function editedMode() {
        var m = {}
        var src = modeAt(chosen) || {}
        for (var k in src)
            m[k] = src[k]
        var now = shownValues()
        function take(key, value) {
            if (now[key] !== shown[key])
                m[key] = value
        }
        take("drive", driveSlider.value)
        take("regen", regenSlider.value)
        take("battery", batterySlider.value)
        take("topKmh", topField.value * unit)
        take("powerW", powerField.value)
        take("response", responseGroup.value)
        if (src.legal === true)
            take("enabled", legalBox.checked)
        return m
    }

    function shownValues() {
        return {
            drive: driveSlider.value,
            regen: regenSlider.value,
            battery: batterySlider.value,
            topKmh: topField.value,
            powerW: powerField.value,
            response: responseGroup.value,
            enabled: legalBox.checked
        }
    }

    function fillControls() {
        var m = modeAt(chosen) || {}
        driveSlider.value = num(m.drive, 1)
        regenSlider.value = num(m.regen, 1)
        batterySlider.value = num(m.battery, 1)
        topField.value = Math.round(num(m.topKmh, 0) / unit)
        powerField.value = Math.round(num(m.powerW, 0))
        responseGroup.value = ["smooth", "linear", "sharp"].indexOf(m.response) >= 0 ? m.response : "linear"
        legalBox.checked = m.enabled === true
        shown = shownValues()
    }

    function setPin(current, next) {
        var err = KelbIf.setRideModePin(current, next)
        if (err !== "")
            status = err
        else
            status = next === "" ? qsTr("PIN removed") : qsTr("PIN set")
        currentPin.text = ""
        newPin.text = ""
        load()
    }

    onChosenChanged: fillControls()
    onUnitChanged: fillControls()
    Component.onCompleted: load()

    component Note: Label {
        color: SimpleTheme.color("normalText")
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        Layout.fillWidth: true
    }
    // One of the throttle responses, filled in the theme's accent while it
    // is the mode's. The style marks a checked button with no more than a
    // thin bar, which did not show on these grounds by day or at night.
    // The three exclude each other, so tapping the checked one again keeps
    // it checked, as the value it stands for stays.
    component ResponseToggle: Button {
        id: toggle
        property string key
        checkable: true
        autoExclusive: true
        checked: responseGroup.value === key
        onClicked: responseGroup.value = key
        font.bold: checked
        contentItem: Text {
            text: toggle.text
            font: toggle.font
            color: SimpleTheme.color(toggle.checked ? "darkBackground" : "lightText")
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        background: Rectangle {
            implicitWidth: 88
            implicitHeight: 40
            radius: 4
            color: toggle.checked ? SimpleTheme.color("lightAccent")
                                  : toggle.down ? SimpleTheme.color("lightBackground") : "transparent"
            border.width: toggle.checked ? 0 : 1
            border.color: SimpleTheme.color("normalText")
        }
    }
    component ShareSlider: ColumnLayout {
        id: share
        property string title
        property alias value: shareSlider.value
        property real from: 0
        Layout.fillWidth: true
        Label {
            objectName: share.objectName + "Label"
            text: share.title.arg(Math.round(shareSlider.value * 100))
            color: SimpleTheme.color("lightText")
        }
        Slider {
            id: shareSlider
            from: share.from
            to: 1
            stepSize: 0.05
            value: 1
            Layout.fillWidth: true
        }
    }

    MouseArea {
        anchors.fill: parent
        onWheel: function(wheel) { wheel.accepted = true }
    }

    Flickable {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: saveBar.visible ? saveBar.top : parent.bottom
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
                    text: qsTr("Ride Modes")
                    color: SimpleTheme.color("lightText")
                    font.pixelSize: 22
                    font.bold: true
                    Layout.fillWidth: true
                }
                Button {
                    objectName: "modesDone"
                    text: qsTr("Done")
                    flat: true
                    onClicked: page.done()
                }
            }

            Flow {
                Layout.fillWidth: true
                spacing: 8
                Repeater {
                    objectName: "modeCards"
                    model: page.modes
                    Rectangle {
                        objectName: "modeCard_" + index
                        width: Math.max(140, Math.floor((column.width - 16) / 3))
                        height: 86
                        radius: 6
                        color: SimpleTheme.modeColor(modelData)
                        opacity: modelData.legal === true && modelData.enabled !== true ? 0.45 : 1.0
                        border.width: index === page.chosen ? 3 : 0
                        border.color: SimpleTheme.color("lightText")
                        Column {
                            anchors.fill: parent
                            anchors.margins: 10
                            spacing: 4
                            Text {
                                width: parent.width
                                text: String(modelData.name) + (modelData.name === page.now ? "  ●" : "")
                                color: "white"
                                font.pixelSize: 18
                                font.bold: true
                                elide: Text.ElideRight
                                textFormat: Text.PlainText
                            }
                            Text {
                                width: parent.width
                                text: page.summary(modelData)
                                color: "white"
                                font.pixelSize: 12
                                wrapMode: Text.Wrap
                                textFormat: Text.PlainText
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: page.choose(index)
                            // Only a card that is shown rides: a change of
                            // the one before may still wait for its answer.
                            onDoubleClicked: {
                                if (page.chosen === index && !leaveQuestion.visible && page.chosenRideable)
                                    page.ride(modelData.name)
                            }
                        }
                    }
                }
            }

            Button {
                objectName: "rideIn"
                visible: page.chosenMode !== null
                text: page.chosenMode ? qsTr("Ride in %1").arg(page.chosenMode.name) : ""
                enabled: page.chosenRideable
                onClicked: page.ride(page.chosenMode.name)
            }

            RowLayout {
                objectName: "pinRow"
                visible: page.askPin
                TextField {
                    id: pinField
                    objectName: "pinField"
                    placeholderText: qsTr("PIN")
                    echoMode: TextInput.Password
                    inputMethodHints: Qt.ImhDigitsOnly
                    validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
                }
                Button {
                    objectName: "pinUnlock"
                    text: qsTr("Unlock")
                    onClicked: {
                        var pin = pinField.text
                        pinField.text = ""
                        page.unlock(pin)
                    }
                }
            }

            Label {
                objectName: "modesStatus"
                visible: page.status !== ""
                text: page.status
                color: SimpleTheme.color("lightText")
                font.bold: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                Layout.fillWidth: true
            }

            ColumnLayout {
                visible: page.chosenMode !== null
                Layout.fillWidth: true
                spacing: 6

                Label {
                    text: page.chosenMode ? qsTr("What %1 does").arg(page.chosenMode.name) : ""
                    color: SimpleTheme.color("lightText")
                    font.pixelSize: 17
                    font.bold: true
                    textFormat: Text.PlainText
                }
                ShareSlider { id: driveSlider; objectName: "driveShare"; title: qsTr("Drive: %1 % of each motor's own"); from: 0.1 }
                ShareSlider { id: regenSlider; title: qsTr("Braking: %1 % of the motors' braking current"); from: 0 }
                ShareSlider { id: batterySlider; title: qsTr("Battery current: %1 % of each controller's own"); from: 0.1 }
                RowLayout {
                    Label { text: qsTr("Top speed"); color: SimpleTheme.color("lightText"); Layout.preferredWidth: 110 }
                    Mobile.LimitSpinBox {
                        id: topField
                        objectName: "topField"
                        from: 0
                        to: 200
                        unit: page.speedUnit
                        noteColor: SimpleTheme.color("orange")
                        noteFill: SimpleTheme.color("darkBackground")
                        textFromValue: function(v) { return v + page.speedUnit }
                        readText: function(t) { return parseInt(t) }
                    }
                }
                RowLayout {
                    Label { text: qsTr("Power"); color: SimpleTheme.color("lightText"); Layout.preferredWidth: 110 }
                    Mobile.LimitSpinBox {
                        id: powerField
                        objectName: "powerField"
                        from: 0
                        to: 20000
                        stepSize: 50
                        unit: " W"
                        noteColor: SimpleTheme.color("orange")
                        noteFill: SimpleTheme.color("darkBackground")
                        textFromValue: function(v) { return v + " W" }
                        readText: function(t) { return parseInt(t) }
                    }
                }
                Note {
                    text: qsTr("0 leaves the controllers' own limit. A mode only ever lowers a limit, never lifts one. Power is the whole vehicle's, shared between its motors.")
                }
                Label { text: qsTr("Throttle response"); color: SimpleTheme.color("lightText") }
                Row {
                    id: responseGroup
                    property string value: "linear"
                    spacing: 6
                    Repeater {
                        model: [["smooth", qsTr("Smooth")], ["linear", qsTr("Linear")], ["sharp", qsTr("Sharp")]]
                        ResponseToggle {
                            objectName: "response_" + modelData[0]
                            key: modelData[0]
                            text: modelData[1]
                        }
                    }
                }
                Note {
                    text: qsTr("Smooth gives little at the start of the twist, for slow riding and loose ground; sharp gives a lot early.")
                }
                CheckBox {
                    id: legalBox
                    objectName: "legalBox"
                    visible: page.chosenMode !== null && page.chosenMode.legal === true
                    text: qsTr("Use this legal mode: start in it at every power-up")
                }
                Note {
                    visible: legalBox.visible
                    text: qsTr("The other modes are then sent without storing them, so turning the bike off and on brings back this one. Where pedelecs are limited to 25 km/h, as in the EU, that is the top speed; the 250 W in such rules is the motor's continuous rating, which a setting can't make true of a bigger motor. This stops switching by accident in this app, not someone with the Advanced settings.")
                }
            }

            Label {
                text: qsTr("PIN to leave the legal mode")
                color: SimpleTheme.color("lightText")
                font.pixelSize: 17
                font.bold: true
                Layout.topMargin: 8
            }
            Note {
                objectName: "pinLine"
                text: page.pinSet ? qsTr("A PIN is set.") : qsTr("No PIN: anyone with this app can leave it.")
            }
            TextField {
                id: currentPin
                objectName: "currentPin"
                visible: page.pinSet
                placeholderText: qsTr("Current PIN")
                echoMode: TextInput.Password
                inputMethodHints: Qt.ImhDigitsOnly
                validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
            }
            RowLayout {
                TextField {
                    id: newPin
                    objectName: "newPin"
                    placeholderText: qsTr("New PIN (empty: none)")
                    echoMode: TextInput.Password
                    inputMethodHints: Qt.ImhDigitsOnly
                    validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
                }
                Button {
                    objectName: "pinSet"
                    text: qsTr("Set")
                    onClicked: page.setPin(currentPin.text, newPin.text)
                }
            }
        }
    }

    Mobile.CurrentCheckQuestion {
        id: currentCheckQuestion
        objectName: "modesCurrentCheckQuestion"
        parent: page
        textColor: SimpleTheme.color("lightText")
        M.Material.theme: page.M.Material.theme
    }

    // The chosen mode's Save stays in view below the controls however far
    // they scroll, so a change is never left unseen below the fold.
    Rectangle {
        id: saveBar
        objectName: "saveBar"
        visible: page.chosenMode !== null
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: visible ? saveButton.implicitHeight + 16 : 0
        color: SimpleTheme.color("normalBackground")
        Button {
            id: saveButton
            objectName: "saveMode"
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: page.chosenMode ? qsTr("Save %1").arg(page.chosenMode.name) : ""
            onClicked: page.saveChosen(page.editedMode())
        }
    }

    Dialog {
        id: leaveQuestion
        objectName: "leaveModeQuestion"
        // The card asked for.
        property int target: -1
        parent: page
        background: Mobile.DialogPanel {}
        palette.windowText: SimpleTheme.color("lightText")
        M.Material.foreground: SimpleTheme.color("lightText")
        M.Material.theme: page.M.Material.theme
        modal: true
        Overlay.modal: Mobile.ModalShade {}
        title: qsTr("Unsaved ride mode")
        standardButtons: Dialog.Save | Dialog.Discard | Dialog.Cancel
        width: parent ? parent.width - 20 : 300
        x: 10
        y: 10
        ColumnLayout {
            anchors.fill: parent
            Label {
                objectName: "leaveModeText"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                color: SimpleTheme.color("lightText")
                text: {
                    var from = page.chosenMode ? String(page.chosenMode.name) : ""
                    var to = page.modeAt(leaveQuestion.target)
                    return qsTr("The changes to %1 are not saved. Save them before showing %2?")
                        .arg(from).arg(to ? String(to.name) : "")
                }
            }
        }
        onOpened: standardButton(Dialog.Cancel).forceActiveFocus()
        Mobile.EnterTakesCancel {
            dialog: leaveQuestion
        }
        // Saved or not, the mode asked for shows only once its answer is
        // known; a save the controllers' PIN holds keeps this one.
        onAccepted: {
            if (page.saveChosen(page.editedMode()))
                page.chosen = target
        }
        onDiscarded: {
            close()
            page.chosen = target
        }
    }
}
