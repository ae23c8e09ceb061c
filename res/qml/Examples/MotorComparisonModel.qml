import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A custom test for the motor comparison page: load this file in the page's
// QML tab. The page finds the object named "idComp" and calls its functions:
// the x axis here is the load torque, and both motors run at a fixed speed
// each. Open it here to try the controls; the plots are on that page.
Item {
    id: comp
    objectName: "idComp"
    anchors.fill: parent
    anchors.margins: 10

    // Emitted when a setting changes, so the page runs the test again.
    signal testChanged
    // Emitted when the names of the extra values change.
    signal namesUpdated

    property string motorInfo: "No motor data yet"

    // The operating point of both motors at one x value: speed, torque and
    // four extra values for motor A, then the same for motor B.
    function progressToParams(progress) {
        var torque = progress
        var rpm1 = rpm1Box.value
        var rpm2 = rpm2Box.value
        return [rpm1, torque].concat(extras(rpm1, torque), [rpm2, torque], extras(rpm2, torque))
    }

    function extras(rpm, torque) {
        var omega = rpm * 2 * Math.PI / 60
        return [torque * omega, omega, 100 * torque / Math.max(0.001, xAxisMax()), torque * 2 * Math.PI]
    }

    function xAxisName() {
        return "Torque (Nm)"
    }

    function xAxisMin() {
        return 0
    }

    function xAxisMax() {
        return loadSlider.value
    }

    function progressSelected(progress) {
        selectedText.text = "Selected " + progress.toFixed(2) + " Nm"
    }

    function extraNames() {
        return ["Power A (W)", "Speed A (rad/s)", "Load A (%)", "Work per rev A (J)",
                "Power B (W)", "Speed B (rad/s)", "Load B (%)", "Work per rev B (J)"]
    }

    // The page hands over both motors whenever their settings change.
    function motorDataUpdated(m1, m2) {
        motorInfo = "Motor A: kV " + m1.kv_bldc.toFixed(1) + ", motor B: kV " + m2.kv_bldc.toFixed(1)
    }

    ColumnLayout {
        anchors.fill: parent

        RowLayout {
            Label {
                text: "Load (Nm)"
            }
            Slider {
                id: loadSlider
                Layout.fillWidth: true
                from: 0
                to: 10
                value: 5
                onMoved: comp.testChanged()
            }
            Label {
                text: loadSlider.value.toFixed(1)
            }
        }

        RowLayout {
            Label {
                text: "RPM1"
            }
            SpinBox {
                id: rpm1Box
                from: 0
                to: 100000
                stepSize: 100
                value: 1200
                editable: true
                onValueModified: comp.testChanged()
            }
            Label {
                text: "RPM2"
            }
            SpinBox {
                id: rpm2Box
                from: 0
                to: 100000
                stepSize: 100
                value: 1800
                editable: true
                onValueModified: comp.testChanged()
            }
        }

        Label {
            id: selectedText
        }

        Label {
            text: motorInfo
        }

        Item {
            Layout.fillHeight: true
        }
    }
}
