#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>

// Reads an Intel HEX file into blocks of contiguous bytes keyed by their start
// address. Stateless.
class HexFile
{
public:
    enum class Failure {
        None,
        Unreadable,
        Overlap
    };

    // Adds the file's blocks to blocks (a block at an existing key replaces
    // it). True only when the file was read up to its end-of-file record.
    // A file whose data would span more than kMaxImageSpan bytes, or hold
    // more than that in all, is refused: the callers flatten it into one image.
    // So is a file whose records overlap each other: flattened, the later
    // bytes would land shifted behind the earlier ones. failure, when given,
    // says which of the two kinds of refusal it was.
    static bool parseFile(const QString &path, QMap<quint32, QByteArray> &blocks, Failure *failure = nullptr);

    // Whether bytes meant as a raw image begin with an Intel HEX record (a
    // line of ':' and hexadecimal digits whose count and checksum agree):
    // such text written to a board as it is would be installed as code.
    static bool looksLikeHexText(const QByteArray &bytes);

    // 16 MiB, more than any controller flash holds.
    static constexpr quint32 kMaxImageSpan = 16u * 1024u * 1024u;
    // Longest line read, surrounding blanks of a hand-edited file included.
    static constexpr qint64 kMaxLineLength = 4096;
};
