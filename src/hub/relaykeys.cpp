/*
 * Derives fixed-length values from a shared secret with HKDF, each under its own label, so one
 * value does not reveal another. The derivations keep no state: equal inputs give equal results on
 * both ends.
 */
#include "relaykeys.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QMessageAuthenticationCode>

static_assert(sizeof(kHubToolSideLabel) - 1 == 25);
static_assert(sizeof(kHubRelayTokenLabel) - 1 == 21);

namespace {

constexpr int kHashLen = 32;
constexpr int kMaxOkm = 255 * kHashLen;
constexpr int kSecretLen = 32;

QByteArray hmac(const QByteArray &key, const QByteArray &message)
{
    // Qt takes the message before the key, the reverse of this helper.
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

void wipe(QByteArray &bytes)
{
    bytes.fill('\0');
    bytes.clear();
}

}

// Extracts a 32-byte key from ikm, then expands it block by block.
QByteArray hkdfSha256Salted(const QByteArray &salt, const QByteArray &ikm, const QByteArray &info, int length)
{
    if (length < 1 || length > kMaxOkm) {
        return {};
    }
    QByteArray prk = hmac(salt.isEmpty() ? QByteArray(kHashLen, '\0') : salt, ikm);
    QByteArray okm;
    okm.reserve(length + kHashLen);
    QByteArray block;
    // Each block hashes the one before, the info and a counter from 1, which the length limit
    // keeps within one byte. A length of 40 takes two blocks, 64 bytes, cut to 40.
    for (int i = 1; okm.size() < length; i++) {
        block = hmac(prk, block + info + char(quint8(i)));
        okm.append(block);
    }
    wipe(prk);
    wipe(block);
    okm.truncate(length);
    return okm;
}

QByteArray hkdfSha256(const QByteArray &ikm, const QByteArray &info, int length)
{
    return hkdfSha256Salted(QByteArray(), ikm, info, length);
}

QByteArray hubToolSide(const QByteArray &secret)
{
    if (secret.size() != kSecretLen) {
        return {};
    }
    return hkdfSha256(secret, QByteArray(kHubToolSideLabel), 8);
}

QByteArray hubRelayToken(const QByteArray &secret)
{
    if (secret.size() != kSecretLen) {
        return {};
    }
    return hkdfSha256(secret, QByteArray(kHubRelayTokenLabel), 32);
}

QByteArray hubRelayRequest(const QByteArray &token, const QByteArray &side)
{
    return QByteArray("please relay ") + token.toHex() + " for side " + side.toHex() + '\n';
}
