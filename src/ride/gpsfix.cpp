/*
 * Returns the fix's speed while recent enough, otherwise -1.0.
 */
#include "gpsfix.h"

double GpsFix::speedIfFresh(qint64 nowMs, qint64 maxAgeMs) const
{
    if (valid && speed >= 0.0 && nowMs - timeMs <= maxAgeMs) {
        return speed;
    }
    return -1.0;
}
