#include "firmwareimage.h"

#include "heatshrinkcodec.h"
#include "packet.h"

#include <QtCore/QDebug>

namespace {

constexpr quint32 kCompressedMarker = 0xCC000000u;
constexpr int kHeaderSize = 6;

quint16 imageCrc(const QByteArray &image)
{
    return Packet::crc16(reinterpret_cast<const unsigned char *>(image.constData()),
                         static_cast<unsigned int>(image.size()));
}

} // namespace

QByteArray FirmwareImage::removeFirmwareHeader(const QByteArray &image, bool *ok)
{
    if (ok) {
        *ok = true;
    }
    if (image.size() <= kHeaderSize) {
        return image;
    }

    const auto *b = reinterpret_cast<const quint8 *>(image.constData());
    const quint32 lengthWord = (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | b[3];
    const quint16 crc = quint16((b[4] << 8) | b[5]);
    const QByteArray payload = image.mid(kHeaderSize);
    if (crc != imageCrc(payload)) {
        return image;
    }

    if ((lengthWord >> 24) == 0xCC) {
        qDebug() << "Decompressed and removed header from firmware file...";
        // A damaged stream must not pass as an image: the caller would write
        // whatever half of it decoded to the board.
        HeatshrinkCodec codec;
        codec.setMaxOutput(kFwMaxImageSize);
        bool decoded = false;
        QByteArray out = codec.decode(payload, &decoded);
        if (!decoded) {
            qWarning() << "Compressed firmware image is damaged";
            if (ok) {
                *ok = false;
            }
            return QByteArray();
        }
        return out;
    }

    qDebug() << "Removed header from firmware file...";
    return payload;
}

bool FirmwareImage::headerContradictsData(const QByteArray &image)
{
    if (image.size() <= kHeaderSize) {
        return false;
    }
    const auto *b = reinterpret_cast<const quint8 *>(image.constData());
    const quint32 lengthWord = (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | b[3];
    const quint16 crc = quint16((b[4] << 8) | b[5]);
    const QByteArray payload = image.mid(kHeaderSize);
    if (crc != imageCrc(payload)) {
        return false;
    }
    return qsizetype(lengthWord & 0x00FFFFFFu) != payload.size();
}

QByteArray FirmwareImage::firmwareHeader(const QByteArray &finalImage, bool compressed)
{
    const quint32 word = compressed ? (quint32(finalImage.size()) | kCompressedMarker) : quint32(finalImage.size());
    const quint16 crc = imageCrc(finalImage);
    QByteArray header(kHeaderSize, '\0');
    header[0] = char(word >> 24);
    header[1] = char(word >> 16);
    header[2] = char(word >> 8);
    header[3] = char(word);
    header[4] = char(crc >> 8);
    header[5] = char(crc);
    return header;
}

FirmwareImage::FwPackResult FirmwareImage::packFirmwareImage(const QByteArray &image, QByteArray &packed)
{
    packed.clear();
    const qsizetype s = image.size();
    if (s > kFwMaxImageSize) {
        return FwPackResult::TooLarge;
    }
    if (s > kFwMaxPlainSize && s < kFwMinLargePlainSize) {
        qDebug() << "Firmware is big, using heatshrink compression library";
        HeatshrinkCodec codec;
        const QByteArray compressed = codec.encode(image);
        const qsizetype n = compressed.size();
        qDebug() << "New size:" << n << "(" << double(n) * 100.0 / double(s) << "%)";
        if (n > kFwMaxPlainSize) {
            return FwPackResult::TooLargeAfterCompression;
        }
        packed = firmwareHeader(compressed, true) + compressed;
        return FwPackResult::Compressed;
    }
    packed = firmwareHeader(image, false) + image;
    return FwPackResult::Plain;
}
