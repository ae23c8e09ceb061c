#pragma once

#include "conversions.h"
#include "motordata.h"

#include <algorithm>
#include <cmath>

// The bus-voltage solvers of MotorData, written once over the operation that
// evaluates one point, so that the same arithmetic can also run on
// parameters that are already numbers (the benchmark's reference).
namespace MotorSolvers {

inline constexpr int kVBusIterations = 20;

// update(rpm, torque) evaluates one point into m; false ends the solver.
template <typename Update> bool torqueVBus(MotorData &m, Update &&update, double torque, double vbus, double rpmGuess)
{
    double rpm = rpmGuess;
    if (!update(rpm, torque)) {
        return false;
    }
    for (int i = 1; i < kVBusIterations; ++i) {
        rpm *= vbus / m.vbus_min;
        if (!update(rpm, torque)) {
            return false;
        }
    }
    return true;
}

template <typename Update> bool rpmVBus(MotorData &m, Update &&update, double rpm, double vbus, double torqueGuess)
{
    double torque = torqueGuess;
    if (!update(rpm, torque)) {
        return false;
    }
    for (int i = 1; i < kVBusIterations; ++i) {
        torque *= vbus / m.vbus_min;
        if (!update(rpm, torque)) {
            return false;
        }
    }
    return true;
}

// Just enough field-weakening current (up to m.fw_current) for vbus; when
// even the full current is not enough, the speed (or, with solveTorque, the
// torque) at which vbus suffices. m.fw_current is as before on return.
template <typename Update>
bool vbusFW(MotorData &m, Update &&update, double torque, double rpm, double vbus, bool solveTorque)
{
    const double full = m.fw_current;

    m.fw_current = 0.0;
    if (!update(rpm, torque)) {
        m.fw_current = full;
        return false;
    }
    const double vNone = m.vbus_min;
    m.fw_current = full;
    if (vbus > vNone) {
        return true;
    }

    update(rpm, torque);
    const double vFull = m.vbus_min;
    if (vFull > vbus) {
        return solveTorque ? rpmVBus(m, update, rpm, vbus, 5.0) : torqueVBus(m, update, torque, vbus, 1000.0);
    }

    // Equal voltages leave nothing to interpolate between: start from the
    // point without field weakening.
    double start = vNone == vFull ? 0.0 : Conversions::map(vbus, vNone, vFull, 0.0, full);
    if (!std::isfinite(start)) {
        start = 0.0;
    }
    m.fw_current = start;

    for (int i = 0; i < kVBusIterations; ++i) {
        if (!update(rpm, torque)) {
            m.fw_current = full;
            return false;
        }
        m.fw_current = std::max(0.0, std::min(full, m.fw_current * m.vbus_min / vbus));
    }
    m.fw_current = full;
    return true;
}

} // namespace MotorSolvers
