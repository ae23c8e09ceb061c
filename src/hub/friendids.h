#pragma once

#include "hubpairing.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

// The text forms of certificates that people see and copy between
// installations: fingerprints, check codes, friend IDs and invites. Every
// function returns an empty value when its input does not hold.

inline constexpr char kFriendIdPrefix[] = "fernwick-friend:";
inline constexpr char kInvitePrefix[] = "fernwick-invite:";

// SHA-256 of the certificate's DER form; a final NUL byte of the PEM text is
// ignored.
QByteArray hubCertFingerprint(const QByteArray &certPem);
// "01:23:AB:..."
QString fingerprintToText(const QByteArray &fingerprint);
// "0123-4567-89AB" from the first six bytes.
QString checkCodeText(const QByteArray &fingerprint);
QString friendIdFromCert(const QByteArray &certPem);
QByteArray certFromFriendId(const QString &text);
QString inviteFromPairing(const HubPairing &pairing);
HubPairing parseInvite(const QString &text);
QString encodePrefixedBase64(const QString &prefix, const QByteArray &bytes);
// White space anywhere is ignored; the prefix is case-sensitive; the rest
// must be base64url, with or without "=" padding.
QByteArray decodePrefixedBase64(const QString &text, const QString &prefix);
