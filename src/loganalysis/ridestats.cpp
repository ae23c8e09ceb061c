/*
 * Reduces a log to peak values and best standing-start times. summary picks a column for each
 * figure by key, scans the rows for its extreme, then feeds the speed column and the times to
 * bestTimeToSpeed and bestTimeToDistance. Both hand bestTime a callback that decides when the
 * target is reached, while bestTime alone tracks where runs start, end and become invalid. Times
 * are in seconds and speeds in km/h.
 */
#include "ridestats.h"

#include <QtCore/QStringList>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kStandstillKmh = 1.0;
constexpr double kMaxGapS = 2.0;
constexpr double kAllowedDipKmh = 2.0;

// The order of candidates decides, not the order of columns: a log holding both speed keys gives
// the first key's column even if the other stands further left. Time stamp columns never match,
// and -1 means no match.
int findColumn(const QList<LOG_HEADER> &fields, const QStringList &candidates)
{
    for (const QString &key : candidates) {
        for (int i = 0; i < fields.size(); ++i) {
            if (fields.at(i).key == key && !fields.at(i).isTimeStamp) {
                return i;
            }
        }
    }
    return -1;
}

struct Peak
{
    const char *what;
    QStringList keys;
    bool highest;
    const char *unit;
};

}

namespace RideStats {

// One pass over the samples. start is the index of the last standstill sample, or -1 while no
// valid run is open; recorded marks a run that has already reached the target, so it counts once.
// Returns the shortest time, or -1 when no run got there or there are fewer than two samples.
double bestTime(const QList<double> &times, const QList<double> &speeds,
                const std::function<double(int, double, double)> &reached)
{
    const qsizetype n = std::min(times.size(), speeds.size());
    if (n < 2) {
        return -1;
    }
    qsizetype start = std::abs(speeds.at(0)) < kStandstillKmh ? 0 : -1;
    bool recorded = false;
    double vmax = 0;
    double dist = 0;
    double best = -1;
    for (qsizetype i = 1; i < n; ++i) {
        const double dt = times.at(i) - times.at(i - 1);
        // Across a gap in the samples neither speed nor distance is known, so the run is given up.
        // A standstill at this same sample still opens a new one below.
        if (dt > kMaxGapS) {
            start = -1;
        }
        const double v = std::abs(speeds.at(i));
        const double vPrev = std::abs(speeds.at(i - 1));
        if (v < kStandstillKmh) {
            // Every standstill sample moves the start forward, so waiting time is not counted and
            // the run is timed from the last sample below the threshold.
            start = i;
            recorded = false;
            vmax = 0;
            dist = 0;
            continue;
        }
        if (start < 0 || recorded) {
            continue;
        }
        // Slowing down ends the attempt until the next standstill. With a top of 20 km/h so far,
        // 18.5 is tolerated and 17.5 is not.
        if (v < vmax - kAllowedDipKmh) {
            start = -1;
            recorded = false;
            continue;
        }
        // Mean speed of the step, from km/h to m/s, times its length: 0 to 18 km/h within 1 s adds
        // 9 / 3.6 = 2.5 m.
        const double newDist = dist + (vPrev + v) * 0.5 / 3.6 * dt;
        vmax = std::max(vmax, v);
        const double f = reached(int(i), dist, newDist);
        dist = newDist;
        if (f >= 0) {
            // The target falls inside the step, so only the fraction f of it counts. Samples at 1
            // s and 2 s with f = 0.5 and a start at 0 s give 1.5 s.
            const double time = times.at(i - 1) + f * dt - times.at(start);
            if (best < 0 || time < best) {
                best = time;
            }
            recorded = true;
        }
    }
    return best;
}

double bestTimeToSpeed(const QList<double> &times, const QList<double> &speeds, double target)
{
    return bestTime(times, speeds, [&](int i, double, double) {
        const double v = std::abs(speeds.at(i));
        const double vPrev = std::abs(speeds.at(i - 1));
        if (target > v) {
            return -1.0;
        }
        // Assumes a linear rise within the step: from 20 to 30 km/h, a target of 25 gives 0.5.
        // Without a rise the division has no usable divisor, and the whole step is counted.
        if (v > vPrev) {
            return std::clamp((target - vPrev) / (v - vPrev), 0.0, 1.0);
        }
        return 1.0;
    });
}

double bestTimeToDistance(const QList<double> &times, const QList<double> &speeds, double target)
{
    return bestTime(times, speeds, [&](int, double dist, double newDist) {
        if (target > newDist) {
            return -1.0;
        }
        // Only a step that covers distance can be divided; going from 95 m to 105 m, a target of
        // 100 m gives 0.5.
        if (newDist > dist) {
            return std::clamp((target - dist) / (newDist - dist), 0.0, 1.0);
        }
        return 1.0;
    });
}

QVariantMap summary(const QList<LOG_HEADER> &fields, const QList<QList<double>> &rows, const QList<double> &times)
{
    const QStringList speedKeys = {QStringLiteral("kmh_kelb"), QStringLiteral("kmh_gnss")};
    const QStringList batteryKeys = {QStringLiteral("setup_curr_battery"), QStringLiteral("Current In")};
    const Peak peaks[] = {
        {"Top speed", speedKeys, true, "km/h"},
        {"Most power", {QStringLiteral("setup_power")}, true, "W"},
        {"Most motor current", {QStringLiteral("setup_curr_motor"), QStringLiteral("Current")}, true, "A"},
        {"Most battery current", batteryKeys, true, "A"},
        {"Most braking current", batteryKeys, false, "A"},
        {"Lowest voltage", {QStringLiteral("v_in"), QStringLiteral("Input Voltage")}, false, "V"},
        {"Hottest controller", {QStringLiteral("t_mosfet"), QStringLiteral("Temp Fet")}, true, "°C"},
        {"Hottest motor", {QStringLiteral("t_motor"), QStringLiteral("Temp Motor")}, true, "°C"},
    };

    QVariantList peakList;
    for (const Peak &peak : peaks) {
        const int column = findColumn(fields, peak.keys);
        if (column < 0 || rows.isEmpty()) {
            continue;
        }
        bool found = false;
        double kept = 0;
        for (const auto &row : rows) {
            if (column >= row.size()) {
                continue;
            }
            const double v = row.at(column);
            // Zero is treated as no reading; otherwise a single empty cell would become the lowest
            // voltage. A column holding nothing but zeros and NaN yields no entry.
            if (v == 0 || std::isnan(v)) {
                continue;
            }
            if (!found || (peak.highest ? v > kept : v < kept)) {
                kept = v;
                found = true;
            }
        }
        if (found) {
            // The unit needs UTF-8 decoding because of the degree sign.
            peakList.append(QVariantMap{{QStringLiteral("what"), QString::fromUtf8(peak.what)},
                                        {QStringLiteral("value"), kept},
                                        {QStringLiteral("unit"), QString::fromUtf8(peak.unit)}});
        }
    }
    // The braking figure is the minimum of the battery current, so it means braking only when
    // negative. A log whose lowest current is 3 A loses the entry here. Walking backwards keeps
    // the remaining indices valid after a removal.
    for (qsizetype i = peakList.size() - 1; i >= 0; --i) {
        const QVariantMap entry = peakList.at(i).toMap();
        if (entry.value(QStringLiteral("what")).toString() == QLatin1String("Most braking current")
            && entry.value(QStringLiteral("value")).toDouble() >= 0) {
            peakList.removeAt(i);
        }
    }

    QVariantList sprintList;
    const int speedColumn = findColumn(fields, speedKeys);
    // Times and speeds are paired by index, which holds only when there is one time per row.
    if (speedColumn >= 0 && times.size() == rows.size()) {
        QList<double> speeds;
        speeds.reserve(rows.size());
        for (const auto &row : rows) {
            // A row too short for the column still adds an element, keeping later speeds aligned
            // with their times.
            speeds.append(speedColumn < row.size() ? row.at(speedColumn) : 0.0);
        }
        struct Sprint
        {
            const char *what;
            bool toSpeed;
            double target;
        };
        const Sprint sprints[] = {
            {"0-25 km/h", true, 25.0},
            {"0-45 km/h", true, 45.0},
            {"100 m", false, 100.0},
            {"1/8 mile", false, 201.17},
        };
        for (const Sprint &sprint : sprints) {
            const double seconds = sprint.toSpeed ? bestTimeToSpeed(times, speeds, sprint.target)
                                                  : bestTimeToDistance(times, speeds, sprint.target);
            // Drops the -1 of a target that was never reached.
            if (seconds > 0) {
                sprintList.append(QVariantMap{{QStringLiteral("what"), QString::fromLatin1(sprint.what)},
                                              {QStringLiteral("seconds"), seconds}});
            }
        }
    }
    return QVariantMap{{QStringLiteral("peaks"), peakList}, {QStringLiteral("sprints"), sprintList}};
}

}
