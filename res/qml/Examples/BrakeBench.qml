import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

import Holmer.kelb.commands 1.0

// A brake bench of two coupled motors: the board on the link drives, a
// second board on its CAN bus brakes. "Run Test" spins up, brakes and
// estimates the efficiency of one motor from the two input powers.
Item {
    id: mainItem
    anchors.fill: parent
    anchors.margins: 10

    property Commands mCommands: KelbIf.commands()
    property bool pollCan: false
    property bool testRunning: false
    property bool driving: false
    property bool braking: false
    property var driveValues: null
    property var brakeValues: null
    property int step: 0

    // Requests go to the braking board for the time of one call; the
    // override's end gives the requests back to the board on the link.
    function withCanMotor(action) {
        KelbIf.canTmpOverride(true, canIdBox.value)
        try {
            action()
        } finally {
            KelbIf.canTmpOverrideEnd()
        }
    }

    function power(values) {
        return values.v_in * values.current_in
    }

    function efficiency() {
        if (driveValues === null || brakeValues === null) {
            return NaN
        }
        var drivePower = power(driveValues)
        var brakePower = power(brakeValues)
        if (drivePower <= 0) {
            return NaN
        }
        // The losses of both motors, split evenly, less what the drive's
        // own electronics take at this voltage.
        return 1 - ((drivePower + brakePower - 10 * driveValues.vq) / 2) / drivePower
    }

    function stopAll() {
        testTimer.stop()
        testRunning = false
        driving = false
        braking = false
        mCommands.setDetect(0)
        mCommands.setCurrent(0)
        withCanMotor(function () { mCommands.setCurrent(0) })
    }

    ColumnLayout {
        anchors.fill: parent

        GridLayout {
            columns: 2

            Label {
                text: "ERPM"
            }
            SpinBox {
                id: erpmBox
                from: 0
                to: 50000
                stepSize: 1000
                value: 15000
                editable: true
            }
            Label {
                text: "CAN id of the brake"
            }
            SpinBox {
                id: canIdBox
                from: 0
                to: 254
                value: 1
                editable: true
            }
            Label {
                text: "Brake current (A)"
            }
            SpinBox {
                id: brakeCurrentBox
                from: 0
                to: 500
                value: 25
                editable: true
            }
        }

        RowLayout {
            Button {
                Layout.fillWidth: true
                text: "Run Test"
                enabled: !testRunning

                onClicked: {
                    testRunning = true
                    step = 0
                    testTimer.interval = 1
                    testTimer.start()
                }
            }
            Button {
                Layout.fillWidth: true
                text: "Stop"
                onClicked: stopAll()
            }
        }

        Label {
            Layout.fillWidth: true
            font.family: "DejaVu Sans Mono"
            text: {
                var t = ""
                if (driveValues !== null) {
                    t += "Drive: " + power(driveValues).toFixed(1) + " W, " + driveValues.rpm.toFixed(0) + " ERPM\n"
                }
                if (brakeValues !== null) {
                    t += "Brake: " + power(brakeValues).toFixed(1) + " W, " + brakeValues.rpm.toFixed(0) + " ERPM\n"
                }
                var eff = efficiency()
                t += "Efficiency: " + (isNaN(eff) ? "-" : (eff * 100).toFixed(1) + " %")
                return t
            }
        }

        Item {
            Layout.fillHeight: true
        }
    }

    // The steps of a test, each after the delay the previous step set.
    Timer {
        id: testTimer
        repeat: false

        onTriggered: {
            switch (step) {
            case 0:
                driving = true
                interval = 2000
                break
            case 1:
                mCommands.setDetect(6)
                interval = 1000
                break
            case 2:
                braking = true
                interval = 1000
                break
            case 3:
                mCommands.setDetect(3)
                interval = 200
                break
            default:
                stopAll()
                return
            }
            step++
            start()
        }
    }

    // Keep both boards alive and read their values, one board per tick.
    Timer {
        running: true
        repeat: true
        interval: 100

        onTriggered: {
            pollCan = !pollCan
            if (pollCan) {
                withCanMotor(function () {
                    if (braking) {
                        mCommands.setCurrentBrake(brakeCurrentBox.value)
                    } else {
                        mCommands.sendAlive()
                    }
                    mCommands.getValues()
                })
            } else {
                if (driving) {
                    mCommands.setRpm(erpmBox.value)
                } else {
                    mCommands.sendAlive()
                }
                mCommands.getValues()
            }
        }
    }

    Connections {
        target: mCommands

        function onValuesReceived(values, mask) {
            if (values.kelb_id === canIdBox.value) {
                brakeValues = values
            } else {
                driveValues = values
            }
        }
    }
}
