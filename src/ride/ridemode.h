/*
 * Holds a ride mode as plain public values, so any code can set them freely and problem() is what
 * tells whether they fit together. The free functions at the end only forward to the class and
 * must keep the same argument order.
 */
#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include "ridemodelimits.h"

// A named set of riding limits, its stored map form, validation and the
// computations that applying it needs.
class RideMode
{
public:
    QString name;
    // Share of the vehicle's base motor current, 0 to 1; regen and battery are shares as well, but
    // battery may not be 0.
    double drive = 1.0;
    double regen = 1.0;
    double battery = 1.0;
    // In km/h; 0 sets no limit of its own, and the same holds for powerW.
    double topKmh = 0.0;
    double powerW = 0.0;
    // One of "smooth", "linear" or "sharp"; problem() refuses other words.
    QString response = QStringLiteral("linear");
    double rampS = -1.0;
    bool legal = false;
    bool enabled = true;

    static RideMode fromMap(const QVariantMap &map);
    QVariantMap toMap() const;
    QString problem() const;
    static QList<RideMode> defaults();
    RideModeLimits limitsFor(int controllerCount, double baseShare, int polePairs, double gearRatio,
                             double wheelDiameter, double baseErpm, double baseWatt, double baseInCurrent) const;
    static double throttleExp(const QString &response);
    bool storable(const QList<RideMode> &all) const;
    static QString pinDigest(const QString &pin, const QString &salt);

    QString validate() const { return problem(); }
};

// The names the touch interfaces' Parts use for the same operations.
inline QList<RideMode> defaultRideModes()
{
    return RideMode::defaults();
}
inline RideModeLimits rideModeLimits(const RideMode &mode, int controllers, double share, int polePairs, double gear,
                                     double wheel, double erpm, double watt, double inMax)
{
    return mode.limitsFor(controllers, share, polePairs, gear, wheel, erpm, watt, inMax);
}
inline double throttleExpOf(const QString &response)
{
    return RideMode::throttleExp(response);
}
// True when the mode may be used alongside the given list, as storable() decides.
inline bool legalModeAllows(const RideMode &mode, const QList<RideMode> &modes)
{
    return mode.storable(modes);
}
inline QString rideModePinHash(const QString &pin, const QString &salt)
{
    return RideMode::pinDigest(pin, salt);
}
