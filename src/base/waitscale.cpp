#include "waitscale.h"

#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <algorithm>
#include <cmath>

double WaitScale::factor()
{
    bool ok = false;
    const double f = qEnvironmentVariable("KT_WAIT_SCALE").toDouble(&ok);
    // Anything else, a typo included, keeps the full waits: a shortened wait
    // against a real board would give up on it too early.
    if (!ok || !std::isfinite(f) || f <= 0.0 || f > 1.0) {
        return 1.0;
    }
    return f;
}

int WaitScale::ms(int productionMs)
{
    return std::max(1, int(std::lround(productionMs * factor())));
}
