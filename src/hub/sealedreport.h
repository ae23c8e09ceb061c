#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

// This computer's crash-report owner key and the opening of reports that
// boards seal to it. A sealed report ("FWKRPT", version 1) carries an
// ephemeral P-256 key, a content key wrapped for each recipient, and the
// body encrypted with AES-256-GCM under the content key with the whole
// header as additional data. Functions that can fail set *error when given.

inline constexpr char kCrashSealLabel[] = "fernwick crash seal v1";

QString crashOwnerKeyPath();
// The path when the file exists, else "nowhere yet".
QString crashOwnerKeyLocation();
// Creates the key file, readable by its owner only, unless it exists; an
// existing file is never replaced.
bool ensureCrashOwnerKey(QString *error = nullptr);
QByteArray readCrashOwnerKey(QString *error = nullptr);
// 130 lower-case hex digits of the uncompressed public point.
QString crashOwnerPublicKey(QString *error = nullptr);
// 16 lower-case hex digits: the first 8 bytes of SHA-256 of the public key.
QString crashOwnerRecipientId(QString *error = nullptr);
// The opened report, whole and authenticated, or empty.
QByteArray unsealCrashReport(const QByteArray &report, QString *error = nullptr);
