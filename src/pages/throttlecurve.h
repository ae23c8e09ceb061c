#pragma once

#include <QtCore/QString>
#include <QtCore/QVector>

class ConfigParams;
class DeferredPlot;
class QCustomPlot;

// The throttle-curve plot that the PPM, ADC and remote app pages share: its
// set-up and the 1001 samples the curve settings of one app give.
class ThrottleCurve
{
public:
    // One graph "Throttle Curve", axis labels and a legend at the bottom
    // right; the theme colours go first or last, as each page has it. The
    // plot's own addGraph gives the curve the preferred line width.
    static void setUp(DeferredPlot *plot, bool colorsFirst);
    // Samples from -1 in steps of 0.002 (single precision, as the firmware
    // computes) while below 1.0001.
    static void sample(float curveAcc, float curveBrake, int mode, QVector<double> &keys, QVector<double> &values);
    // Reads "<prefix>.throttle_exp", "_brake" and "_mode" and replaces the
    // plot's data and ranges; the caller replots.
    static void update(QCustomPlot *plot, ConfigParams *config, const QString &prefix);
};
