#include "utility.h"

#include "configparams.h"

#include <QtCore/QDir>
#include <QtCore/QHash>

#include <algorithm>

namespace {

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

quint32 definitionSignature(const QString &path)
{
    ConfigParams params;
    return params.loadParamsXml(path) ? params.getSignature() : 0;
}

}

QList<QPair<int, int>> Utility::configOwnFwVersions()
{
    static bool loaded = false;
    static QList<QPair<int, int>> versions;

    if (!loaded) {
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

QString Utility::configDirForFw(int major, int minor)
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

QList<QPair<int, int>> Utility::configFwVersions()
{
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

QString Utility::configDirForSignature(bool mc, quint32 signature, quint32 otherSignature)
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
    std::sort(names.begin(), names.end());

    QString fallback;
    for (const QString &name : std::as_const(names)) {
        auto cached = signatureCache.constFind(name);
        if (cached == signatureCache.constEnd()) {
            const quint32 mcSignature = definitionSignature(configPath(name + QStringLiteral("/parameters_mcconf.xml")));
            const quint32 appSignature = definitionSignature(configPath(name + QStringLiteral("/parameters_appconf.xml")));
            cached = signatureCache.insert(name, {mcSignature, appSignature});
        }

        const quint32 primary = mc ? cached->first : cached->second;
        const quint32 other = mc ? cached->second : cached->first;

        // A set whose definitions did not load has nothing to offer, whatever
        // was asked for.
        if (primary == 0 || primary != signature) {
            continue;
        }
        if (otherSignature == 0 || other == otherSignature) {
            return name;
        }
        if (fallback.isEmpty()) {
            fallback = name;
        }
    }

    return fallback;
}
