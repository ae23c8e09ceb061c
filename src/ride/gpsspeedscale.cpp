#include "gpsspeedscale.h"

#include <QtCore/QtGlobal>

void GpsSpeedScale::update(double gpsSpeed, double motorSpeed, double motorCurrent)
{
    // A freewheeling motor may stand while the vehicle rolls, so undriven
    // fixes teach nothing then.
    if (!(gpsSpeed >= 3.0) || !(motorSpeed >= 3.0) || (freewheel && motorCurrent < 2.0)) {
        return;
    }
    const double r = qBound(0.5, gpsSpeed / motorSpeed, 2.0);
    scale = count == 0 ? r : 0.2 * r + 0.8 * scale;
    count++;
}

double GpsSpeedScale::speed(double motorSpeed, double motorCurrent, double gpsSpeed) const
{
    if (gpsSpeed >= 0.0 && freewheel && motorCurrent < 2.0) {
        return gpsSpeed;
    }
    return motorSpeed * scale;
}
