#include "editormath.h"

#include <cmath>
#include <limits>

namespace {

// Far beyond any parameter the definitions carry, small enough that a spin box
// stays usable and a scaled value stays exact to its decimals.
constexpr double kBoxLimit = 1e12;

}

double EditorMath::finite(double v, double fallback)
{
    return std::isfinite(v) ? v : fallback;
}

int EditorMath::truncToInt(double v)
{
    if (std::isnan(v)) {
        return 0;
    }
    const double t = std::trunc(v);
    if (t >= double(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    if (t <= double(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    return int(t);
}

int EditorMath::roundToInt(double v)
{
    return std::isnan(v) ? 0 : truncToInt(std::round(v));
}

double EditorMath::percentOf(double v, double maxVal)
{
    if (!std::isfinite(maxVal) || maxVal <= 0.0) {
        return 0.0;
    }
    return finite(100.0 * v / maxVal);
}

double EditorMath::boxLimit(double v)
{
    if (std::isnan(v)) {
        return 0.0;
    }
    return v > kBoxLimit ? kBoxLimit : (v < -kBoxLimit ? -kBoxLimit : v);
}
