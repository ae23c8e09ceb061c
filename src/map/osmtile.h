#pragma once

#include <QtCore/QMetaType>
#include <QtGui/QPixmap>

// One raster tile of the spherical-Mercator tile grid (picture, zoom, column,
// row) and the arithmetic between geographic positions, tile addresses and
// ground widths. Addresses are not clamped: the tile client decides what a
// tile outside the grid gets.
class OsmTile
{
public:
    OsmTile(int zoom = 0, int x = 0, int y = 0);
    OsmTile(const QPixmap &pixmap, int zoom, int x, int y);

    QPixmap pixmap() const { return mPixmap; }
    int zoom() const { return mZoom; }
    int x() const { return mX; }
    int y() const { return mY; }
    // Ground width in metres of the tile's north edge.
    double widthTop() const;

    static int lonToTileX(double lon, int zoom);
    static int latToTileY(double lat, int zoom);
    static double tileXToLon(int x, int zoom);
    static double tileYToLat(int y, int zoom);
    static double tileWidthAtLat(double lat, int zoom);

private:
    QPixmap mPixmap;
    int mZoom;
    int mX;
    int mY;
};

Q_DECLARE_METATYPE(OsmTile)
