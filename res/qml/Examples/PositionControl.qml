import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

import Holmer.kelb.commands 1.0

// Position control with a slider. After "Start" the motor follows the
// slider, the set point moving to each new slider value over 200 ms so the
// motor does not jump. After "Release" the slider follows the motor.
Item {
    id: mainItem
    anchors.fill: parent
    anchors.margins: 10

    property Commands mCommands: KelbIf.commands()
    property bool running: false
    property double positionNow: 0
    property double setPoint: slider.value

    Behavior on setPoint {
        NumberAnimation {
            duration: 200
            easing.type: Easing.Linear
        }
    }

    ColumnLayout {
        anchors.fill: parent

        Label {
            Layout.fillWidth: true
            font.pointSize: 14
            text: "Set point " + setPoint.toFixed(1) + " deg, motor at " + positionNow.toFixed(1) + " deg"
        }

        Slider {
            id: slider
            Layout.fillWidth: true
            from: 0
            to: 360
            value: 0
        }

        RowLayout {
            Layout.fillWidth: true

            Button {
                Layout.fillWidth: true
                text: "Start"
                enabled: !running
                onClicked: running = true
            }

            Button {
                Layout.fillWidth: true
                text: "Release"
                onClicked: {
                    running = false
                    mCommands.setCurrent(0)
                }
            }
        }

        Item {
            Layout.fillHeight: true
        }
    }

    Timer {
        running: true
        repeat: true
        interval: 20

        onTriggered: {
            mCommands.getValues()
            if (mainItem.running) {
                mCommands.setPos(setPoint)
            }
        }
    }

    Connections {
        target: mCommands

        function onValuesReceived(values, mask) {
            positionNow = values.position
            if (!mainItem.running && !slider.pressed) {
                slider.value = values.position
            }
        }
    }
}
