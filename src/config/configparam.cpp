#include "configparam.h"

#include <algorithm>
#include <cmath>

ConfigParam::ConfigParam()
    : type(TypeNone)
    , longName(QStringLiteral("none"))
    , description(QStringLiteral("TODO"))
    , valDouble(0.0)
    , valInt(0)
    , maxDouble(99.0)
    , minDouble(0.0)
    , stepDouble(1.0)
    , editorDecimalsDouble(2)
    , maxInt(99)
    , minInt(0)
    , stepInt(1)
    , maxLen(0)
    , vTx(TX_NONE)
    , vTxDoubleScale(1.0)
    , editorScale(1.0)
    , editAsPercentage(false)
    , showDisplay(false)
    , transmittable(true)
    , readOnly(false)
{
}

bool ConfigParam::sameValue(const ConfigParam &other) const
{
    switch (type) {
    case TypeString:
        return valString == other.valString;

    case TypeDouble: {
        const double a = valDouble;
        const double b = other.valDouble;
        // A scaled value survives the trip to the board only to one transmit
        // step, so anything within that step is what the board already holds.
        if ((vTx == TX_SCALED16 || vTx == TX_SCALED32) && vTxDoubleScale > 0.0) {
            return std::fabs(a - b) <= 1.0 / vTxDoubleScale;
        }
        const double tolerance = std::max(std::max(std::fabs(a), std::fabs(b)) * 1e-6, 1e-12);
        return std::fabs(a - b) <= tolerance;
    }

    default:
        return valInt == other.valInt;
    }
}

bool ConfigParam::isUnappliedChange(const ConfigParam &before, const ConfigParam &readBack) const
{
    if (type != before.type || type != readBack.type) {
        return false;
    }
    if (sameValue(before) || !before.sameValue(readBack)) {
        return false;
    }

    switch (type) {
    case TypeDouble:
        return minDouble <= before.valDouble && before.valDouble <= maxDouble;
    case TypeInt:
        return minInt <= before.valInt && before.valInt <= maxInt;
    case TypeBool:
        return valInt != 0 && before.valInt == 0;
    default:
        return false;
    }
}

double ConfigParam::shownScale() const
{
    return (std::isfinite(editorScale) && editorScale != 0.0) ? editorScale : 1.0;
}

double ConfigParam::toShown(double stored) const
{
    return stored * shownScale();
}

double ConfigParam::toStored(double shown) const
{
    return shown / shownScale();
}
