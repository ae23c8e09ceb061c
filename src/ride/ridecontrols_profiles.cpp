/*
 * Turns vehicle profiles, JSON texts that can draw on part libraries, into controller settings,
 * and keeps the user's own profiles as files. Previews, ratings and applyProfile all start from
 * profileDoc, whose empty object means failure. Applying works out the settings first and then
 * hands them to applyProfileTo one controller at a time, each read, changed, written and confirmed
 * before the next. The shared configuration model is read again afterwards, since it follows
 * whichever controller was addressed last.
 */
#include "ridecontrols.h"

#include "boardsession.h"
#include "canoverridescope.h"
#include "commands.h"
#include "configparams.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>
#include <QtCore/QSaveFile>
#include <QtCore/QStandardPaths>

QString RideControls::profilesDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/profiles");
}

// Keeps a to z and digits and turns every other run of characters into one dash: " My Board 2.0!"
// becomes "my-board-2-0.json". A name with none of those characters gives "vehicle.json".
// Different names can give the same file, as "My Board" and "my-board" do, and the later save then
// replaces the earlier one.
QString RideControls::profileFileName(const QString &vehicle)
{
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    QString name = vehicle.trimmed().toLower();
    name.replace(others, QStringLiteral("-"));
    while (name.startsWith(QLatin1Char('-'))) {
        name.remove(0, 1);
    }
    while (name.endsWith(QLatin1Char('-'))) {
        name.chop(1);
    }
    if (name.isEmpty()) {
        name = QStringLiteral("vehicle");
    }
    return name + QStringLiteral(".json");
}

QJsonObject RideControls::profileDoc(const QString &profile, const QStringList &parts, QString *error)
{
    const QJsonObject doc = VehicleProfile::read(profile, error);
    if (doc.isEmpty()) {
        return {};
    }
    QList<QJsonObject> libraries;
    // One unreadable part fails the whole profile, so settings are not worked out from an
    // incomplete set of libraries.
    for (const QString &part : parts) {
        const QJsonObject p = VehicleProfile::read(part, error);
        if (p.isEmpty()) {
            return {};
        }
        libraries << p;
    }
    return VehicleProfile::resolveParts(doc, libraries, error);
}

QVariantList RideControls::profileSettings(const QString &profile, int pack, const QStringList &parts, int controller)
{
    QString error;
    const QJsonObject doc = profileDoc(profile, parts, &error);
    QVariantList out;
    if (!doc.isEmpty()) {
        // A profile that lists no controllers counts as having one.
        const int n = int(doc.value(QStringLiteral("controllers")).toArray().size());
        const QList<VehicleProfile::Setting> settings = VehicleProfile::settingsFor(
            VehicleProfile::controllerView(doc, controller), pack, n >= 2 ? n : 1, &error);
        for (const VehicleProfile::Setting &s : settings) {
            out << QVariantMap{
                {QStringLiteral("name"), s.name}, {QStringLiteral("value"), s.value}, {QStringLiteral("why"), s.why}};
        }
    }
    // The list is never empty: on failure its single entry holds the key "error" instead of name,
    // value and why.
    if (out.isEmpty()) {
        out << QVariantMap{{QStringLiteral("error"), error}};
    }
    return out;
}

bool RideControls::profileControllersAlike(const QString &profile, const QStringList &parts)
{
    QString error;
    const QJsonObject doc = profileDoc(profile, parts, &error);
    // False also covers a profile that can't be read; the reason is not passed on.
    return !doc.isEmpty() && VehicleProfile::controllersAlike(doc);
}

QVariantMap RideControls::profileRatings(const QString &profile, const QStringList &parts, int controllers)
{
    QString error;
    const QJsonObject doc = profileDoc(profile, parts, &error);
    if (doc.isEmpty()) {
        return {};
    }
    const VehicleProfile::Ratings r = VehicleProfile::ratings(doc, controllers);
    return {{QStringLiteral("powerW"), r.powerW},
            {QStringLiteral("motorA"), r.motorA},
            {QStringLiteral("batteryA"), r.batteryA}};
}

bool RideControls::rereadMcconf()
{
    return readMc();
}

QString RideControls::applyProfileTo(int id, const QList<VehicleProfile::Setting> &settings)
{
    const CanOverrideScope scope(mSession, id);
    QString error;
    // The settings go on top of this controller's own configuration. Without a fresh read the
    // model would still hold the previous controller's values, and the write would copy them here.
    if (!readMc()) {
        error = tr("Could not read the configuration of %1").arg(label(id, false));
    } else if (VehicleProfile::applySettings(mSession->mcConfig(), settings, &error)) {
        if (!writeMcConfirmed(settings)) {
            error = tr("%1 did not confirm the write").arg(label(id, true));
        }
    }
    return error;
}

