#pragma once

#include <QtCore/QString>

// One home-automation discovery entity: its component, object id, shown name
// (null for the tracker) and the JSON members that belong to it alone.
struct HaEntity
{
    QString component;
    QString objectId;
    QString name;
    QString extra;
};
