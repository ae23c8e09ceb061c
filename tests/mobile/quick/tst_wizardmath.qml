import QtQuick
import QtTest
import "qrc:/mobile/WizardMath.js" as WizardMath

// What the motor wizard works out: cells from the measured voltage, the gear
// ratio, and what a successful detection changes before it is copied.
TestCase {
    name: "WizardMath"

    function test_cells_data() {
        return [
            { tag: "39.0 V", v: 39.0, cells: 10 },
            { tag: "39.1 V", v: 39.1, cells: 12 },
            { tag: "45 V", v: 45, cells: 12 },
            { tag: "50.9 V", v: 50.9, cells: 12 },
            { tag: "51.0 V", v: 51.0, cells: 13 },
            { tag: "no values", v: 0, cells: 0 },
            { tag: "3S", v: 12.6, cells: 3 }
        ]
    }
    function test_cells(data) {
        compare(WizardMath.cellsForVoltage(data.v), data.cells)
    }

    function test_gearRatio_data() {
        return [
            { tag: "pulleys", direct: false, motor: 13, wheel: 36, ratio: 36 / 13 },
            { tag: "direct drive", direct: true, motor: 13, wheel: 36, ratio: 1 },
            { tag: "same pulleys", direct: false, motor: 20, wheel: 20, ratio: 1 }
        ]
    }
    function test_gearRatio(data) {
        fuzzyCompare(WizardMath.gearRatio(data.direct, data.motor, data.wheel), data.ratio, 1e-12)
    }

    // A configuration as the wizard sees it after detection.
    function conf(tempComp, rpm, mode, names) {
        return {
            values: { foc_temp_comp: tempComp, foc_openloop_rpm: rpm, foc_sensor_mode: mode },
            getParamBool: function(n) { return this.values[n] },
            getParamDouble: function(n) { return this.values[n] },
            getParamEnum: function(n) { return this.values[n] },
            getParamEnumNames: function(n) { return names },
            updateParamDouble: function(n, v) { this.values[n] = v },
            updateParamEnum: function(n, v) { this.values[n] = v }
        }
    }

    function test_afterDetection_data() {
        var six = ["Sensorless", "Encoder", "Hall Sensors", "HFI", "HFI Start", "VSS"]
        var four = ["Sensorless", "Encoder", "Hall Sensors", "HFI"]
        var eskate = WizardMath.usagePresets[1]
        var generic = WizardMath.usagePresets[0]
        var medium = WizardMath.motorPresets[2]
        var small = WizardMath.motorPresets[1]
        return [
            { tag: "E-Skate, Medium Outrunner", c: conf(true, 700, 0, six), u: eskate, m: medium,
              params: ["l_duty_start", "foc_openloop_rpm", "foc_sensor_mode"], rpm: 350, mode: 4 },
            { tag: "Generic, Medium Outrunner", c: conf(true, 700, 0, six), u: generic, m: medium,
              params: ["l_duty_start", "foc_openloop_rpm"], rpm: 350, mode: 0 },
            { tag: "E-Skate, Small Outrunner", c: conf(false, 1400, 0, six), u: eskate, m: small,
              params: ["l_duty_start"], rpm: 1400, mode: 0 },
            { tag: "hall sensors kept", c: conf(false, 700, 2, six), u: eskate, m: medium,
              params: ["l_duty_start"], rpm: 700, mode: 2 },
            { tag: "four mode names", c: conf(false, 700, 0, four), u: eskate, m: medium,
              params: ["l_duty_start"], rpm: 700, mode: 0 }
        ]
    }
    function test_afterDetection(data) {
        compare(WizardMath.afterDetection(data.c, data.u, data.m), data.params)
        compare(data.c.values.foc_openloop_rpm, data.rpm)
        compare(data.c.values.foc_sensor_mode, data.mode)
    }

    function test_presets() {
        compare(WizardMath.usagePresets.map(function(p) { return p.name }),
                ["Generic", "E-Skate", "Balance", "Propeller"])
        compare(WizardMath.motorPresets.length, 10)
        compare(WizardMath.motorPresets[7].poles, 46)
    }
}
