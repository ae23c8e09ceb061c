#pragma once

#include <QtCore/QByteArray>

// Highly compressed inputs for the suites that check inflate caps: streams of
// zeros far larger than the memory a test may use, built without ever
// holding the unpacked bytes.
class ZlibBomb
{
public:
    // A zlib stream (best compression) of zeros bytes of zero.
    static QByteArray zlibStream(qint64 zeros);
    // The same in qCompress form, announcing announced bytes.
    static QByteArray qtBlob(qint64 zeros, quint32 announced);
};
