/*
 * Turns a strip of glyph images into a font file's bytes and back. Both directions number a
 * glyph's pixels row by row and derive byte and shift from that number, so a change to one packing
 * must be mirrored in the other. Glyphs start on byte boundaries, which lets either loop jump
 * straight to glyph k.
 */
#include "dispfontfile.h"

#include "kbytearray.h"

#include <cstdlib>

namespace {

int dispFontLevel(QRgb px)
{
    // The weights add up to 32, so white gives exactly 255. A grey of 42 is nearer to 0 and yields
    // level 0, while 43 yields level 1.
    const int g = (11 * qRed(px) + 16 * qGreen(px) + 5 * qBlue(px)) >> 5;
    static constexpr int kGreys[4] = {0, 85, 170, 255};
    int best = 0;
    for (int i = 1; i < 4; ++i) {
        if (std::abs(g - kGreys[i]) < std::abs(g - kGreys[best])) {
            best = i;
        }
    }
    return best;
}

} // namespace

QByteArray DispFontFile::encode(const QImage &strip, int width, int height, int count, int bits)
{
    const int b = glyphBytes(width, height, bits);
    // The zero fill matters: the loops below only OR bits in, so unlit pixels and the spare bits
    // of a glyph's last byte rely on it.
    QByteArray out(4 + qsizetype(count) * b, '\0');
    out[0] = char(width);
    out[1] = char(height);
    out[2] = char(count);
    out[3] = char(bits);
    const QImage src = strip.convertToFormat(QImage::Format_RGB32);
    auto pixel = [&](int k, int p) -> QRgb {
        // At width 8, p = 19 is column 3 of row 2. A cell reaching past the strip reads as black.
        const int x = k * width + p % width;
        const int y = p / width;
        if (x >= src.width() || y >= src.height()) {
            return 0xff000000;
        }
        return reinterpret_cast<const QRgb *>(src.constScanLine(y))[x];
    };
    const int pixels = width * height;
    for (int k = 0; k < count; ++k) {
        char *glyph = out.data() + 4 + qsizetype(k) * b;
        if (bits == 2) {
            for (int p = 0; p < pixels; ++p) {
                glyph[p / 4] = char(quint8(glyph[p / 4]) | (dispFontLevel(pixel(k, p)) << (2 * (p % 4))));
            }
        } else {
            for (int p = 0; p < pixels; ++p) {
                // RGB32 carries 0xff in its top byte, so without the mask black would count as
                // lit.
                if ((pixel(k, p) & 0x00ffffff) != 0) {
                    glyph[p / 8] = char(quint8(glyph[p / 8]) | (1 << (p % 8)));
                }
            }
        }
    }
    return out;
}

DispFontFile::Decoded DispFontFile::decode(const QByteArray &bytes)
{
    Decoded d;
    KByteArray head(bytes.left(4));
    const int w = head.popFrontUint8();
    const int h = head.popFrontUint8();
    const int n = head.popFrontUint8();
    const int bits = head.popFrontUint8() == 2 ? 2 : 1;
    const int b = glyphBytes(w, h, bits);
    // The 4 header bytes count too, so input shorter than a header is refused even when its glyphs
    // take no space. Extra bytes at the end are accepted.
    if (w > kMaxSide || h > kMaxSide || bytes.size() < 4 + qint64(n) * b) {
        return d;
    }
    d.ok = true;
    d.width = w;
    d.height = h;
    d.count = n;
    d.bits = bits;
    if (w == 0 || h == 0 || n == 0) {
        return d;
    }
    d.strip = QImage(n * w, h, QImage::Format_ARGB32);
    d.strip.fill(0xff000000);
    const auto *data = reinterpret_cast<const quint8 *>(bytes.constData()) + 4;
    static constexpr QRgb kLevels[4] = {0xff000000, 0xff555555, 0xffaaaaaa, 0xffffffff};
    const int pixels = w * h;
    for (int k = 0; k < n; ++k) {
        const quint8 *glyph = data + qsizetype(k) * b;
        for (int p = 0; p < pixels; ++p) {
            QRgb c;
            if (bits == 2) {
                c = kLevels[(glyph[p >> 2] >> (2 * (p % 4))) & 3];
            } else {
                c = ((glyph[p >> 3] >> (p % 8)) & 1) ? 0xffffffff : 0xff000000;
            }
            reinterpret_cast<QRgb *>(d.strip.scanLine(p / w))[k * w + p % w] = c;
        }
    }
    return d;
}
