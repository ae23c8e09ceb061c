#pragma once

#include <QtCore/QByteArray>

// Inflates qCompress blocks (4-byte big-endian length, zlib stream) from
// outside: package files and stored QML. The length in front is only a hint
// and the output stops at a hard cap, so neither can make it allocate what
// the caller did not allow.
class CodeInflate
{
public:
    // Uncompressed QML text of a board's interface.
    static constexpr qsizetype kMaxQml = 16 * 1024 * 1024;
    // Payload of a package file: scripts, QML and icons together.
    static constexpr qsizetype kMaxPackage = 64 * 1024 * 1024;

    // Empty when the block is not a whole zlib stream or would pass cap.
    static QByteArray uncompress(const QByteArray &block, qsizetype cap);
};
