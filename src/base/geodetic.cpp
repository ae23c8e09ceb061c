#include "geodetic.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kA = 6378137.0;
constexpr double kE2 = 0.0066943799901413165;
constexpr double kOneMinusE2 = 0.9933056200098587;
constexpr double kPi = 3.141592653589793;
constexpr double kTolerance = 1e-4;
constexpr double kAxisThreshold = 1e-12;
// The iteration settles in a handful of steps for any point on or near the
// earth; the cap only guards against values it cannot settle on.
constexpr int kMaxIterations = 100;

double toRad(double deg)
{
    return deg * kPi / 180.0;
}

double toDeg(double rad)
{
    return rad * 180.0 / kPi;
}

bool allFinite(const double *v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

void setNan(double *v)
{
    v[0] = v[1] = v[2] = std::numeric_limits<double>::quiet_NaN();
}

}

void Geodetic::llhToXyz(double lat, double lon, double height, double &x, double &y, double &z)
{
    const double sinp = std::sin(toRad(lat));
    const double cosp = std::cos(toRad(lat));
    const double sinl = std::sin(toRad(lon));
    const double cosl = std::cos(toRad(lon));
    const double n = kA / std::sqrt(1.0 - kE2 * sinp * sinp);
    x = (n + height) * cosp * cosl;
    y = (n + height) * cosp * sinl;
    z = (n * kOneMinusE2 + height) * sinp;
}

void Geodetic::llhToXyz(double lat, double lon, double height1, double height2, double *xyz1, double *xyz2)
{
    const double sinp = std::sin(toRad(lat));
    const double cosp = std::cos(toRad(lat));
    const double sinl = std::sin(toRad(lon));
    const double cosl = std::cos(toRad(lon));
    const double n = kA / std::sqrt(1.0 - kE2 * sinp * sinp);
    xyz1[0] = (n + height1) * cosp * cosl;
    xyz1[1] = (n + height1) * cosp * sinl;
    xyz1[2] = (n * kOneMinusE2 + height1) * sinp;
    xyz2[0] = (n + height2) * cosp * cosl;
    xyz2[1] = (n + height2) * cosp * sinl;
    xyz2[2] = (n * kOneMinusE2 + height2) * sinp;
}

void Geodetic::llhToEnu(const double *llh0, const double *llh, double *xyz)
{
    if (!allFinite(llh0) || !allFinite(llh)) {
        setNan(xyz);
        return;
    }

    double x0, y0, z0, x, y, z;
    llhToXyz(llh0[0], llh0[1], llh0[2], x0, y0, z0);
    llhToXyz(llh[0], llh[1], llh[2], x, y, z);
    const double dx = x - x0;
    const double dy = y - y0;
    const double dz = z - z0;

    const double sinp = std::sin(toRad(llh0[0]));
    const double cosp = std::cos(toRad(llh0[0]));
    const double sinl = std::sin(toRad(llh0[1]));
    const double cosl = std::cos(toRad(llh0[1]));

    xyz[0] = -sinl * dx + cosl * dy;
    xyz[1] = -sinp * cosl * dx - sinp * sinl * dy + cosp * dz;
    xyz[2] = cosp * cosl * dx + cosp * sinl * dy + sinp * dz;
}

void Geodetic::enuToLlh(const double *llh0, const double *xyz, double *llh)
{
    // An infinite coordinate would keep the iteration below from ever settling.
    if (!allFinite(llh0) || !allFinite(xyz)) {
        setNan(llh);
        return;
    }

    double x0, y0, z0;
    llhToXyz(llh0[0], llh0[1], llh0[2], x0, y0, z0);

    const double sinp = std::sin(toRad(llh0[0]));
    const double cosp = std::cos(toRad(llh0[0]));
    const double sinl = std::sin(toRad(llh0[1]));
    const double cosl = std::cos(toRad(llh0[1]));

    const double e = xyz[0];
    const double n = xyz[1];
    const double u = xyz[2];

    const double x = x0 - sinl * e - sinp * cosl * n + cosp * cosl * u;
    const double y = y0 + cosl * e - sinp * sinl * n + cosp * sinl * u;
    const double zEcef = z0 + cosp * n + sinp * u;

    const double r2 = x * x + y * y;
    double z = zEcef;
    double v = kA;

    if (std::fabs(zEcef) >= kTolerance) {
        for (int i = 0; i < kMaxIterations; i++) {
            const double zk = z;
            const double s = zk / std::sqrt(r2 + zk * zk);
            v = kA / std::sqrt(1.0 - kE2 * s * s);
            z = zEcef + v * kE2 * s;
            if (!(std::fabs(z - zk) >= kTolerance)) {
                break;
            }
        }
    }

    if (r2 > kAxisThreshold) {
        llh[0] = toDeg(std::atan(z / std::sqrt(r2)));
        llh[1] = toDeg(std::atan2(y, x));
    } else {
        llh[0] = zEcef > 0.0 ? 90.0 : -90.0;
        llh[1] = 0.0;
    }
    llh[2] = std::sqrt(r2 + z * z) - v;
}

double Geodetic::llhDistance(double lat1, double lon1, double h1, double lat2, double lon2, double h2)
{
    double x1, y1, z1, x2, y2, z2;
    llhToXyz(lat1, lon1, h1, x1, y1, z1);
    llhToXyz(lat2, lon2, h2, x2, y2, z2);
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double dz = z2 - z1;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
