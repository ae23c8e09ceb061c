/*
 * Keeps a set of board UUIDs as a JSON array on disk, with no copy held in memory: a lookup reads
 * the file afresh, and storing reads the set, adds one UUID and writes it all back. While the file
 * does not exist, reading also fills it from the old settings group, so even a lookup can write.
 */
#include "boardconsentstore.h"

#include "atomicfile.h"
#include "regularfile.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSettings>

namespace {

const char *const kOldGroup = "qmlLoadWithoutAsking";
constexpr qint64 kMaxSize = 1 << 20;

bool write(const QSet<QString> &uuids)
{
    QStringList sorted(uuids.cbegin(), uuids.cend());
    // A QSet has no fixed order; sorting makes the same set give the same file text.
    sorted.sort();
    QJsonObject root;
    root.insert(QStringLiteral("loadWithoutAsking"), QJsonArray::fromStringList(sorted));
    const QString path = BoardConsentStore::path();
    QDir().mkpath(QFileInfo(path).absolutePath());
    AtomicFile file(path);
    if (!file.open() || !file.write(QJsonDocument(root).toJson()) || !file.commit()) {
        qWarning().noquote() << file.errorString() << file.reason();
        return false;
    }
    return true;
}

} // namespace

QString BoardConsentStore::path()
{
    return QFileInfo(QSettings().fileName()).absolutePath() + QStringLiteral("/boardconsent.json");
}

QSet<QString> BoardConsentStore::read()
{
    QSet<QString> uuids;
    if (!QFileInfo::exists(path())) {
        // Answers of earlier versions, once: after that only this file counts,
        // whatever the settings hold.
        QSettings settings;
        settings.beginGroup(QLatin1String(kOldGroup));
        for (const QString &uuid : settings.childKeys()) {
            if (settings.value(uuid, false).toBool()) {
                uuids.insert(uuid);
            }
        }
        settings.endGroup();
        // Written even when no UUID was found, since the file's existence is what ends the
        // takeover. The old group goes only after a successful write, so a failed one is tried
        // again at the next read.
        if (write(uuids)) {
            settings.remove(QLatin1String(kOldGroup));
        }
        return uuids;
    }
    QByteArray data;
    QString error;
    if (!RegularFile::read(path(), kMaxSize, &data, &error)) {
        // Asking again is the safe side of a store that cannot be read.
        qWarning().noquote() << error;
        return uuids;
    }
    // Text that is not JSON, or lacks the array, gives an empty list here, so its boards are asked
    // about again.
    const QJsonArray list = QJsonDocument::fromJson(data).object().value(QStringLiteral("loadWithoutAsking")).toArray();
    for (const QJsonValue &v : list) {
        if (v.isString()) {
            uuids.insert(v.toString());
        }
    }
    return uuids;
}

bool BoardConsentStore::loadsWithoutAsking(const QString &uuid)
{
    return !uuid.isEmpty() && read().contains(uuid);
}

bool BoardConsentStore::setLoadsWithoutAsking(const QString &uuid)
{
    QSet<QString> uuids = read();
    if (uuids.contains(uuid)) {
        return true;
    }
    uuids.insert(uuid);
    return write(uuids);
}
