#include "zlibbomb.h"

#include <QtCore/QtEndian>

#include <zlib.h>

QByteArray ZlibBomb::zlibStream(qint64 zeros)
{
    z_stream zs{};
    if (deflateInit(&zs, Z_BEST_COMPRESSION) != Z_OK) {
        return QByteArray();
    }

    static const QByteArray block(1 << 20, '\0');
    QByteArray out;
    char buf[65536];
    qint64 left = zeros;
    int res = Z_OK;
    do {
        const qint64 piece = qMin<qint64>(left, block.size());
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(block.constData()));
        zs.avail_in = uInt(piece);
        left -= piece;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            zs.next_out = reinterpret_cast<Bytef *>(buf);
            zs.avail_out = sizeof(buf);
            res = deflate(&zs, flush);
            out.append(buf, qsizetype(sizeof(buf) - zs.avail_out));
        } while (zs.avail_out == 0);
    } while (left > 0);
    deflateEnd(&zs);
    return res == Z_STREAM_END ? out : QByteArray();
}

QByteArray ZlibBomb::qtBlob(qint64 zeros, quint32 announced)
{
    QByteArray blob(4, '\0');
    qToBigEndian(announced, blob.data());
    return blob + zlibStream(zeros);
}
