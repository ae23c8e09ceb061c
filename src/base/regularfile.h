#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

// Reads a file that a user, a script or a download named, refusing anything
// that is not a regular file (a device, a FIFO, a socket, a folder, or a link
// to one of them) before a byte is read, and anything over a size cap, so a
// name such as "/dev/zero" can neither hang nor exhaust memory.
class RegularFile
{
public:
    // The whole file into *data, at most maxBytes of it. On failure *data is
    // empty and *error names the path and the reason; *tooBig tells a regular
    // file over the cap from one that is no file or cannot be read.
    static bool read(const QString &path, qint64 maxBytes, QByteArray *data, QString *error, bool *tooBig = nullptr);
    // Empty when path names a regular file (links followed), else the reason.
    static QString refusal(const QString &path);
};
