#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

// A release's checksum list ("SHA256SUMS"): finds the one file of it that
// belongs to a platform, with its expected SHA-256 digest.
class ReleaseSums
{
public:
    struct Entry
    {
        QString path;
        // Lower-case, as listed (not checked to be hexadecimal).
        QString digest;
    };
    // The number of lines that qualify for the platform; entry receives the
    // last one. Only exactly one is usable.
    static int platformEntries(const QByteArray &sums, const QString &platform, Entry *entry);
    // Path prefix and suffix of a platform's file; false for a platform that
    // has none.
    static bool platformPattern(const QString &platform, QString *prefix, QString *suffix);
};
