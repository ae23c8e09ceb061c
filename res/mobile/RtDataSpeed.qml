import QtQuick
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import Holmer.kelb.commands 1.0
import "GaugeMath.js" as GaugeMath

// The speed as large as the page allows, with battery, trip and up-time.
Item {
    id: speedPage
    property bool updateData: true
    property Commands mCommands: KelbIf.commands()
    property alias speedText: speedText.text

    Component.onCompleted: mCommands.emitEmptySetupValues()

    function showSetup(values) {
        var imperial = KelbIf.useImperialUnits()
        var f = GaugeMath.unitFactor(imperial)
        var dash = KelbIf.dashSpeed(values.speed, values.current_motor / Math.max(values.num_kelbs, 1))
        var speed = dash.speed * 3.6 * f
        if (!KelbIf.speedGaugeUseNegativeValues())
            speed = Math.abs(speed)
        speedText.text = Math.round(speed).toFixed(0)
        speedLabel.text = String(dash.label).toUpperCase()
        unitLabel.text = GaugeMath.speedUnit(imperial)
        var trip = KelbIf.speedDashUseGps() ? KelbIf.gpsDistance() : values.tachometer_abs
        batteryTile.figure = Math.round(values.battery_level * 100) + " %  " + values.v_in.toFixed(1) + " V"
        tripTile.figure = GaugeMath.distanceText(trip, imperial)
        upTile.figure = GaugeMath.hms(values.uptime_ms)
    }

    Connections {
        target: mCommands
        enabled: speedPage.updateData
        function onValuesSetupReceived(values, mask) { showSetup(values) }
    }

    component Tile: Rectangle {
        property string title: ""
        property string figure: "-"
        Layout.fillWidth: true
        Layout.preferredHeight: 70
        radius: 5
        color: Utility.getAppHexColor("normalBackground")
        Column {
            anchors.centerIn: parent
            width: parent.width - 10
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                color: Utility.getAppHexColor("lightText")
                textFormat: Text.PlainText
                text: parent.parent.title
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                color: Utility.getAppHexColor("lightText")
                font.pixelSize: 22
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 8
                textFormat: Text.PlainText
                text: parent.parent.figure
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 10

        Text {
            id: speedLabel
            Layout.alignment: Qt.AlignHCenter
            color: Utility.getAppHexColor("lightText")
            textFormat: Text.PlainText
        }
        Text {
            id: speedText
            objectName: "bigSpeed"
            Layout.fillWidth: true
            Layout.fillHeight: true
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: Utility.getAppHexColor("lightText")
            font.bold: true
            font.pixelSize: Math.max(20, Math.min(speedPage.width / 2, 0.45 * speedPage.height))
            fontSizeMode: Text.Fit
            minimumPixelSize: 20
            textFormat: Text.PlainText
            text: "0"
        }
        Text {
            id: unitLabel
            Layout.alignment: Qt.AlignHCenter
            color: Utility.getAppHexColor("lightText")
            textFormat: Text.PlainText
            text: GaugeMath.speedUnit(KelbIf.useImperialUnits())
        }
        RowLayout {
            Layout.fillWidth: true
            Tile {
                id: batteryTile
                objectName: "batteryTile"
                title: qsTr("Battery")
            }
            Tile {
                id: tripTile
                objectName: "tripTile"
                title: qsTr("Trip")
            }
            Tile {
                id: upTile
                objectName: "upTimeTile"
                title: qsTr("Up-time")
            }
        }
    }
}
