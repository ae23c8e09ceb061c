/*
 * Converts a picture to the colours a display format can hold, keeping its size. The bit count
 * picks one of two paths in reduce: above 4, red, green and blue become separate grids that
 * quantizeChannel masks in place; otherwise a single grid of grey levels is built and each level
 * selects a palette entry by position, not by nearest colour.
 */
#include "dispcolorreduce.h"

#include "dispimagefile.h"

#include <algorithm>

void DispColorReduce::quantizeChannel(int bits, QVector<int> &grid, int width, int height, bool dither)
{
    if (width < 1 || height < 1) {
        return;
    }
    // With 3 bits, 255 << 5 is 8160 and its low byte is 224, so 100 becomes 96 and 255 becomes
    // 224.
    const int m = (255 << (8 - bits)) & 0xFF;
    int *g = grid.data();
    const qsizetype cells = qsizetype(width) * height;
    if (!dither) {
        for (qsizetype i = 0; i < cells; ++i) {
            g[i] = std::clamp(g[i], 0, 255) & m;
        }
        return;
    }
    // What masking drops is the error: v - (v & m) is v & ~m for v in 0..255.
    const int low = ~m & 0xFF;
    // Added errors can push a waiting cell past 255; the clamp at its own turn brings it back into
    // range.
    for (int y = 0; y < height; ++y) {
        int *row = g + qsizetype(y) * width;
        // The share for the right neighbour stays in a register: it is
        // needed at once, and a store and reload would sit in the chain.
        int carry = 0;
        // No row lies below the last one, so only the right share is passed on; writing the others
        // would run past the grid.
        if (y + 1 == height) {
            for (int x = 0; x < width; ++x) {
                const int v = std::clamp(row[x] + carry, 0, 255);
                row[x] = v & m;
                carry = ((v & low) * 28672) >> 16;
            }
            break;
        }
        int *below = row + width;
        for (int x = 0; x < width; ++x) {
            const int v = std::clamp(row[x] + carry, 0, 255);
            row[x] = v & m;
            const int e = v & low;
            // The shares are 7/16 right, 5/16 below, 3/16 below left and 1/16 below right, each
            // rounded down. With 3 bits, 60 keeps 32 and its error of 28 spreads as 12, 8, 5 and
            // 1.
            carry = (e * 28672) >> 16;
            below[x] += (e * 20480) >> 16;
            if (x >= 1) {
                below[x - 1] += (e * 12288) >> 16;
            }
            if (x + 1 < width) {
                below[x + 1] += e >> 4;
            }
        }
    }
}

QImage DispColorReduce::reduce(const QImage &img, int bits, const QList<QColor> &palette, bool dither, double scale)
{
    const QImage src = img.convertToFormat(QImage::Format_ARGB32);
    const int w = src.width();
    const int h = src.height();
    QImage out(w, h, QImage::Format_ARGB32);
    if (w < 1 || h < 1) {
        return out;
    }
    const qsizetype cells = qsizetype(w) * h;
    auto at = [&](qsizetype i) { return reinterpret_cast<const QRgb *>(src.constScanLine(int(i / w)))[i % w]; };
    auto set = [&](qsizetype i, QRgb c) { reinterpret_cast<QRgb *>(out.scanLine(int(i / w)))[i % w] = c; };

    if (bits > 4) {
        QVector<int> r(cells);
        QVector<int> g(cells);
        QVector<int> b(cells);
        for (qsizetype i = 0; i < cells; ++i) {
            const QRgb c = at(i);
            r[i] = qRed(c);
            g[i] = qGreen(c);
            b[i] = qBlue(c);
        }
        // 24 bits matches neither case, so the colours pass through unmasked.
        if (bits == 16) {
            quantizeChannel(5, r, w, h, dither);
            quantizeChannel(6, g, w, h, dither);
            quantizeChannel(5, b, w, h, dither);
        } else if (bits == 8) {
            quantizeChannel(3, r, w, h, dither);
            quantizeChannel(3, g, w, h, dither);
            quantizeChannel(2, b, w, h, dither);
        }
        for (qsizetype i = 0; i < cells; ++i) {
            set(i, qRgb(r[i], g[i], b[i]));
        }
        return out;
    }

    const int n = int(palette.size());
    if (n < 1) {
        out.fill(0xff000000);
        return out;
    }
    // Four colours give bands of 64, so level 130 picks entry 2. The division below needs a step
    // of at least 1, hence at most 256 colours.
    const int step = 256 / n;
    QVector<int> v(cells);
    for (qsizetype i = 0; i < cells; ++i) {
        const QRgb c = at(i);
        const int grey = qAlpha(c) == 0 ? 0 : DispImageFile::grey(c);
        const double scaled = scale * grey;
        v[i] = scaled >= 255.0 ? 255 : int(scaled);
    }
    // Two bits leave levels 0, 64, 128 and 192, one per band of a 4-colour palette. Without dither
    // the division by step does the rounding down.
    if (dither) {
        quantizeChannel(bits, v, w, h, true);
    }
    for (qsizetype i = 0; i < cells; ++i) {
        // Uneven counts need the upper limit: 3 colours give a step of 85, and 255 / 85 is 3, one
        // past the end.
        const int idx = std::clamp(v[i] / step, 0, n - 1);
        set(i, palette.at(idx).rgba());
    }
    return out;
}
