#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

// Files that hold secrets of this installation: a folder only its owner may
// enter, files created owner-only from their first byte and put in place
// whole, and the check that refuses a file others may read.

// Creates the folder (its parents as usual, the folder itself owner-only)
// unless it exists.
bool ensureOwnerOnlyDir(const QString &dir);
// Writes the bytes to a new owner-only file next to the path and renames it
// over the path, so a failure leaves the old file whole.
bool writeOwnerOnlyFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);
// False when the group or others may read or write the file.
bool isOwnerOnlyFile(const QString &path);
// Overwrites the bytes with zeros and empties the array.
void wipeBytes(QByteArray &bytes);
