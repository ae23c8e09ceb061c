/*
 * Converts between a picture and a display image file. Encoding reduces each pixel to the
 * requested depth, turning colours into palette indexes at 1 to 4 bits. Decoding first checks the
 * header against the data length, then expands the pixels, so the caller must supply the palette
 * the indexes refer to.
 */
#include "dispimagefile.h"

#include "kbytearray.h"

#include <algorithm>
#include <cstdlib>

namespace {

int dispImageIndexOf(QRgb px, const QList<QColor> &palette)
{
    // The colour made here is opaque, so a palette entry with a lower alpha never matches exactly
    // and is left to the grey search. Among equal entries the lowest index wins.
    const QColor c = QColor::fromRgb(px);
    for (int i = 0; i < palette.size(); ++i) {
        if (palette.at(i) == c) {
            return i;
        }
    }
    // Not an entry (a replaced entry, a format change, another layer showing):
    // the nearest grey keeps the picture readable without disturbing the
    // neighbours packed into the same byte.
    const int g = DispImageFile::grey(px);
    int best = 0;
    // Larger than any grey difference, so the first entry is always taken; an empty palette leaves
    // the result at 0.
    int bestDist = 1 << 30;
    for (int i = 0; i < palette.size(); ++i) {
        const int d = std::abs(DispImageFile::grey(palette.at(i).rgb()) - g);
        if (d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return best;
}

} // namespace

QByteArray DispImageFile::encode(const QImage &img, int bits, const QList<QColor> &palette)
{
    const QImage src = img.convertToFormat(QImage::Format_RGB32);
    const int w = src.width();
    const int h = src.height();
    KByteArray out;
    out.reserve(5 + int(qint64(w) * h * std::max(bits, 1) / 8));
    out.appendInt16(qint16(w));
    out.appendInt16(qint16(h));
    out.appendInt8(qint8(bits));
    // Cuts an index to the bits of one pixel, so that an entry from a larger palette can't spill
    // into the pixels packed before it.
    const int mask = (1 << std::min(bits, 8)) - 1;
    int acc = 0;
    int count = 0;
    for (int y = 0; y < h; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb px = line[x];
            const int r = qRed(px);
            const int g = qGreen(px);
            const int b = qBlue(px);
            if (bits == 16) {
                // Red 255, green 140, blue 64 gives 0xFC, holding five red bits and the top three
                // of green, then 0x68, holding the next three of green and five of blue.
                out.appendInt8(qint8((r & 0xF8) | (g >> 5)));
                out.appendInt8(qint8(((g & 0x1C) << 3) | (b >> 3)));
            } else if (bits == 8) {
                // Red 255, green 128, blue 192 packs to 0xE0 | 0x10 | 3 = 0xF3.
                out.appendInt8(qint8((r & 0xE0) | ((g & 0xE0) >> 3) | (b >> 6)));
            } else if (bits == 24) {
                out.appendInt8(qint8(r));
                out.appendInt8(qint8(g));
                out.appendInt8(qint8(b));
            } else if (bits >= 1 && bits <= 4) {
                // Earlier pixels move towards the high bits: at 2 bits the indexes 1, 2, 3, 0
                // become 0x6C. The accumulator lives outside the row loop, so a byte may hold the
                // end of one row and the start of the next.
                acc = ((acc & 0xFF) << bits) | (dispImageIndexOf(px, palette) & mask);
                count += bits;
                if (count >= 8) {
                    out.appendInt8(qint8(acc));
                    acc = 0;
                    count = 0;
                }
            }
        }
    }
    return out;
}

DispImageFile::Decoded DispImageFile::decode(const QByteArray &bytes, const QList<QColor> &palette)
{
    Decoded d;
    KByteArray head(bytes.left(5));
    const int width = head.popFrontInt16();
    const int height = head.popFrontInt16();
    const int bits = head.popFrontUint8();
    // Capped at the input size so that the remaining length can't go negative for a file shorter
    // than its header.
    const qsizetype dataStart = std::min<qsizetype>(5, bytes.size());
    const qint64 left = bytes.size() - dataStart;
    // 64 bits: a 32-bit product of two large sides overflows and could match
    // a short file.
    if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide || qint64(width) * height * bits / 8 != left) {
        // The length has to match exactly, so trailing bytes are refused as well as missing ones:
        // 128 x 64 at 1 bit needs 1024 data bytes.
        return d;
    }
    d.ok = true;
    d.width = width;
    d.height = height;
    d.bits = bits;
    if (width == 0 || height == 0) {
        return d;
    }
    d.image = QImage(width, height, QImage::Format_ARGB32);
    d.image.fill(0xff000000);

    const auto *data = reinterpret_cast<const quint8 *>(bytes.constData()) + dataStart;
    qint64 pos = 0;
    // An exhausted buffer reads as 0, as the codec's pops do.
    auto next = [&]() -> int { return pos < left ? data[pos++] : (pos++, 0); };

    if (bits > 4) {
        for (int y = 0; y < height; ++y) {
            auto *line = reinterpret_cast<QRgb *>(d.image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                int r;
                int g;
                int b;
                if (bits == 16) {
                    const int b1 = next();
                    const int b2 = next();
                    r = b1 & 0xF8;
                    // Undoes the encoder's split of green: 0xFC and 0x68 give back 0xF8, 0x8C and
                    // 0x40. The low bits dropped in encoding return as zeros, so white comes back
                    // slightly darker.
                    g = ((b1 << 5) | ((b2 >> 3) & 0x1F)) & 0xFC;
                    b = (b2 << 3) & 0xFF;
                } else if (bits == 8) {
                    const int v = next();
                    r = v & 0xE0;
                    g = (v << 3) & 0xE0;
                    b = (v << 6) & 0xFF;
                } else {
                    r = next();
                    g = next();
                    b = next();
                }
                line[x] = qRgb(r, g, b);
            }
        }
        return d;
    }

    int cur = next();
    int count = 0;
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(d.image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // The pixel sits in the top bits of cur, and the shift below brings up the next one.
            // Masking to 8 bits stops pixels already read from reappearing in later indexes.
            const int idx = cur >> (8 - bits);
            cur = (cur << bits) & 0xFF;
            count += bits;
            if (count >= 8) {
                // Also runs after the last pixel when that pixel completes a byte, which is why
                // next has to tolerate reading past the end.
                cur = next();
                count = 0;
            }
            if (idx < palette.size()) {
                line[x] = palette.at(idx).rgba();
            }
        }
    }
    return d;
}
