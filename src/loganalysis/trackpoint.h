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
// Moved in memory as it is, so a long track grows without copying each point.
Q_DECLARE_TYPEINFO(TrackPoint, Q_RELOCATABLE_TYPE);
