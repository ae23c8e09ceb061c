#pragma once

#include <QtCore/QString>

// What the bridge takes from the vehicle package's "settings" record: the
// device id only when it is a safe one, the name, and the controller's CAN
// id (-1 when the record gives none).
struct HaVehicleSettings
{
    bool valid = false;
    QString deviceId;
    QString name;
    int canId = -1;
};
