#pragma once

#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

// One throttle sensor followed through a slow sweep (released, turned all
// the way, let go): noise, travel, jumps and dropouts, four findings and a
// proposed ADC voltage range. Pure logic, fed (seconds, volts) samples.
class ThrottleSweep
{
public:
    enum Phase {
        Rest = 0,
        Wait = 1,
        Twist = 2,
        Done = 3
    };

    void addSample(double t, double v);
    QString phaseName() const;
    QVariantMap summary() const;
    static void addCheck(QVariantList &checks, bool ok, const QString &what);

    Phase phase = Rest;
    double restMin = 1e9;
    double restMax = -1e9;
    double restSum = 0.0;
    int restCount = 0;
    double rest = 0.0;
    int direction = 0;
    double full = 0.0;
    double previous = 0.0;
    double biggestJump = 0.0;
    double dropoutLow = 1e9;
    double latest = 0.0;
    int samples = 0;

    double noise() const { return restMax - restMin; }
    double travel() const { return (full - rest) * direction; }
};