QString RideControls::applyProfile(const QString &profile, int pack, const QStringList &parts,
                                   const QVariantList &assignment)
{
    QString error;
    const QJsonObject doc = profileDoc(profile, parts, &error);
    if (doc.isEmpty()) {
        return error;
    }
    if (!connected()) {
        return tr("Not connected to a controller");
    }
    const int n = int(doc.value(QStringLiteral("controllers")).toArray().size());
    const bool alike = VehicleProfile::controllersAlike(doc);

    // Alike controllers need no assignment: the first controller's view serves for all. The count
    // passed on is the number of controllers found, not the number the profile lists, so a profile
    // listing one can be applied to a vehicle with two.
    if (alike && assignment.isEmpty()) {
        const QList<Controller> controllers = vehicleControllers();
        if (controllers.isEmpty()) {
            return tr("No controller answered: the board connected is not one, and none is on its CAN bus");
        }
        const QList<VehicleProfile::Setting> settings = VehicleProfile::settingsFor(
            VehicleProfile::controllerView(doc, 0), pack, int(controllers.size()), &error);
        if (settings.isEmpty()) {
            return error;
        }
        for (const Controller &c : controllers) {
            error = applyProfileTo(c.id, settings);
            if (!error.isEmpty()) {
                rereadMcconf();
                return error;
            }
        }
        // A failed write ends the loop above, and controllers already written keep their new
        // settings.
        rereadMcconf();
    } else if (assignment.size() == n && n > 0) {
        // Every assigned id is a controller of this vehicle, each named once,
        // so no write goes to a node that is not one or to one twice.
        QList<int> onBus;
        for (const Controller &c : vehicleControllers()) {
            onBus << c.id;
        }
        // The position in the assignment picks the profile's controller: with 12 and -1, its first
        // entry goes to CAN id 12 and its second to id -1.
        QList<int> assigned;
        for (const QVariant &v : assignment) {
            bool ok = false;
            const int id = v.toInt(&ok);
            if (!ok || !onBus.contains(id) || assigned.contains(id)) {
                return tr("Say which controller is which: the profile lists %1").arg(n);
            }
            assigned << id;
        }
        // Settings for all controllers are worked out and checked before the first write, so a
        // mistake in the second controller's entry is found while the first is still unchanged.
        QList<QList<VehicleProfile::Setting>> all;
        for (int i = 0; i < n; ++i) {
            const QList<VehicleProfile::Setting> settings
                = VehicleProfile::settingsFor(VehicleProfile::controllerView(doc, i), pack, n, &error);
            if (settings.isEmpty() || !VehicleProfile::checkSettings(mSession->mcConfig(), settings, &error)) {
                return error;
            }
            all << settings;
        }
        for (int i = 0; i < n; ++i) {
            error = applyProfileTo(assigned.at(i), all.at(i));
            if (!error.isEmpty()) {
                rereadMcconf();
                return error;
            }
        }
        rereadMcconf();
    } else {
        // Reached when unlike controllers come without an assignment, or when the assignment does
        // not have one id for each listed controller.
        return tr("Say which controller is which: the profile lists %1").arg(n);
    }

    // Only reached once every write was confirmed. A profile with any other speed source leaves
    // the dashboard's settings as they are.
    if (doc.value(QStringLiteral("speed")).toObject().value(QStringLiteral("source")).toString()
        == QLatin1String("gps-freewheel")) {
        mHooks.setSpeedDashUseGps(true);
        mHooks.setSpeedDashFreewheel(true);
    }
    return {};
}

// Returns the path written, or an empty text after reporting the reason as a status message. The
// file holds the parsed document written out again, not the text passed in.
QString RideControls::saveUserProfile(const QString &profile)
{
    QString error;
    const QJsonObject doc = VehicleProfile::read(profile, &error);
    const QString vehicle = doc.value(QStringLiteral("vehicle")).toString().trimmed();
    if (doc.isEmpty() || vehicle.isEmpty()) {
        mSession->emitStatusMessage(error.isEmpty() ? tr("A profile needs a vehicle name") : error, false);
        return {};
    }
    const QString dir = profilesDir();
    const QString path = dir + QLatin1Char('/') + profileFileName(vehicle);
    QSaveFile file(path);
    // The folder has to exist before the file is opened, so mkpath comes first.
    if (!QDir().mkpath(dir) || !file.open(QIODevice::WriteOnly)) {
        mSession->emitStatusMessage(tr("Could not write %1").arg(path), false);
        return {};
    }
    file.write(QJsonDocument(doc).toJson(QJsonDocument::Indented));
    // QSaveFile replaces the target only on commit, so an earlier profile of that name survives a
    // failed write. Commit also reports errors from the write above, whose result is therefore not
    // checked there.
    if (!file.commit()) {
        mSession->emitStatusMessage(tr("Could not write %1").arg(path), false);
        return {};
    }
    return path;
}

QVariantList RideControls::userProfiles()
{
    QVariantList out;
    QDir dir(profilesDir());
    const QStringList names = dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QString text = QString::fromUtf8(f.readAll());
        QString error;
        const QJsonObject doc = VehicleProfile::read(text, &error);
        // A file that can't be opened or is not a valid profile is left out, so one bad file does
        // not hide the rest.
        if (doc.isEmpty()) {
            continue;
        }
        out << QVariantMap{{QStringLiteral("name"), doc.value(QStringLiteral("vehicle")).toString()},
                           {QStringLiteral("profile"), text},
                           {QStringLiteral("path"), QFileInfo(f).absoluteFilePath()}};
    }
    return out;
}

bool RideControls::removeUserProfile(const QString &path)
{
    // Compared after resolving parent steps and links, so a path that only
    // looks like it is in the profiles folder removes nothing.
    const QFileInfo file(path);
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    const QString profiles = QFileInfo(profilesDir()).canonicalFilePath();
    // canonicalFilePath is empty for a folder that does not exist, and two empty texts would
    // compare as equal. The file has to lie directly in the profiles folder, not in a subfolder.
    // isFile follows links, so links are refused separately.
    if (folder.isEmpty() || profiles.isEmpty() || folder != profiles || !file.isFile() || file.isSymLink()) {
        return false;
    }
    return QFile::remove(file.absoluteFilePath());
}
