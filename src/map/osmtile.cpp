/*
 * Converts between longitude and latitude, tile columns and rows, and ground widths on the
 * spherical-Mercator grid, where zoom z has 2^z tiles a side. Row 0 is the northernmost. The
 * conversions are static and keep no state; widthTop chains two of them for its own tile.
 */
#include "osmtile.h"

#include <climits>
#include <cmath>

namespace {

constexpr double kOsmTilePi = 3.141592653589793;
constexpr double kOsmTileRadToDeg = 57.29577951308232;
// Metres per pixel at zoom 0 on the equator.
constexpr double kOsmTileGroundRes = 156543.03392;
constexpr double kOsmTilePixels = 256.0;

double osmTilePow2(int zoom)
{
    return std::ldexp(1.0, zoom);
}

double osmTileShift(int zoom)
{
    // The width functions take the power as an integer shift; beyond 62 that
    // shift is undefined, where the exact power gives the same value.
    if (zoom < 0 || zoom > 62) {
        return osmTilePow2(zoom);
    }
    return double(qint64(1) << zoom);
}

// Converting a double outside the int range is undefined in C++, so such values stop at the
// nearest limit; NaN fails v > 0 and gives INT_MIN.
int osmTileToInt(double v)
{
    if (!std::isfinite(v)) {
        return v > 0 ? INT_MAX : INT_MIN;
    }
    if (v >= double(INT_MAX)) {
        return INT_MAX;
    }
    if (v <= double(INT_MIN)) {
        return INT_MIN;
    }
    return int(v);
}

}

OsmTile::OsmTile(int zoom, int x, int y)
    : mZoom(zoom)
    , mX(x)
    , mY(y)
{
}

OsmTile::OsmTile(const QPixmap &pixmap, int zoom, int x, int y)
    : mPixmap(pixmap)
    , mZoom(zoom)
    , mX(x)
    , mY(y)
{
}

double OsmTile::widthTop() const
{
    return tileWidthAtLat(tileYToLat(mY, mZoom), mZoom);
}

int OsmTile::lonToTileX(double lon, int zoom)
{
    // Longitude 180 at zoom 10 gives 1024, one past the last column, 1023.
    return osmTileToInt(std::floor(osmTilePow2(zoom) * ((lon + 180.0) / 360.0)));
}

int OsmTile::latToTileY(double lat, int zoom)
{
    const double r = lat * kOsmTilePi / 180.0;
    const double t = (1.0 - std::log(std::tan(r) + 1.0 / std::cos(r)) / kOsmTilePi) * 0.5;
    return osmTileToInt(std::floor(osmTilePow2(zoom) * t));
}

double OsmTile::tileXToLon(int x, int zoom)
{
    return x / osmTilePow2(zoom) * 360.0 - 180.0;
}

double OsmTile::tileYToLat(int y, int zoom)
{
    // Row 0 makes n equal to pi, and atan(sinh(pi)) is about 85.05 degrees, the grid's north edge.
    const double n = y * -2.0 * kOsmTilePi / osmTilePow2(zoom) + kOsmTilePi;
    return std::atan((std::exp(n) - std::exp(-n)) * 0.5) * kOsmTileRadToDeg;
}

double OsmTile::tileWidthAtLat(double lat, int zoom)
{
    return std::cos(lat * kOsmTilePi / 180.0) * kOsmTileGroundRes / osmTileShift(zoom) * kOsmTilePixels;
}
