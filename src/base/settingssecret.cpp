/*
 * Seals secrets for the settings store and opens them again. protect and reveal both take the key
 * from key(), which tries its cache, then the key file, and creates a file only where none exists.
 * protect packs nonce, tag and cipher text into one base64 string behind the prefix, and reveal
 * cuts it apart in that same order. A failure with the key or the cipher gives a warning and an
 * empty text.
 */
#include "settingssecret.h"

#include "regularfile.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QRandomGenerator>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryFile>

#include <mbedtls/gcm.h>

namespace {

// The prefix, the lengths below and the associated data are all part of the stored format: change
// one and secrets already stored can no longer be opened.
const QString kPrefix = QStringLiteral("enc1:");
constexpr int kKeyLen = 32;
constexpr int kNonceLen = 12;
constexpr int kTagLen = 16;
// Binds a sealed value to its use, so it cannot be passed off as anything else.
const QByteArray kAssociated = QByteArrayLiteral("fernwick settings secret v1");

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// One of these bits is enough to bar a key file: mode 0600 is accepted, 0640 is not.
constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
    | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

QByteArray randomBytes(int len)
{
    QByteArray out(len, Qt::Uninitialized);
    QRandomGenerator *gen = QRandomGenerator::system();
    for (int i = 0; i < len; i++) {
        out[i] = char(gen->generate() & 0xFF);
    }
    return out;
}

QByteArray readKeyFile(const QString &path)
{
    QFile file(path);
    if (!file.exists()) {
        return QByteArray();
    }
    if (file.permissions() & kOthers) {
        qWarning() << "settings secret: the key file may be read by others and is not used:" << path;
        return QByteArray();
    }
    QByteArray key;
    QString why;
    // A key file replaced by a device or FIFO is refused, never read.
    if (!RegularFile::read(path, kKeyLen, &key, &why) && why.startsWith(QLatin1String("Could not"))) {
        qWarning() << "settings secret: could not read the key file" << path;
        return QByteArray();
    }
    // Refusals other than a failed open or read end up here too, since read leaves key empty: a
    // 33-byte file is over the cap and counts as 0 bytes.
    if (key.size() != kKeyLen) {
        qWarning() << "settings secret: the key file has the wrong size:" << path;
        return QByteArray();
    }
    return key;
}

QByteArray writeKeyFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray key = randomBytes(kKeyLen);

    // Written whole beside the key's place, then moved there without ever
    // replacing a key another instance made first: a replaced key would
    // leave every secret sealed with it unreadable.
    QTemporaryFile file(QFileInfo(path).absolutePath() + QStringLiteral("/settings_secret.XXXXXX"));
    // Restricted before the key is written, so that its bytes are not open to others even briefly.
    if (!file.open() || !file.setPermissions(kOwnerOnly)) {
        qWarning() << "settings secret: could not create the key file" << path;
        return QByteArray();
    }
    if (file.write(key) != key.size() || !file.flush()) {
        qWarning() << "settings secret: could not write the key file" << path;
        return QByteArray();
    }
    // The move fails when path is already taken; the key found there is then used instead of the
    // new one.
    if (!file.rename(path)) {
        return readKeyFile(path);
    }
    // Otherwise file would delete the key, now under its final name, when it goes out of scope.
    file.setAutoRemove(false);
    // A file system may not keep the permissions. readKeyFile would refuse such a key later, so it
    // is removed before anything is sealed with it.
    if (QFile::permissions(path) & kOthers) {
        qWarning() << "settings secret: could not restrict the key file's permissions" << path;
        QFile::remove(path);
        return QByteArray();
    }
    return key;
}

} // namespace

QString SettingsSecret::keyPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/settings_secret.key");
}

QByteArray SettingsSecret::key()
{
    static QHash<QString, QByteArray> cache;
    const QString path = keyPath();
    auto it = cache.constFind(path);
    // If the file has been deleted, the cached key is passed over and a new one is made; secrets
    // sealed with the old key then no longer open.
    if (it != cache.constEnd() && QFile::exists(path)) {
        return it.value();
    }

    QByteArray key = readKeyFile(path);
    // A file that exists but was refused is left alone, as overwriting it could lose the key to
    // what is already sealed.
    if (key.isEmpty() && !QFile::exists(path)) {
        key = writeKeyFile(path);
    }
    if (!key.isEmpty()) {
        cache.insert(path, key);
    }
    return key;
}

