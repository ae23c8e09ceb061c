import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material as M
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.simpletheme 1.0
import ".." as Mobile
import Holmer.kelb.motordetect 1.0
import ".." as Mobile

// Motor detection one step at a time, said in words: what each step does,
// what it measured against the motor part, and the settings worked out from
// it. Nothing is written until the rider writes, and only to the target.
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

    property var part: ({})
    property var steps: []
    property var targets: [{ id: -1, name: qsTr("This controller") }]
    property int target: 0
    property string running: ""
    property var results: ({})
    property var derived: ({})
    property var errors: ({})
    property string status: ""
    property bool written: false
    // Volts, to one decimal as the field shows it.
    property real ratedVolts: 0
    property alias detector: detect

    // Resistance and inductance move with temperature (copper about 0.4 % a
    // degree); 17 % off in the flux linkage is a real problem.
    readonly property real rlTolerance: 0.25
    readonly property real fluxTolerance: 0.15

    readonly property var lossChoices: {
        var list = []
        var own = Number(part && part.maxLossW)
        if (own > 0)
            list.push({ name: qsTr("The motor part's figure"), watts: own })
        return list.concat([
            { name: qsTr("Mini outrunner (~75 g)"), watts: 20 },
            { name: qsTr("Small outrunner or inrunner (~200 g)"), watts: 50 },
            { name: qsTr("Medium outrunner (~750 g)"), watts: 120 },
            { name: qsTr("Medium inrunner (~750 g)"), watts: 140 },
            { name: qsTr("E-bike hub motor (~6 kg)"), watts: 150 },
            { name: qsTr("Large motor (~2 kg and up)"), watts: 400 }
        ])
    }
    readonly property real lossWatts: lossBox.currentIndex >= 0 && lossBox.currentIndex < lossChoices.length
                                      ? lossChoices[lossBox.currentIndex].watts : 0
    readonly property string targetName: target >= 0 && target < targets.length ? targets[target].name : ""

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

    // A step still driving the motor stops when the page goes with it.
    MotorDetect {
        id: detect
        onStepDone: function(step, ok, error) {
            page.running = ""
            var e = {}
            for (var k in page.errors)
                e[k] = page.errors[k]
            e[step] = ok ? "" : error
            page.errors = e
            page.refreshFigures()
        }
    }

    function num(x) {
        var n = Number(x)
        return x !== undefined && x !== null && isFinite(n) ? n : 0
    }

    function refreshFigures() {
        results = detect.results()
        derived = detect.derived()
    }

    function ratedFromPart(p) {
        var v = 0
        if (num(p && p.ratedVolts) > 0)
            v = num(p.ratedVolts)
        else if (num(p && p.cells) > 0)
            v = num(p.cells) * 4.2
        return Math.round(v * 10) / 10
    }

    function fig(x, scale, decimals, unit) {
        return num(x) > 0 ? (num(x) * scale).toFixed(decimals) + " " + unit : "—"
    }

    function compareLine(what, measured, expected, tolerance) {
        if (!(num(measured) > 0))
            return ""
        return detect.compare(what, num(measured), num(expected), tolerance).text
    }

    // The part's own flux linkage, else the one its rated kV gives.
    function expectedFlux() {
        var own = num(part && part.fluxLinkageWb)
        if (own > 0)
            return { flux: own, from: "" }
        var kv = num(part && part.kvRpmPerV)
        var pp = num(part && part.polePairs)
        var flux = kv > 0 && pp > 0 ? detect.fluxFromKv(kv, pp) : 0
        return { flux: flux, from: flux > 0 ? qsTr("%1 kV rated, %2 mWb").arg(kv).arg((flux * 1000).toFixed(3)) : "" }
    }

    function fluxCompareLine() {
        var measured = num(results.fluxLinkage)
        if (!(measured > 0))
            return ""
        var e = expectedFlux()
        var text = detect.compare(qsTr("Flux linkage"), measured, e.flux, fluxTolerance).text
        if (e.from !== "")
            text = text.replace(qsTr("the motor part's figure"), e.from)
        return text
    }

    function start(step) {
        status = ""
        detect.setTarget(targets[target] ? targets[target].id : -1)
        var started = false
        if (step === "rl")
            started = detect.measureRL()
        else if (step === "flux")
            started = detect.measureFlux()
        else if (step === "halls")
            started = detect.measureHalls()
        if (started)
            running = step
        else
            status = KelbIf.isPortConnected() ? qsTr("That step cannot start yet") : qsTr("Not connected to a controller")
    }

    function refine() {
        status = ""
        detect.setTarget(targets[target] ? targets[target].id : -1)
        if (detect.measureFluxUnderControl(ratedVolts))
            running = "fluxControl"
        else
            status = qsTr("That step cannot start yet")
    }

    // The currents the write leaves the target with are asked about first,
    // as every write of a motor configuration asks.
    function write() {
        currentCheckQuestion.ask(detect.writeQuestion(), writeNow)
    }

    function writeNow() {
        var err = detect.write()
        refreshFigures()
        status = err === "" ? qsTr("Written") : err
        if (err === "")
            written = true
    }

    function rlText() {
        if (errors.rl)
            return errors.rl
        return qsTr("R %1, L %2").arg(fig(results.r, 1000, 1, "mΩ")).arg(fig(results.l, 1e6, 1, "µH"))
    }

    function fluxText() {
        if (errors.flux)
            return errors.flux
        var text = qsTr("λ %1").arg(fig(results.fluxLinkage, 1000, 3, "mWb"))
        var runs = results.fluxRuns || []
        if (runs.length > 1)
            text += qsTr(", the middle of %1").arg(runs.map(function(r) { return (num(r) * 1000).toFixed(3) }).join(", "))
        return text
    }

    function hallText() {
        if (errors.halls)
            return errors.halls
        var table = results.hallTable || []
        return results.hallOk === true && table.length > 0 ? qsTr("Table %1").arg(table.join(", ")) : "—"
    }

    function refineText() {
        if (errors.fluxControl)
            return errors.fluxControl
        if (!(num(results.fluxControl) > 0))
            return "—"
        var points = (results.fluxControlPoints || []).map(function(p) {
            return qsTr("%1 mWb at %2 ERPM").arg((num(p.fluxLinkage) * 1000).toFixed(3)).arg(Math.round(num(p.erpm)))
        })
        return qsTr("λ %1 mWb at no speed, from %2").arg((num(results.fluxControl) * 1000).toFixed(3)).arg(points.join("; "))
    }

    function derivedText() {
        var d = derived
        if (d.kp === undefined)
            return qsTr("Worked out once R, L and λ are measured.")
        var text = qsTr("Current loop bandwidth %1 rad/s (a %2 µs time constant)").arg(num(d.bandwidth).toFixed(0))
            .arg(detect.timeConstantUs)
            + "\n" + qsTr("KP = L × bandwidth = %1").arg(num(d.kp).toFixed(4))
            + "\n" + qsTr("KI = R × bandwidth = %1").arg(num(d.ki).toFixed(2))
        if (d.observerGain !== undefined)
            text += "\n" + qsTr("Observer gain = 0.001 / λ² = %1").arg(num(d.observerGain).toFixed(2))
        if (d.currentMax !== undefined) {
            if (d.currentKept !== undefined)
                text += "\n" + qsTr("Kept your %1 A limit; the motor could take %2 A at %3 W")
                    .arg(Math.round(num(d.currentKept))).arg(Math.round(num(d.currentMax))).arg(lossWatts)
            else
                text += "\n" + qsTr("Motor current = √(%1 W ÷ R ÷ 1.5) = %2 A, written as the motor's current limits, as the wizard does, unless yours are lower")
                    .arg(lossWatts).arg(num(d.currentMax).toFixed(1))
        }
        return text
    }

    function cancelAndClose() {
        if (running !== "")
            detect.cancel()
        running = ""
        done()
    }

    onPartChanged: ratedVolts = ratedFromPart(part)
    onLossWattsChanged: {
        detect.maxPowerLoss = lossWatts
        refreshFigures()
    }
    Component.onCompleted: {
        detect.setKelb(KelbIf)
        if (KelbIf.isPortConnected()) {
            var list = KelbIf.vehicleControllerList()
            if (list.length > 0)
                targets = list
        }
        ratedVolts = ratedFromPart(part)
        detect.maxPowerLoss = lossWatts
        refreshFigures()
    }

    component Group: ColumnLayout {
        id: group
        property string title
        property string text
        property string result
        property var notes: []
        property string button
        property string busyButton
        property bool busy: false
        property bool ready: true
        property string buttonName
        // Fields of the step, between its text and its button.
        default property alias fields: fieldHolder.data
        signal pressed()
        Layout.fillWidth: true
        spacing: 4
        Label {
            text: group.title
            color: SimpleTheme.color("lightText")
            font.pixelSize: 17
            font.bold: true
            Layout.topMargin: 8
        }
        Label {
            text: group.text
            color: SimpleTheme.color("normalText")
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            Layout.fillWidth: true
        }
        Label {
            visible: group.result !== ""
            text: group.result
            color: SimpleTheme.color("lightText")
            font.bold: true
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            Layout.fillWidth: true
        }
        Repeater {
            model: group.notes.filter(function(n) { return n !== "" })
            Label {
                text: modelData
                color: SimpleTheme.color("lightText")
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                Layout.fillWidth: true
            }
        }
        ColumnLayout {
            id: fieldHolder
            visible: children.length > 0
        }
        Button {
            objectName: group.buttonName
            visible: group.button !== ""
            text: group.busy ? group.busyButton : group.button
            enabled: group.ready
            onClicked: group.pressed()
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
                    text: qsTr("Detect the Motor")
                    color: SimpleTheme.color("lightText")
                    font.pixelSize: 22
                    font.bold: true
                    Layout.fillWidth: true
                }
                Button {
                    objectName: "detectDone"
                    text: qsTr("Done")
                    flat: true
                    onClicked: page.cancelAndClose()
                }
            }
            ComboBox {
                M.Material.foreground: SimpleTheme.color("lightText")
                objectName: "detectTarget"
                Layout.fillWidth: true
                enabled: page.running === ""
                model: page.targets.map(function(t) { return String(t.name) })
                currentIndex: page.target
                onActivated: function(i) { page.target = i }
            }
            Label {
                text: qsTr("How much heat the motor may take sets its current, as the wizard does:")
                color: SimpleTheme.color("lightText")
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            ComboBox {
                M.Material.foreground: SimpleTheme.color("lightText")
                id: lossBox
                objectName: "lossBox"
                Layout.fillWidth: true
                model: page.lossChoices.map(function(c) { return c.name + " — " + c.watts + " W" })
            }
            Label {
                visible: page.steps.length > 0
                text: qsTr("First:")
                color: SimpleTheme.color("lightText")
                font.bold: true
            }
            Repeater {
                model: page.steps
                Label {
                    text: "• " + modelData
                    color: SimpleTheme.color("lightText")
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                }
            }

            Group {
                title: qsTr("1. Resistance and inductance")
                text: qsTr("Short current pulses through the windings, timing how fast the current rises. The motor buzzes but does not turn. Resistance is the heat per amp; inductance sets how hard the current loop can push.")
                result: page.rlText()
                notes: [page.compareLine(qsTr("Resistance"), page.results.r, page.part.resistanceOhm, page.rlTolerance),
                    page.compareLine(qsTr("Inductance"), page.results.l, page.part.inductanceH, page.rlTolerance)]
                buttonName: "measureRL"
                button: qsTr("Measure")
                busyButton: qsTr("Measuring…")
                busy: page.running === "rl"
                ready: page.running === ""
                onPressed: page.start("rl")
            }
            Group {
                title: qsTr("2. Flux linkage")
                text: qsTr("The motor is spun up three times at %1 A without its sensors and the voltage it makes is read: how strong the motor is, volts per unit of speed; the middle reading is kept. The wheel spins by itself, so keep it off the ground; a geared hub only drives forward. On a small fast motor at a high voltage the spin stops at 12000 ERPM with little voltage to read, and the figure is rough.")
                    .arg((page.derived.fluxCurrent !== undefined ? page.num(page.derived.fluxCurrent) : detect.fluxCurrent).toFixed(1))
                result: page.fluxText()
                notes: [page.results.fluxScattered === true
                        ? qsTr("The spins disagree by %1%: the figure is rough. Check it against the motor's rated kV before trusting it.")
                            .arg(Math.round(page.num(page.results.fluxSpread) * 100)) : "",
                    page.fluxCompareLine()]
                buttonName: "measureFlux"
                button: qsTr("Spin and Measure")
                busyButton: qsTr("Spinning…")
                busy: page.running === "flux"
                ready: page.running === "" && page.num(page.results.r) > 0
                onPressed: page.start("flux")
            }
            Group {
                title: qsTr("3. Hall sensors")
                text: qsTr("The motor is turned slowly at %1 A and the hall pattern at each angle is recorded. Skip this on a motor without halls.")
                    .arg(detect.hallCurrent)
                result: page.hallText()
                buttonName: "measureHalls"
                button: qsTr("Find the Halls")
                busyButton: qsTr("Turning…")
                busy: page.running === "halls"
                ready: page.running === ""
                onPressed: page.start("halls")
            }
            Group {
                title: qsTr("4. The control settings")
                text: page.derivedText()
            }
            Label {
                objectName: "detectStatus"
                visible: page.status !== ""
                text: page.status
                color: SimpleTheme.color("lightText")
                font.bold: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                Layout.fillWidth: true
            }
            Button {
                objectName: "detectWrite"
                text: qsTr("Write to %1").arg(page.targetName)
                enabled: page.derived.kp !== undefined && page.derived.observerGain !== undefined && page.running === ""
                onClicked: page.write()
            }
            Group {
                title: qsTr("5. Refine the flux linkage")
                text: qsTr("With the settings written, the motor runs on its own control at three speeds and the flux linkage is read at each. On a fast motor it reads lower the faster it turns, so the line through the three is carried back to no speed. The motor runs at up to half its rated voltage: keep it free to turn.")
                result: page.refineText()
                notes: [page.num(page.results.fluxControl) > 0
                        ? qsTr("This is the motor's flux linkage as closely as it can be measured, and it should agree with the rated kV. It is not always the figure the motor runs best on: a slightly higher one can hold the lowest speeds steadier. Write it to try it, and keep whichever runs better.") : ""]
                buttonName: "measureFluxControl"
                button: qsTr("Run and Measure")
                busyButton: qsTr("Running…")
                busy: page.running === "fluxControl"
                ready: page.running === "" && page.written && page.ratedVolts > 0
                onPressed: page.refine()
                RowLayout {
                    // What became of a typed value stands in place of the
                    // name, as on the touch cards.
                    Label {
                        objectName: "ratedVoltsName"
                        text: ratedField.clampNote !== "" ? ratedField.clampNote : qsTr("Rated voltage")
                        color: SimpleTheme.color(ratedField.clampNote !== "" ? "orange" : "lightText")
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        Layout.maximumWidth: page.width / 2
                    }
                    Mobile.LimitSpinBox {
                        id: ratedField
                        objectName: "ratedVolts"
                        // Tenths of a volt, shown with one decimal; the name
                        // beside it carries the note.
                        scale: 10
                        unit: " V"
                        showsClampNote: false
                        value: Math.round(page.ratedVolts * 10)
                        onValueModified: page.ratedVolts = value / 10
                        from: 0
                        to: 2000
                        textFromValue: function(v) { return (v / 10).toFixed(1) + " V" }
                    }
                }
            }
        }
    }

    Mobile.CurrentCheckQuestion {
        id: currentCheckQuestion
        objectName: "detectCurrentCheckQuestion"
        parent: page
        textColor: SimpleTheme.color("lightText")
        M.Material.theme: page.M.Material.theme
    }
}
