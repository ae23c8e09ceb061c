import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

import Holmer.kelb.commands 1.0

// Cadence control for a pedal-driven rig: the motor turns the cranks at the
// chosen cadence. Set polePairs and gearRatio to your rig.
Item {
    id: mainItem
    anchors.fill: parent
    anchors.margins: 10

    property Commands mCommands: KelbIf.commands()
    property int polePairs: 7
    property double gearRatio: 7.0
    property var cadenceSteps: [0, 50, 100, 110, 120, 160, 200, 220]
    property int cadence: 0
    property bool running: false
    property double erpm: cadence * polePairs * gearRatio * 0.5
    property double erpmNow: 0.0

    ColumnLayout {
        anchors.fill: parent

        Label {
            Layout.fillWidth: true
            font.pointSize: 16
            text: "Cadence " + cadence + " / min (" + erpm.toFixed(0) + " ERPM), now " +
                  (erpmNow / (polePairs * gearRatio * 0.5)).toFixed(0) + " / min"
        }

        GridLayout {
            Layout.fillWidth: true
            columns: 4

            Repeater {
                model: cadenceSteps

                Button {
                    Layout.fillWidth: true
                    text: modelData
                    highlighted: cadence === modelData
                    onClicked: cadence = modelData
                }
            }
        }

        Button {
            Layout.fillWidth: true
            text: running ? "Stop" : "Start"
            onClicked: running = !running
        }

        Item {
            Layout.fillHeight: true
        }
    }

    Timer {
        running: true
        repeat: true
        interval: 50

        onTriggered: {
            mCommands.getValues()
            // Below about 200 ERPM the speed controller has too little to
            // track; letting go is smoother than holding a crawl.
            if (mainItem.running && erpm > 200) {
                mCommands.setRpm(erpm)
            } else {
                mCommands.setCurrent(0)
            }
        }
    }

    Connections {
        target: mCommands

        function onValuesReceived(values, mask) {
            erpmNow = values.rpm
        }
    }
}
