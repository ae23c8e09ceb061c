#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

// Small value conversions and comparisons.
class Conversions
{
public:
    static double map(double x, double inMin, double inMax, double outMin, double outMax);
    // mode 0 power, 1 exponential, 2 polynomial; others pass the input through.
    static float applyThrottleCurve(float val, float curveAcc, float curveBrake, int mode);
    static QString uuid2Str(QByteArray uuid, bool space);
    static QString arr2str(QByteArray a);
    // True when |A - B| <= eps * max(1, |A|, |B|); false when either is NaN.
    static bool almostEqual(double A, double B, double eps);
    // UTF-8 of text, cut at a character boundary to at most limit bytes.
    static QByteArray utf8Cut(const QString &text, int limit);
};
