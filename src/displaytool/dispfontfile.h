#pragma once

#include <QtCore/QByteArray>
#include <QtGui/QImage>

// The binary font file of the boards' displays: width, height, glyph count
// and bits per pixel (1 or 2), then every glyph's pixels row by row, least
// significant bits first, with no gap between rows.
class DispFontFile
{
public:
    // The page offers no larger cell.
    static constexpr int kMaxSide = 128;

    struct Decoded
    {
        bool ok = false;
        int width = 0;
        int height = 0;
        int count = 0;
        // 1 or 2; every other header value reads as 1.
        int bits = 1;
        // The glyph strip, count * width by height, ARGB32 opaque; null when
        // it has no pixels.
        QImage strip;
    };

    static int glyphBytes(int width, int height, int bits) { return (width * height * bits + 7) / 8; }
    // Glyph k is the cell from x = k * width in strip. At 1 bit a pixel is lit
    // when not black; at 2 bits it takes the nearest of the four greys, a tie
    // going to the darker.
    static QByteArray encode(const QImage &strip, int width, int height, int count, int bits);
    // A side above kMaxSide, or fewer bytes than the header announces, is
    // refused (ok false).
    static Decoded decode(const QByteArray &bytes);
};
