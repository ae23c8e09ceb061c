#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QString>

// The freshness data kept beside a cached tile: an INI file with the keys
// "expires", "etag" and "lastModified" at top level. It is read by a parser
// of its own that takes only these keys, within a size cap, so a damaged or
// planted file cannot make it allocate or decode anything else. "expires" is
// written as ISO 8601 text in UTC; sidecars of older versions, written by
// Qt's settings class, hold it as a serialised date-time, which is read too.
class TileSidecar
{
public:
    QDateTime expires;
    QByteArray etag;
    QByteArray lastModified;

    // Longer files are no sidecar this program wrote: validators are short.
    static constexpr qint64 kMaxBytes = 16 * 1024;

    // What the file holds; an unreadable, oversized or damaged file, or a key
    // it lacks, gives an empty (or invalid) field.
    static TileSidecar read(const QString &path);
    // The whole file, replaced atomically.
    bool write(const QString &path) const;

    // The parsing and writing themselves, for files already in memory.
    static TileSidecar parse(const QByteArray &text);
    QByteArray serialize() const;
};
