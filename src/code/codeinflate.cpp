/*
 * Inflates one block through a fixed buffer and returns the output only if the zlib stream reached
 * its end within the cap.
 */
#include "codeinflate.h"

#include <QtCore/QtEndian>

#include <zlib.h>

QByteArray CodeInflate::uncompress(const QByteArray &block, qsizetype cap)
{
    if (block.size() <= 4 || qsizetype(qFromBigEndian<quint32>(block.constData())) > cap) {
        return QByteArray();
    }

    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) {
        return QByteArray();
    }
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(block.constData() + 4));
    zs.avail_in = uInt(block.size() - 4);

    QByteArray out;
    char buf[16384];
    int res = Z_OK;
    while (res == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef *>(buf);
        zs.avail_out = sizeof(buf);
        res = inflate(&zs, Z_NO_FLUSH);
        if (res != Z_OK && res != Z_STREAM_END) {
            break;
        }
        const qsizetype produced = qsizetype(sizeof(buf) - zs.avail_out);
        // Checked before appending: with a cap of 20000 the first 16384 bytes fit, but 5000 more
        // would make 21384 and end the loop.
        if (out.size() + produced > cap) {
            res = Z_DATA_ERROR;
            break;
        }
        out.append(buf, produced);
        // A full buffer may leave output pending, so only a part-filled one shows that the input
        // ran out.
        if (res == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) {
            // The stream stops before its end.
            res = Z_DATA_ERROR;
        }
    }
    // Each way out of the loop passes here, which frees zlib's state.
    inflateEnd(&zs);
    return res == Z_STREAM_END ? out : QByteArray();
}
