#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>

class ConfigParams;

// Vehicle profile JSON: reading, part references, per-controller views, the
// settings a profile makes for one controller, and the vehicle's ratings.
class VehicleProfile
{
public:
    // One configuration write: the value in the parameter's own unit, before
    // any rounding, and the reason shown to the rider.
    struct Setting
    {
        QString name;
        double value = 0.0;
        QString why;
    };

    struct Ratings
    {
        double powerW = 0.0;
        double motorA = 0.0;
        double batteryA = 0.0;
    };

    static QJsonObject parse(const QString &text, QString *error);
    static bool resolvePartRefs(QJsonObject &object, const QList<QJsonObject> &libraries, QString *error);
    static QJsonObject resolveParts(const QJsonObject &profile, const QList<QJsonObject> &libraries, QString *error);
    static QJsonObject forController(const QJsonObject &profile, int index);
    static bool controllersAlike(const QJsonObject &profile);
    static QList<Setting> settingsFor(const QJsonObject &view, int packIndex, int controllerCount, QString *error);
    static bool checkSettings(ConfigParams *config, const QList<Setting> &settings, QString *error);
    static bool applySettings(ConfigParams *config, const QList<Setting> &settings, QString *error);
    static Ratings ratings(const QJsonObject &profile, int controllerCount);

    // The names piece-wide callers know these by.
    static QJsonObject read(const QString &text, QString *error) { return parse(text, error); }
    static QJsonObject controllerView(const QJsonObject &profile, int index) { return forController(profile, index); }
    static bool validate(ConfigParams *config, const QList<Setting> &settings, QString *error)
    {
        return checkSettings(config, settings, error);
    }
};
