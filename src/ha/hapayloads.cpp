/*
 * Builds the topics and JSON texts for Home Assistant and reads the vehicle's records, without
 * keeping any state. Vehicle values first become an HaState, where missing or implausible ones are
 * marked, and haStateJson then prints those marks as null. The discovery configs point at the same
 * topics and name the same JSON keys, so the two sides have to change together. Incoming records
 * are split into fields and checked before an id from them can reach a topic name.
 */
#include "hapayloads.h"

#include <cmath>

namespace {

const char *const kVersion = "0.1.0";

// The value is inserted as it is. Free text has to go through jsonEscape first; escaping here
// would double the backslash of values that already contain a JSON escape, such as the degree
// sign.
QString member(const char *key, const QString &value)
{
    return QStringLiteral("\"%1\":\"%2\"").arg(QLatin1String(key), value);
}

QString members(std::initializer_list<std::pair<const char *, QString>> list)
{
    QStringList parts;
    for (const auto &m : list)
        parts << member(m.first, m.second);
    return parts.join(QLatin1Char(','));
}

// Numbers go out the way the vehicle's package prints them: narrowed to
// single precision, then printf in the C locale.
QString number(double value, int decimals)
{
    // JSON has no NaN, so a value that is not known goes out as null.
    if (std::isnan(value))
        return QStringLiteral("null");
    return QString::asprintf("%.*f", decimals, double(float(value)));
}

// Negative current means charging. The limit of half an ampere keeps noise around zero from
// counting: -0.6 is charging, -0.5 is not.
bool belowHalfAmpNegative(double v)
{
    return !std::isnan(v) && v < -0.5;
}

} // namespace

// The id goes in unchecked; it has to be one that haIsValidDeviceId accepted, or it could add
// topic levels.
QString haTopic(const QString &deviceId, const QString &leaf)
{
    return QStringLiteral("fernwick/") + deviceId + QLatin1Char('/') + leaf;
}

// HaBridge subscribes to this same shape with wildcards and compares whole topic names, so the
// pattern there has to follow any change here.
QString haConfigTopic(const QString &deviceId, const HaEntity &entity)
{
    return QStringLiteral("homeassistant/") + entity.component + QStringLiteral("/fernwick_") + deviceId
        + QLatin1Char('/') + entity.objectId + QStringLiteral("/config");
}

QList<HaEntity> haEntities(const QString &deviceId, bool gnssFix)
{
    // Stays a JSON escape in the payload, so this source needs no non-ASCII character.
    const QString degC = QStringLiteral("\\u00b0C");
    // The value_json names must match the keys haStateJson writes, and the button's "find" is the
    // payload HaBridge compares on the command topic. The tracker has a null name and brings
    // topics of its own.
    return {
        {"sensor", "battery", "Battery",
         members({{"dev_cla", "battery"},
                  {"unit_of_meas", "%"},
                  {"stat_cla", "measurement"},
                  {"val_tpl", "{{ value_json.soc }}"}})},
        {"sensor", "voltage", "Pack voltage",
         members({{"dev_cla", "voltage"},
                  {"unit_of_meas", "V"},
                  {"stat_cla", "measurement"},
                  {"val_tpl", "{{ value_json.v }}"}})},
        {"binary_sensor", "charging", "Charging",
         members({{"dev_cla", "battery_charging"},
                  {"pl_on", "ON"},
                  {"pl_off", "OFF"},
                  {"val_tpl", "{{ value_json.chg }}"}})},
        {"sensor", "odometer", "Odometer",
         members({{"dev_cla", "distance"},
                  {"unit_of_meas", "km"},
                  {"stat_cla", "total_increasing"},
                  {"val_tpl", "{{ value_json.odo }}"}})},
        {"sensor", "temp_controller", "Controller temperature",
         members({{"dev_cla", "temperature"},
                  {"unit_of_meas", degC},
                  {"stat_cla", "measurement"},
                  {"val_tpl", "{{ value_json.t_fet }}"}})},
        {"sensor", "temp_motor", "Motor temperature",
         members({{"dev_cla", "temperature"},
                  {"unit_of_meas", degC},
                  {"stat_cla", "measurement"},
                  {"val_tpl", "{{ value_json.t_mot }}"}})},
        {"sensor", "fault", "Fault",
         members(
             {{"ic", "mdi:alert-circle-outline"}, {"ent_cat", "diagnostic"}, {"val_tpl", "{{ value_json.fault }}"}})},
        {"button", "find", "Find my bike",
         members({{"ic", "mdi:bell-ring"}, {"cmd_t", haTopic(deviceId, "cmd")}, {"pl_prs", "find"}})},
        {"device_tracker", "location", QString(),
         members({{"stat_t", haTopic(deviceId, "where")},
                  {"json_attr_t", haTopic(deviceId, "gnss")},
                  {"pl_rst", "None"},
                  {"src_type", gnssFix ? "gps" : "router"}})},
    };
}