bool SettingsSecret::isProtected(const QString &stored)
{
    return stored.startsWith(kPrefix);
}

QString SettingsSecret::protect(const QString &clear)
{
    if (clear.isEmpty()) {
        return QString();
    }
    const QByteArray k = key();
    if (k.size() != kKeyLen) {
        qWarning() << "settings secret: no key, the secret is not stored";
        return QString();
    }

    const QByteArray plain = clear.toUtf8();
    // Fresh for each call, as GCM breaks when a nonce repeats under the same key. Equal texts
    // therefore give different stored values.
    const QByteArray nonce = randomBytes(kNonceLen);
    QByteArray tag(kTagLen, '\0');
    QByteArray cipher(plain.size(), '\0');

    mbedtls_gcm_context ctx;
    mbedtls_gcm_init(&ctx);
    int rc = mbedtls_gcm_setkey(&ctx, MBEDTLS_CIPHER_ID_AES, reinterpret_cast<const unsigned char *>(k.constData()),
                                kKeyLen * 8);
    if (rc == 0) {
        rc = mbedtls_gcm_crypt_and_tag(
            &ctx, MBEDTLS_GCM_ENCRYPT, size_t(plain.size()), reinterpret_cast<const unsigned char *>(nonce.constData()),
            kNonceLen, reinterpret_cast<const unsigned char *>(kAssociated.constData()), size_t(kAssociated.size()),
            reinterpret_cast<const unsigned char *>(plain.constData()),
            reinterpret_cast<unsigned char *>(cipher.data()), kTagLen, reinterpret_cast<unsigned char *>(tag.data()));
    }
    mbedtls_gcm_free(&ctx);
    if (rc != 0) {
        qWarning() << "settings secret: sealing failed, the secret is not stored";
        return QString();
    }
    // A 6-byte secret makes 12 + 16 + 6 = 34 bytes, which is 48 characters of base64 and 53 with
    // the prefix.
    return kPrefix + QString::fromLatin1((nonce + tag + cipher).toBase64());
}

QString SettingsSecret::reveal(const QString &stored)
{
    if (!isProtected(stored)) {
        return stored;
    }
    const QByteArray blob = QByteArray::fromBase64(stored.mid(kPrefix.size()).toLatin1());
    // Fewer than 28 bytes cannot hold the nonce and the tag; from 28 up, damage is left to the tag
    // check.
    if (blob.size() < kNonceLen + kTagLen) {
        qWarning() << "settings secret: a stored secret is damaged and is ignored";
        return QString();
    }
    const QByteArray k = key();
    if (k.size() != kKeyLen) {
        qWarning() << "settings secret: no key, a stored secret cannot be opened";
        return QString();
    }

    const QByteArray nonce = blob.left(kNonceLen);
    const QByteArray tag = blob.mid(kNonceLen, kTagLen);
    const QByteArray cipher = blob.mid(kNonceLen + kTagLen);
    QByteArray plain(cipher.size(), '\0');

    mbedtls_gcm_context ctx;
    mbedtls_gcm_init(&ctx);
    int rc = mbedtls_gcm_setkey(&ctx, MBEDTLS_CIPHER_ID_AES, reinterpret_cast<const unsigned char *>(k.constData()),
                                kKeyLen * 8);
    if (rc == 0) {
        rc = mbedtls_gcm_auth_decrypt(
            &ctx, size_t(cipher.size()), reinterpret_cast<const unsigned char *>(nonce.constData()), kNonceLen,
            reinterpret_cast<const unsigned char *>(kAssociated.constData()), size_t(kAssociated.size()),
            reinterpret_cast<const unsigned char *>(tag.constData()), kTagLen,
            reinterpret_cast<const unsigned char *>(cipher.constData()),
            reinterpret_cast<unsigned char *>(plain.data()));
    }
    mbedtls_gcm_free(&ctx);
    // Reached when the key, nonce, tag, cipher text or associated data differ from those used for
    // sealing; plain is then dropped.
    if (rc != 0) {
        qWarning() << "settings secret: a stored secret does not open with this user's key and is ignored";
        return QString();
    }
    return QString::fromUtf8(plain);
}
