#pragma once

#include <QtCore/QtGlobal>

// The last position fix's ground speed, as the device's position source
// wrote it; consumers remember fixCount to take each fix once.
struct GpsFix
{
    bool valid = false;
    double speed = -1.0;
    qint64 timeMs = 0;
    int fixCount = 0;

    double speedIfFresh(qint64 nowMs, qint64 maxAgeMs) const;
};
