/*
 * Keeps named secrets as one JSON object on disk, each value sealed before it goes in. Reading,
 * writing and removing each load the whole object with readEntries, and changes go back through
 * writeEntries, which replaces the file in one commit. Nothing is cached between calls, so the
 * file is the only state. A failed load ends a change before any write, so a store that cannot be
 * read is not replaced by a nearly empty one.
 */
#include "credentialstore.h"

#include "atomicfile.h"
#include "settingssecret.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QStandardPaths>

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
    | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
// Far above any number of keys a user keeps; a larger file is not read.
constexpr qint64 kMaxFileBytes = 1024 * 1024;

// True with no entries when the file does not exist yet, so a first write can go ahead. False
// means a file is there but unusable, and callers must then not write.
bool readEntries(QJsonObject *entries)
{
    *entries = QJsonObject();
    QFile file(CredentialStore::path());
    if (!file.exists()) {
        return true;
    }
    if (file.permissions() & kOthers) {
        qWarning() << "credential store: the file may be read by others and is not used:" << file.fileName();
        return false;
    }
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes) {
        qWarning() << "credential store: could not read" << file.fileName();
        return false;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    // Broken JSON and valid JSON of another shape, such as an array, both end here.
    if (!doc.isObject()) {
        qWarning() << "credential store: the file is damaged:" << file.fileName();
        return false;
    }
    *entries = doc.object();
    return true;
}

bool writeEntries(const QJsonObject &entries)
{
    const QString path = CredentialStore::path();
    QDir().mkpath(QFileInfo(path).absolutePath());
    AtomicFile file(path);
    if (!file.open()) {
        qWarning().noquote() << "credential store:" << file.errorString();
        return false;
    }
    // Restricted before the first byte goes in, so the new file is never
    // readable by others.
    auto *device = qobject_cast<QFileDevice *>(file.device());
    if (device && !device->setPermissions(kOwnerOnly)) {
        qWarning() << "credential store: could not restrict the permissions of" << path;
        return false;
    }
    if (!file.write(QJsonDocument(entries).toJson(QJsonDocument::Indented)) || !file.commit()) {
        qWarning().noquote() << "credential store:" << file.errorString();
        return false;
    }
    // Checked on the final path after the commit, with the mask readEntries applies, so true also
    // means the mode found here would not make a read refuse the file.
    return !(QFile::permissions(path) & kOthers);
}

} // namespace

QString CredentialStore::path()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/credentials.json");
}

QString CredentialStore::read(const QString &name)
{
    QJsonObject entries;
    if (!readEntries(&entries)) {
        return QString();
    }
    const QString stored = entries.value(name).toString();
    // Only sealed values are ever written here.
    if (!SettingsSecret::isProtected(stored)) {
        return QString();
    }
    return SettingsSecret::reveal(stored);
}

bool CredentialStore::write(const QString &name, const QString &secret)
{
    if (secret.isEmpty()) {
        return remove(name);
    }
    QJsonObject entries;
    if (!readEntries(&entries)) {
        return false;
    }
    // Without a sealed text nothing is inserted, so an entry stored earlier stays as it was.
    const QString sealed = SettingsSecret::protect(secret);
    if (sealed.isEmpty()) {
        return false;
    }
    entries.insert(name, sealed);
    return writeEntries(entries);
}

bool CredentialStore::remove(const QString &name)
{
    QJsonObject entries;
    if (!readEntries(&entries)) {
        return false;
    }
    // A name that is not there counts as removed, and the file is not rewritten.
    if (!entries.contains(name)) {
        return true;
    }
    entries.remove(name);
    return writeEntries(entries);
}
