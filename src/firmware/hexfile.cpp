#include "hexfile.h"

#include <QtCore/QDebug>
#include <QtCore/QFile>

#include <algorithm>
#include <iterator>

bool HexFile::parseFile(const QString &path, QMap<quint32, QByteArray> &blocks, Failure *failure)
{
    Failure dummy = Failure::None;
    Failure &why = failure ? *failure : dummy;
    why = Failure::Unreadable;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << "Failed to open" << path;
        return false;
    }

    quint32 blockStart = 0;
    QByteArray block;
    quint32 upperBase = 0;
    bool eofSeen = false;

    // Bounds of everything this file contributes, so that scattered records
    // cannot make a flattened image of gigabytes.
    bool haveData = false;
    quint32 lowest = 0;
    quint64 highestEnd = 0;
    quint64 totalBytes = 0;

    // This file's own finished blocks, start to end, to find records that
    // write the same addresses twice.
    QMap<quint32, quint64> own;
    auto finishBlock = [&]() {
        if (block.isEmpty()) {
            return true;
        }
        const quint64 end = quint64(blockStart) + quint64(block.size());
        auto next = own.lowerBound(blockStart);
        const bool hitsNext = next != own.end() && quint64(next.key()) < end;
        const bool hitsPrevious = next != own.begin() && std::prev(next).value() > blockStart;
        if (hitsNext || hitsPrevious) {
            qDebug().noquote()
                << QStringLiteral("Overlapping records at address 0x%1").arg(blockStart, 8, 16, QLatin1Char('0'));
            why = Failure::Overlap;
            return false;
        }
        own.insert(blockStart, end);
        blocks.insert(blockStart, block);
        return true;
    };

    while (!file.atEnd()) {
        // A record is at most 523 characters; a file of one endless line
        // must not be read into memory whole.
        const QByteArray line = file.readLine(kMaxLineLength + 2);
        if (line.isEmpty()) {
            continue;
        }
        if (line.size() > kMaxLineLength) {
            qDebug() << "Line too long:" << line.left(64);
            return false;
        }
        if (eofSeen) {
            qDebug() << "End-of-file record found in the middle of the file";
            return false;
        }
        if (line.at(0) != ':') {
            qDebug() << "Invalid line start:" << line;
            return false;
        }

        const QByteArray rec = QByteArray::fromHex(line);
        if (rec.size() < 5) {
            qDebug() << "Line too short:" << line;
            return false;
        }
        const auto *b = reinterpret_cast<const quint8 *>(rec.constData());
        const int n = b[0];
        if (rec.size() < n + 5) {
            qDebug() << "Missing data in line:" << line;
            return false;
        }
        // Surplus bytes after the checksum are refused: such a line is not a
        // record any tool writes.
        if (rec.size() > n + 5) {
            qDebug() << "Extra data in line:" << line;
            return false;
        }
        quint8 sum = 0;
        for (int i = 0; i < n + 5; ++i) {
            sum = quint8(sum + b[i]);
        }
        if (sum != 0) {
            qDebug() << "Invalid checksum in line:" << line;
            return false;
        }
        const int type = b[3];
        if (type > 5) {
            qDebug() << "Unknown record type:" << line;
            return false;
        }
        const quint16 offset = quint16((b[1] << 8) | b[2]);
        const auto *data = reinterpret_cast<const char *>(b + 4);

        switch (type) {
        case 0: {
            const quint32 addr = upperBase + offset;
            if (n > 0) {
                const quint64 end = quint64(addr) + quint64(n);
                if (end > 0x100000000ull) {
                    qDebug() << "Record runs past the 32-bit address space:" << line;
                    return false;
                }
                const quint32 low = haveData ? std::min(lowest, addr) : addr;
                const quint64 high = haveData ? std::max(highestEnd, end) : end;
                totalBytes += quint64(n);
                if (high - low > kMaxImageSpan || totalBytes > kMaxImageSpan) {
                    qDebug() << "Image too large:" << line;
                    return false;
                }
                haveData = true;
                lowest = low;
                highestEnd = high;
            }
            if (!block.isEmpty() && quint64(addr) == quint64(blockStart) + quint64(block.size())) {
                block.append(data, n);
            } else {
                if (!finishBlock()) {
                    return false;
                }
                block = QByteArray(data, n);
                blockStart = addr;
            }
            break;
        }
        case 1:
            eofSeen = true;
            break;
        case 2:
            if (n != 2) {
                qDebug() << "Invalid data length for extended segment address:" << n;
                return false;
            }
            upperBase = quint32((b[4] << 8) | b[5]) * 16u;
            break;
        case 4:
            if (n != 2) {
                qDebug() << "Invalid data length for extended linear address:" << n;
                return false;
            }
            upperBase = (quint32(b[4]) << 24) + (quint32(b[5]) << 16);
            break;
        default:
            // Start addresses do not change the image.
            break;
        }
    }

    if (!eofSeen) {
        qDebug() << "File truncated";
        return false;
    }
    if (!finishBlock()) {
        return false;
    }
    why = Failure::None;
    return true;
}

bool HexFile::looksLikeHexText(const QByteArray &bytes)
{
    const QByteArray head = bytes.left(kMaxLineLength);
    qsizetype from = 0;
    while (from < head.size()
           && (head.at(from) == ' ' || head.at(from) == '\t' || head.at(from) == '\r' || head.at(from) == '\n')) {
        from++;
    }
    if (from >= head.size() || head.at(from) != ':') {
        return false;
    }
    qsizetype endOfLine = head.indexOf('\n', from);
    if (endOfLine < 0) {
        endOfLine = head.size();
    }
    const QByteArray digits = head.mid(from + 1, endOfLine - from - 1).trimmed();
    const bool allHex = std::all_of(digits.cbegin(), digits.cend(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
    if (!allHex || digits.size() < 10 || digits.size() % 2 != 0) {
        return false;
    }
    const QByteArray rec = QByteArray::fromHex(digits);
    const auto *b = reinterpret_cast<const quint8 *>(rec.constData());
    if (rec.size() != qsizetype(b[0]) + 5) {
        return false;
    }
    quint8 sum = 0;
    for (const char c : rec) {
        sum = quint8(sum + quint8(c));
    }
    return sum == 0;
}
