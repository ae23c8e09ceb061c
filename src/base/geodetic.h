#pragma once

// Geodetic conversions on WGS-84. Positions are (latitude deg, longitude deg,
// height m) and (east, north, up) in metres around llh0. Non-finite input
// gives NaN output.
class Geodetic
{
public:
    static void llhToEnu(const double *llh0, const double *llh, double *xyz);
    static void enuToLlh(const double *llh0, const double *xyz, double *llh);
    // The straight chord between the two points, not the surface distance.
    static double llhDistance(double lat1, double lon1, double h1, double lat2, double lon2, double h2);
    // Earth-centred, earth-fixed coordinates in metres.
    static void llhToXyz(double lat, double lon, double height, double &x, double &y, double &z);
    // The same at two heights, each as llhToXyz gives it.
    static void llhToXyz(double lat, double lon, double height1, double height2, double *xyz1, double *xyz2);
};
