#pragma once

#include <QtCore/QByteArray>

// Packed firmware images: a 6-byte header of the big-endian length word (top
// byte 0xCC when heatshrink-compressed) and the big-endian CRC-16/XMODEM of
// the image as stored.
class FirmwareImage
{
public:
    static constexpr qsizetype kFwMaxPlainSize = 393208;      // the bootloader's area
    static constexpr qsizetype kFwMinLargePlainSize = 700000; // no compression from here on
    static constexpr qsizetype kFwMaxImageSize = 8000000;
    enum class FwPackResult {
        Plain,
        Compressed,
        TooLargeAfterCompression,
        TooLarge
    };

    // The image without a valid header, unpacked when it was compressed; the
    // input unchanged when it carries none. ok is false, and the result empty,
    // when a compressed image does not unpack.
    static QByteArray removeFirmwareHeader(const QByteArray &image, bool *ok = nullptr);
    // Whether the image starts with a header whose CRC matches the bytes
    // after it while its length word names another length: a packed file
    // that was cut or had bytes added, which no reader should take whole.
    static bool headerContradictsData(const QByteArray &image);
    static QByteArray firmwareHeader(const QByteArray &finalImage, bool compressed);
    // Applies the size rules to an image without header; packed is the
    // header plus the (maybe compressed) image, empty when refused.
    static FwPackResult packFirmwareImage(const QByteArray &image, QByteArray &packed);
};
