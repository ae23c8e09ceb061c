#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

// The signature of a release's checksum list: strict Base64 of an ECDSA
// (P-256, SHA-256) signature in DER form, checked against the release-signing
// public key built into the program.
class ReleaseSignature
{
public:
    // Strict decoding: white space around the text is ignored, any other
    // character outside the Base64 alphabet fails it. False for an empty
    // result.
    static bool decode(const QByteArray &text, QByteArray *der);
    // Empty when the signature over data verifies with the PEM public key;
    // else the reason.
    static QString verify(const QByteArray &data, const QByteArray &signatureText, const QByteArray &publicKeyPem);
    // The public key compiled into this build; empty when it has none.
    static QByteArray builtInPublicKey();
};
