#pragma once

#include <QtCore/QVariantMap>

// The travel of one throttle input seen while recording: its extremes and
// the first value taken, which counts as the lever's rest.
struct RangeRecord
{
    bool have = false;
    double min = 0.0;
    double max = 0.0;
    double rest = 0.0;

    void record(double value)
    {
        if (!have) {
            have = true;
            min = max = rest = value;
            return;
        }
        if (value < min) {
            min = value;
        }
        if (value > max) {
            max = value;
        }
    }

    double travel() const { return have ? max - min : 0.0; }

    QVariantMap toVariantMap() const
    {
        return {{QStringLiteral("have"), have},
                {QStringLiteral("min"), min},
                {QStringLiteral("max"), max},
                {QStringLiteral("rest"), rest}};
    }
};
