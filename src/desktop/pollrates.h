#pragma once

#include <QtCore/QString>

class QSettings;

// The four poll rates of the desktop: their settings keys, the one table of
// defaults that the timers, the preferences and "Restore Defaults" share,
// and the rule that turns a stored rate into a timer period.
class PollRates
{
public:
    enum Kind {
        Realtime = 0,
        App,
        Imu,
        Bms,
        Count
    };

    static constexpr double kMinRate = 0.1;
    static constexpr double kMaxRate = 200.0;

    static QString key(Kind kind);
    static double defaultRate(Kind kind);
    // The stored rate, clamped into 0.1 to 200; absent or not a number gives
    // the default (what the preferences show and restore).
    static double rate(const QSettings &settings, Kind kind);
    // The same for the poll timers, whose fallback for an absent or unusable
    // app rate is 50 where the preferences show 20.
    static double timerRate(const QSettings &settings, Kind kind);
    static double clampRate(double rate, Kind kind);
    // 1000 / rate, truncated to whole milliseconds.
    static int periodMs(double rate);
};