QByteArray haConfigPayload(const QString &deviceId, const QString &deviceName, const QString &model,
                           const HaEntity &entity)
{
    const QString node = QStringLiteral("fernwick_") + deviceId;
    QString json = QStringLiteral("{\"name\":");
    // A null name is written as JSON null, which makes Home Assistant show the entity under the
    // device's name alone.
    json += entity.name.isNull() ? QStringLiteral("null") : QLatin1Char('"') + entity.name + QLatin1Char('"');
    json += QLatin1Char(',') + member("uniq_id", node + QLatin1Char('_') + entity.objectId);
    json += QLatin1Char(',') + member("avty_t", haTopic(deviceId, "status"));
    // The button has no state, and the tracker's extra already holds a stat_t; adding one here
    // would give that object the key twice.
    if (entity.component != QLatin1String("button") && entity.component != QLatin1String("device_tracker"))
        json += QLatin1Char(',') + member("stat_t", haTopic(deviceId, "state"));
    json += QLatin1Char(',') + entity.extra;
    // Each entity repeats the same device block, and the shared identifier groups them under one
    // device.
    json += QStringLiteral(",\"dev\":{\"ids\":[\"") + node + QStringLiteral("\"],");
    json += members({{"name", deviceName.isEmpty() ? QStringLiteral("Fernwick") : jsonEscape(deviceName)},
                     {"mf", "Fernwick"},
                     {"mdl", jsonEscape(model)},
                     {"sw", QStringLiteral("ha_mqtt ") + kVersion}});
    json += QStringLiteral("},\"o\":{") + members({{"name", "Fernwick ha_mqtt"}, {"sw", kVersion}})
        + QStringLiteral("}}");
    return json.toUtf8();
}

// Merges two sources that may each be missing. The battery data wins for charge level and
// charging, while voltage, odometer, temperatures and fault come from the setup values alone. With
// battery data only, those stay at their defaults.
HaState haState(bool setupOk, const SETUP_VALUES &setup, bool bmsOk, const BMS_VALUES &bms)
{
    HaState s;
    if (bmsOk) {
        // A fraction turned into percent: 0.873 becomes 87.3 and is printed as 87.
        s.soc = bms.soc * 100.0;
        if (!setupOk) {
            s.charging = belowHalfAmpNegative(bms.i_in_ic) ? 1 : 0;
            return s;
        }
    } else {
        if (!setupOk)
            return s;
        // NaN is sorted out before the clamp, which would let it through.
        s.soc = std::isnan(setup.battery_level) ? 0.0 : std::clamp(setup.battery_level * 100.0, 0.0, 100.0);
    }
    s.voltage = setup.v_in;
    s.odometerKm = double(float(setup.odometer) / 1000.0f);
    s.tempController = setup.temp_mos;
    // A reading below -40 is taken as no usable sensor and becomes NaN, so it is published as
    // null. Exactly -40 is kept.
    s.tempMotor = setup.temp_motor < -40.0 ? std::numeric_limits<double>::quiet_NaN() : setup.temp_motor;
    s.fault = haFaultName(int(setup.fault_code));
    if (bmsOk)
        s.charging = belowHalfAmpNegative(bms.i_in_ic) ? 1 : 0;
    else
        s.charging = belowHalfAmpNegative(setup.current_in) && std::fabs(setup.rpm) < 50.0 ? 1 : 0;
    return s;
}

QByteArray haStateJson(const HaState &state)
{
    // Charging has three states: above zero is on, zero is off, and a negative value means
    // unknown.
    QString chg = state.charging > 0 ? QStringLiteral("\"ON\"")
        : state.charging == 0        ? QStringLiteral("\"OFF\"")
                                     : QStringLiteral("null");
    QString fault
        = state.fault.isNull() ? QStringLiteral("null") : QLatin1Char('"') + jsonEscape(state.fault) + QLatin1Char('"');
    QString json = QStringLiteral("{\"soc\":") + number(state.soc, 0) + QStringLiteral(",\"v\":")
        + number(state.voltage, 1) + QStringLiteral(",\"chg\":") + chg + QStringLiteral(",\"odo\":")
        + number(state.odometerKm, 1) + QStringLiteral(",\"t_fet\":") + number(state.tempController, 1)
        + QStringLiteral(",\"t_mot\":") + number(state.tempMotor, 1) + QStringLiteral(",\"fault\":") + fault
        + QLatin1Char('}');
    return json.toUtf8();
}

QByteArray haLocationJson(double latitude, double longitude, double accuracy)
{
    // asprintf always prints a decimal point, whatever the system's locale, which JSON requires.
    // Six decimals of a degree are about a tenth of a metre.
    return QString::asprintf("{\"latitude\":%.6f,\"longitude\":%.6f,\"gps_accuracy\":%.0f}", latitude, longitude,
                             double(float(accuracy)))
        .toUtf8();
}

