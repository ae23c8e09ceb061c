/*
 * Binds two C++ item classes to QML module names, so documents can create them.
 */
#include "mapitemtypes.h"

#include "kelb3ditem.h"
#include "mapitem.h"

#include <QtQml/qqml.h>

void MapItemTypes::registerQmlTypes()
{
    qmlRegisterType<MapItem>("Holmer.kelb.mapitem", 1, 0, "MapItem");
    qmlRegisterType<Kelb3dItem>("Holmer.kelb.kelb3ditem", 1, 0, "Kelb3dItem");
}
