/*
 * Turns geodetic positions (degrees and height) into east, north and up offsets from a fixed
 * origin, and measures straight-line distances to it. The constructor stores the origin's
 * Cartesian position and the sines and cosines of its latitude and longitude, which the const
 * methods then reuse.
 */
#include "enuframe.h"

#include "geodetic.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kEnuPi = 3.141592653589793;

bool enuFinite(const double *v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

}

EnuFrame::EnuFrame(const double *llh0)
    : mFinite(enuFinite(llh0))
{
    Geodetic::llhToXyz(llh0[0], llh0[1], llh0[2], mX0, mY0, mZ0);
    mSinp = std::sin(llh0[0] * kEnuPi / 180.0);
    mCosp = std::cos(llh0[0] * kEnuPi / 180.0);
    mSinl = std::sin(llh0[1] * kEnuPi / 180.0);
    mCosl = std::cos(llh0[1] * kEnuPi / 180.0);
}

void EnuFrame::toEnu(const double *llh, double *enu) const
{
    double xyz[3];
    Geodetic::llhToXyz(llh[0], llh[1], llh[2], xyz[0], xyz[1], xyz[2]);
    toEnu(llh, xyz, enu);
}

// xyz must be the same point as llh, which serves here only for the finite check.
void EnuFrame::toEnu(const double *llh, const double *xyz, double *enu) const
{
    if (!mFinite || !enuFinite(llh)) {
        enu[0] = enu[1] = enu[2] = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    const double dx = xyz[0] - mX0;
    const double dy = xyz[1] - mY0;
    const double dz = xyz[2] - mZ0;
    // Rotates the difference into the local axes: with the origin at latitude 0, longitude 0, east
    // is dy, north is dz and up is dx.
    enu[0] = -mSinl * dx + mCosl * dy;
    enu[1] = -mSinp * mCosl * dx - mSinp * mSinl * dy + mCosp * dz;
    enu[2] = mCosp * mCosl * dx + mCosp * mSinl * dy + mSinp * dz;
}

double EnuFrame::chordTo(double lat, double lon, double height) const
{
    double xyz[3];
    Geodetic::llhToXyz(lat, lon, height, xyz[0], xyz[1], xyz[2]);
    return chordTo(xyz);
}

double EnuFrame::chordTo(const double *xyz) const
{
    const double dx = mX0 - xyz[0];
    const double dy = mY0 - xyz[1];
    const double dz = mZ0 - xyz[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
