/*
 * Turns stored maps into ride modes and back, checks them, and computes the limits a mode puts on
 * each controller. Reading a map does not validate it, so problem() has to be asked before a mode
 * is relied on. limitsFor() combines the mode with the vehicle's base limits, and a mode can lower
 * the speed and power limits but not raise those that are set.
 */
#include "ridemode.h"

#include <QtCore/QCryptographicHash>

#include <cmath>

RideMode RideMode::fromMap(const QVariantMap &map)
{
    RideMode m;
    // A missing key keeps the member's default, while a present value that is no number reads as
    // 0.
    auto dbl = [&map](const char *key, double def) {
        const auto it = map.constFind(QLatin1String(key));
        return it == map.constEnd() ? def : it->toDouble();
    };
    auto bln = [&map](const char *key, bool def) {
        const auto it = map.constFind(QLatin1String(key));
        return it == map.constEnd() ? def : it->toBool();
    };
    m.name = map.value(QStringLiteral("name")).toString().trimmed();
    m.drive = dbl("drive", m.drive);
    m.regen = dbl("regen", m.regen);
    m.battery = dbl("battery", m.battery);
    m.topKmh = dbl("topKmh", m.topKmh);
    m.powerW = dbl("powerW", m.powerW);
    m.response = map.value(QStringLiteral("response"), m.response).toString();
    m.rampS = dbl("rampS", m.rampS);
    m.legal = bln("legal", m.legal);
    m.enabled = bln("enabled", m.enabled);
    return m;
}

QVariantMap RideMode::toMap() const
{
    // The keys must match those in fromMap(), where an unknown key is ignored and the default
    // silently takes its place.
    return {{QStringLiteral("name"), name},         {QStringLiteral("drive"), drive},
            {QStringLiteral("regen"), regen},       {QStringLiteral("battery"), battery},
            {QStringLiteral("topKmh"), topKmh},     {QStringLiteral("powerW"), powerW},
            {QStringLiteral("response"), response}, {QStringLiteral("rampS"), rampS},
            {QStringLiteral("legal"), legal},       {QStringLiteral("enabled"), enabled}};
}

// Returns the first problem found, or an empty string when the mode is acceptable.
QString RideMode::problem() const
{
    if (name.isEmpty()) {
        return QStringLiteral("A mode needs a name");
    }
    // Written as "not inside" so that a NaN share is refused too.
    if (!(drive >= 0.0 && drive <= 1.0) || !(regen >= 0.0 && regen <= 1.0) || !(battery > 0.0 && battery <= 1.0)) {
        return QStringLiteral("Drive, braking and battery current are a share up to 100 %");
    }
    if (!(topKmh >= 0.0) || !(powerW >= 0.0)) {
        return QStringLiteral("Top speed and power can't be negative");
    }
    if (response != QLatin1String("smooth") && response != QLatin1String("linear")
        && response != QLatin1String("sharp")) {
        return QStringLiteral("The throttle response is smooth, linear or sharp");
    }
    // Elsewhere a top speed of 0 means no limit of the mode's own, which would make a legal mode
    // pointless.
    if (legal && topKmh <= 0.0) {
        return QStringLiteral("A legal mode needs a top speed");
    }
    return {};
}

QList<RideMode> RideMode::defaults()
{
    auto make = [](const char *name, double drive, double top, const char *response, bool legal, bool enabled) {
        RideMode m;
        m.name = QLatin1String(name);
        m.drive = drive;
        m.topKmh = top;
        m.response = QLatin1String(response);
        m.legal = legal;
        m.enabled = enabled;
        return m;
    };
    // Legal starts disabled, since storable() refuses the other modes while an enabled legal one
    // is in the list.
    return {make("Eco", 0.6, 0, "smooth", false, true), make("Daily", 0.85, 0, "linear", false, true),
            make("Sport", 1.0, 0, "sharp", false, true), make("Legal", 1.0, 25, "smooth", true, false)};
}

RideModeLimits RideMode::limitsFor(int controllerCount, double baseShare, int polePairs, double gearRatio,
                                   double wheelDiameter, double baseErpm, double baseWatt, double baseInCurrent) const
{
    RideModeLimits l;
    l.currentMaxScale = qBound(0.0, baseShare * drive, 1.0);
    l.currentMinScale = qBound(0.0, regen, 1.0);

    l.erpmMax = baseErpm;
    if (topKmh > 0.0 && wheelDiameter > 0.0 && gearRatio > 0.0 && polePairs > 0) {
        // Road speed to electrical rpm, with the wheel diameter in metres: 25 km/h is 6.94 m/s,
        // which on a 0.25 m wheel is about 530.5 turns a minute; with gear ratio 1 and 15 pole
        // pairs that gives about 7958. A base limit of 5000 would stay, and a base of 0 counts as
        // not set.
        const double lim = polePairs * gearRatio * (topKmh / 3.6) / (M_PI * wheelDiameter) * 60.0;
        l.erpmMax = (baseErpm > 0.0 && baseErpm < lim) ? baseErpm : lim;
    }

    l.wattMax = baseWatt;
    if (powerW > 0.0 && controllerCount > 0) {
        // The mode's power is for the whole vehicle: 1000 W over two controllers is 500 each, and
        // a base limit of 400 still wins.
        const double lim = powerW / controllerCount;
        l.wattMax = (baseWatt > 0.0 && baseWatt < lim) ? baseWatt : lim;
    }

    l.inCurrentMax = baseInCurrent * qBound(0.0, battery, 1.0);
    return l;
}

double RideMode::throttleExp(const QString &response)
{
    if (response == QLatin1String("smooth")) {
        return -1.0;
    }
    if (response == QLatin1String("sharp")) {
        return 1.0;
    }
    // "linear" and any unknown word give a neutral 0.
    return 0.0;
}

// Legal modes are always accepted; any other mode is refused as soon as the list holds a legal
// mode that is enabled.
bool RideMode::storable(const QList<RideMode> &all) const
{
    if (legal || all.isEmpty()) {
        return true;
    }
    for (const RideMode &m : all) {
        if (m.legal && m.enabled) {
            return false;
        }
    }
    return true;
}

QString RideMode::pinDigest(const QString &pin, const QString &salt)
{
    // Salt "ab" and PIN "1234" are hashed as "ab:1234". Changing the order, the separator or the
    // encoding would make earlier digests stop matching.
    const QByteArray data = (salt + QLatin1Char(':') + pin).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}
