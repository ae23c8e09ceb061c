#include "utility.h"

#include <QtCore/QDateTime>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QResource>
#include <QtCore/QStandardPaths>

namespace {

const QString kBuiltInRoot = QStringLiteral("://res/config/");
const QString kDownloadRoot = QStringLiteral("://res/config_download/");

// The firmware release whose definitions are the tool's own set.
constexpr double kToolFwVersion = 7.01;

}

QString Utility::configPath(QString subPath)
{
    // The archive is registered once per process here; a later download or
    // removal re-registers it itself.
    static bool archiveRegistered = false;
    if (!archiveRegistered) {
        const QString archive = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
            + QStringLiteral("/res_config.rcc");
        if (QFile::exists(archive)) {
            QResource::unregisterResource(archive);
            QResource::registerResource(archive);
            qDebug() << "Loaded config resource";
        }
        archiveRegistered = true;
    }

    const QString builtIn = kBuiltInRoot + subPath;
    const QString downloaded = kDownloadRoot + subPath;

    if (!QDir(kDownloadRoot).exists()) {
        return builtIn;
    }

    const QFileInfo a(builtIn);
    const QFileInfo b(downloaded);
    if (!subPath.isEmpty() && a.exists() != b.exists()) {
        return a.exists() ? builtIn : downloaded;
    }

    const QDateTime timeA = a.lastModified();
    const QDateTime timeB = b.lastModified();
    if (timeA.isValid() && timeB.isValid() && timeA > timeB) {
        return builtIn;
    }
    return downloaded;
}

QStringList Utility::configDirNames()
{
    QStringList names;
    for (const QString &root : {kBuiltInRoot, kDownloadRoot}) {
        const QFileInfoList entries = QDir(root).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot,
                                                               QDir::Unsorted);
        for (const QFileInfo &entry : entries) {
            if (entry.isDir() && !names.contains(entry.fileName())) {
                names.append(entry.fileName());
            }
        }
    }
    return names;
}

QPair<int, int> Utility::toolFwVersion()
{
    const QStringList parts = QString::number(kToolFwVersion, 'f', 2).split(QLatin1Char('.'));
    return {parts.value(0).toInt(), parts.value(1).toInt()};
}
