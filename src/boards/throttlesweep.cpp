/*
 * Follows one voltage through a sweep and then judges what was measured. addSample drives a
 * one-way run of phases (Rest, Wait, Twist, Done) and stores running figures instead of samples,
 * so a long sweep costs no more memory than a short one. summary only reads those figures and
 * answers more keys the further the phase has got. Samples must come in time order, with t in
 * seconds from the start of the sweep.
 */
#include "throttlesweep.h"

#include <QtCore/QtGlobal>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Rest ends only when both the time has passed and enough readings came. At one reading a second,
// those at 0, 1 and 2 s are averaged and the one at 3 s ends the phase.
const double kSweepRestSeconds = 1.5;
const int kSweepRestReadings = 3;
const double kSweepTwistStartVolts = 0.4;
const double kSweepMinMarginVolts = 0.15;
const double kSweepSteadyNoiseVolts = 0.05;
const double kSweepMinTravelVolts = 1.0;
const double kSweepJumpShare = 0.25;
const double kSweepRangeCapVolts = 3.25;
// Far beyond any ADC reading; keeps sums and differences finite whatever
// a faulty sensor or link reports.
const double kSweepReadingLimit = 1e6;

}

void ThrottleSweep::addSample(double t, double v)
{
    // A reading that is not a number says nothing about the throttle, and
    // would poison every sum and comparison after it.
    if (!std::isfinite(t) || !std::isfinite(v)) {
        return;
    }
    v = std::clamp(v, -kSweepReadingLimit, kSweepReadingLimit);
    if (samples < std::numeric_limits<int>::max()) {
        samples++;
    }
    latest = v;

    if (phase == Rest) {
        if (t <= kSweepRestSeconds || restCount < kSweepRestReadings) {
            restMin = std::min(restMin, v);
            restMax = std::max(restMax, v);
            restSum += v;
            restCount++;
            previous = v;
            return;
        }
        // At least three readings are in the sum here, so this cannot divide by zero. The reading
        // that ends Rest is left out of it and goes straight on to the Wait test.
        rest = restSum / restCount;
        phase = Wait;
    }

    switch (phase) {
    case Wait:
        if (std::fabs(v - rest) > kSweepTwistStartVolts) {
            direction = v > rest ? 1 : -1;
            full = v;
            phase = Twist;
            // The first step counts too: from 0.80 to 2.80 V between two readings is a jump of
            // 2.00 V.
            biggestJump = std::max(biggestJump, (v - previous) * direction);
        }
        break;
    case Twist: {
        if ((v - full) * direction > 0.0) {
            full = v;
        }
        const double margin = 3.0 * noise() > kSweepMinMarginVolts ? 3.0 * noise() : kSweepMinMarginVolts;
        // Multiplying by direction lets one test serve sensors whose voltage falls when turned.
        // Past the margin on the wrong side of rest is a dropout, and the sweep goes on; close to
        // rest means let go. After 0.80 to 2.80 V that band is 0.20 V, so 0.95 V ends the sweep.
        if ((v - rest) * direction < -margin) {
            dropoutLow = std::min(dropoutLow, direction * v);
        } else if (std::fabs(v - rest) <= std::max(0.1 * (full - rest) * direction, kSweepMinMarginVolts)) {
            phase = Done;
        } else {
            biggestJump = std::max(biggestJump, (v - previous) * direction);
        }
        break;
    }
    default:
        break;
    }
    previous = v;
}

QString ThrottleSweep::phaseName() const
{
    switch (phase) {
    case Rest:
        return QStringLiteral("rest");
    case Wait:
        return QStringLiteral("wait");
    case Twist:
        return QStringLiteral("twist");
    case Done:
        return QStringLiteral("done");
    }
    return QString();
}

void ThrottleSweep::addCheck(QVariantList &checks, bool ok, const QString &what)
{
    checks.append(QVariantMap{{QStringLiteral("ok"), ok}, {QStringLiteral("what"), what}});
}

QVariantMap ThrottleSweep::summary() const
{
    QVariantMap m;
    m.insert(QStringLiteral("phase"), phaseName());
    m.insert(QStringLiteral("samples"), samples);
    m.insert(QStringLiteral("latest"), latest);
    if (phase == Rest) {
        return m;
    }
    m.insert(QStringLiteral("rest"), rest);
    m.insert(QStringLiteral("noise"), noise());
    if (phase == Wait) {
        return m;
    }
    m.insert(QStringLiteral("full"), full);
    if (phase == Twist) {
        return m;
    }

    const double n = noise();
    const double tr = travel();
    // dropoutLow starts at 1e9 and readings are held within 1e6, so a value under 1e8 means a
    // dropout was stored.
    const bool dropout = dropoutLow < 1e8;
    m.insert(QStringLiteral("travel"), tr);
    m.insert(QStringLiteral("rising"), direction > 0);
    m.insert(QStringLiteral("biggestJump"), biggestJump);
    m.insert(QStringLiteral("dropout"), dropout);

    QVariantList checks;
    const bool steady = n <= kSweepSteadyNoiseVolts;
    addCheck(
        checks, steady,
        steady ? QStringLiteral("Steady when released (it moves %1 V)").arg(n, 0, 'f', 2)
               : QStringLiteral("It wanders %1 V when released, so the start is set clear of that").arg(n, 0, 'f', 2));
    addCheck(checks, tr >= kSweepMinTravelVolts,
             QStringLiteral("It travels %1 V from released to full%2")
                 .arg(tr, 0, 'f', 2)
                 .arg(tr >= kSweepMinTravelVolts
                          ? QString()
                          : QStringLiteral(", which is short: a loose magnet, or the wrong supply")));
    const bool smooth = biggestJump <= kSweepJumpShare * tr;
    addCheck(checks, smooth,
             smooth
                 ? QStringLiteral("It rises smoothly")
                 : QStringLiteral("It jumped %1 V at once while turning: a worn or dirty throttle, or one turned too "
                                  "fast. Try again slowly.")
                       .arg(biggestJump, 0, 'f', 2));
    addCheck(checks, !dropout,
             dropout ? QStringLiteral("It dropped below released while turning: a wire that lets go. Check the plug "
                                      "and the wires at the handlebar.")
                     : QStringLiteral("No dropouts"));
    m.insert(QStringLiteral("checks"), checks);
    // Noise is judged more mildly here than in the list: 0.10 V fails the steady finding but can
    // still leave ok true.
    m.insert(QStringLiteral("ok"),
             !dropout && tr >= kSweepMinTravelVolts && n <= 3.0 * kSweepSteadyNoiseVolts && smooth);

    const double lower = direction > 0 ? rest : full;
    const double upper = direction > 0 ? full : rest;
    // Rest 0.80, full 2.80 and noise 0.02 V give start 0.88, end 2.74, min 0.55 and max 3.00. With
    // full at 3.20 the cap holds max at 3.25 and highCaught is false.
    m.insert(QStringLiteral("start"), rest + direction * std::max(3.0 * n, 0.08));
    m.insert(QStringLiteral("end"), full - direction * std::max(0.03 * tr, 0.05));
    m.insert(QStringLiteral("min"), std::max(lower - std::max(0.3 * lower, 0.25), 0.05));
    m.insert(QStringLiteral("max"), std::min(upper + 0.2, kSweepRangeCapVolts));
    m.insert(QStringLiteral("highCaught"), upper + 0.2 <= kSweepRangeCapVolts);
    return m;
}
