#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

// A release's checksum list ("SHA256SUMS"): finds the one file of it that
// belongs to a platform, with its expected SHA-256 digest, and reads what the
// signed list says about itself.
//
// Besides the digest lines the list names its release, the channels that
// carry it and the day its build was made, one item a line:
//
//     release 7.01.abcdef1
//     channel edge
//     channel stable
//     built 20261201
//
// These lines are signed with the digests, so a genuine list of one release
// cannot be served under another release's name or channel, and the date
// shows an older build offered as new.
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

    struct Identity
    {
        QString release;
        QStringList channels;
        // yyyymmdd; empty when not named.
        QString built;
        // A second, different release or build date makes the list unusable.
        bool conflicting = false;
    };
    static Identity identity(const QByteArray &sums);
    // Empty when the list is that of release on channel and its build is not
    // older than runningBuildDate (yyyymmdd); otherwise why not.
    static QString identityError(const QByteArray &sums, const QString &release, const QString &channel,
                                 const QString &runningBuildDate);
};
