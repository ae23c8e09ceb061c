#pragma once

#include <QtCore/QString>

// What the speed check concludes about the set pole pairs and wheel size.
struct SpeedCheckVerdict
{
    bool confirmed = false;
    int polePairs = 0;
    double diameter = 0.0;
    QString why;
};
