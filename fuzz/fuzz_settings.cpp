// A settings file of any content through the readers of its arrays (vehicle
// profiles, paired boards, Bluetooth LE names, hub devices, configuration
// backups, the last CAN nodes) and the link settings.
//
// Qt keeps a parsed settings file for the whole process and reads it again
// only when its size or modification time changed: every input's file gets
// a modification time of its own.
#include "fuzzenv.h"

#include "configparams.h"
#include "fwhandshake.h"
#include "linksettings.h"
#include "profilestore.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>

#include <cstdint>
#include <cstdlib>

namespace {
QString gSettingsDir;
quint64 gRun = 0;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    const QString root = fuzzenv::init(argc, argv);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root + QStringLiteral("/settings"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, root + QStringLiteral("/settings"));
    gSettingsDir = QFileInfo(QSettings().fileName()).absolutePath();
    if (!gSettingsDir.startsWith(root + QLatin1Char('/')) || !QDir().mkpath(gSettingsDir)) {
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path
        = gSettingsDir + QLatin1Char('/') + QCoreApplication::applicationName() + QStringLiteral(".conf");
    fuzzenv::writeFile(path, fuzzenv::bytes(data, size));
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)
        || !file.setFileTime(QDateTime::fromSecsSinceEpoch(qint64(1000000000) + qint64(++gRun)),
                             QFileDevice::FileModificationTime)) {
        std::abort();
    }
    file.close();

    {
        QSettings settings;
        if (settings.fileName() != path) {
            std::abort();
        }
        ConfigParams mcConfig;
        ProfileStore profiles(&mcConfig);
        profiles.readSettings(settings);
        FwHandshake handshake(nullptr, nullptr, nullptr, FwHandshake::Hooks());
        handshake.readSettings(settings);

        LinkSettings link;
        link.read();
    }

    QFile::remove(path);
    return 0;
}
