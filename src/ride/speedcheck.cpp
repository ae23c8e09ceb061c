/*
 * Collects ratios of motor speed to GPS speed while riding, takes their median and judges the pole
 * pair and wheel settings from it. addSample() fills a list the caller owns, medianRatio() reduces
 * it to one number, and verdict() turns that number into a result with a text. No state is kept
 * between the calls.
 */
#include "speedcheck.h"

#include <QtCore/QtMath>

#include <algorithm>
#include <cmath>

bool SpeedCheck::addSample(QList<double> &samples, double gpsSpeed, double motorSpeed, double motorCurrent)
{
    // Coasting and near-standstill readings are left out, as is a motor speed of zero or below, so
    // the division is by 3.0 or more.
    if (motorCurrent >= 2.0 && motorSpeed > 0.0 && gpsSpeed >= 3.0 && std::isfinite(motorSpeed)
        && std::isfinite(gpsSpeed)) {
        samples.append(motorSpeed / gpsSpeed);
        return true;
    }
    return false;
}

double SpeedCheck::medianRatio(const QList<double> &samples)
{
    if (samples.isEmpty()) {
        return 1.0;
    }
    // Sorting a copy leaves the caller's samples in the order they were taken.
    QList<double> s = samples;
    std::sort(s.begin(), s.end());
    const qsizetype n = s.size();
    return n % 2 ? s.at(n / 2) : (s.at(n / 2 - 1) + s.at(n / 2)) / 2.0;
}

SpeedCheckVerdict SpeedCheck::verdict(double ratio, int polePairs, double diameter)
{
    SpeedCheckVerdict v;
    v.polePairs = polePairs;
    v.diameter = diameter;
    // The negated comparisons also catch NaN, which fails every ordering test.
    if (!(ratio > 0.0) || polePairs < 1 || !(diameter > 0.0)) {
        v.why = QStringLiteral("Nothing measured yet");
        return v;
    }
    // Reported motor speed grows with the set diameter, so dividing by the ratio gives the
    // diameter that would match GPS.
    const double m = diameter / ratio;
    const double dev = std::abs(m - diameter);
    if (dev <= 0.1 * diameter) {
        v.confirmed = true;
        v.diameter = m;
        v.why = QStringLiteral("The motor's speed and GPS agree with %1 pole pairs; the wheel measures %2 m across, "
                               "against %3 m set")
                    .arg(polePairs)
                    .arg(m, 0, 'f', 3)
                    .arg(diameter, 0, 'f', 3);
        return v;
    }
    // With ratio 2, 7 pole pairs and 0.2 m set, m is 0.1 m, 50% off; rp is 14, so 14 pole pairs
    // give back 0.2 m.
    const double rp = ratio * polePairs;
    // Rounded in double and bounded before the cast: an absurd ratio must not
    // overflow the integer.
    const double tRounded = std::floor(std::abs(rp) + 0.5) * (rp < 0 ? -1.0 : 1.0);
    const int t = int(qBound(1.0, tRounded, 1.0e6));
    const double u = t * diameter / rp;
    v.polePairs = t;
    v.diameter = u;
    const double pct = dev * 100.0 / diameter;
    v.why
        = QStringLiteral("With %1 pole pairs the wheel would be %2 m across, %3% from the %4 m set: the pole pairs "
                         "look wrong. %5 pole pairs would make it %6 m. Check the motor's magnets before writing that")
              .arg(polePairs)
              .arg(m, 0, 'f', 3)
              .arg(qint64(std::floor(pct + 0.5)))
              .arg(diameter, 0, 'f', 3)
              .arg(t)
              .arg(u, 0, 'f', 3);
    return v;
}
