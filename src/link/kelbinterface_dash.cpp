/*
 * Chooses the speed shown on the dash and the label that names its source. positionFix and
 * parseHubSpeedLine store readings with their times, and dashSpeed later takes a recent hub
 * reading first, then GPS if enabled, then the motor speed. Negative speeds mean "no reading"
 * between these methods.
 */
#include "kelbinterface.h"

#include "gpsfix.h"
#include "gpsspeedscale.h"

#include <QtCore/QDateTime>

namespace {

constexpr qint64 kGpsMaxAgeMs = 3000;
constexpr qint64 kHubSpeedMaxAgeMs = 1000;

} // namespace

bool KelbInterface::setWakeLock(bool lock)
{
    Q_UNUSED(lock)
    return true;
}

bool KelbInterface::gpsAvailable() const
{
    return false;
}

void KelbInterface::startSpeedGps()
{
}

void KelbInterface::stopSpeedGps()
{
}

void KelbInterface::positionFix(double groundSpeed, qint64 timeMs, double distanceM)
{
    mGpsFix->valid = true;
    mGpsFix->speed = groundSpeed;
    mGpsFix->timeMs = timeMs;
    // The count lets updateGpsScaledSpeed tell a new fix from one it has already handled, even if
    // speed and time are equal.
    mGpsFix->fixCount++;
    mGpsDistance = distanceM;
}

double KelbInterface::gpsSpeed()
{
    // A set mDashClock replaces system time, so the timeMs given to positionFix must be on the
    // same clock.
    const qint64 now = mDashClock ? mDashClock() : QDateTime::currentMSecsSinceEpoch();
    return mGpsFix->speedIfFresh(now, kGpsMaxAgeMs);
}

double KelbInterface::gpsDistance() const
{
    return mGpsDistance;
}

double KelbInterface::updateGpsScaledSpeed(double motorSpeed, double motorCurrent)
{
    mGpsScale->freewheel = speedDashFreewheel();
    const double g = gpsSpeed();
    if (mGpsFix->fixCount != mLastScaledFix) {
        // The fix is marked as handled even when g is negative, so repeated dash calls offer one
        // fix to the scale at most once.
        mLastScaledFix = mGpsFix->fixCount;
        if (g >= 0.0) {
            mGpsScale->update(g, qAbs(motorSpeed), motorCurrent);
        }
    }
    return mGpsScale->speed(motorSpeed, motorCurrent, g);
}

bool KelbInterface::gpsScaleReady() const
{
    return mGpsScale->count >= 3;
}

double KelbInterface::hubSpeed()
{
    const qint64 now = mDashClock ? mDashClock() : QDateTime::currentMSecsSinceEpoch();
    // A reading stored at 5000 ms still counts at 6000 and gives -1 at 6001.
    if (mHubSpeedValue >= 0.0 && now - mHubSpeedTime <= kHubSpeedMaxAgeMs) {
        return mHubSpeedValue;
    }
    return -1.0;
}

QVariantMap KelbInterface::dashSpeed(double motorSpeed, double motorCurrent)
{
    auto result = [](double speed, const char *label) {
        return QVariantMap{{QStringLiteral("speed"), speed}, {QStringLiteral("label"), QString::fromLatin1(label)}};
    };
    const double hub = hubSpeed();
    if (hub >= 0.0) {
        return result(hub, "Hub Sensor");
    }
    if (speedDashUseGps()) {
        const double g = gpsSpeed();
        double speed = g >= 0.0 ? g : 0.0;
        const char *label = g >= 0.0 ? "GPS Speed" : "No GPS Fix";
        if (speedDashGpsScaled()) {
            // Runs before the ready test so that a fix taken in now can already make the scale
            // ready. Until then the plain GPS speed stays, or 0 without a fix.
            const double s = updateGpsScaledSpeed(motorSpeed, motorCurrent);
            if (gpsScaleReady()) {
                speed = s;
                // With freewheel on, a fresh fix and a current of 1.5, the label stays "GPS Speed"
                // although speed already holds s.
                if (g < 0.0 || motorCurrent >= 2.0 || !speedDashFreewheel()) {
                    label = "GPS Scaled";
                }
            }
        }
        return result(speed, label);
    }
    return result(motorSpeed, "Speed");
}

void KelbInterface::parseHubSpeedLine(const QByteArray &data, qint64 nowMs)
{
    if (!data.startsWith("hubspeed ")) {
        return;
    }
    const QList<QByteArray> parts = data.trimmed().split(' ');
    // A bare "hubspeed " trims down to one part and is ignored.
    if (parts.size() < 2) {
        return;
    }
    bool ok = false;
    const double v = parts.at(1).toDouble(&ok);
    // NaN would never compare as a speed; leave the last good value instead.
    if (ok && !qIsNaN(v)) {
        mHubSpeedValue = v;
        mHubSpeedTime = nowMs;
    }
}
