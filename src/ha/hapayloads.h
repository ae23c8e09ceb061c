#pragma once

#include "datatypes.h"
#include "haentity.h"
#include "hastate.h"
#include "havehiclesettings.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

// Topic names and payloads of the home-automation publication: pure
// functions, shared with the vehicle's own package so that both report the
// same device.
QString haTopic(const QString &deviceId, const QString &leaf);
QString haConfigTopic(const QString &deviceId, const HaEntity &entity);
QList<HaEntity> haEntities(const QString &deviceId, bool gnssFix);
QByteArray haConfigPayload(const QString &deviceId, const QString &deviceName, const QString &model,
                           const HaEntity &entity);
HaState haState(bool setupOk, const SETUP_VALUES &setup, bool bmsOk, const BMS_VALUES &bms);
QByteArray haStateJson(const HaState &state);
QByteArray haLocationJson(double latitude, double longitude, double accuracy);
QString haFaultName(int code);
QString haIdFromUuid(const QByteArray &uuid);
QString jsonEscape(const QString &text);
// True for exactly twelve lower-case hexadecimal digits: the only device ids
// that may go into topic names.
bool haIsValidDeviceId(const QString &id);
// Records from the vehicle's package: UTF-8 fields separated by 0x1F.
HaVehicleSettings haParseSettings(const QByteArray &record);
// The log line of a "msg" record; a null string for any other record.
QString haParseMsg(const QByteArray &record);
