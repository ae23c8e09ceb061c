#pragma once

#include <QtCore/QList>
#include <QtCore/QVector>
#include <QtGui/QColor>
#include <QtGui/QImage>

// Reduces a loaded picture to a display's pixel format: per-channel masking
// with optional Floyd-Steinberg error diffusion for the RGB layouts, a grey
// level per pixel for the palettes.
class DispColorReduce
{
public:
    // grid holds width * height values, cell (x, y) at y * width + x. Each
    // cell becomes its value, limited to 0..255, masked to its top bits; with
    // dither the masked-off part spreads to the unvisited neighbours.
    static void quantizeChannel(int bits, QVector<int> &grid, int width, int height, bool dither);
    // bits is the format's; palette empty for the RGB formats; scale
    // multiplies the grey of an indexed pixel. The result is opaque ARGB32 of
    // img's size.
    static QImage reduce(const QImage &img, int bits, const QList<QColor> &palette, bool dither, double scale);
};
