/*
 * Drives the ride controls through a KelbInterface connected over TCP to a simulated vehicle, and
 * judges them largely by what the simulated controllers hold afterwards. Such a test builds a
 * SimCanBus, sets up its nodes, starts it listening, connects, and then calls the controls. Id -1
 * means the board the link ends at; other ids are reached through CAN forwarding. A change walks
 * over the controllers one after another and returns an empty string on success or a text that
 * says why not. Limits, modes and the PIN are kept in QSettings between calls.
 */
#include "commands.h"
#include "configparams.h"
#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "ridecontrols.h"
#include "signalwait.h"
#include "simcanbus.h"
#include "virtualkelb.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtTest/QtTest>

#include <memory>

// The ride controls of a whole vehicle on a simulated CAN bus: finding the
// controllers, the walks and what counts as a confirmed write, the values kept
// per controller, ride modes with their PIN, profiles and terminal queries.
class TestRideControls : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> mStore;

    // The bus has to be listening already, since its port is read here. Null comes back if the
    // firmware version has not arrived within 10 s, so callers check the result before using it.
    // They also declare the bus first, so that the interface is destroyed while the bus still
    // exists.
    static std::unique_ptr<KelbInterface> connectTo(SimCanBus &bus)
    {
        auto k = std::make_unique<KelbInterface>();
        k->setSkipTestNotice(true);
        k->setSkipCustomConfigs(true);
        // The lambdas take a raw pointer because a unique_ptr can't be copied into them. It stays
        // valid when k is returned, as the object itself does not move.
        KelbInterface *raw = k.get();
        // The connecting call is handed to the wait instead of being made before it, so that a
        // quick answer can't be missed. The signal alone is not enough: fwRx() has to be true.
        if (!SignalWait::waitFor(
                raw, &KelbInterface::fwRxChanged, 10000, [raw](bool, bool) { return raw->fwRx(); },
                [raw, &bus]() { raw->connectTcp(QStringLiteral("127.0.0.1"), bus.port()); })) {
            return nullptr;
        }
        return k;
    }

    // What a node itself holds. k->mcConfig() is the interface's own copy, which would not show
    // whether a write reached the vehicle.
    static ConfigParams *mc(SimCanBus &bus, int id) { return bus.node(id).kelb->mcConf(); }
    static ConfigParams *app(SimCanBus &bus, int id) { return bus.node(id).kelb->appConf(); }

    // 7 pole pairs, gear 4, a 0.5 m wheel.
    static void driveLine(SimCanBus &bus, int id, double wheel = 0.5)
    {
        mc(bus, id)->updateParamInt(QStringLiteral("si_motor_poles"), 14);
        mc(bus, id)->updateParamDouble(QStringLiteral("si_gear_ratio"), 4.0);
        mc(bus, id)->updateParamDouble(QStringLiteral("si_wheel_diameter"), wheel);
    }

    static QList<int> ids(const QVariantList &list)
    {
        QList<int> out;
        for (const QVariant &v : list) {
            out << v.toMap().value(QStringLiteral("id")).toInt();
        }
        return out;
    }

