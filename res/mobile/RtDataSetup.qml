import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Controls.Material
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import Holmer.kelb.commands 1.0
import Holmer.kelb.configparams 1.0
import "GaugeMath.js" as GaugeMath

// The speed dashboard: speed, battery, six small gauges of the rider's
// choice, the incline, and odometer, trip and up-time.
Item {
    id: dash
    property bool updateData: true
    property Commands mCommands: KelbIf.commands()
    property ConfigParams mcConf: KelbIf.mcConfig()
    property real consumptionFiltered: 0
    property string lastFault: ""
    property var slotShown: [null, null, null, null, null, null]
    property alias speedGauge: speedGauge
    property alias batteryGauge: batteryGauge
    property alias odometerText: odometerFigure.text
    property alias tripText: tripFigure.text
    property alias upTimeText: upTimeFigure.text
    readonly property real side: Math.min(width, height * 0.62)

    // A caption over its figure, sharing the strip equally with the others.
    component DashFigure: ColumnLayout {
        property string caption
        property alias text: figureText.text
        property alias figureName: figureText.objectName
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        spacing: 4
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            color: Utility.getAppHexColor("lightText")
            font.pixelSize: 10
            text: parent.caption
        }
        Text {
            id: figureText
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            color: Utility.getAppHexColor("lightText")
            textFormat: Text.PlainText
            text: "0.0"
        }
    }

    Component.onCompleted: {
        mCommands.emitEmptySetupValues()
        if (KelbIf.speedDashUseGps())
            KelbIf.startSpeedGps()
    }

    function slotGauge(i) {
        return [slot0, slot1, slot2, slot3, slot4, slot5][i]
    }

    // The colour a slot keeps unless its kind colours by value; only the
    // left top and right top slots differ.
    function slotBaseColor(i) {
        return Utility.getAppHexColor(i === 0 ? "tertiary1" : (i === 2 ? "tertiary3" : "tertiary2"))
    }

    function showSetup(values) {
        var imperial = KelbIf.useImperialUnits()
        var f = GaugeMath.unitFactor(imperial)
        var dashSpeed = KelbIf.dashSpeed(values.speed, values.current_motor / Math.max(values.num_kelbs, 1))
        var speed = dashSpeed.speed
        speedGauge.typeText = dashSpeed.label
        var trip = KelbIf.speedDashUseGps() ? KelbIf.gpsDistance() : values.tachometer_abs

        var now = values.current_in * values.v_in / Math.max(Math.abs(speed * 3.6 * f), 1e-6)
        now = Math.max(-60, Math.min(60, now))
        consumptionFiltered = 0.95 * consumptionFiltered + 0.05 * now

        var p = function(name) { return mcConf.getParamDouble(name) }
        var kinds = GaugeMath.slotKinds(KelbIf.speedDashGauges())
        var shown = slotShown.slice()
        for (var i = 0; i < 6; i++) {
            var g = GaugeMath.smallGauge(kinds[i], values, p, consumptionFiltered, imperial, shown[i])
            var gauge = slotGauge(i)
            gauge.minimumValue = g.min
            gauge.maximumValue = g.max
            gauge.labelStep = g.step
            gauge.tickmarkScale = g.scale
            gauge.tickmarkSuffix = g.suffix
            gauge.unitText = g.unit
            gauge.typeText = g.type
            gauge.value = g.value
            if (kinds[i] === "esc_temp" || kinds[i] === "motor_temp")
                gauge.nibColor = GaugeMath.temperatureColor(g.value, g.warn, Utility.getAppHexColor("red"),
                                                            Utility.getAppHexColor("orange"),
                                                            Utility.getAppHexColor("tertiary2"))
            else if (kinds[i] === "consumption")
                gauge.nibColor = GaugeMath.consumptionColor(g.value, Utility.getAppHexColor("red"),
                                                            Utility.getAppHexColor("orange"),
                                                            Utility.getAppHexColor("tertiary2"))
            else
                gauge.nibColor = slotBaseColor(i)
            shown[i] = { kind: kinds[i], min: g.min, max: g.max }
        }
        slotShown = shown

        var level = values.battery_level * 100
        batteryGauge.value = level
        batteryGauge.nibColor = GaugeMath.batteryColor(level, Utility.getAppHexColor("green"),
                                                       Utility.getAppHexColor("orange"),
                                                       Utility.getAppHexColor("red"))

        // Speed scale from the top speed the motor can reach.
        var rpmMax = GaugeMath.rpmMaxThousands(values.v_in, p("foc_motor_flux_linkage")) * 1000
        var speedFact = Math.max((p("si_motor_poles") / 2) * 60 * p("si_gear_ratio")
                                 / (p("si_wheel_diameter") * Math.PI), 1e-3)
        var top = Math.ceil(3.6 * rpmMax / speedFact * f / 10) * 10
        var negative = KelbIf.speedGaugeUseNegativeValues()
        if (top > 0 && (top > speedGauge.maximumValue || top < 0.6 * speedGauge.maximumValue
                        || negative !== (speedGauge.minimumValue < 0))) {
            var step = Math.ceil(top / 100) * 10
            if (top / step > 30)
                step = top / 30
            speedGauge.labelStep = step
            speedGauge.maximumValue = top
            speedGauge.minimumValue = negative ? -top : 0
        }
        var shownSpeed = speed * 3.6 * f
        speedGauge.value = negative ? shownSpeed : Math.abs(shownSpeed)
        speedGauge.unitText = GaugeMath.speedUnit(imperial)

        var avg = (values.watt_hours - values.watt_hours_charged) / Math.max(values.tachometer_abs / 1000, 1e-10) / f
        avgText.text = avg < 999 ? avg.toFixed(1) : "\u221E"
        avgBox.visible = kinds[4] === "consumption"

        var shows = KelbIf.speedDashBatteryShows()
        if (shows === "voltage") {
            batteryBig.text = values.v_in.toFixed(1)
            batteryUnit.text = "VOLTS"
            batterySmall.text = level.toFixed(0) + " %"
        } else if (shows === "percent") {
            batteryBig.text = level.toFixed(0) + " %"
            batteryUnit.text = ""
            batterySmall.text = values.v_in.toFixed(1) + " V"
        } else {
            var range = values.battery_wh / Math.max(avg, 1e-10)
            batteryBig.text = range < 999 ? range.toFixed(1) : "\u221E"
            batteryUnit.text = imperial ? "MI\nRANGE" : "KM\nRANGE"
            batterySmall.text = level.toFixed(0) + " %"
        }

        upTimeFigure.text = GaugeMath.hms(values.uptime_ms)
        odometerFigure.text = (values.odometer * f / 1000).toFixed(1)
        tripFigure.text = (trip * f / 1000).toFixed(1)

        if (GaugeMath.faultToPost(values.fault_str, lastFault))
            KelbIf.emitStatusMessage(values.fault_str, false)
        lastFault = values.fault_str
    }

    Connections {
        target: mCommands
        enabled: dash.updateData
        function onValuesSetupReceived(values, mask) { showSetup(values) }
        function onValuesImuReceived(values, mask) {
            incline.percent = Math.tan(values.pitch) * 100
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 5
        spacing: 4

        RowLayout {
            Layout.fillWidth: true
            CustomGauge {
                id: slot0
                Layout.preferredWidth: dash.side / 3.4
                Layout.preferredHeight: dash.side / 3.4
            }
            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: dash.side / 3.4
                CustomGauge {
                    id: slot1
                    anchors.centerIn: parent
                    width: Math.min(parent.width, dash.side / 3.4)
                }
            }
            CustomGauge {
                id: slot2
                Layout.preferredWidth: dash.side / 3.4
                Layout.preferredHeight: dash.side / 3.4
            }
        }

        RowLayout {
            Layout.fillWidth: true
            CustomGauge {
                id: speedGauge
                objectName: "speedGauge"
                Layout.preferredWidth: dash.side * 0.62
                Layout.preferredHeight: dash.side * 0.62
                minAngle: -225
                maxAngle: 45
                minimumValue: 0
                maximumValue: 60
                labelStep: 10
                unitText: GaugeMath.speedUnit(KelbIf.useImperialUnits())

                RoundButton {
                    // As ShadowButton: no layers where the renderer cannot draw them.
                    Material.background: GraphicsInfo.api === GraphicsInfo.Unknown
                                         || GraphicsInfo.api === GraphicsInfo.Software ? "transparent" : undefined
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    icon.source: "qrc" + Utility.getThemePath() + "icons/Settings-96.png"
                    onClicked: settingsDialog.openFilled()
                }
            }
            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: dash.side * 0.36
                CustomGauge {
                    id: batteryGauge
                    objectName: "batteryGauge"
                    anchors.centerIn: parent
                    width: Math.min(parent.width, dash.side * 0.36)
                    minAngle: -225
                    maxAngle: 45
                    minimumValue: 0
                    maximumValue: 100
                    centerTextVisible: false
                }
                Column {
                    anchors.centerIn: batteryGauge
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        color: Utility.getAppHexColor("lightText")
                        font.pixelSize: Math.max(8, batteryGauge.width * 0.06)
                        text: "BATTERY"
                    }
                    Text {
                        id: batteryBig
                        objectName: "batteryBig"
                        anchors.horizontalCenter: parent.horizontalCenter
                        color: Utility.getAppHexColor("lightText")
                        font.pixelSize: Math.max(8, batteryGauge.width * 0.15)
                        textFormat: Text.PlainText
                    }
                    Text {
                        id: batteryUnit
                        anchors.horizontalCenter: parent.horizontalCenter
                        horizontalAlignment: Text.AlignHCenter
                        color: Utility.getAppHexColor("lightText")
                        font.pixelSize: Math.max(8, batteryGauge.width * 0.06)
                        textFormat: Text.PlainText
                    }
                    Text {
                        id: batterySmall
                        anchors.horizontalCenter: parent.horizontalCenter
                        color: Utility.getAppHexColor("lightText")
                        font.pixelSize: Math.max(8, batteryGauge.width * 0.06)
                        textFormat: Text.PlainText
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            CustomGauge {
                id: slot3
                Layout.preferredWidth: dash.side / 3.4
                Layout.preferredHeight: dash.side / 3.4
            }
            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: dash.side / 3.4
                CustomGauge {
                    id: slot4
                    anchors.centerIn: parent
                    width: Math.min(parent.width, dash.side / 3.4)
                }
                Column {
                    id: avgBox
                    anchors.horizontalCenter: slot4.horizontalCenter
                    anchors.bottom: slot4.bottom
                    visible: false
                    Text {
                        id: avgText
                        anchors.horizontalCenter: parent.horizontalCenter
                        color: Utility.getAppHexColor("lightText")
                        textFormat: Text.PlainText
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        color: Utility.getAppHexColor("lightText")
                        font.pixelSize: 9
                        text: "AVG"
                    }
                }
            }
            CustomGauge {
                id: slot5
                Layout.preferredWidth: dash.side / 3.4
                Layout.preferredHeight: dash.side / 3.4
            }
        }

        // Each figure stands under its own caption.
        RowLayout {
            Layout.fillWidth: true
            Item {
                id: incline
                property real percent: 0
                Layout.preferredWidth: 90
                Layout.preferredHeight: 30
                Rectangle {
                    anchors.left: parent.left
                    anchors.leftMargin: 4
                    anchors.verticalCenter: parent.verticalCenter
                    width: 44
                    height: 3
                    color: Utility.getAppHexColor("lightText")
                    rotation: -Math.atan(incline.percent / 100) * 180 / Math.PI
                    Behavior on rotation {
                        NumberAnimation {
                            duration: 1000
                        }
                    }
                }
                Text {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    color: Utility.getAppHexColor("lightText")
                    textFormat: Text.PlainText
                    text: Math.round(incline.percent) + " %"
                }
            }
            DashFigure {
                id: odometerFigure
                caption: qsTr("ODOMETER")
                figureName: "odometerText"
            }
            DashFigure {
                id: tripFigure
                caption: qsTr("TRIP")
                figureName: "dashTripText"
            }
            DashFigure {
                id: upTimeFigure
                caption: qsTr("UP-TIME")
                figureName: "upTimeText"
                text: "00:00:00"
            }
        }
        Item {
            Layout.fillHeight: true
        }
    }

    Dialog {
        background: DialogPanel {}
        id: settingsDialog
        parent: Overlay.overlay
        modal: true
        standardButtons: Dialog.Ok | Dialog.Cancel
        width: parent ? Math.min(parent.width - 20, 500) : 300
        height: parent ? parent.height - 40 : 400
        x: parent ? (parent.width - width) / 2 : 0
        y: 20
        Overlay.modal: ModalShade {}

        function openFilled() {
            odoBox.value = Math.round(Number(odometerFigure.text) * 100)
            negBox.checked = KelbIf.speedGaugeUseNegativeValues()
            gpsBox.checked = KelbIf.speedDashUseGps()
            scaledBox.checked = KelbIf.speedDashGpsScaled()
            freeBox.checked = KelbIf.speedDashFreewheel()
            var shows = KelbIf.speedDashBatteryShows()
            showsBox.currentIndex = Math.max(0, ["range", "voltage", "percent"].indexOf(shows))
            var kinds = GaugeMath.slotKinds(KelbIf.speedDashGauges())
            for (var i = 0; i < 6; i++)
                slotBoxes.itemAt(i).currentIndex = GaugeMath.smallKinds.indexOf(kinds[i])
            open()
        }

        onAccepted: {
            KelbIf.setSpeedGaugeUseNegativeValues(negBox.checked)
            KelbIf.setSpeedDashUseGps(gpsBox.checked)
            KelbIf.setSpeedDashGpsScaled(scaledBox.checked)
            KelbIf.setSpeedDashFreewheel(freeBox.checked)
            KelbIf.setSpeedDashBatteryShows(["range", "voltage", "percent"][showsBox.currentIndex])
            if (gpsBox.checked)
                KelbIf.startSpeedGps()
            else
                KelbIf.stopSpeedGps()
            var kinds = []
            for (var i = 0; i < 6; i++)
                kinds.push(GaugeMath.smallKinds[slotBoxes.itemAt(i).currentIndex])
            KelbIf.setSpeedDashGauges(kinds)
            mCommands.emitEmptySetupValues()
        }

        ScrollView {
            anchors.fill: parent
            contentWidth: availableWidth
            ColumnLayout {
                width: parent.width
                GroupBox {
                    Layout.fillWidth: true
                    title: qsTr("Update Odometer")
                    RowLayout {
                        anchors.fill: parent
                        LimitSpinBox {
                            id: odoBox
                            Layout.fillWidth: true
                            from: 0
                            to: 2000000000
                            // Hundredths of the distance unit.
                            scale: 100
                            textFromValue: function(v) { return (v / 100).toFixed(2) }
                        }
                        ShadowButton {
                            text: qsTr("Set")
                            onClicked: {
                                var f = GaugeMath.unitFactor(KelbIf.useImperialUnits())
                                mCommands.setOdometer(Math.round(odoBox.value / 100 * 1000 / f))
                            }
                        }
                    }
                }
                GroupBox {
                    Layout.fillWidth: true
                    title: qsTr("Settings")
                    ColumnLayout {
                        anchors.fill: parent
                        CheckBox {
                            id: negBox
                            text: qsTr("Use Negative Speed")
                        }
                        CheckBox {
                            id: gpsBox
                            visible: KelbIf.gpsAvailable()
                            text: qsTr("Speed and Trip from Phone GPS")
                        }
                        CheckBox {
                            id: scaledBox
                            enabled: gpsBox.checked
                            text: qsTr("Smooth with Motor Speed, Scaled to GPS")
                        }
                        CheckBox {
                            id: freeBox
                            Layout.leftMargin: 20
                            enabled: gpsBox.checked && scaledBox.checked
                            text: qsTr("Motor Freewheels (Geared Hub or Mid Drive)")
                        }
                        RowLayout {
                            Label {
                                text: qsTr("Battery gauge shows")
                            }
                            ComboBox {
                                id: showsBox
                                Layout.fillWidth: true
                                model: [qsTr("Range"), qsTr("Voltage"), qsTr("Percent")]
                            }
                        }
                    }
                }
                GroupBox {
                    Layout.fillWidth: true
                    title: qsTr("Small Gauges")
                    GridLayout {
                        anchors.fill: parent
                        columns: 2
                        Repeater {
                            id: slotBoxes
                            model: [qsTr("Top left"), qsTr("Top middle"), qsTr("Top right"), qsTr("Bottom left"),
                                    qsTr("Bottom middle"), qsTr("Bottom right")]
                            ComboBox {
                                required property string modelData
                                Layout.fillWidth: true
                                displayText: modelData + ": " + currentText
                                model: GaugeMath.smallKindLabels
                            }
                        }
                    }
                }
            }
        }
    }
}
