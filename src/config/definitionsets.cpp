/*
 * Finds and loads the sets of parameter definitions, which lie in one directory per set under a
 * built-in and a downloaded resource root. A set is chosen by firmware version, from its directory
 * name or the own set's info.xml, or by the signatures of its motor and app definitions.
 * configPath then decides for each file which root supplies it, and it also registers the
 * downloaded archive on its first call, so it has to run before the directories are listed. The
 * version list and the signatures are kept in static variables for the rest of the run.
 */
#include "definitionsets.h"

#include "configparams.h"

#include <QtCore/QDateTime>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QResource>
#include <QtCore/QStandardPaths>

#include <algorithm>

namespace {

const QString kBuiltInRoot = QStringLiteral("://res/config/");
const QString kDownloadRoot = QStringLiteral("://res/config_download/");

// The firmware release whose definitions are the tool's own set.
constexpr double kToolFwVersion = 7.01;

const QString kOwnSet = QStringLiteral("fernwick");

// A version pair read from a directory name part such as "6.06"; false for
// anything that is not exactly two pieces at ".".
bool versionFromName(const QString &part, QPair<int, int> &version)
{
    const QStringList pieces = part.split(QLatin1Char('.'));
    if (pieces.size() != 2) {
        return false;
    }
    version = {pieces.at(0).toInt(), pieces.at(1).toInt()};
    return true;
}

// The versions a directory name serves by its name alone ("5.02_o_5.03").
QList<QPair<int, int>> versionsOfDirName(const QString &name)
{
    QList<QPair<int, int>> versions;
    for (const QString &part : name.split(QStringLiteral("_o_"))) {
        QPair<int, int> version;
        if (versionFromName(part, version)) {
            versions.append(version);
        }
    }
    return versions;
}

// Parses the file into a temporary object just to get its signature; 0 stands for a file that did
// not load.
quint32 definitionSignature(const QString &path)
{
    ConfigParams params;
    return params.loadParamsXml(path) ? params.getSignature() : 0;
}

}

QString DefinitionSets::configPath(QString subPath)
{
    // The archive is registered once per process here; a later download or
    // removal re-registers it itself.
    static bool archiveRegistered = false;
    if (!archiveRegistered) {
        const QString archive
            = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/res_config.rcc");
        if (QFile::exists(archive)) {
            // Drops an earlier registration of the same archive first, so that it is not
            // registered twice.
            QResource::unregisterResource(archive);
            QResource::registerResource(archive);
            qDebug() << "Loaded config resource";
        }
        archiveRegistered = true;
    }

    const QString builtIn = kBuiltInRoot + subPath;
    const QString downloaded = kDownloadRoot + subPath;

    // Without a download root there is nothing to choose, and the built-in path is returned
    // whether or not it exists.
    if (!QDir(kDownloadRoot).exists()) {
        return builtIn;
    }

    const QFileInfo a(builtIn);
    const QFileInfo b(downloaded);
    // If only one root has the file, that one wins regardless of age. An empty subPath names the
    // roots themselves and goes straight to the dates.
    if (!subPath.isEmpty() && a.exists() != b.exists()) {
        return a.exists() ? builtIn : downloaded;
    }

    const QDateTime timeA = a.lastModified();
    const QDateTime timeB = b.lastModified();
    // The built-in copy wins only when it is strictly newer. Equal or unknown dates, and a file
    // found in neither root, give the downloaded path.
    if (timeA.isValid() && timeB.isValid() && timeA > timeB) {
        return builtIn;
    }
    return downloaded;
}

// A name present in both roots is listed once, built-in names first. The order within a root is
// not defined.
QStringList DefinitionSets::configDirNames()
{
    QStringList names;
    for (const QString &root : {kBuiltInRoot, kDownloadRoot}) {
        const QFileInfoList entries = QDir(root).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted);
        for (const QFileInfo &entry : entries) {
            if (entry.isDir() && !names.contains(entry.fileName())) {
                names.append(entry.fileName());
            }
        }
    }
    return names;
}

QPair<int, int> DefinitionSets::toolFwVersion()
{
    // Two fixed decimals keep the minor number intact: 7.01 gives (7, 1), and a 7.10 would give 10
    // where the shorter text 7.1 would give 1.
    const QStringList parts = QString::number(kToolFwVersion, 'f', 2).split(QLatin1Char('.'));
    return {parts.value(0).toInt(), parts.value(1).toInt()};
}

QList<QPair<int, int>> DefinitionSets::configOwnFwVersions()
{
    static bool loaded = false;
    static QList<QPair<int, int>> versions;

    if (!loaded) {
        // Set before the file is read, so a failed load is not tried again and the list stays
        // empty for the rest of the run.
        loaded = true;
        ConfigParams info;
        if (info.loadParamsXml(configPath(kOwnSet + QStringLiteral("/info.xml")))
            && info.hasParam(QStringLiteral("fw_version"))) {
            for (const QString &name : info.getParamEnumNames(QStringLiteral("fw_version"))) {
                QPair<int, int> version;
                if (versionFromName(name, version)) {
                    versions.append(version);
                }
            }
        }
    }

    return versions;
}

