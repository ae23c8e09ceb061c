/*
 * Declares the three stateless steps of the speed check, plus free functions that forward to them
 * unchanged.
 */
#pragma once

#include "speedcheckverdict.h"

#include <QtCore/QList>

// The speed check's sampling, median and verdict: controller speed against GPS.
class SpeedCheck
{
public:
    // Appends motorSpeed / gpsSpeed and returns true only for a usable reading; otherwise the list
    // stays untouched.
    static bool addSample(QList<double> &samples, double gpsSpeed, double motorSpeed, double motorCurrent);
    static double medianRatio(const QList<double> &samples);
    // Takes the ratio from medianRatio(); polePairs and diameter are the values currently set.
    static SpeedCheckVerdict verdict(double ratio, int polePairs, double diameter);
};

inline bool speedCheckSample(QList<double> &samples, double gps, double motorSpeed, double motorCurrent)
{
    return SpeedCheck::addSample(samples, gps, motorSpeed, motorCurrent);
}
inline double speedCheckMedian(const QList<double> &samples)
{
    return SpeedCheck::medianRatio(samples);
}
inline SpeedCheckVerdict speedCheckVerdict(double ratio, int polePairs, double diameter)
{
    return SpeedCheck::verdict(ratio, polePairs, diameter);
}
