#pragma once

#include "ridemodelimits.h"
#include "vehicleprofile.h"

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <functional>

class BoardSession;
class ConfigParams;
class QSettings;
class RideMode;

// The ride controls of a whole vehicle, which the connection object offers and
// forwards here: finding the motor controllers on the connected board and its
// CAN bus, and the speed limit, drive share, battery current, traction
// control, cruise, ride modes with their PIN, vehicle profiles, terminal
// queries and the GPS speed check, each read, computed, checked, written and
// confirmed controller by controller.
//
// The implementation is split by family: ridecontrols.cpp (controllers, the
// two walks, speed, drive, battery, traction, cruise), ridecontrols_modes.cpp
// (ride modes and their PIN), ridecontrols_profiles.cpp (vehicle profiles)
// and ridecontrols_checks.cpp (faults, throttle status, GPS speed check).
class RideControls : public QObject
{
    Q_OBJECT

public:
    // One motor controller of the vehicle. key names it across vehicles: its
    // UUID with its id, so values stored for one vehicle never reach another
    // that uses the same CAN ids.
    struct Controller
    {
        int id = -1;
        QString hwName;
        QString key;
    };
    using McSettingsFn
        = std::function<QList<VehicleProfile::Setting>(const Controller &c, ConfigParams *mcConf, QString *error)>;
    using AppEditFn = std::function<bool(const Controller &c, ConfigParams *appConf, QString *error)>;

    // What the controls need of the connection beyond the board session: the
    // settings the per-vehicle values are kept in, the phone's GPS fixes for
    // the speed check, and the speed dashboard's source, which a profile
    // with a freewheeling hub switches to GPS.
    struct Hooks
    {
        std::function<QSettings &()> settings;
        std::function<int()> gpsFixCount;
        std::function<double()> gpsSpeed;
        std::function<bool()> speedDashFreewheel;
        std::function<void(bool)> setSpeedDashUseGps;
        std::function<void(bool)> setSpeedDashFreewheel;
    };

    RideControls(BoardSession *session, const Hooks &hooks);

    // Controllers of the vehicle.
    QList<Controller> vehicleControllers();
    QVariantList vehicleControllerList();
    QVariantList controllersOnBus();
    static double kmhToErpm(double kmh, int polePairs, double gear, double wheel);
    static double erpmToKmh(double erpm, int polePairs, double gear, double wheel);

    // The walks: empty on success, else the first error. confirmed runs for
    // every controller whose write was acknowledged and read back.
    QString forEachController(const McSettingsFn &fn, const std::function<void(const Controller &)> &confirmed = {});
    QString forEachControllerApp(const AppEditFn &fn);

    QString setSpeedLimit(double kmh);
    QString setDrive(int canId, double scale);
    // The current check setting the drive share asks first, from that
    // controller's own configuration; empty when none needs asking.
    QString driveWriteQuestion(int canId, double scale);
    QString setBatteryCurrentTotal(double totalA);

    QVariantMap tractionStatus();
    QString setTractionControl(double kmh);

    QVariantMap cruiseStatus();
    QString setCruise(bool on, double exitLevel);
    static QString throttleAppPrefix(ConfigParams *appConf);
    static QString cruiseCheck(ConfigParams *appConf);

    // Ride modes and their PIN.
    QVariantList rideModes();
    QString saveRideModes(const QVariantList &modes, const QString &pin);
    QString rideModeNow();
    bool rideModePinSet();
    QString setRideModePin(const QString &oldPin, const QString &pin);
    QString applyRideMode(const QString &name, const QString &pin);
    // The current check applying the mode asks first, from each controller's
    // own configuration, named by controller when there are several; empty
    // when none needs asking.
    QString rideModeWriteQuestion(const QString &name);
    // Wrong PINs in a row before every PIN check is refused for a while.
    static constexpr int kPinTries = 5;
    static constexpr qint64 kPinLockMs = 60000;
    // Milliseconds since the epoch; replaceable so tests can step time.
    void setClock(std::function<qint64()> clock) { mClock = std::move(clock); }

    // Vehicle profiles.
    QVariantList profileSettings(const QString &profile, int pack, const QStringList &parts, int controller);
    bool profileControllersAlike(const QString &profile, const QStringList &parts);
    QVariantMap profileRatings(const QString &profile, const QStringList &parts, int controllers);
    QString applyProfile(const QString &profile, int pack, const QStringList &parts, const QVariantList &assignment);
    QString saveUserProfile(const QString &profile);
    QVariantList userProfiles();
    bool removeUserProfile(const QString &path);
    static QString profilesDir();
    static QString profileFileName(const QString &vehicle);

    // Terminal queries and the GPS speed check.
    QString faultsOf(int canId);
    QVariantMap throttleStatusOf(int canId);
    void speedCheckReset();
    bool speedCheckAdd(double motorSpeed, double motorCurrent);
    QVariantMap speedCheckResult();
    QString speedCheckApply(int polePairs, double diameter);

private:
    QSettings &settings() const;
    bool connected() const;
    static QString label(int id, bool capital);
    // -1 or a CAN id: forwarding takes one byte, so anything else would reach
    // another node than the one named.
    static bool isControllerId(int id) { return id >= -1 && id <= 254; }
    bool readMc();
    bool readApp();
    // Sends a write with start and waits for the acknowledgement of that very
    // kind; another kind, or none, confirms nothing.
    bool writeAcked(const QString &ackText, const std::function<void()> &start);
    // Writes the tool's motor-configuration model to the addressed controller
    // and confirms it: acknowledged, read back and equal in settings.
    bool writeMcConfirmed(const QList<VehicleProfile::Setting> &settings);
    QList<RideMode> loadRideModes();
    // What the ride mode ridden now makes of the rider's drive share.
    double modeDriveFactor();
    RideModeLimits modeLimits(const RideMode &mode, int controllers, const Controller &c, const ConfigParams &mc);
    QString checkPin(const QString &pin, const QString &wrongText);
    qint64 nowMs() const;
    QJsonObject profileDoc(const QString &profile, const QStringList &parts, QString *error);
    QString applyProfileTo(int id, const QList<VehicleProfile::Setting> &settings);
    bool rereadMcconf();
    QString terminalQuery(int canId, const QString &cmd, bool collectMore, bool *refused);

    BoardSession *mSession = nullptr;
    Hooks mHooks;
    std::function<qint64()> mClock;
    int mWrongPins = 0;
    qint64 mPinLockedUntil = 0;
    QList<double> mSpeedSamples;
    int mLastFixSeen = -1;
};
