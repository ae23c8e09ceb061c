#include "pollrates.h"

#include <QtCore/QSettings>

#include <cmath>

namespace {

struct RateEntry
{
    const char *key;
    double defaultRate;
};

constexpr RateEntry kRates[PollRates::Count] = {
    {"poll_rate_rt_data", 50.0},
    {"poll_rate_app_data", 20.0},
    {"poll_rate_imu_data", 50.0},
    {"poll_rate_bms_data", 10.0},
};

}

QString PollRates::key(Kind kind)
{
    return QString::fromLatin1(kRates[kind].key);
}

double PollRates::defaultRate(Kind kind)
{
    return kRates[kind].defaultRate;
}

double PollRates::rate(const QSettings &settings, Kind kind)
{
    bool ok = false;
    const double stored = settings.value(key(kind), defaultRate(kind)).toDouble(&ok);
    return clampRate(ok ? stored : defaultRate(kind), kind);
}

double PollRates::clampRate(double rate, Kind kind)
{
    if (std::isnan(rate)) {
        return defaultRate(kind);
    }
    return qBound(kMinRate, rate, kMaxRate);
}

int PollRates::periodMs(double rate)
{
    return int(1000.0 / rate);
}
