#pragma once

// The limits one controller gets from a ride mode.
struct RideModeLimits
{
    double currentMaxScale = 1.0;
    double currentMinScale = 1.0;
    double erpmMax = 0.0;
    double wattMax = 0.0;
    double inCurrentMax = 0.0;
};