// The own set is asked first and so wins over a directory whose name carries the same version. An
// empty result means that no set serves it.
QString DefinitionSets::configDirForFw(int major, int minor)
{
    const QPair<int, int> wanted(major, minor);
    if (configOwnFwVersions().contains(wanted)) {
        return kOwnSet;
    }

    configPath(QString());

    for (const QString &name : configDirNames()) {
        if (versionsOfDirName(name).contains(wanted)) {
            return name;
        }
    }

    return QString();
}

QList<QPair<int, int>> DefinitionSets::configFwVersions()
{
    // Called for its side effect: the archive has to be registered before configDirNames can see
    // the downloaded directories.
    configPath(QString());

    QList<QPair<int, int>> versions;
    for (const QString &name : configDirNames()) {
        versions.append(versionsOfDirName(name));
    }

    for (const QPair<int, int> &own : configOwnFwVersions()) {
        if (!versions.contains(own)) {
            versions.append(own);
        }
    }

    return versions;
}

QString DefinitionSets::configDirForSignature(bool mc, quint32 signature, quint32 otherSignature)
{
    // Directory name -> (motor signature, app signature); 0 where a file did
    // not load. Kept for the whole run: parsing every set is costly.
    static QHash<QString, QPair<quint32, quint32>> signatureCache;

    QStringList names;
    for (const QString &root : {QStringLiteral("://res/config/"), QStringLiteral("://res/config_download/")}) {
        for (const QString &name : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted)) {
            if (!names.contains(name)) {
                names.append(name);
            }
        }
    }
    // The listings come unsorted, so sorting makes the choice between several matching sets the
    // same on every run.
    std::sort(names.begin(), names.end());

    QString fallback;
    for (const QString &name : std::as_const(names)) {
        auto cached = signatureCache.constFind(name);
        if (cached == signatureCache.constEnd()) {
            const quint32 mcSignature
                = definitionSignature(configPath(name + QStringLiteral("/parameters_mcconf.xml")));
            const quint32 appSignature
                = definitionSignature(configPath(name + QStringLiteral("/parameters_appconf.xml")));
            cached = signatureCache.insert(name, {mcSignature, appSignature});
        }

        const quint32 primary = mc ? cached->first : cached->second;
        const quint32 other = mc ? cached->second : cached->first;

        // A set whose definitions did not load has nothing to offer, whatever
        // was asked for.
        if (primary == 0 || primary != signature) {
            continue;
        }
        // With sets A (10, 20) and B (10, 30), asking for motor signature 10 and app signature 30
        // notes A as the fallback and returns B. With app signature 40 the answer is A, the first
        // partial match. An otherSignature of 0 accepts the first match.
        if (otherSignature == 0 || other == otherSignature) {
            return name;
        }
        if (fallback.isEmpty()) {
            fallback = name;
        }
    }

    return fallback;
}

bool DefinitionSets::loadDir(ConfigParams *mc, ConfigParams *app, ConfigParams *info, QString dir)
{
    if (!mc || !app || !info) {
        return false;
    }

    // Each path is resolved on its own, so one set can combine built-in and downloaded files. All
    // three must exist before any is loaded, which leaves the caller's objects untouched when one
    // is missing.
    const QFileInfo mcFile(configPath(dir + QStringLiteral("/parameters_mcconf.xml")));
    const QFileInfo appFile(configPath(dir + QStringLiteral("/parameters_appconf.xml")));
    const QFileInfo infoFile(configPath(dir + QStringLiteral("/info.xml")));
    if (!mcFile.exists() || !appFile.exists() || !infoFile.exists()) {
        qWarning() << "Configurations not found in firmware directory" << dir;
        return false;
    }

    mc->loadParamsXml(mcFile.absoluteFilePath());
    app->loadParamsXml(appFile.absoluteFilePath());
    info->loadParamsXml(infoFile.absoluteFilePath());
    return true;
}

bool DefinitionSets::loadFw(ConfigParams *mc, ConfigParams *app, ConfigParams *info, int major, int minor)
{
    const QString dir = configDirForFw(major, minor);
    if (dir.isEmpty()) {
        return false;
    }
    return loadDir(mc, app, info, dir);
}

// The return value only tells that the tool has a usable version number. Whether definitions were
// found and loaded is reported through loaded, which may be null.
bool DefinitionSets::loadLatest(ConfigParams *mc, ConfigParams *app, ConfigParams *info, bool *loaded)
{
    if (loaded) {
        *loaded = false;
    }
    const QPair<int, int> version = toolFwVersion();
    if (version.first < 0) {
        return false;
    }
    const QString dir = configDirForFw(version.first, version.second);
    if (!dir.isEmpty()) {
        const bool ok = loadDir(mc, app, info, dir);
        if (loaded) {
            *loaded = ok;
        }
    }
    return true;
}
