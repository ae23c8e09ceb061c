#pragma once

// Registers the map and board-view items for QML ("Holmer.kelb.mapitem"
// and "Holmer.kelb.kelb3ditem", version 1.0); the QML host calls it once.
class MapItemTypes
{
public:
    static void registerQmlTypes();
};
