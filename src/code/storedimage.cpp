/*
 * Wraps images in a length and checksum header, checks and removes that header, and converts QML
 * text to and from the compressed image that goes inside. qmlText reverses the chain of
 * compressQml, qmlImage and frame, except that the added imports stay in the text.
 */
#include "storedimage.h"

#include "boundedinflate.h"
#include "kbytearray.h"
#include "packet.h"

#include <QtCore/QtEndian>

quint16 StoredImage::crc(const QByteArray &data)
{
    return Packet::crc16(reinterpret_cast<const unsigned char *>(data.constData()), uint(data.size()));
}

QByteArray StoredImage::frame(const QByteArray &image)
{
    KByteArray out;
    // The length leaves out the image's leading word while the checksum covers it: a 10-byte image
    // is stored with length 8, and unwrap asks for 8 + 8 = 16 bytes.
    out.appendInt32(qint32(image.size() - 2));
    out.appendUint16(crc(image));
    out.append(image);
    return out;
}

QByteArray StoredImage::unwrap(const QByteArray &stored)
{
    if (stored.size() <= 7) {
        return QByteArray();
    }
    const quint64 len = qFromBigEndian<quint32>(stored.constData());
    const quint16 storedCrc = qFromBigEndian<quint16>(stored.constData() + 4);
    // In 64 bits, so a length near the top of its range cannot wrap.
    if (quint64(stored.size()) < len + 8) {
        return QByteArray();
    }
    const QByteArray image = stored.mid(kHeaderSize, qsizetype(len + 2));
    return crc(image) == storedCrc ? image : QByteArray();
}

QByteArray StoredImage::compressQml(const QString &qml)
{
    QString text = qml;
    // The import prepended last ends up first. Neither adds a newline, so line numbers in the QML
    // stay as they were.
    text.prepend(QStringLiteral("import \"qrc:/mobile\";"));
    text.prepend(QStringLiteral("import Holmer.kelb.kelbinterface 1.0;"));
    return qCompress(text.toUtf8(), 9);
}

QByteArray StoredImage::qmlImage(const QByteArray &compressedQml, bool fullscreen)
{
    KByteArray image;
    image.appendInt16(fullscreen ? 2 : 1);
    image.append(compressedQml);
    return image;
}

QString StoredImage::qmlText(const QByteArray &stored, bool *fullscreen)
{
    const QByteArray payload = unwrap(stored);
    if (payload.size() <= 2) {
        return QString();
    }
    // The word is big-endian, so its value sits in the second byte. It is reported even when
    // inflating fails afterwards.
    if (fullscreen) {
        *fullscreen = payload.at(1) == 2;
    }
    BoundedInflate inflater(kMaxQml);
    if (inflater.uncompressQt(payload.mid(2)) != BoundedInflate::Result::Ok) {
        return QString();
    }
    return QString::fromUtf8(inflater.output());
}
