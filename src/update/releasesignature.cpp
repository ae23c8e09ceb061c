/*
 * Checks a detached signature over a block of data, with Qt for the digest and mbedTLS for the
 * key. verify has decode turn the signature text into DER bytes, then walks one chain of checks
 * whose first failure becomes the returned text. No state is kept between calls.
 */
#include "releasesignature.h"

#include <QtCore/QCryptographicHash>

#include <mbedtls/ecp.h>
#include <mbedtls/pk.h>

extern const char *const kFwReleasePublicKeyPem;

bool ReleaseSignature::decode(const QByteArray &text, QByteArray *der)
{
    // Trimming lets a signature file end in a newline; the abort option makes a stray character
    // inside the text an error instead of skipping it.
    const auto result = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (result.decodingStatus != QByteArray::Base64DecodingStatus::Ok || result.decoded.isEmpty()) {
        return false;
    }
    *der = result.decoded;
    return true;
}

QString ReleaseSignature::verify(const QByteArray &data, const QByteArray &signatureText,
                                 const QByteArray &publicKeyPem)
{
    QByteArray der;
    if (!decode(signatureText, &der)) {
        return QStringLiteral("the signature is not base64");
    }
    mbedtls_pk_context pk;
    // Initialised before parsing, so the one mbedtls_pk_free below is valid whichever check fails.
    mbedtls_pk_init(&pk);
    // The PEM parser wants the terminating NUL counted in the length.
    const QByteArray key = publicKeyPem + '\0';
    QString error;
    if (mbedtls_pk_parse_public_key(&pk, reinterpret_cast<const unsigned char *>(key.constData()), size_t(key.size()))
        != 0) {
        error = QStringLiteral("the public key does not parse");
    } else if (!mbedtls_pk_can_do(&pk, MBEDTLS_PK_ECKEY) || mbedtls_pk_ec(pk)->grp.id != MBEDTLS_ECP_DP_SECP256R1) {
        // The key type is tested first because mbedtls_pk_ec is meaningful only for an
        // elliptic-curve key.
        error = QStringLiteral("the public key is not P-256");
    } else {
        // mbedtls_pk_verify takes the digest, not the data, so this algorithm must be the one
        // named in that call.
        const QByteArray digest = QCryptographicHash::hash(data, QCryptographicHash::Sha256);
        if (mbedtls_pk_verify(&pk, MBEDTLS_MD_SHA256, reinterpret_cast<const unsigned char *>(digest.constData()),
                              size_t(digest.size()), reinterpret_cast<const unsigned char *>(der.constData()),
                              size_t(der.size()))
            != 0) {
            error = QStringLiteral("the signature does not match");
        }
    }
    mbedtls_pk_free(&pk);
    return error;
}

QByteArray ReleaseSignature::builtInPublicKey()
{
    return QByteArray(kFwReleasePublicKeyPem);
}