private slots:
    // Without fresh settings, the limits, modes and PIN stored by one test would reach the next.
    void init() { mStore = kelbtest::freshSettings(); }

    void conversions()
    {
        // 25 km/h is 6.944 m/s. A wheel of 0.5 m, 1.571 m around, then turns 265.26 times a
        // minute, and 4 * 7 brings that to 7427.23 ERPM, a number the tests below use again.
        QVERIFY(qAbs(RideControls::kmhToErpm(25, 7, 4.0, 0.5) - 7427.23) < 0.01);
        QVERIFY(qAbs(RideControls::erpmToKmh(RideControls::kmhToErpm(25, 7, 4.0, 0.5), 7, 4.0, 0.5) - 25.0) < 1e-9);
        // A wheel size or pole pair count of 0 gives 0 instead of a division by zero.
        QCOMPARE(RideControls::kmhToErpm(25, 7, 4.0, 0.0), 0.0);
        QCOMPARE(RideControls::erpmToKmh(7000, 0, 4.0, 0.5), 0.0);
    }

    void controllersOfAVehicle()
    {
        // A battery board is connected; only the two controllers behind it count.
        SimCanBus bus(HW_TYPE_KELB_BMS);
        bus.addNode(3);
        bus.addNode(7);
        bus.addNode(9, HW_TYPE_KELB_BMS);
        QVERIFY(bus.listen());
        auto k = connectTo(bus);
        QVERIFY(k);
        // The connected board and node 9 are battery boards and drop out; the first controller
        // left, 3, becomes the live one.
        QCOMPARE(ids(k->vehicleControllerList()), (QList<int>{3, 7}));
        QVERIFY(k->vehicleControllerList().first().toMap().value("name").toString().startsWith("CAN 3 ("));
        QCOMPARE(k->liveController(), 3);

        // Asked again while a first identification is still under way: -2 at once.
        k->disconnectPort();
        QCOMPARE(k->liveController(), -2);
        // A new interface knows nothing about the vehicle yet, so the next call has to identify it
        // again.
        k = connectTo(bus);
        QVERIFY(k);
        int nested = 0;
        KelbInterface *raw = k.get();
        // pingCanRx arrives while the outer call is waiting for its identification, so this slot
        // re-enters liveController(). If the inner call waited too, it would wait for the very
        // call it interrupts. nested starts at 0, so finding -2 also shows that the slot ran.
        connect(k->commands(), &Commands::pingCanRx, this, [raw, &nested]() { nested = raw->liveController(); });
        QCOMPARE(k->liveController(), 3);
        QCOMPARE(nested, -2);

        k->disconnectPort();
        QCOMPARE(k->liveController(), -2);
        QCOMPARE(k->setSpeedLimit(25), QStringLiteral("Not connected to a controller"));
    }

    // Each row disturbs node 1, in the middle of the walk -1, 1, 2. An acknowledgement counts only
    // if it is of the right kind, comes in time and the value is really in place.
    void unconfirmedWriteStopsTheWalk_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("acknowledged, not applied") << "ackWithoutApply";
        QTest::newRow("app acknowledgement for a motor write") << "appAck";
        QTest::newRow("no acknowledgement") << "dropAck";
        QTest::newRow("acknowledgement after the wait") << "late";
    }
    void unconfirmedWriteStopsTheWalk()
    {
        QFETCH(QString, fault);
        SimCanBus bus;
        bus.addNode(1);
        bus.addNode(2);
        for (int id : {-1, 1, 2}) {
            driveLine(bus, id);
            // Far above the limit set below, so an untouched controller is recognisable by its
            // 90000.
            mc(bus, id)->updateParamDouble(QStringLiteral("l_max_erpm"), 90000);
        }
        SimCanBus::Node &second = bus.node(1);
        second.ackWithoutApply = fault == "ackWithoutApply";
        second.appAckOnMotorWrite = fault == "appAck";
        second.dropAck = fault == "dropAck";
        second.ackDelayMs = fault == "late" ? 4500 : 0;
        QVERIFY(bus.listen());
        auto k = connectTo(bus);
        QVERIFY(k);

        QCOMPARE(k->setSpeedLimit(25), QStringLiteral("A controller did not confirm the write"));
        // Nothing is rolled back: the board before node 1 keeps the new limit, and node 2 after it
        // is not written. Forwarding has to be off afterwards, or later commands would still go to
        // a node on the bus.
        QVERIFY(qAbs(mc(bus, -1)->getParamDouble("l_max_erpm") - 7427.23) < 0.1);
        QCOMPARE(mc(bus, 2)->getParamDouble("l_max_erpm"), 90000.0);
        QVERIFY(!k->commands()->getSendCan());
    }

    void speedLimitKeepsTheValueFromBefore()
    {
        SimCanBus bus;
        bus.addNode(5);
        driveLine(bus, -1);
        driveLine(bus, 5);
        mc(bus, -1)->updateParamDouble(QStringLiteral("l_max_erpm"), 80000);
        mc(bus, 5)->updateParamDouble(QStringLiteral("l_max_erpm"), 60000);
        QVERIFY(bus.listen());
        auto k = connectTo(bus);
        QVERIFY(k);

        // The first limit stores the 80000 and 60000. Setting it again must not replace them with
        // the 7427.23 now in force, or lifting the limit would restore the limit itself.
        QCOMPARE(k->setSpeedLimit(25), QString());
        // A walk ends a caller's own temporary forwarding too.
        k->canTmpOverride(true, 5);
        QCOMPARE(k->setSpeedLimit(25), QString());
        QVERIFY(!k->commands()->getSendCan());
        QVERIFY(!k->canTmpOverrideActive());
        QVERIFY(qAbs(mc(bus, 5)->getParamDouble("l_max_erpm") - 7427.23) < 0.1);

        // A restore that is not confirmed keeps the value for another try.
        bus.node(5).ackWithoutApply = true;
        // A limit of 0 restores. The connected board confirms and its stored value is removed;
        // node 5 does not, which leaves one key, and the second try finishes from there.
        QCOMPARE(k->setSpeedLimit(0), QStringLiteral("A controller did not confirm the write"));
        QCOMPARE(QSettings().allKeys().filter(QStringLiteral("maxErpmBefore")).size(), 1);
        bus.node(5).ackWithoutApply = false;
        QCOMPARE(k->setSpeedLimit(0), QString());
        QCOMPARE(mc(bus, -1)->getParamDouble("l_max_erpm"), 80000.0);
        QCOMPARE(mc(bus, 5)->getParamDouble("l_max_erpm"), 60000.0);
        QSettings s;
        s.beginGroup(QStringLiteral("simple/maxErpmBefore"));
        QVERIFY(s.allKeys().isEmpty());

        // Without a wheel size km/h can't be turned into ERPM, so the call is refused and the 0
        // from kmhToErpm() is not written as a limit.
        mc(bus, 5)->updateParamDouble(QStringLiteral("si_wheel_diameter"), 0.0);
        QCOMPARE(k->setSpeedLimit(20), QStringLiteral("A controller has no wheel size set"));
    }

    void batteryCurrentIsShared()
    {
        SimCanBus bus;
        bus.addNode(4);
        mc(bus, -1)->updateParamDouble(QStringLiteral("l_in_current_max"), 30);
        mc(bus, 4)->updateParamDouble(QStringLiteral("l_in_current_max"), 10);
        QVERIFY(bus.listen());
        auto k = connectTo(bus);
        QVERIFY(k);
        QCOMPARE(k->setBatteryCurrentTotal(0), QStringLiteral("The battery current has to be above 0 A"));
        // Reading comes before writing: with node 4 silent, the connected board still has its 30
        // A, so the total is not left half shared out.
        bus.node(4).dropConfigReply = true;
        QCOMPARE(k->setBatteryCurrentTotal(60), QStringLiteral("Could not read the configuration of CAN 4"));
        QCOMPARE(mc(bus, -1)->getParamDouble("l_in_current_max"), 30.0);
        bus.node(4).dropConfigReply = false;
        // The shares follow the old limits of 30 and 10: 60 * 30 / 40 = 45 and 60 * 10 / 40 = 15.
        QCOMPARE(k->setBatteryCurrentTotal(60), QString());
        QVERIFY(qAbs(mc(bus, -1)->getParamDouble("l_in_current_max") - 45.0) < 1e-3);
        QVERIFY(qAbs(mc(bus, 4)->getParamDouble("l_in_current_max") - 15.0) < 1e-3);
    }

    void storedValuesBelongToTheirVehicle()
    {
        SimCanBus bus;
        bus.addNode(5);
        for (int id : {-1, 5}) {
            driveLine(bus, id);
            mc(bus, id)->updateParamDouble(QStringLiteral("l_max_erpm"), 80000);
        }
        QVERIFY(bus.listen());
        auto k = connectTo(bus);
        QVERIFY(k);
        QCOMPARE(k->applyRideMode(QStringLiteral("Sport")), QString());
        QCOMPARE(k->setSpeedLimit(25), QString());

        // Another vehicle on the same CAN ids, with limits of its own.
        bus.renameVehicle("OTHERBIKE");
        for (int id : {-1, 5}) {
            mc(bus, id)->updateParamDouble(QStringLiteral("l_max_erpm"), 50000);
        }
        // The stored 80000 must not be used here although the CAN ids match. Nothing was saved for
        // this vehicle, so a limit of 0 has nothing to restore and the 50000 stays.
        QCOMPARE(k->setSpeedLimit(0), QString());
        QCOMPARE(mc(bus, 5)->getParamDouble("l_max_erpm"), 50000.0);
        QCOMPARE(k->applyRideMode(QStringLiteral("Sport")), QString());
        QCOMPARE(mc(bus, -1)->getParamDouble("l_max_erpm"), 50000.0);
        QCOMPARE(mc(bus, 5)->getParamDouble("l_max_erpm"), 50000.0);

        // A drive share for an id that is not on the bus is not kept.
        const int sharesBefore = int(QSettings().allKeys().filter(QStringLiteral("/share")).size());
        // The call reports success even though id 12 is absent; the unchanged number of keys shows
        // that no share was stored.
        QCOMPARE(k->setDrive(12, 0.5), QString());
        QCOMPARE(QSettings().allKeys().filter(QStringLiteral("/share")).size(), sharesBefore);
    }

    void traction()
    {
        SimCanBus bus;
        bus.addNode(2);
        driveLine(bus, -1);
        // 0.53 is 6 % more than 0.5, so at equal road speed the two motors turn at different ERPM
        // and a plain difference between them says nothing about slip.
        driveLine(bus, 2, 0.53);
        for (ConfigParams *a : {app(bus, -1), app(bus, 2)}) {
            a->updateParamEnum(QStringLiteral("app_to_use"), 2);
        }
        app(bus, -1)->updateParamBool(QStringLiteral("app_adc_conf.multi_esc"), true);
        app(bus, -1)->updateParamBool(QStringLiteral("app_adc_conf.tc"), true);
        app(bus, -1)->updateParamDouble(QStringLiteral("app_adc_conf.tc_max_diff"), 3000);
        QVERIFY(bus.listen());
        auto k = connectTo(bus);
        QVERIFY(k);

        QVariantMap status = k->tractionStatus();
        QCOMPARE(status.value("comparable").toBool(), false);
        QVERIFY(status.value("why").toString().contains(QStringLiteral("(6 % apart)")));
        // 3000 / 28 = 107.1 wheel turns a minute, and with 1.571 m a turn that is 10.10 km/h.
        QVERIFY(qAbs(status.value("kmh").toDouble() - 10.10) < 0.01);
        QCOMPARE(k->setTractionControl(5), status.value("why").toString());
        // A negative value is refused before the wheels are compared, as they still don't match
        // here.
        QCOMPARE(k->setTractionControl(-1), QStringLiteral("The speed difference can't be negative"));

        mc(bus, 2)->updateParamDouble(QStringLiteral("si_wheel_diameter"), 0.5);
        // The status is read again from the vehicle, so the changed wheel counts without a new
        // connection. 1 km/h is 297.09 ERPM here, so 5 km/h gives 1485.4.
        status = k->tractionStatus();
        QVERIFY(status.value("comparable").toBool());
        QVERIFY(!status.contains("why"));
        QCOMPARE(k->setTractionControl(5), QString());
        QVERIFY(qAbs(app(bus, -1)->getParamDouble("app_adc_conf.tc_max_diff") - 1485.4) < 0.1);
    }

    void cruise()
    {
        SimCanBus bus;
        bus.addNode(2);
        // Cruise is expected at node 2, whose app_to_use is 2, while the connected board has 1.
        // That is why the gesture flag is read from node 2 below.
        app(bus, -1)->updateParamEnum(QStringLiteral("app_to_use"), 1);
        app(bus, 2)->updateParamEnum(QStringLiteral("app_to_use"), 2);
        app(bus, 2)->updateParamEnum(QStringLiteral("app_adc_conf.ctrl_type"), 8);
        QVERIFY(bus.listen());
        auto k = connectTo(bus);
        QVERIFY(k);

        const QString range = QStringLiteral("The exit threshold has to be between 5 and 50 %");
        // 0.04 and 0.51 lie just outside the range; 0.05 and 0.5 below are its accepted ends. The
        // range is reported although the node offers no cruise yet, so it is checked first.
        QCOMPARE(k->setCruise(true, 0.04), range);
        QCOMPARE(k->setCruise(true, 0.51), range);
        // No cruise fields in the decoded-ADC reply: the build lacks it.
        QVERIFY(k->cruiseStatus().value("why").toString().contains(QStringLiteral("firmware build")));

        bus.node(2).cruiseFields = true;
        QCOMPARE(k->setCruise(true, 0.05), QString());
        QCOMPARE(k->setCruise(true, 0.5), QString());
        QVERIFY(app(bus, 2)->getParamBool("app_adc_conf.cc_gesture"));
        const QVariantMap status = k->cruiseStatus();
        QVERIFY(status.value("available").toBool());
        QCOMPARE(status.value("exit").toDouble(), 0.5);
    }

    void modesAreSavedWhole()
    {
        // No link is needed, as the modes are kept in QSettings. The legal mode starts turned off,
        // and that is reported although nothing is connected.
        KelbInterface k;
        QCOMPARE(k.rideModes().size(), 4);
        QCOMPARE(k.applyRideMode(QStringLiteral("Legal")), QStringLiteral("The legal mode is not turned on"));
        const QVariantList twice{QVariantMap{{"name", "Sport"}}, QVariantMap{{"name", "sport"}}};
        // Names that differ only in case count as the same.
        QCOMPARE(k.saveRideModes(twice), QStringLiteral("Two modes are called sport"));
        QCOMPARE(k.saveRideModes({QVariantMap{{"name", ""}, {"drive", 2}}}),
                 QStringLiteral("A mode: A mode needs a name"));

        // Stored lists of the wrong types give modes that validate, or none.
        QSettings().setValue(QStringLiteral("simple/rideModes"), QStringLiteral("not a list"));
        // A value that is no list falls back to the four defaults. A list with one usable entry
        // gives that one and is not filled up with defaults.
        QCOMPARE(k.rideModes().size(), 4);
        QSettings().setValue(QStringLiteral("simple/rideModes"),
                             QVariantList{42, QVariantMap{{"name", QVariantList{1}}, {"drive", "x"}}});
        QCOMPARE(k.rideModes().size(), 1);
    }

    void modePowerIsShared()
    {
        SimCanBus bus;
        bus.addNode(6);
        for (int id : {-1, 6}) {
            // With both limits at 0 there is no ratio to share by, so 3000 W is split evenly into
            // 1500 each.
            mc(bus, id)->updateParamDouble(QStringLiteral("l_watt_max"), 0);
        }
        QVERIFY(bus.listen());
        auto k = connectTo(bus);
        QVERIFY(k);
        QVariantList modes = k->rideModes();
        // saveRideModes() takes the whole list, so the new mode is appended to the existing ones.
        modes << QVariantMap{{"name", "Power"}, {"powerW", 3000}};
        QCOMPARE(k->saveRideModes(modes), QString());
        QCOMPARE(k->applyRideMode(QStringLiteral("Power")), QString());
        QCOMPARE(mc(bus, -1)->getParamDouble("l_watt_max"), 1500.0);
        QCOMPARE(mc(bus, 6)->getParamDouble("l_watt_max"), 1500.0);
        QCOMPARE(k->rideModeNow(), QStringLiteral("Power"));
    }

    void legalModeAndItsPin()
    {
        SimCanBus bus;
        driveLine(bus, -1);
        app(bus, -1)->updateParamEnum(QStringLiteral("app_to_use"), 2);
        QVERIFY(bus.listen());
        auto k = connectTo(bus);
        QVERIFY(k);
        qint64 now = 1000000;
        // The controls ask this variable for the time, so the lockout below can pass without
        // waiting.
        k->rideControls()->setClock([&now]() { return now; });

        QVariantList modes = k->rideModes();
        // toMap() returns a copy, so the changed mode has to be put back into the list.
        QVariantMap legal = modes.at(3).toMap();
        legal["enabled"] = true;
        modes[3] = legal;
        QCOMPARE(k->saveRideModes(modes), QString());
        QCOMPARE(k->setRideModePin(QString(), QStringLiteral("12")), QStringLiteral("A PIN needs four or more digits"));
        QCOMPARE(k->setRideModePin(QString(), QStringLiteral("1234")), QString());
        QCOMPARE(k->applyRideMode(QStringLiteral("Legal")), QString());

        // Emptied so that the check after the next call sees just the packets of the refused
        // change: without the PIN, nothing may be sent.
        bus.node(-1).received.clear();
        QCOMPARE(k->applyRideMode(QStringLiteral("Daily")), QStringLiteral("pin"));
        QVERIFY(bus.node(-1).received.isEmpty());
        QCOMPARE(k->applyRideMode(QStringLiteral("Daily"), QStringLiteral("1234")), QString());
        bool tempUnstored = false;
        bool appUnstored = false;
        // The first byte is the command. Leaving the legal mode goes out as changes that are not
        // stored: byte 1 of the motor command is 0, and the app configuration uses the NO_STORE
        // command and not the storing one.
        for (const QByteArray &r : std::as_const(bus.node(-1).received)) {
            tempUnstored |= quint8(r.at(0)) == COMM_SET_MCCONF_TEMP && r.at(1) == 0;
            appUnstored |= quint8(r.at(0)) == COMM_SET_APP_CONF_NO_STORE;
            QVERIFY(quint8(r.at(0)) != COMM_SET_APP_CONF);
        }
        QVERIFY(tempUnstored);
        QVERIFY(appUnstored);
        // Once out of the legal mode, changing modes needs no PIN.
        QCOMPARE(k->applyRideMode(QStringLiteral("Sport")), QString());

        // Back in the legal mode: weakening it needs the PIN.
        QCOMPARE(k->applyRideMode(QStringLiteral("Legal")), QString());
        QVariantList loosened = k->rideModes();
        QVariantMap faster = loosened.at(3).toMap();
        // Raising the top speed counts as weakening and asks for the PIN; lowering it to 20,
        // further down, passes without one.
        faster["topKmh"] = 45;
        loosened[3] = faster;
        QCOMPARE(k->saveRideModes(loosened), QStringLiteral("pin"));
        QVariantList tighter = k->rideModes();
        QVariantMap slower = tighter.at(3).toMap();
        slower["topKmh"] = 20;
        tighter[3] = slower;
        QCOMPARE(k->saveRideModes(tighter), QString());

        // Five wrong PINs in a row lock every PIN check for a minute.
        for (int i = 0; i < RideControls::kPinTries; ++i) {
            QCOMPARE(k->saveRideModes(loosened, QStringLiteral("0000")), QStringLiteral("That is not the PIN"));
        }
        const QString locked = QStringLiteral("Too many wrong PINs: try again in a minute");
        QCOMPARE(k->saveRideModes(loosened, QStringLiteral("1234")), locked);
        QCOMPARE(k->applyRideMode(QStringLiteral("Daily"), QStringLiteral("1234")), locked);
        QCOMPARE(k->setRideModePin(QStringLiteral("1234"), QString()), locked);
        // The lock is over once exactly kPinLockMs have passed, with no extra millisecond.
        now += RideControls::kPinLockMs;
        QCOMPARE(k->saveRideModes(loosened, QStringLiteral("1234")), QString());

        // The PIN is kept only as a salted digest.
        QSettings s;
        for (const QString &key : s.allKeys()) {
            QVERIFY(!s.value(key).toString().contains(QStringLiteral("1234")));
        }
    }

    void profileFiles()
    {
        KelbInterface k;
        // Capitals are lowered, and the space and # together become one hyphen. A name that leaves
        // no usable character falls back to vehicle.json.
        QCOMPARE(RideControls::profileFileName(QStringLiteral("Trail Bike #2")), QStringLiteral("trail-bike-2.json"));
        QCOMPARE(RideControls::profileFileName(QStringLiteral("!!!")), QStringLiteral("vehicle.json"));
        const QString path = k.saveUserProfile(QStringLiteral("{\"profile\": 1, \"vehicle\": \" Trail Bike #2 \"}"));
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("trail-bike-2.json"));
        QCOMPARE(k.userProfiles().size(), 1);
        // Without a vehicle name there is nothing to name the file after, and the empty path
        // reports the refusal.
        QCOMPARE(k.saveUserProfile(QStringLiteral("{\"profile\": 1}")), QString());

        // A path that only passes through the profiles folder removes nothing.
        QTemporaryDir other;
        const QString outside = other.filePath(QStringLiteral("x.json"));
        QFile f(outside);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // The text starts with the profiles folder but leads to the outside file, so a check on
        // the beginning of the string would accept it. The path has to be resolved before it is
        // compared.
        const QString sneaky = RideControls::profilesDir() + QStringLiteral("/../")
            + QDir(QFileInfo(RideControls::profilesDir()).absolutePath()).relativeFilePath(outside);
        QVERIFY(!k.removeUserProfile(sneaky));
        QVERIFY(!k.removeUserProfile(outside));
        QVERIFY(QFile::exists(outside));
        QVERIFY(k.removeUserProfile(path));
        QVERIFY(!QFile::exists(path));
    }

    void profileOnTheVehicle()
    {
        SimCanBus bus;
        bus.addNode(1);
        bus.addNode(2);
        QVERIFY(bus.listen());
        auto k = connectTo(bus);
        QVERIFY(k);
        // Off first, so that turning it on can be put down to the speed source in the profile.
        k->setSpeedDashUseGps(false);

        // Two alike controllers in the profile, three on the bus: all three get
        // the settings made for three.
        const QString alike = QStringLiteral(
            R"({"profile":1,"vehicle":"Cargo","speed":{"source":"gps-freewheel"},
                "controllers":[{},{}],"battery":{"packs":[{}],"packCurrentA":60,"packCurrentASource":"s"}})");
        // 60 A over the three controllers is 20 A each, although the profile lists two.
        QCOMPARE(k->applyProfile(alike, 0), QString());
        for (int id : {-1, 1, 2}) {
            QVERIFY(qAbs(mc(bus, id)->getParamDouble("l_in_current_max") - 20.0) < 1e-3);
        }
        QVERIFY(k->speedDashUseGps());

        const QString differ = QStringLiteral(
            R"({"profile":1,"controllers":[{"motor":{"polePairs":7}},{"motor":{"polePairs":10}}],
                "battery":{"packs":[{}],"packCurrentA":60,"packCurrentASource":"s"}})");
        const QString which = QStringLiteral("Say which controller is which: the profile lists 2");
        // These controllers differ in pole pairs, so it matters which is which, and one id for two
        // of them is not enough.
        QCOMPARE(k->applyProfile(differ, 0, {}, {1}), which);
        // Ids that are no controller of this vehicle, or one named twice, are refused.
        for (const QVariantList &assignment : {QVariantList{-1, 258}, QVariantList{1, 1}, QVariantList{-1, 9}}) {
            QCOMPARE(k->applyProfile(differ, 0, {}, assignment), which);
        }
        // Two ids for two controllers: 60 / 2 = 30 A at node 2.
        QCOMPARE(k->applyProfile(differ, 0, {}, {2, -1}), QString());
        QVERIFY(qAbs(mc(bus, 2)->getParamDouble("l_in_current_max") - 30.0) < 1e-3);
        QCOMPARE(k->applyProfile(QStringLiteral("{\"profile\":2}"), 0),
                 QStringLiteral("The profile's format is not one this version knows"));
    }

    void terminalQueries()
    {
        SimCanBus bus;
        // The text comes in three pieces, which have to be collected and joined with a newline
        // after each.
        bus.addNode(4).faultPieces = QStringList{"one", "two", "three"};
        bus.node(4).throttleLine = QStringLiteral("throttle ok 0 0.85 0.30 3.10 0.84 2.95 1 0 0 1 12.5");
        QVERIFY(bus.listen());
        auto k = connectTo(bus);
        QVERIFY(k);
        QCOMPARE(k->faultsOf(4), QStringLiteral("one\ntwo\nthree\n"));
        const QVariantMap t = k->throttleStatusOf(4);
        QCOMPARE(t.value("state").toString(), QStringLiteral("ok"));
        QCOMPARE(t.value("last").toString(), QStringLiteral("low"));
        // Both queries reach node 4 through CAN forwarding, which has to be off again afterwards.
        QVERIFY(!k->commands()->getSendCan());

        // A friend's link refuses the terminal; that is said, not read as silence.
        k->commands()->setFriendLink(true);
        QVERIFY(!k->faultsOf(4).isEmpty());
        QVERIFY(k->throttleStatusOf(4).contains("error"));
    }

    void speedCheck()
    {
        SimCanBus bus;
        driveLine(bus, -1);
        QVERIFY(bus.listen());
        auto k = connectTo(bus);
        QVERIFY(k);
        // The interface's own copy gets the same 7 pole pairs and 0.5 m wheel as the vehicle, so
        // both agree before the check starts.
        k->mcConfig()->updateParamInt(QStringLiteral("si_motor_poles"), 14);
        k->mcConfig()->updateParamDouble(QStringLiteral("si_wheel_diameter"), 0.5);
        qint64 now = 5000000;
        k->setDashClock([&now]() { return now; });
        k->speedCheckReset();
        // Without a position there is no speed to compare with, so the sample is refused. In the
        // loop each position counts once: the second call for the same one is refused too.
        QVERIFY(!k->speedCheckAdd(5.0, 3.0));
        for (int i = 0; i < 10; ++i) {
            now += 200;
            k->positionFix(4.0, now, 0.0);
            QVERIFY(k->speedCheckAdd(5.0, 3.0));
            QVERIFY(!k->speedCheckAdd(5.0, 3.0));
        }
        const QVariantMap r = k->speedCheckResult();
        QVERIFY(r.value("ready").toBool());
        QCOMPARE(r.value("confirmed").toBool(), false);
        // A measured 4 against a calculated 5 is a ratio of 0.8. Speed goes with diameter / pole
        // pairs, so the true quotient is 0.8 * 0.5 / 7 = 0.0571. With 7 pairs the wheel would be
        // 0.4 m, with 8 it would be 0.457 m, and with 9 it is 0.514 m, the closest to the 0.5 m
        // entered.
        QCOMPARE(r.value("polePairs").toInt(), 9);
        QVERIFY(qAbs(r.value("diameter").toDouble() - 0.514) < 0.001);

        // The vehicle stores poles, so 9 pairs arrive as 18. The samples are dropped, as they were
        // taken with the old values.
        QCOMPARE(k->speedCheckApply(9, 0.514), QString());
        QCOMPARE(mc(bus, -1)->getParamInt("si_motor_poles"), 18);
        QCOMPARE(k->speedCheckResult().value("samples").toInt(), 0);
    }
};

// Sockets and waits need an event loop but no display, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestRideControls)
#include "tst_ridecontrols.moc"
