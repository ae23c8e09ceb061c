/*
 * Turns certificates and pairings into text that can be copied, and back. Friend IDs and invites
 * share one path: binary data goes through encodePrefixedBase64, and incoming text through
 * decodePrefixedBase64, whose empty result on bad input carries through the later steps as an
 * empty or null value. An invite is a packed record with one-byte lengths, so inviteFromPairing
 * and parseInvite must agree on each offset. Certificates are parsed and written out again rather
 * than passed on as received.
 */
#include "friendids.h"

#include <QtCore/QCryptographicHash>
#include <QtNetwork/QSslCertificate>

#include <mbedtls/x509_crt.h>

namespace {

constexpr int kInviteVersion = 1;
constexpr int kFriendSecretLen = 32;
constexpr int kMaxField = 255;

QSslCertificate certFromPem(QByteArray pem)
{
    // Stored PEM may end in a NUL byte; pem is a by-value parameter, so the caller's bytes stay as
    // they were.
    if (pem.endsWith('\0')) {
        pem.chop(1);
    }
    if (pem.isEmpty()) {
        return QSslCertificate();
    }
    return QSslCertificate(pem, QSsl::Pem);
}

QSslCertificate certFromDer(const QByteArray &der)
{
    // Text that failed to decode arrives here as an empty array and becomes a null certificate,
    // which callers test for.
    if (der.isEmpty()) {
        return QSslCertificate();
    }
    return QSslCertificate(der, QSsl::Der);
}

bool isBase64UrlChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The UTF-8 form of a text cut to at most max bytes without splitting a
// character.
QByteArray utf8Prefix(const QString &text, int max)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= max) {
        return bytes;
    }
    // bytes.at(cut) is the first byte to be dropped. With max 255 and a two-byte character
    // starting at 254, byte 255 is a continuation byte, so the cut moves back to 254 and the whole
    // character goes.
    int cut = max;
    // Step back over continuation bytes to the start of the cut character.
    while (cut > 0 && (quint8(bytes.at(cut)) & 0xC0) == 0x80) {
        cut--;
    }
    bytes.truncate(cut);
    return bytes;
}

}

// Read by the library that made the certificate: Qt's certificate class
// would start its TLS backend, and the window's connection screen shows this
// installation's fingerprint from the start.
QByteArray hubCertFingerprint(const QByteArray &pem)
{
    if (!pem.contains("-----BEGIN CERTIFICATE-----")) {
        return {};
    }
    QByteArray certPem = pem;
    // mbedTLS recognises PEM only when the buffer ends in a NUL byte and the length passed counts
    // it.
    if (!certPem.endsWith('\0')) {
        certPem.append('\0');
    }
    mbedtls_x509_crt crt;
    mbedtls_x509_crt_init(&crt);
    QByteArray fingerprint;
    if (mbedtls_x509_crt_parse(&crt, reinterpret_cast<const unsigned char *>(certPem.constData()),
                               size_t(certPem.size()))
        == 0) {
        // raw is the DER of the first certificate in the text. It belongs to crt, so the hash has
        // to be taken before the free below.
        const QByteArray der(reinterpret_cast<const char *>(crt.raw.p), qsizetype(crt.raw.len));
        fingerprint = QCryptographicHash::hash(der, QCryptographicHash::Sha256);
    }
    mbedtls_x509_crt_free(&crt);
    return fingerprint;
}

QString fingerprintToText(const QByteArray &fingerprint)
{
    return QString::fromLatin1(fingerprint.toHex(':').toUpper());
}

QString checkCodeText(const QByteArray &fingerprint)
{
    if (fingerprint.size() < 6) {
        return {};
    }
    const QString hex = QString::fromLatin1(fingerprint.left(6).toHex().toUpper());
    return hex.left(4) + QLatin1Char('-') + hex.mid(4, 4) + QLatin1Char('-') + hex.mid(8, 4);
}

