import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import Holmer.kelb.hwinputs 1.0 as Inputs

// Throttle, brake, PPM, kill switch, halls, encoder and CAN IO nodes, read
// through the same model the desktop page shows.
Item {
    id: inputsPage
    property bool updateData: true
    property string result: ""
    property alias model: inputs
    readonly property color textColor: Utility.getAppHexColor("lightText")
    readonly property color noteColor: Utility.getAppHexColor("orange")

    function f(x, d) {
        return Number(x).toFixed(d)
    }

    function recordedText(rec, d, unit) {
        if (!rec || !rec.have)
            return qsTr("Recorded: nothing yet")
        return "Recorded: " + f(rec.min, d) + " / rest " + f(rec.rest, d) + " / " + f(rec.max, d) + " " + unit
    }

    function killText(s) {
        if (!s.known)
            return "Kill switch: - (" + s.killMode + ")"
        var state = s.kill ? (s.killEnabled ? "KILL ACTIVE" : "KILL ACTIVE, set by a script") : "run"
        return "Kill switch: " + state + " (" + s.killMode + ")   timeout: " + (s.timeout ? "yes" : "no")
    }

    function hallStateText(h) {
        if (!h.reading)
            return "Not reading"
        if (h.error && h.error !== "")
            return h.error
        if (!h.known)
            return "Waiting..."
        return "State " + h.state + " (" + h.bitsText + ")" + (h.angle >= 0 ? ", " + f(h.angle, 0) + " deg" : "")
    }

    function guardText(g) {
        if (g.known) {
            var seen = g.seen === true
            return "Guard " + g.state + ", fault " + g.fault + ", seen "
                    + (seen ? f(g.seenMin, 2) + "-" + f(g.seenMax, 2) + " V" : "-")
        }
        return g.reply !== undefined ? qsTr("No throttle_status on this firmware") : ""
    }

    Inputs.HwInputs {
        id: inputs
        objectName: "hwInputsModel"
        active: inputsPage.updateData && inputsPage.visible
        Component.onCompleted: setKelb(KelbIf)
    }

    component Bar: Item {
        property real percent: 0
        property bool twoSided: false
        Layout.fillWidth: true
        Layout.preferredHeight: 12
        Rectangle {
            anchors.fill: parent
            color: Utility.getAppHexColor("normalBackground")
        }
        Rectangle {
            readonly property real p: Math.max(-100, Math.min(100, parent.percent)) / 100
            height: parent.height
            x: parent.twoSided ? parent.width / 2 + Math.min(0, p) * parent.width / 2 : 0
            width: parent.twoSided ? Math.abs(p) * parent.width / 2 : Math.max(0, p) * parent.width
            color: Utility.getAppHexColor("lightAccent")
        }
    }

    component Line: Text {
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        color: inputsPage.textColor
        textFormat: Text.PlainText
        font.family: "DejaVu Sans Mono"
    }

    ScrollView {
        anchors.fill: parent
        anchors.margins: 8
        contentWidth: availableWidth

        ColumnLayout {
            width: parent.width
            spacing: 6

            GroupBox {
                Layout.fillWidth: true
                title: qsTr("Throttle and brake (ADC app)")
                ColumnLayout {
                    anchors.fill: parent
                    Line {
                        text: "App: " + inputs.adc.app + "    Control: " + (inputs.adc.ctrlType ? inputs.adc.ctrlType : "-")
                    }
                    Line {
                        objectName: "adc1Line"
                        text: "ADC1  " + (inputs.adc.known ? f(inputs.adc.ch1.volts, 3) + " V   "
                                                            + f(inputs.adc.ch1.percent, 1) + " %" : "- V")
                    }
                    Bar {
                        percent: inputs.adc.known ? inputs.adc.ch1.percent : 0
                        twoSided: inputs.adc.center === true
                    }
                    Line {
                        text: "Set: " + f(inputs.adc.ch1.start, 2) + " / "
                              + (inputs.adc.center ? f(inputs.adc.ch1.center, 2) + " / " : "")
                              + f(inputs.adc.ch1.end, 2) + " V   allowed " + f(inputs.adc.ch1.min, 2) + "-"
                              + f(inputs.adc.ch1.max, 2) + " V"
                    }
                    Line {
                        text: recordedText(inputs.adc.ch1.rec, 2, "V")
                    }
                    Line {
                        text: "ADC2  " + (inputs.adc.known ? f(inputs.adc.ch2.volts, 3) + " V   "
                                                            + f(inputs.adc.ch2.percent, 1) + " %" : "- V")
                    }
                    Bar {
                        percent: inputs.adc.known ? inputs.adc.ch2.percent : 0
                    }
                    Line {
                        text: "Set: " + f(inputs.adc.ch2.start, 2) + " / " + f(inputs.adc.ch2.end, 2) + " V"
                    }
                    Line {
                        text: recordedText(inputs.adc.ch2.rec, 2, "V")
                    }
                    Line {
                        visible: text !== ""
                        color: inputsPage.noteColor
                        text: inputs.adc.note ? inputs.adc.note : ""
                    }
                    Flow {
                        Layout.fillWidth: true
                        spacing: 4
                        Button {
                            text: qsTr("Record again")
                            onClicked: inputs.resetRecording()
                        }
                        Button {
                            text: qsTr("Set ADC1")
                            onClicked: {
                                var r = inputs.applyAdc1()
                                result = r === "" ? qsTr("ADC1 range written.") : r
                            }
                        }
                        Button {
                            text: qsTr("Set ADC2")
                            onClicked: {
                                var r = inputs.applyAdc2()
                                result = r === "" ? qsTr("ADC2 range written.") : r
                            }
                        }
                        Button {
                            text: qsTr("Guard")
                            onClicked: inputs.readGuard()
                        }
                    }
                    Line {
                        visible: text !== ""
                        text: guardText(inputs.guard)
                    }
                    Line {
                        objectName: "inputsResult"
                        visible: text !== ""
                        color: inputsPage.noteColor
                        text: inputsPage.result
                    }
                }
            }

            GroupBox {
                Layout.fillWidth: true
                title: qsTr("PPM input")
                ColumnLayout {
                    anchors.fill: parent
                    Line {
                        text: inputs.ppm.known ? f(inputs.ppm.ms, 3) + " ms   " + f(inputs.ppm.percent, 1) + " %"
                                               : "- ms"
                    }
                    Bar {
                        percent: inputs.ppm.known ? inputs.ppm.percent : 0
                        twoSided: true
                    }
                    Line {
                        text: "Set: " + f(inputs.ppm.start, 3) + " / " + f(inputs.ppm.center, 3) + " / "
                              + f(inputs.ppm.end, 3) + " ms"
                    }
                    Line {
                        text: recordedText(inputs.ppm.rec, 3, "ms")
                    }
                    Line {
                        visible: text !== ""
                        color: inputsPage.noteColor
                        text: inputs.ppm.note ? inputs.ppm.note : ""
                    }
                    Button {
                        text: qsTr("Set PPM")
                        onClicked: {
                            var r = inputs.applyPpm()
                            result = r === "" ? qsTr("PPM range written.") : r
                        }
                    }
                }
            }

            GroupBox {
                Layout.fillWidth: true
                title: qsTr("Kill switch and status")
                ColumnLayout {
                    anchors.fill: parent
                    Line {
                        objectName: "killLine"
                        font.bold: inputs.safety.known === true && inputs.safety.kill === true
                        text: killText(inputs.safety)
                    }
                    Line {
                        visible: inputs.safety.known === true
                        text: "Fault: " + inputs.safety.fault + "   ERPM " + f(inputs.safety.rpm, 0) + "   tacho "
                              + inputs.safety.tacho
                    }
                }
            }

            GroupBox {
                Layout.fillWidth: true
                title: qsTr("Hall sensors")
                ColumnLayout {
                    anchors.fill: parent
                    CheckBox {
                        text: qsTr("Read halls (REPL, bench only)")
                        checked: inputs.hallReading
                        onToggled: inputs.hallReading = checked
                    }
                    RowLayout {
                        Repeater {
                            model: 3
                            Rectangle {
                                required property int index
                                width: 40
                                height: 24
                                border.color: inputsPage.textColor
                                color: inputs.hall.bits && inputs.hall.bits[index] === 1
                                       ? Utility.getAppHexColor("lightAccent") : "transparent"
                                Text {
                                    anchors.centerIn: parent
                                    color: inputsPage.textColor
                                    text: "H" + (parent.index + 1)
                                }
                            }
                        }
                    }
                    Line {
                        text: hallStateText(inputs.hall)
                    }
                    Line {
                        text: "Turn the wheel slowly by hand. "
                              + (inputs.hall.recent ? inputs.hall.recent.join(" > ") : "")
                    }
                    Line {
                        visible: text !== ""
                        text: inputs.hall.verdict ? inputs.hall.verdict.join("\n") : ""
                    }
                    Button {
                        text: qsTr("Start over")
                        onClicked: inputs.resetHall()
                    }
                }
            }

            GroupBox {
                Layout.fillWidth: true
                title: qsTr("Encoder")
                ColumnLayout {
                    anchors.fill: parent
                    CheckBox {
                        text: qsTr("Stream the encoder angle")
                        checked: inputs.encoderReading
                        onToggled: inputs.encoderReading = checked
                    }
                    Line {
                        text: (inputs.encoder.known ? f(inputs.encoder.deg, 1) + " deg" : "-") + "   "
                              + inputs.encoder.sensorMode
                    }
                }
            }

            GroupBox {
                Layout.fillWidth: true
                title: qsTr("CAN IO nodes (Brelon IO)")
                ColumnLayout {
                    anchors.fill: parent
                    RowLayout {
                        TextField {
                            Layout.fillWidth: true
                            placeholderText: qsTr("CAN IDs, e.g. 12 13")
                            text: inputs.nodeIds
                            onEditingFinished: inputs.nodeIds = text
                        }
                        Button {
                            text: qsTr("Find")
                            onClicked: inputs.findNodes()
                        }
                    }
                    Repeater {
                        model: inputs.nodes
                        ColumnLayout {
                            required property var modelData
                            Layout.fillWidth: true
                            Line {
                                font.bold: true
                                text: "CAN " + modelData.canId + "  node " + modelData.nodeText
                                      + (modelData.heard ? "" : "  - not heard")
                            }
                            Repeater {
                                model: modelData.pins
                                Line {
                                    required property var modelData
                                    color: modelData.fault ? inputsPage.noteColor : inputsPage.textColor
                                    text: modelData.pin + "  " + modelData.function
                                          + (modelData.reading !== "" ? "  " + modelData.reading : "") + "  "
                                          + f(modelData.volts, 2) + " V"
                                }
                            }
                            Line {
                                visible: modelData.haveStatus === true
                                text: "brake " + modelData.brake + ", kill " + modelData.kill + ", switches "
                                      + modelData.switches
                            }
                            Line {
                                visible: text !== ""
                                color: inputsPage.noteColor
                                text: modelData.problems ? modelData.problems.join("\n") : ""
                            }
                        }
                    }
                }
            }
        }
    }
}
