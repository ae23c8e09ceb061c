#pragma once

#include <QtCore/QObject>
#include <QtCore/QVariant>
#include <QtGui/QColor>
#include <QtGui/QImage>

// Reads the pixels of an item's grab (the image of a grabToImage result) for
// the QML tests, which have no pixel access of their own; the grab a test
// case offers comes back blank on the offscreen software renderer.
class QuickImageProbe : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    Q_INVOKABLE QColor pixel(const QVariant &image, int x, int y) const
    {
        const QImage picture = image.value<QImage>();
        return picture.valid(x, y) ? picture.pixelColor(x, y) : QColor();
    }

    Q_INVOKABLE bool same(const QVariant &a, const QVariant &b) const { return a.value<QImage>() == b.value<QImage>(); }

    // Pixels whose red channel is above the given level.
    Q_INVOKABLE int redPixels(const QVariant &image, double above) const
    {
        const QImage picture = image.value<QImage>();
        int n = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                n += picture.pixelColor(x, y).redF() > above ? 1 : 0;
            }
        }
        return n;
    }
};
