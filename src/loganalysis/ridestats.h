#pragma once

#include "datatypes.h"

#include <QtCore/QList>
#include <QtCore/QVariantMap>

#include <functional>

// Ride figures of a whole log: peaks of speed, power, currents, voltage and
// temperatures, and the best standing-start times.
namespace RideStats {

// reached(i, distBefore, distAfter): -1 while the target is not reached at
// sample i, else the fraction of the step i-1 -> i at which it was.
double bestTime(const QList<double> &times, const QList<double> &speeds,
                const std::function<double(int, double, double)> &reached);
double bestTimeToSpeed(const QList<double> &times, const QList<double> &speeds, double target);
double bestTimeToDistance(const QList<double> &times, const QList<double> &speeds, double target);

// {"peaks": [{what, value, unit}], "sprints": [{what, seconds}]}
QVariantMap summary(const QList<LOG_HEADER> &fields, const QList<QList<double>> &rows, const QList<double> &times);

}
