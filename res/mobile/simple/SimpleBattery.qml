import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material as M
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.simpletheme 1.0
import "BatteryJudge.js" as BatteryJudge
import "../LimitNote.js" as LimitNote

// What protects the pack, asked in plain questions and judged against what
// the controllers can draw together.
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

    property real drawA: 0
    property int controllerCount: 0
    property string status: ""
    property string bms: "unknown"
    property real bmsA: 0
    property string fuse: "unknown"
    property real fuseA: 0
    readonly property var verdict: BatteryJudge.judge({ bms: bms, bmsA: bmsA, fuse: fuse, fuseA: fuseA }, drawA)

    readonly property var bmsAnswers: ["unknown", "yes", "bypassed", "no"]
    readonly property var fuseAnswers: ["unknown", "fuse", "breaker", "none"]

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
        var draw = 0
        var count = 0
        if (KelbIf.isPortConnected()) {
            var list = KelbIf.controllersOnBus()
            for (var i = 0; i < list.length; ++i) {
                if (list[i].error !== undefined)
                    continue
                draw += Number(list[i].batteryMax) || 0
                ++count
            }
        }
        drawA = draw
        controllerCount = count
    }

    function drawText() {
        if (drawA <= 0)
            return qsTr("Not connected: the answers are judged on their own.")
        if (controllerCount === 1)
            return qsTr("The controller can draw %1 A from the battery.").arg(Math.round(drawA))
        return qsTr("The %1 controllers can draw %2 A from the battery together.").arg(controllerCount)
            .arg(Math.round(drawA))
    }

    function levelText(level) {
        if (level === "unsafe")
            return qsTr("Unsafe to ride as it is")
        if (level === "check")
            return qsTr("Worth a look")
        return qsTr("Looks right")
    }

    function mark(level) {
        return level === "ok" ? "✓ " : level === "unsafe" ? "✗ " : "• "
    }

    function lowerCurrent() {
        var err = KelbIf.setBatteryCurrentTotal(verdict.suggestA)
        status = err === "" ? qsTr("Battery current set") : err
        load()
    }

    Component.onCompleted: load()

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
                    text: qsTr("Battery Safety")
                    color: SimpleTheme.color("lightText")
                    font.pixelSize: 22
                    font.bold: true
                    Layout.fillWidth: true
                }
                Button {
                    objectName: "batteryDone"
                    text: qsTr("Done")
                    flat: true
                    onClicked: page.done()
                }
            }

            Label {
                objectName: "batteryDraw"
                text: page.drawText()
                color: SimpleTheme.color("lightText")
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            Label {
                text: qsTr("If the vehicle can run on one of several packs alone, answer for the smallest.")
                color: SimpleTheme.color("normalText")
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }

            GridLayout {
                columns: 2
                Layout.fillWidth: true
                columnSpacing: 10

                Label { text: qsTr("BMS"); color: SimpleTheme.color("lightText") }
                ComboBox {
                    M.Material.foreground: SimpleTheme.color("lightText")
                    objectName: "bmsBox"
                    Layout.fillWidth: true
                    model: [qsTr("Don't know"), qsTr("Yes, the motor's current goes through it"),
                        qsTr("Yes, but bypassed for the motor"), qsTr("No BMS")]
                    currentIndex: Math.max(0, page.bmsAnswers.indexOf(page.bms))
                    onActivated: function(i) { page.bms = page.bmsAnswers[i] }
                }
                // What became of a typed value stands in place of the name,
                // as on the touch cards.
                Label {
                    objectName: "bmsRatingName"
                    text: bmsRating.clampNote !== "" ? bmsRating.clampNote : qsTr("BMS rating")
                    color: SimpleTheme.color(bmsRating.clampNote !== "" ? "orange" : "lightText")
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    Layout.maximumWidth: page.width / 2
                }
                SpinBox {
                    id: bmsRating
                    objectName: "bmsRating"
                    from: 0
                    to: 500
                    editable: true
                    enabled: page.bms === "yes"
                    property string clampNote: ""
                    valueFromText: function(text, locale) {
                        var n = Number.fromLocaleString(locale, text)
                        clampNote = LimitNote.note(n, n, from, to, "", String)
                        return Math.max(from, Math.min(to, n))
                    }
                    value: page.bmsA
                    onValueModified: page.bmsA = value
                }
                Label { text: qsTr("Fuse"); color: SimpleTheme.color("lightText") }
                ComboBox {
                    M.Material.foreground: SimpleTheme.color("lightText")
                    objectName: "fuseBox"
                    Layout.fillWidth: true
                    model: [qsTr("Don't know"), qsTr("A fuse"), qsTr("A breaker"), qsTr("None")]
                    currentIndex: Math.max(0, page.fuseAnswers.indexOf(page.fuse))
                    onActivated: function(i) { page.fuse = page.fuseAnswers[i] }
                }
                // What became of a typed value stands in place of the name,
                // as on the touch cards.
                Label {
                    objectName: "fuseRatingName"
                    text: fuseRating.clampNote !== "" ? fuseRating.clampNote : qsTr("Its rating")
                    color: SimpleTheme.color(fuseRating.clampNote !== "" ? "orange" : "lightText")
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    Layout.maximumWidth: page.width / 2
                }
                SpinBox {
                    id: fuseRating
                    objectName: "fuseRating"
                    from: 0
                    to: 500
                    editable: true
                    enabled: page.fuse === "fuse" || page.fuse === "breaker"
                    property string clampNote: ""
                    valueFromText: function(text, locale) {
                        var n = Number.fromLocaleString(locale, text)
                        clampNote = LimitNote.note(n, n, from, to, "", String)
                        return Math.max(from, Math.min(to, n))
                    }
                    value: page.fuseA
                    onValueModified: page.fuseA = value
                }
            }

            Label {
                objectName: "batteryVerdict"
                text: page.levelText(page.verdict.level)
                color: page.verdict.level === "unsafe" ? "#e0533a" : SimpleTheme.color("lightText")
                font.pixelSize: 18
                font.bold: true
            }
            Repeater {
                model: page.verdict.points
                Label {
                    text: page.mark(modelData.level) + modelData.what
                    color: SimpleTheme.color("lightText")
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                }
            }
            Button {
                objectName: "batteryLower"
                visible: page.verdict.suggestA > 0 && page.verdict.suggestA < page.drawA
                text: qsTr("Set the controllers to %1 A together").arg(page.verdict.suggestA)
                onClicked: page.lowerCurrent()
            }
            Label {
                objectName: "batteryStatus"
                visible: page.status !== ""
                text: page.status
                color: SimpleTheme.color("lightText")
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                Layout.fillWidth: true
            }
        }
    }
}
