/*
 * Reads poll rates from the settings and turns them into timer periods. Both readers share one
 * lookup and differ only in the fallback they pass. The table is indexed by Kind, so its rows must
 * keep the order of the enum.
 */
#include "pollrates.h"

#include <QtCore/QSettings>

#include <cmath>

namespace {

struct RateEntry
{
    const char *key;
    double defaultRate;
    double timerFallback;
};

// The app data is the one kind whose box starts lower than what its timer
// polls at while the key was never written.
constexpr RateEntry kRates[PollRates::Count] = {
    {"poll_rate_rt_data", 50.0, 50.0},
    {"poll_rate_app_data", 20.0, 50.0},
    {"poll_rate_imu_data", 50.0, 50.0},
    {"poll_rate_bms_data", 10.0, 10.0},
};

double storedRate(const QSettings &settings, PollRates::Kind kind, double fallback)
{
    bool ok = false;
    const double stored = settings.value(PollRates::key(kind), fallback).toDouble(&ok);
    // Text such as abc clears ok and gives the fallback, while a stored 500 becomes 200 and a 0
    // becomes 0.1.
    return std::isnan(stored) || !ok ? fallback : qBound(PollRates::kMinRate, stored, PollRates::kMaxRate);
}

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
    return storedRate(settings, kind, defaultRate(kind));
}

double PollRates::timerRate(const QSettings &settings, Kind kind)
{
    return storedRate(settings, kind, kRates[kind].timerFallback);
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
    // Expects a clamped rate: 200 gives 5 ms, 30 gives 33 ms and 0.1 gives 10000 ms. Zero must not
    // get here.
    return int(1000.0 / rate);
}
