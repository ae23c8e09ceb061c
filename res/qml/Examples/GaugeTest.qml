import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

import Holmer.kelb.utility 1.0
import "qrc:/mobile"

// The options of the round gauge: ranges, the sweep angles and a needle
// colour that follows the sign of the value.
Item {
    id: mainItem
    anchors.fill: parent
    anchors.margins: 10
    // A round gauge is as high as it is wide: the layout gets both.
    readonly property real gaugeSize: Math.max(0, Math.min(width / 2 - 10, height - 80))

    property real phase: 0

    ColumnLayout {
        anchors.fill: parent

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true

            CustomGauge {
                id: wideGauge
                Layout.preferredWidth: mainItem.gaugeSize
                Layout.preferredHeight: mainItem.gaugeSize
                Layout.alignment: Qt.AlignCenter
                minimumValue: -120
                maximumValue: 120
                labelStep: 40
                typeText: "Wide"
                value: 120 * Math.sin(mainItem.phase)
            }
            CustomGauge {
                id: signGauge
                Layout.preferredWidth: mainItem.gaugeSize
                Layout.preferredHeight: mainItem.gaugeSize
                Layout.alignment: Qt.AlignCenter
                minimumValue: -12
                maximumValue: 12
                labelStep: 4
                minAngle: -230
                maxAngle: 50
                typeText: "Sign"
                value: 12 * Math.cos(mainItem.phase)
                nibColor: value >= 0 ? Utility.getAppHexColor("tertiary3") : Utility.getAppHexColor("tertiary1")
            }
        }

        RowLayout {
            Layout.fillWidth: true

            Button {
                Layout.fillWidth: true
                text: "change lims"
                onClicked: {
                    wideGauge.maximumValue = wideGauge.maximumValue === 120 ? 60 : 120
                    wideGauge.minimumValue = -wideGauge.maximumValue
                    wideGauge.labelStep = wideGauge.maximumValue / 3
                }
            }
            Button {
                Layout.fillWidth: true
                text: "change angle"
                onClicked: {
                    wideGauge.minAngle = wideGauge.minAngle === -140 ? -90 : -140
                    wideGauge.maxAngle = -wideGauge.minAngle
                }
            }
        }
    }

    Timer {
        running: true
        repeat: true
        interval: 50
        onTriggered: mainItem.phase += 0.05
    }
}
