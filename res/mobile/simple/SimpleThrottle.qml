import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material as M
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.simpletheme 1.0
import Holmer.kelb.throttlecheck 1.0

// The throttle check: released, turned slowly all the way, let go; the check
// judges what it read and sets the range outside which the firmware holds the
// throttle off, so a broken wire stops the motor instead of running it.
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

    property var controllers: []
    property int chosen: -1
    property string status: ""
    readonly property var result: check.result
    readonly property bool finished: result && result.phase === "done"
    property alias check: check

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

    // Its destruction with the page gives the throttle its control type back.
    ThrottleCheck {
        id: check
    }

    function nameOf(id) {
        return Number(id) >= 0 ? qsTr("CAN %1").arg(id) : qsTr("This controller")
    }

    // The controller that runs the throttle's ADC app comes first.
    function load() {
        var list = []
        var err = ""
        if (KelbIf.isPortConnected()) {
            var found = KelbIf.controllersOnBus()
            for (var i = 0; i < found.length; ++i) {
                if (found[i].error !== undefined) {
                    err = String(found[i].error)
                    continue
                }
                list.push({ id: found[i].id, name: nameOf(found[i].id) })
            }
        }
        if (err !== "")
            status = err
        var pick = list.length > 0 ? 0 : -1
        for (var k = 0; k < list.length; ++k) {
            var st = KelbIf.throttleStatusOf(list[k].id)
            if (st.known === true && st.state !== "off") {
                pick = k
                break
            }
        }
        controllers = list
        chosen = pick
    }

    function stepText() {
        var r = result || {}
        if (!check.running && r.phase !== "done" && r.phase !== "rest" && r.phase !== "wait" && r.phase !== "twist")
            return qsTr("Press Start, then leave the throttle released for two seconds.")
        if (r.phase === "done")
            return r.ok === true ? qsTr("The throttle is good.") : qsTr("The throttle needs a look.")
        if (!check.running)
            return qsTr("Press Start, then leave the throttle released for two seconds.")
        if (r.phase === "wait")
            return qsTr("Now turn it slowly all the way, over about three seconds.")
        if (r.phase === "twist")
            return qsTr("Keep going to the end, then let it go.")
        return qsTr("Leave the throttle released…")
    }

    function v2(x) {
        return Number(x).toFixed(2)
    }

    function rangeText() {
        var r = result || {}
        if (r.phase !== "done")
            return ""
        var text = qsTr("Released it reads %1 V, full %2 V. Fernwick will map %3 to %4 V, and hold the motor off below %5 or above %6 V, where a broken wire puts the signal. Writing this range is what turns the wiring guard on; the stock range leaves it off.")
            .arg(v2(r.rest)).arg(v2(r.full)).arg(v2(r.start)).arg(v2(r.end)).arg(v2(r.min)).arg(v2(r.max))
        var s = r.second
        if (s && s.phase === "done")
            text += " " + qsTr("The second sensor (ADC2) reads %1 V released and %2 V full, mapped %3 to %4 V, so both read the same for the same twist.")
                .arg(v2(s.rest)).arg(v2(s.full)).arg(v2(s.start)).arg(v2(s.end))
        if (r.highCaught === false)
            text += " " + qsTr("Full throttle is close to the most the controller can read, so a broken ground wire would look like full throttle. A throttle on a 5 V supply needs a divider to fix that.")
        return text
    }

    function startOrStop() {
        status = ""
        if (check.running)
            check.stop()
        else
            check.start(chosen >= 0 && chosen < controllers.length ? controllers[chosen].id : -1)
    }

    function write() {
        var err = check.apply()
        status = err === "" ? qsTr("Throttle range written") : err
    }

    Component.onCompleted: {
        check.setKelb(KelbIf)
        load()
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
            spacing: 10

            RowLayout {
                Layout.fillWidth: true
                Label {
                    text: qsTr("Throttle Check")
                    color: SimpleTheme.color("lightText")
                    font.pixelSize: 22
                    font.bold: true
                    Layout.fillWidth: true
                }
                Button {
                    objectName: "throttleDone"
                    text: qsTr("Done")
                    flat: true
                    onClicked: {
                        check.stop()
                        page.done()
                    }
                }
            }
            Label {
                text: qsTr("Keep the wheels off the ground or the motor unpowered: the check only reads the throttle, but a controller set to drive will still drive.")
                color: SimpleTheme.color("normalText")
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            RowLayout {
                visible: page.controllers.length > 1
                Label { text: qsTr("Throttle on"); color: SimpleTheme.color("lightText") }
                ComboBox {
                    M.Material.foreground: SimpleTheme.color("lightText")
                    objectName: "throttleTarget"
                    Layout.fillWidth: true
                    enabled: !check.running
                    model: page.controllers.map(function(c) { return c.name })
                    currentIndex: page.chosen
                    onActivated: function(i) { page.chosen = i }
                }
            }
            CheckBox {
                objectName: "throttleRedundant"
                visible: check.redundantAvailable
                text: qsTr("This throttle has two sensors (ADC1 and ADC2)")
                checked: check.redundant
                onToggled: check.redundant = checked
            }
            Label {
                visible: check.redundantAvailable && check.redundant
                text: qsTr("Both sensors are checked and mapped together, and Fernwick holds the motor off whenever they disagree. ADC2 is then not a brake.")
                color: SimpleTheme.color("normalText")
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            Label {
                objectName: "throttleStep"
                text: page.stepText()
                color: SimpleTheme.color("lightText")
                font.pixelSize: 18
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            RowLayout {
                visible: check.running
                Layout.fillWidth: true
                ProgressBar {
                    from: 0
                    to: 3.3
                    value: check.volts
                    Layout.fillWidth: true
                }
                Label {
                    text: qsTr("%1 V").arg(Number(check.volts).toFixed(2))
                    color: SimpleTheme.color("lightText")
                }
            }
            Repeater {
                model: page.result && page.result.checks ? page.result.checks : []
                Label {
                    text: (modelData.ok === true ? "✓ " : "✗ ") + modelData.what
                    color: SimpleTheme.color("lightText")
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                }
            }
            Label {
                objectName: "throttleRange"
                visible: text !== ""
                text: page.rangeText()
                color: SimpleTheme.color("lightText")
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            RowLayout {
                Button {
                    objectName: "throttleStart"
                    text: check.running ? qsTr("Stop") : page.finished ? qsTr("Again") : qsTr("Start")
                    enabled: page.controllers.length > 0
                    onClicked: page.startOrStop()
                }
                Button {
                    objectName: "throttleWrite"
                    visible: !check.running && page.finished
                    text: page.result && page.result.ok === true ? qsTr("Write") : qsTr("Write Anyway")
                    onClicked: page.write()
                }
            }
            Label {
                objectName: "throttleStatus"
                visible: text !== ""
                text: page.status !== "" ? page.status : check.error
                color: SimpleTheme.color("lightText")
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                Layout.fillWidth: true
            }
        }
    }
}