QString encodePrefixedBase64(const QString &prefix, const QByteArray &bytes)
{
    return prefix + QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray decodePrefixedBase64(const QString &text, const QString &prefix)
{
    QString compact;
    compact.reserve(text.size());
    // White space goes before the prefix is compared, so a text wrapped by a mail program still
    // matches even when the break falls inside the prefix.
    for (const QChar c : text) {
        if (!c.isSpace()) {
            compact.append(c);
        }
    }
    if (!compact.startsWith(prefix, Qt::CaseSensitive)) {
        return {};
    }
    const QString rest = compact.mid(prefix.size());
    if (rest.isEmpty()) {
        return {};
    }
    QByteArray body = rest.toLatin1();
    // Characters outside Latin-1 are lost in toLatin1, so the text is converted back and compared
    // to catch them.
    if (QString::fromLatin1(body) != rest) {
        return {};
    }

    int padding = 0;
    while (body.endsWith('=')) {
        body.chop(1);
        padding++;
    }
    for (const char c : std::as_const(body)) {
        if (!isBase64UrlChar(c)) {
            return {};
        }
    }
    // One leftover character never encodes a byte; padding, when present,
    // must fill the last group exactly.
    const int leftover = int(body.size() % 4);
    // "QQ" and "QQ==" pass, with leftover 2 and padding 0 or 2; "QQ=" fails, as 2 + 1 is not 4,
    // and so does "QUJD=", whose last group is already full.
    if (leftover == 1 || (padding > 0 && (leftover == 0 || leftover + padding != 4))) {
        return {};
    }
    const auto decoded
        = QByteArray::fromBase64Encoding(body, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return {};
    }
    return *decoded;
}

QString friendIdFromCert(const QByteArray &certPem)
{
    const QSslCertificate cert = certFromPem(certPem);
    if (cert.isNull()) {
        return {};
    }
    return encodePrefixedBase64(QLatin1String(kFriendIdPrefix), cert.toDer());
}

QByteArray certFromFriendId(const QString &text)
{
    const QSslCertificate cert = certFromDer(decodePrefixedBase64(text, QLatin1String(kFriendIdPrefix)));
    if (cert.isNull()) {
        return {};
    }
    return cert.toPem();
}

QString inviteFromPairing(const HubPairing &pairing)
{
    if (!pairing.isComplete()) {
        return {};
    }
    const QSslCertificate cert = certFromPem(pairing.cert);
    if (cert.isNull()) {
        return {};
    }
    const QByteArray name = utf8Prefix(pairing.name, kMaxField);
    const QByteArray host = pairing.relayHost.toUtf8();
    // A long name is merely cut, but a shortened host would be a different address, so the invite
    // is refused.
    if (host.size() > kMaxField) {
        return {};
    }
    QByteArray record;
    // Record layout: version, name length n, name, host length h, host, port with the high byte
    // first, secret, then the certificate's DER up to the end. parseInvite counts on the secret
    // filling 32 bytes.
    record.append(char(kInviteVersion));
    record.append(char(quint8(name.size())));
    record.append(name);
    record.append(char(quint8(host.size())));
    record.append(host);
    record.append(char(quint8(pairing.relayPort >> 8)));
    record.append(char(quint8(pairing.relayPort)));
    record.append(pairing.secret);
    record.append(cert.toDer());
    return encodePrefixedBase64(QLatin1String(kInvitePrefix), record);
}

HubPairing parseInvite(const QString &text)
{
    const QByteArray record = decodePrefixedBase64(text, QLatin1String(kInvitePrefix));
    if (record.size() < 2 || quint8(record.at(0)) != kInviteVersion) {
        return {};
    }
    const int n = quint8(record.at(1));
    // Version, name length, n name bytes and the host length byte at 2 + n must all be there
    // before that byte is read.
    if (record.size() < n + 3) {
        return {};
    }
    const int h = quint8(record.at(2 + n));
    // The fixed parts take 1 + 1 + 1 + 2 + 32 = 37 bytes, and at least one certificate byte must
    // follow. With n = 4 and h = 9 the certificate starts at 50, so 51 bytes is the least.
    if (record.size() <= 37 + n + h) {
        return {};
    }
    HubPairing p;
    p.name = QString::fromUtf8(record.mid(2, n));
    p.relayHost = QString::fromUtf8(record.mid(3 + n, h));
    // Port 443 travels as the bytes 1 and 187: 1 * 256 + 187.
    p.relayPort = (quint8(record.at(3 + n + h)) << 8) | quint8(record.at(4 + n + h));
    p.secret = record.mid(5 + n + h, kFriendSecretLen);
    const QSslCertificate cert = certFromDer(record.mid(37 + n + h));
    if (!cert.isNull()) {
        p.cert = cert.toPem() + '\0';
    }
    if (!p.isComplete()) {
        return {};
    }
    return p;
}
