#pragma once

// The east-north-up frame around one reference point on WGS-84, with the
// reference's own terms worked out once, so that each further point costs
// one conversion: a ride's track converts tens of thousands. Gives what
// Geodetic::llhToEnu and Geodetic::llhDistance give, to the bit.
class EnuFrame
{
public:
    // Reference as (latitude deg, longitude deg, height m).
    explicit EnuFrame(const double *llh0);

    // As Geodetic::llhToEnu(llh0, llh, enu).
    void toEnu(const double *llh, double *enu) const;
    // As Geodetic::llhDistance(lat, lon, height, llh0...).
    double chordTo(double lat, double lon, double height) const;
    // The same two from the point's Geodetic::llhToXyz, for a caller that
    // needs both, or a point twice: the trigonometry is most of the cost.
    void toEnu(const double *llh, const double *xyz, double *enu) const;
    double chordTo(const double *xyz) const;

private:
    bool mFinite = false;
    double mX0 = 0;
    double mY0 = 0;
    double mZ0 = 0;
    double mSinp = 0;
    double mCosp = 0;
    double mSinl = 0;
    double mCosl = 0;
};
