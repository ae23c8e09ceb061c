.pragma library

// Numbers the set-up wizards work out from what the board reports.

// Cells of a lithium pack from its voltage: the 39-51 V band is a full to
// empty 12-cell pack, which dividing by a full cell's 4.2 V would misjudge.
function cellsForVoltage(vIn) {
    if (vIn > 39.0 && vIn < 51.0)
        return 12
    return Math.ceil(vIn / 4.2)
}

// Wheel turns per motor turn, as the configuration stores it.
function gearRatio(directDrive, motorPulley, wheelPulley) {
    if (directDrive || motorPulley <= 0)
        return 1
    return wheelPulley / motorPulley
}

// Usage presets, in list order.
var usagePresets = [
    { name: "Generic", dutyStart: 1.0, hfiStart: false, faultStopMs: 500, bmsLimitMode: 3, cautious: true,
      icon: "icons/Wizard-96.png" },
    { name: "E-Skate", dutyStart: 0.85, hfiStart: true, faultStopMs: 50, bmsLimitMode: 3, cautious: true,
      icon: "icons/Speed-96.png" },
    { name: "Balance", dutyStart: 1.0, hfiStart: false, faultStopMs: 50, bmsLimitMode: 0, cautious: false,
      icon: "icons/Gyroscope-96.png" },
    { name: "Propeller", dutyStart: 1.0, hfiStart: false, faultStopMs: 500, bmsLimitMode: 3, cautious: true,
      icon: "icons/Process-96.png" }
]

// Motor presets, in list order; every one shows the generic motor picture.
var motorPresets = [
    { name: "Mini Outrunner (~75 g)", maxLoss: 20, openloopErpm: 1400, sensorlessErpm: 4000, hfiStart: false, poles: 14 },
    { name: "Small Outrunner (~200 g)", maxLoss: 50, openloopErpm: 1400, sensorlessErpm: 4000, hfiStart: false, poles: 14 },
    { name: "Medium Outrunner (~750 g)", maxLoss: 120, openloopErpm: 700, sensorlessErpm: 4000, hfiStart: true, poles: 14 },
    { name: "Large Outrunner (~2000 g)", maxLoss: 400, openloopErpm: 700, sensorlessErpm: 4000, hfiStart: false, poles: 14 },
    { name: "Small Inrunner (~200 g)", maxLoss: 50, openloopErpm: 1400, sensorlessErpm: 4000, hfiStart: false, poles: 2 },
    { name: "Medium Inrunner (~750 g)", maxLoss: 140, openloopErpm: 1400, sensorlessErpm: 4000, hfiStart: false, poles: 4 },
    { name: "Large Inrunner (~2000 g)", maxLoss: 400, openloopErpm: 1000, sensorlessErpm: 4000, hfiStart: false, poles: 4 },
    { name: "E-Bike DD hub motor (~6 kg)", maxLoss: 150, openloopErpm: 300, sensorlessErpm: 2000, hfiStart: false, poles: 46 },
    { name: "Sur-Ron Light Bee motor (~7 kg)", maxLoss: 400, openloopErpm: 1000, sensorlessErpm: 5000, hfiStart: false, poles: 10 },
    { name: "EDF Inrunner Small (~200 g)", maxLoss: 110, openloopErpm: 1400, sensorlessErpm: 4000, hfiStart: false, poles: 6 }
]

// The parameters copied to every controller after a successful detection,
// with the changes the presets ask for already made in the configuration.
// conf is the motor configuration as read back after detection.
function afterDetection(conf, usage, motor) {
    var params = ["l_duty_start"]
    if (conf.getParamBool("foc_temp_comp")) {
        conf.updateParamDouble("foc_openloop_rpm", conf.getParamDouble("foc_openloop_rpm") / 2.0)
        params.push("foc_openloop_rpm")
    }
    if (conf.getParamEnumNames("foc_sensor_mode").length >= 5 && conf.getParamEnum("foc_sensor_mode") === 0
            && usage.hfiStart && motor.hfiStart) {
        conf.updateParamEnum("foc_sensor_mode", 4)
        params.push("foc_sensor_mode")
    }
    return params
}
