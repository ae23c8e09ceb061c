#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtGui/QColor>
#include <QtGui/QImage>

// The binary image file that the boards' display code reads: a big-endian
// width and height, the bits per pixel, then the pixels row by row, either
// packed palette indexes or RGB332, RGB565 or RGB888 bytes.
class DispImageFile
{
public:
    // Sides beyond this are refused on reading; the page itself offers no
    // larger display.
    static constexpr int kMaxSide = 1024;

    struct Decoded
    {
        bool ok = false;
        int width = 0;
        int height = 0;
        int bits = 0;
        // ARGB32, opaque; null when not ok or when a side is 0.
        QImage image;
    };

    // img is read as shown (alpha ignored). An indexed pixel that is no
    // palette entry is stored as the entry nearest to its grey.
    static QByteArray encode(const QImage &img, int bits, const QList<QColor> &palette);
    // Indexed data is looked up in palette, the caller's current one; an
    // index beyond it stays black.
    static Decoded decode(const QByteArray &bytes, const QList<QColor> &palette);
    // The grey value the tool uses everywhere: (11 R + 16 G + 5 B) / 32.
    static int grey(QRgb c) { return (11 * qRed(c) + 16 * qGreen(c) + 5 * qBlue(c)) / 32; }
};
