// Ride-side texts from outside: realtime log files, vehicle profiles with
// their part libraries (files and downloads), stored ride modes, the
// hub-speed lines and throttle status lines a board prints, and ride-mode
// lists in the settings store holding values of any type. The first byte
// picks the reader.
#include "fuzzenv.h"

#include "kelbinterface.h"
#include "ridemode.h"
#include "rtlogformat.h"
#include "throttlestatus.h"
#include "vehicleprofile.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QSettings>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// Runs a profile through parsing, part resolution, the view for each controller and its settings,
// then the ratings. An empty object from the parser ends the run early; a setting without a name
// aborts.
void profile(const QByteArray &text)
{
    // Everything after the first "\n--\n" is a part library.
    const qsizetype cut = text.indexOf("\n--\n");
    const QString main = QString::fromUtf8(cut < 0 ? text : text.left(cut));
    QList<QJsonObject> libraries;
    if (cut >= 0) {
        // The separator is 4 bytes long: in "{}\n--\n{}" cut is 2 and the library starts at byte
        // 6. A later separator stays in the library text, and a library that does not parse goes
        // in as an empty object.
        libraries << QJsonDocument::fromJson(text.mid(cut + 4)).object();
    }
    QString error;
    const QJsonObject p = VehicleProfile::parse(main, &error);
    if (p.isEmpty()) {
        return;
    }
    const QJsonObject resolved = VehicleProfile::resolveParts(p, libraries, &error);
    // One to three controllers, each with every index below the count, make 1 + 2 + 3 = 6 views of
    // a profile.
    for (int controllers = 1; controllers <= 3; ++controllers) {
        for (int index = 0; index < controllers; ++index) {
            const QJsonObject view = VehicleProfile::forController(resolved, index);
            for (const VehicleProfile::Setting &s : VehicleProfile::settingsFor(view, 0, controllers, &error)) {
                if (s.name.isEmpty()) {
                    std::abort();
                }
            }
        }
        Q_UNUSED(VehicleProfile::ratings(resolved, controllers))
    }
    Q_UNUSED(VehicleProfile::controllersAlike(resolved))
}

void rideModes(const QByteArray &text)
{
    // Anything but a JSON array gives an empty list, and an element that is not an object becomes
    // an empty map, so fromMap must accept a map with no keys.
    const QVariantList list = QJsonDocument::fromJson(text).toVariant().toList();
    QList<RideMode> modes;
    for (const QVariant &v : list) {
        modes << RideMode::fromMap(v.toMap());
    }
    // The checks need a loop of their own: storable() takes the complete list, which includes the
    // mode being checked.
    for (const RideMode &m : std::as_const(modes)) {
        const QString problem = m.problem();
        Q_UNUSED(m.storable(modes))
        if (problem.isEmpty()) {
            // Limits are worked out only for a mode that reports no problem.
            const RideModeLimits l = m.limitsFor(2, 0.5, 7, 3.5, 0.6, 60000, 3000, 60);
            Q_UNUSED(l)
        }
        // The round trip runs for modes with a problem too, and holds only the name to be
        // unchanged.
        const RideMode back = RideMode::fromMap(m.toMap());
        if (back.name != m.name) {
            std::abort();
        }
    }
}

// Made on first use and never deleted, so the hub-speed and stored-mode readers share one object,
// and what an earlier input left in it can affect a later one.
KelbInterface *sharedKelb()
{
    static KelbInterface *kelb = [] {
        auto *k = new KelbInterface;
        k->setSkipTestNotice(true);
        return k;
    }();
    return kelb;
}

void throttleLine(const QByteArray &text)
{
    // The "known" key must be in the map for any text, even one that is no status line at all.
    const QVariantMap m = parseThrottleStatus(QString::fromUtf8(text)).toVariantMap();
    if (!m.contains(QStringLiteral("known"))) {
        std::abort();
    }
}

void storedModes(const QByteArray &text)
{
    // Whatever JSON turns into stands for what a damaged or edited settings
    // file may hold under the key.
    QSettings().setValue(QStringLiteral("simple/rideModes"), QJsonDocument::fromJson(text).toVariant());
    KelbInterface *kelb = sharedKelb();
    const QVariantList modes = kelb->rideModes();
    // Whatever the key holds, the list must have at least one mode; the first() call below relies
    // on that.
    if (modes.isEmpty()) {
        std::abort();
    }
    Q_UNUSED(kelb->saveRideModes(modes))
    Q_UNUSED(kelb->applyRideMode(modes.first().toMap().value(QStringLiteral("name")).toString()))
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzenv::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const QByteArray text(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    // The remainder makes every byte value pick a reader: the characters '0' to '5' (48 to 53)
    // give 0 to 5, and 5 falls to the default.
    switch (data[0] % 6) {
    case 0: {
        const QList<LOG_DATA> samples = RtLogFormat::parse(text);
        // The lookups by time run only on a list with samples.
        if (!samples.isEmpty()) {
            Q_UNUSED(RtLogFormat::sampleAt(samples, 0.5))
            Q_UNUSED(RtLogFormat::sampleAtValTimeFromStart(samples, 1000))
        }
        break;
    }
    case 1:
        profile(text);
        break;
    case 2:
        rideModes(text);
        break;
    case 3: {
        KelbInterface *kelb = sharedKelb();
        kelb->parseHubSpeedLine(text, 1000);
        const double v = kelb->hubSpeed();
        Q_UNUSED(v)
        break;
    }
    case 4:
        throttleLine(text);
        break;
    default:
        storedModes(text);
        break;
    }
    return 0;
}
