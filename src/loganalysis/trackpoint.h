#pragma once

#include <QtCore/QString>

// One point of a log's map track: metres east and north of the reference
// point, with the sample's time of day when the log has one.
struct TrackPoint
{
    double x = 0;
    double y = 0;
    bool hasInfo = false;
    double time = 0;

    // The time of day as the map labels the point. Made when asked: a ride's
    // track has tens of thousands of points, and not every view labels them.
    QString info() const { return QString::number(time, 'g', 6); }
};
// Moved in memory as it is, so a long track grows without copying each point.
Q_DECLARE_TYPEINFO(TrackPoint, Q_RELOCATABLE_TYPE);
