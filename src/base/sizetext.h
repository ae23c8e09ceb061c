#pragma once

#include <QtCore/QString>

// Sizes in words for messages: counted in MiB (1024 × 1024 bytes) and named
// so, and a size beside its limit never reads the same as the limit.
class SizeText
{
public:
    // "12.34 MiB".
    static QString mib(qint64 bytes);
    // The size and the limit it passed, each as mib() would say it unless
    // the two would then read alike: then both in bytes, the limit with its
    // MiB beside it ("1073741825 bytes", "1073741824 bytes (1024.00 MiB)").
    struct Pair
    {
        QString size;
        QString limit;
    };
    static Pair againstLimit(qint64 bytes, qint64 limit);
};
