#pragma once

#include <QtCore/QString>

#include <limits>

// The values of one reported state message; NaN, -1 and a null string stand
// for a value the vehicle did not give.
struct HaState
{
    double soc = std::numeric_limits<double>::quiet_NaN();
    double voltage = std::numeric_limits<double>::quiet_NaN();
    int charging = -1;
    double odometerKm = std::numeric_limits<double>::quiet_NaN();
    double tempController = std::numeric_limits<double>::quiet_NaN();
    double tempMotor = std::numeric_limits<double>::quiet_NaN();
    QString fault;
};