QString haFaultName(int code)
{
    // The position in the list is the fault code, so the order matters and new names belong at the
    // end. Code 5 gives OVER_TEMP_FET; 34, one past the end, gives FAULT_34.
    static const char *const names[] = {"NONE",
                                        "OVER_VOLTAGE",
                                        "UNDER_VOLTAGE",
                                        "DRV",
                                        "ABS_OVER_CURRENT",
                                        "OVER_TEMP_FET",
                                        "OVER_TEMP_MOTOR",
                                        "GATE_DRIVER_OVER_VOLTAGE",
                                        "GATE_DRIVER_UNDER_VOLTAGE",
                                        "MCU_UNDER_VOLTAGE",
                                        "BOOTING_FROM_WATCHDOG_RESET",
                                        "ENCODER_SPI",
                                        "ENCODER_SINCOS_BELOW_MIN_AMPLITUDE",
                                        "ENCODER_SINCOS_ABOVE_MAX_AMPLITUDE",
                                        "FLASH_CORRUPTION",
                                        "HIGH_OFFSET_CURRENT_SENSOR_1",
                                        "HIGH_OFFSET_CURRENT_SENSOR_2",
                                        "HIGH_OFFSET_CURRENT_SENSOR_3",
                                        "UNBALANCED_CURRENTS",
                                        "BRK",
                                        "RESOLVER_LOT",
                                        "RESOLVER_DOS",
                                        "RESOLVER_LOS",
                                        "FLASH_CORRUPTION_APP_CFG",
                                        "FLASH_CORRUPTION_MC_CFG",
                                        "ENCODER_NO_MAGNET",
                                        "ENCODER_MAGNET_TOO_STRONG",
                                        "PHASE_FILTER",
                                        "ENCODER_FAULT",
                                        "LV_OUTPUT_FAULT",
                                        "ENCODER_SLIP",
                                        "OVERSPEED",
                                        "UNDERSPEED",
                                        "ABS_OVERSPEED"};
    if (code >= 0 && code < int(std::size(names)))
        return QString::fromLatin1(names[code]);
    return QStringLiteral("FAULT_%1").arg(code);
}

// Derives a device id from a 12-byte uuid whose last six bytes are zero and whose first six are
// not; anything else gives an empty string, which adoptDeviceId ignores.
QString haIdFromUuid(const QByteArray &uuid)
{
    if (uuid.size() != 12)
        return {};
    const QByteArray head = uuid.left(6);
    if (uuid.mid(6) != QByteArray(6, '\0') || head == QByteArray(6, '\0'))
        return {};
    QByteArray id = head;
    // Only the last byte is raised, without a carry: 0a1b2c3d4e5f gives 0a1b2c3d4e60, and a final
    // ff becomes 00. The hex text is lower-case, as haIsValidDeviceId demands.
    id[5] = char(quint8(id[5]) + 1);
    return QString::fromLatin1(id.toHex());
}

QString jsonEscape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('"'))
            out += QStringLiteral("\\\"");
        else if (c.unicode() < 0x20)
            // A raw control character makes the whole payload invalid JSON.
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// Upper-case digits are refused, not converted, because MQTT topics are case-sensitive and one
// device must not end up under two names.
bool haIsValidDeviceId(const QString &id)
{
    if (id.size() != 12)
        return false;
    for (const QChar c : id) {
        const ushort u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f')))
            return false;
    }
    return true;
}

HaVehicleSettings haParseSettings(const QByteArray &record)
{
    HaVehicleSettings s;
    // Fields are separated by the byte 0x1f. At least 11 are needed because index 10 is read
    // below; extra ones are ignored.
    const QList<QByteArray> f = record.split('\x1f');
    if (f.size() < 11 || f[0] != "settings")
        return s;
    // Valid means the record has the right kind and length. The id and the CAN id may still be
    // unset, and onSettings checks each one.
    s.valid = true;
    const QString node = QString::fromUtf8(f[10]);
    if (node.startsWith(QLatin1String("fernwick_"))) {
        // Skips the nine characters of the prefix: fernwick_0A1B2C3D4E60 gives 0a1b2c3d4e60.
        const QString id = node.mid(9).toLower();
        if (haIsValidDeviceId(id))
            s.deviceId = id;
    }
    s.name = QString::fromUtf8(f[5]);
    bool ok = false;
    const int can = f[8].toInt(&ok, 10);
    // Text that is not a number, or a negative one, leaves the default in place.
    if (ok && can >= 0)
        s.canId = can;
    return s;
}

// A null string tells onMsg that the record is of another kind, such as a settings reply arriving
// on the same signal.
QString haParseMsg(const QByteArray &record)
{
    const QList<QByteArray> f = record.split('\x1f');
    if (f.size() >= 2 && f[0] == "msg")
        return QString::fromUtf8(f[1]);
    return QString();
}
