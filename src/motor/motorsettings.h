#pragma once

// The seven drive settings of one motor of the comparison, as the page's form
// holds them; MotorData::setSettings copies them in.
struct MotorSettings
{
    double gearing = 1.0;
    double max_rpm = 50000.0;
    double gear_efficiency = 1.0;
    double fw_current = 0.0;
    double motor_num = 1.0;
    double temp_inc = 0.0;
    bool mtpa = false;
};
