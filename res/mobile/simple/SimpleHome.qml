import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material as M
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.simpletheme 1.0
import Holmer.kelb.simpletrip 1.0

// The home screen: what a rider checks at a glance, and the way to every
// task, with the full interface always in view.
Rectangle {
    id: home
    objectName: "simpleHome"

    signal advancedRequested()
    signal setupRequested()
    signal ridingRequested()
    signal healthRequested()
    signal ridesRequested()
    signal packagesRequested()
    signal connectRequested()
    signal dashRequested()
    signal dynoRequested()

    property string packLine: ""
    property var modeNow: ({ name: "", legal: false })
    property string portName: KelbIf.getConnectedPortName()
    property int packagePages: KelbIf.qmlAppCount()
    property bool linkUp: KelbIf.isPortConnected()

    property string speedText: "0"
    property string unitText: KelbIf.useImperialUnits() ? "mph" : "km/h"
    property string batteryText: "-"
    property string powerText: "-"
    property real tripKm: 0
    property string healthText: qsTr("No faults")
    property bool faulted: false
    // Follows the setting: a change made while the page stands shows at once.
    property bool imperial: KelbIf.useImperialUnits()

    color: SimpleTheme.color("darkBackground")
    // The controls take the theme's colours (the palette in the plain styles,
    // the foreground in Material), night ones included, so no button text
    // spoils night vision.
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
    M.Material.foreground: SimpleTheme.color("lightText")

    Component.onCompleted: refreshMode()

    function refreshMode() {
        var name = KelbIf.rideModeNow()
        var found = { name: name, legal: false }
        var modes = KelbIf.rideModes()
        // The last one of that name, as the ride controls pick it.
        for (var i = 0; i < modes.length; ++i) {
            if (modes[i] && modes[i].name === name)
                found = modes[i]
        }
        modeNow = found
    }

    function showValues(values) {
        var k = imperial ? 0.621371192 : 1.0
        var shown = KelbIf.dashSpeed(values.speed, values.current_motor / Math.max(values.num_kelbs, 1))
        speedText = String(Math.round(Math.abs(shown.speed * 3.6 * k)))
        unitText = (imperial ? "mph" : "km/h") + (shown.label !== "Speed" ? " · " + shown.label : "")
        batteryText = Math.round(values.battery_level * 100) + "%"
        powerText = (values.current_in * values.v_in / 1000).toFixed(1) + " kW"
        var tripM = SimpleTrip.update(values)
        // A freewheeling hub's motor stops while coasting; GPS does not.
        if (KelbIf.speedDashUseGps())
            tripM = KelbIf.gpsDistance()
        tripKm = tripM * k / 1000
        faulted = values.fault_str !== "FAULT_CODE_NONE"
        healthText = faulted ? String(values.fault_str).replace(/^FAULT_CODE_/, "") : qsTr("No faults")
        packLine = Math.round(values.battery_level * 100) + "%  " + Number(values.v_in).toFixed(1) + "V"
    }

    Connections {
        target: KelbIf.commands()
        enabled: home.visible
        function onValuesSetupReceived(values, mask) { home.showValues(values) }
    }

    Connections {
        target: KelbIf
        function onPortConnectedChanged() {
            home.portName = KelbIf.getConnectedPortName()
            home.linkUp = KelbIf.isPortConnected()
        }
        function onQmlLoadDone() { home.packagePages = KelbIf.qmlAppCount() }
        function onUseImperialUnitsChanged(on) {
            home.imperial = on
            home.unitText = on ? "mph" : "km/h"
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        // The link's name beside the header's marks while it fits there, on
        // a line of its own above them when it does not: the host and port
        // at its end are what the rider reads, and are never cut off.
        GridLayout {
            id: header
            Layout.fillWidth: true
            readonly property bool portFits: width - marks.implicitWidth - columnSpacing >= portLabel.implicitWidth
            columns: portFits ? 2 : 1
            columnSpacing: 8
            rowSpacing: 4

            Text {
                id: portLabel
                objectName: "homePortName"
                Layout.fillWidth: true
                text: home.portName
                color: SimpleTheme.color("lightText")
                font.pixelSize: 17
                // Only a name longer than the whole width wraps.
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            RowLayout {
                id: marks
                Layout.alignment: Qt.AlignRight
                spacing: 8

                Text {
                    text: "PREVIEW"
                    color: SimpleTheme.color("orange")
                    font.pixelSize: 11
                    font.bold: true
                    font.letterSpacing: 2
                }
                Rectangle {
                    objectName: "modeChip"
                    visible: home.modeNow && String(home.modeNow.name || "") !== ""
                    Layout.preferredHeight: 28
                    Layout.preferredWidth: modeName.implicitWidth + 24
                    radius: 14
                    color: SimpleTheme.modeColor(home.modeNow)
                    Text {
                        id: modeName
                        anchors.centerIn: parent
                        text: home.modeNow ? String(home.modeNow.name || "") : ""
                        color: "white"
                        font.pixelSize: 14
                        font.bold: true
                        textFormat: Text.PlainText
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: home.ridingRequested()
                    }
                }
                SimpleFlatButton {
                    objectName: "nightToggle"
                    text: SimpleTheme.night ? "\u2600" : "\u263E"
                    onClicked: SimpleTheme.night = !SimpleTheme.night
                }
                Button {
                    objectName: "homeConnect"
                    visible: !home.linkUp
                    highlighted: true
                    text: qsTr("Connect")
                    onClicked: home.connectRequested()
                }
                SimpleFlatButton {
                    objectName: "homeAdvanced"
                    text: qsTr("Advanced")
                    onClicked: home.advancedRequested()
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            visible: SimpleTheme.night
            Text {
                text: qsTr("Dim")
                color: SimpleTheme.color("lightText")
                font.pixelSize: 15
            }
            Slider {
                objectName: "dimSlider"
                Layout.fillWidth: true
                from: 0
                to: 0.85
                value: SimpleTheme.dim
                onMoved: SimpleTheme.dim = value
            }
        }

        Item {
            id: speedArea
            Layout.fillWidth: true
            Layout.fillHeight: true

            Column {
                anchors.centerIn: parent
                Text {
                    objectName: "homeSpeed"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: home.speedText
                    color: SimpleTheme.color("lightText")
                    font.bold: true
                    font.pixelSize: Math.max(10, Math.min(home.width / 2.4, home.height * 0.3))
                    textFormat: Text.PlainText
                }
                Text {
                    objectName: "homeUnit"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: home.unitText
                    color: SimpleTheme.color("normalText")
                    font.pixelSize: 20
                    textFormat: Text.PlainText
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            SimpleFigure {
                objectName: "homeBattery"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.preferredHeight: 76
                label: qsTr("Battery")
                value: home.batteryText
            }
            SimpleFigure {
                objectName: "homePower"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.preferredHeight: 76
                label: qsTr("Power")
                value: home.powerText
            }
            Rectangle {
                objectName: "homeTrip"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.preferredHeight: Math.max(implicitHeight, 76)
                implicitHeight: tripColumn.implicitHeight + 16
                radius: 8
                color: SimpleTheme.color("normalBackground")
                Column {
                    id: tripColumn
                    anchors.centerIn: parent
                    spacing: 2
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: qsTr("Trip")
                        color: SimpleTheme.color("lightText")
                        font.pixelSize: 17
                    }
                    SimpleOdometer {
                        objectName: "homeTripOdo"
                        anchors.horizontalCenter: parent.horizontalCenter
                        number: home.tripKm
                        decimals: 1
                        cellSize: 26
                        suffix: home.imperial ? "mi" : "km"
                    }
                }
                // Holding the tile starts a new trip.
                MouseArea {
                    anchors.fill: parent
                    onPressAndHold: {
                        SimpleTrip.reset()
                        home.tripKm = 0
                    }
                }
            }
        }

        SimpleFigure {
            objectName: "homeHealth"
            Layout.fillWidth: true
            label: qsTr("Health")
            value: home.healthText
            warn: home.faulted
            MouseArea {
                anchors.fill: parent
                onClicked: home.healthRequested()
            }
        }

        GridLayout {
            Layout.fillWidth: true
            columns: 4
            columnSpacing: 8
            rowSpacing: 8

            Repeater {
                model: [
                    { text: qsTr("Set Up"), go: "setup" }, { text: qsTr("Riding"), go: "riding" },
                    { text: qsTr("Health"), go: "health" }, { text: qsTr("Rides"), go: "rides" }
                ]
                Button {
                    objectName: "homeGo_" + modelData.go
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: modelData.text
                    onClicked: home.request(modelData.go)
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Button {
                objectName: "homeGo_dash"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: qsTr("Dash")
                onClicked: home.dashRequested()
            }
            Button {
                objectName: "homeGo_dyno"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: qsTr("Dyno")
                onClicked: home.dynoRequested()
            }
        }

        Button {
            objectName: "homeGo_packages"
            Layout.fillWidth: true
            visible: home.packagePages > 0
            // Named as the sidebar and the page itself name it.
            text: home.packagePages === 1 ? qsTr("Packages") : qsTr("Packages (%1)").arg(home.packagePages)
            onClicked: home.packagesRequested()
        }
    }

    function request(go) {
        if (go === "setup")
            setupRequested()
        else if (go === "riding")
            ridingRequested()
        else if (go === "health")
            healthRequested()
        else if (go === "rides")
            ridesRequested()
    }
}
