#pragma once

#include <QtCore/QString>

// One point of a log's map track: metres east and north of the reference
// point, with the sample's time of day as text when the log has one.
struct TrackPoint
{
    double x = 0;
    double y = 0;
    bool hasInfo = false;
    QString info;
};
