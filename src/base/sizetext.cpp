/*
 * Formats byte counts for messages, comparing the rounded texts to decide when exact bytes are
 * needed.
 */
#include "sizetext.h"

QString SizeText::mib(qint64 bytes)
{
    return QStringLiteral("%1 MiB").arg(double(bytes) / 1024.0 / 1024.0, 0, 'f', 2);
}

SizeText::Pair SizeText::againstLimit(qint64 bytes, qint64 limit)
{
    Pair p{mib(bytes), mib(limit)};
    // 1048577 against 1048576 would read "1.00 MiB" twice; equal counts stay in MiB.
    if (p.size == p.limit && bytes != limit) {
        p.size = QStringLiteral("%1 bytes").arg(bytes);
        p.limit = QStringLiteral("%1 bytes (%2)").arg(limit).arg(mib(limit));
    }
    return p;
}
