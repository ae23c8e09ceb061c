/*
 * Plays controllers on a loopback link and drives a whole connection against them, from the
 * settings snapshot through the offer to the restore and its read-back. A scripted board keeps its
 * own motor and app configuration, answers requests from them and changes them on writes, so a
 * test can look at what really arrived. A typical test serves a board, connects, takes a snapshot
 * or writes one to disk, alters the board and reads the configurations again, which triggers the
 * check. Snapshots, caches and backups are examined through separate objects that read the disk.
 * Session and home folder are rebuilt for each test, and the home folder has to be in place before
 * the session is created.
 */
#include "kelbtestenv.h"
#include "testsession.h"

#include "commands.h"
#include "configmigration.h"
#include "configparams.h"
#include "conversions.h"
#include "definitionsets.h"
#include "fakeboard.h"
#include "kbytearray.h"
#include "savedpackage.h"
#include "scriptedaskuser.h"
#include "updatebackup.h"
#include "updatemigration.h"

#include <QtTest/QtTest>

#include <memory>

// The settings snapshot before a firmware update, the migration offered
// after it and the configuration caches, against boards scripted on a
// loopback TCP link. Every test runs with a home folder of its own, so the
// application folders (snapshots, caches, update backups) start empty.
namespace {

// The path belongs to the firmware version the tool itself supports, so the scripted boards and
// the session work from the same parameter definitions.
QString definitionsFile(const QString &file)
{
    const QPair<int, int> fw = DefinitionSets::toolFwVersion();
    return DefinitionSets::configPath(DefinitionSets::configDirForFw(fw.first, fw.second) + QLatin1Char('/') + file);
}

const QString kCurrentMax = QStringLiteral("l_current_max");
const QString kSensorMode = QStringLiteral("foc_sensor_mode");
const QString kControllerId = QStringLiteral("controller_id");

// One controller as the link shows it: identity, the configurations it runs
// (which are also the ones it has stored) and how it takes writes.
struct Board
{
    // How a motor write ends up on the board: stored as sent, stored with the current capped at
    // 50, or stored with the sensor mode left at what it was before the write.
    enum Writes {
        Takes,
        ClampsCurrent,
        KeepsSensorMode
    };

    // Starts with the default values of the definitions and reports the tool's own firmware
    // version. A test that needs another version overwrites major and minor before it connects.
    explicit Board(const QByteArray &uuid, HW_TYPE type = HW_TYPE_KELB)
        : uuid(uuid)
        , type(type)
    {
        mc.loadParamsXml(definitionsFile(QStringLiteral("parameters_mcconf.xml")));
        app.loadParamsXml(definitionsFile(QStringLiteral("parameters_appconf.xml")));
        const QPair<int, int> fw = DefinitionSets::toolFwVersion();
        major = fw.first;
        minor = fw.second;
    }

    // The same text names the board's snapshot, cache and backup folders, so tests use it to find
    // them on disk.
    QString name() const { return Conversions::uuid2Str(uuid, false); }

    // Turns one request into at most one reply, chosen by the first byte. An empty list means the
    // board stays silent, which is also what an unknown command or a write that cannot be decoded
    // gets.
    QList<FakeBoard::Reply> answer(const QByteArray &request)
    {
        if (request.isEmpty()) {
            return {};
        }
        KByteArray out;
        const int id = quint8(request.at(0));
        // A second byte of 1 asks for the stored configuration. With reportsStored off the board
        // answers such a request with the ordinary reply for the running one, and the caller can
        // tell by the command byte.
        const bool storedAsked = request.size() > 1 && request.at(1) == 1 && reportsStored;
        switch (id) {
        case COMM_GET_FW_VERSION:
            out.appendUint8(COMM_GET_FW_VERSION);
            out.appendInt8(qint8(major));
            out.appendInt8(qint8(minor));
            out.appendString(QStringLiteral("HW60"));
            out.append(uuid);
            out.appendUint8(0);
            out.appendUint8(0);
            out.appendUint8(quint8(type));
            out.appendUint8(0);
            break;
        case COMM_GET_MCCONF:
            out.appendUint8(storedAsked ? COMM_MC_CONFIG_STORED : COMM_GET_MCCONF);
            // Stored and running requests are served from the same model, so the two replies
            // differ in the command byte and not in the values.
            mc.serialize(out);
            break;
        case COMM_GET_APP_CONF:
            out.appendUint8(storedAsked ? COMM_APP_CONFIG_STORED : COMM_GET_APP_CONF);
            app.serialize(out);
            break;
        case COMM_SET_MCCONF: {
            KByteArray vb(request.mid(1));
            // The mode has to be remembered before decoding, since that overwrites the whole model
            // including the value to be kept.
            const int sensorMode = mc.getParamEnum(kSensorMode);
            if (!mc.deSerialize(vb)) {
                return {};
            }
            if (writes == ClampsCurrent) {
                // Writing 55 leaves 50 on the board, while 42 would pass unchanged. The reply is
                // the same in both cases, so the cap shows only when the configuration is read
                // back.
                mc.updateParamDouble(kCurrentMax, qMin(mc.getParamDouble(kCurrentMax), 50.0));
            } else if (writes == KeepsSensorMode) {
                mc.updateParamEnum(kSensorMode, sensorMode);
            }
            // Counts decoded writes only. A request that failed above has already returned without
            // an answer.
            mcWrites++;
            out.appendUint8(COMM_SET_MCCONF);
            break;
        }
        case COMM_SET_APP_CONF: {
            KByteArray vb(request.mid(1));
            if (!app.deSerialize(vb)) {
                return {};
            }
            out.appendUint8(COMM_SET_APP_CONF);
            break;
        }
        default:
            return {};
        }
        return {FakeBoard::Reply::payload(out)};
    }

    QByteArray uuid;
    HW_TYPE type;
    int major = 0;
    int minor = 0;
    bool reportsStored = true;
    Writes writes = Takes;
    // Grows over the whole life of the board. A test interested in one step resets it or compares
    // with an earlier value.
    int mcWrites = 0;
    ConfigParams mc;
    ConfigParams app;
};

// The connected board answers directly; the boards behind it answer
// forwarded requests by their CAN id and the CAN ping.
void serve(FakeBoard &fake, Board *local, const QMap<int, Board *> &can = {})
{
    // The map is copied into the handler, but the boards are held by pointer and must stay alive
    // as long as requests can come in.
    fake.setDefaultHandler([local, can](const QByteArray &request) -> QList<FakeBoard::Reply> {
        if (request.isEmpty()) {
            return {};
        }
        const int id = quint8(request.at(0));
        if (id == COMM_FORWARD_CAN) {
            // A forwarded request carries the command, the CAN id and then the inner request, so
            // at least three bytes are needed. An id that is not in the map yields a null pointer
            // and therefore silence.
            Board *board = request.size() > 2 ? can.value(quint8(request.at(1))) : nullptr;
            return board ? board->answer(request.mid(2)) : QList<FakeBoard::Reply>();
        }
        if (id == COMM_PING_CAN) {
            KByteArray out;
            out.appendUint8(COMM_PING_CAN);
            // The map hands out its keys in ascending order, so boards 5 and 9 are reported as 5,
            // 9 in whatever order they were given.
            for (int canId : can.keys()) {
                out.appendUint8(quint8(canId));
            }
            return {FakeBoard::Reply::payload(out)};
        }
        return local->answer(request);
    });
}

// Reduces the offer to its parameter names in the order shown, so a test can compare content and
// order in one step.
QStringList rowNames(const QVariantList &rows)
{
    QStringList names;
    for (const QVariant &row : rows) {
        names.append(row.toMap().value(QStringLiteral("name")).toString());
    }
    return names;
}

// How a restore read back, as the connection reports it to its QML face.
const char *const kRestoreVerifiedSignal = SIGNAL(configRestoreVerified(bool, QString, QStringList));

} // namespace

class TestUpdateMigration : public QObject
{
    Q_OBJECT

private:
    // The HOME of the process is changed for each test, so the first value is kept here and put
    // back when all tests are done.
    QByteArray mOldHome;
    // Owns the folder HOME points to. Replacing it deletes the folder of the test before, which is
    // fine because cleanup has already destroyed that test's session.
    std::unique_ptr<QTemporaryDir> mHome;
    std::unique_ptr<QTemporaryDir> mStore;
    std::unique_ptr<BoardSession> k;

    // The migration the connection owns.
    UpdateMigration *migration() const
    {
        // Looked up again on each call, since every test builds a new session and an older pointer
        // would belong to a destroyed one.
        return k->findChild<UpdateMigration *>(QString(), Qt::FindDirectChildrenOnly);
    }

    static void addDouble(ConfigParams &conf, const QString &name, double value)
    {
        ConfigParam p;
        p.type = ConfigParam::TypeDouble;
        p.valDouble = value;
        p.editorDecimalsDouble = 1;
        conf.addParam(name, p);
    }

    static void addString(ConfigParams &conf, const QString &name, const QString &value)
    {
        ConfigParam p;
        p.type = ConfigParam::TypeString;
        p.valString = value;
        conf.addParam(name, p);
    }

    static QString appData() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }
    static QString snapshotRoot() { return appData() + QStringLiteral("/config_migration"); }

    // What a later run of the program would find on disk.
    static std::shared_ptr<ConfigMigration::Snapshot> snapshotOnDisk(const QString &name)
    {
        // A fresh store has nothing in memory, so whatever it returns was read from the files. The
        // result is null when the board has no snapshot there.
        ConfigMigration store;
        store.setRootDir(snapshotRoot());
        return store.snapshot(name);
    }

    // Puts a snapshot on disk without going through the session. For a custom module the app
    // argument serves as its configuration and the motor one is not used. An empty script leaves
    // the script part out.
    static void writeSnapshot(const QString &name, ConfigParams *mc, ConfigParams *app, const QByteArray &script,
                              bool custom = false)
    {
        ConfigMigration store;
        store.setRootDir(snapshotRoot());
        if (custom) {
            QVERIFY(store.snapshotCustom(name, app, QStringLiteral("Board"), false));
        } else {
            QVERIFY(store.snapshotConfigs(name, mc, app, false));
        }
        if (!script.isEmpty()) {
            // These two entries are what tests later expect as "2 settings" in the offer and in
            // the backup copy.
            const QMap<int, qint32> settings{{1, 5}, {2, -1}};
            QVERIFY(store.snapshotScript(name, script, &settings));
        }
    }

    // The models get the tool's definitions before a board is connected, so tests can read and
    // change parameters by name.
    void makeKelb()
    {
        k = testsession::make();
        const QPair<int, int> fw = DefinitionSets::toolFwVersion();
        DefinitionSets::loadFw(k->mcConfig(), k->appConfig(), k->infoConfig(), fw.first, fw.second);
        k->emitConfigurationChanged();
    }

    // The connection counts as up when the firmware answer has been received, not when the socket
    // opens. Without an answer this returns false after ten seconds.
    bool connectTo(FakeBoard &fake)
    {
        testsession::connectTcp(k.get(), fake.port());
        return QTest::qWaitFor([this]() { return k->fwRx(); }, 10000);
    }

    // Waits until the port is closed and the firmware flag is down. If the old flag were still
    // set, the wait in connectTo would end at once and the test would go on before the new
    // connection had identified the board.
    bool reconnect(FakeBoard &fake)
    {
        k->disconnectPort();
        if (!QTest::qWaitFor([this]() { return !k->isPortConnected() && !k->fwRx(); }, 5000)) {
            return false;
        }
        return connectTo(fake);
    }

    // The spies are created before the requests go out, so no arrival can be missed, and the two
    // answers may come in either order.
    bool readConfigs()
    {
        QSignalSpy mc(k->commands(), &Commands::mcConfigReadFromDevice);
        QSignalSpy app(k->commands(), &Commands::appConfigReadFromDevice);
        k->commands()->getMcconf();
        k->commands()->getAppConf();
        return QTest::qWaitFor([&]() { return !mc.isEmpty() && !app.isEmpty(); }, 5000);
    }

    // Raises the arrival signals directly, without traffic, so a test controls their order
    // exactly. For example "mc,mc" is two motor arrivals and no app arrival; an empty text raises
    // nothing.
    void emitArrivals(const QString &order)
    {
        for (const QString &kind : order.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (kind == QLatin1String("mc")) {
                emit k->commands()->mcConfigFromDevice();
            } else {
                emit k->commands()->appConfigFromDevice();
            }
        }
    }

    // Snapshot, the update changes what the board holds, the board comes
    // back: the offer is pending when this returns.
    void offerAfterUpdate(FakeBoard &fake, Board &board, const std::function<void()> &update)
    {
        serve(fake, &board);
        QVERIFY(connectTo(fake));
        QCOMPARE(migration()->snapshot(false), QStringList{board.name()});
        update();
        // The spy has to exist before the configurations are read, because the offer is made as
        // soon as they have arrived.
        QSignalSpy offered(migration(), &UpdateMigration::configMigrationOffered);
        QVERIFY(reconnect(fake));
        QVERIFY(readConfigs());
        QTRY_COMPARE_WITH_TIMEOUT(offered.count(), 1, 5000);
    }

private slots:
    void initTestCase()
    {
        // The type must be known to the meta-type system so that it can travel in queued signals
        // and be recorded by signal spies.
        qRegisterMetaType<FW_RX_PARAMS>();
        mOldHome = qgetenv("HOME");
    }

    void cleanupTestCase() { qputenv("HOME", mOldHome); }

    void init()
    {
        mHome = std::make_unique<QTemporaryDir>();
        // HOME is set before the session is made, so that its folders are looked up inside the new
        // one and nothing is taken over from the test before.
        qputenv("HOME", mHome->path().toLocal8Bit());
        mStore = kelbtest::freshSettings();
        makeKelb();
    }

    // The session goes first, while its home folder still exists. The folder itself is replaced by
    // the next init.
    void cleanup() { k.reset(); }

    void differingParameters()
    {
        ConfigParams running;
        ConfigParams stored;
        addDouble(running, QStringLiteral("l_current_max"), 60.0);
        addDouble(stored, QStringLiteral("l_current_max"), 50.0);
        // The mixed case in these names checks that such parameters are recognised however they
        // are spelled. They are listed as differing, but without their values.
        addString(running, QStringLiteral("wifi_PassWord"), QStringLiteral("s3cret"));
        addString(stored, QStringLiteral("wifi_PassWord"), QStringLiteral("other"));
        addString(running, QStringLiteral("ble_PIN"), QStringLiteral("1234"));
        addString(stored, QStringLiteral("ble_PIN"), QStringLiteral("9999"));
        // Missing on the stored side, which counts as a difference. With no pair of values to
        // show, the text gives just the name.
        addDouble(running, QStringLiteral("only_running"), 1.0);
        // The values 1 and 2 differ, yet this name must not appear in the result: a difference in
        // the current offsets is not reported.
        addDouble(running, QStringLiteral("foc_offsets_current_0"), 1.0);
        addDouble(stored, QStringLiteral("foc_offsets_current_0"), 2.0);
        addDouble(running, QStringLiteral("same"), 3.0);
        addDouble(stored, QStringLiteral("same"), 3.0);
        const QStringList order{
            QStringLiteral("l_current_max"), QStringLiteral("wifi_PassWord"),         QStringLiteral("ble_PIN"),
            QStringLiteral("only_running"),  QStringLiteral("foc_offsets_current_0"), QStringLiteral("same")};
        // Names are expected back in this order, which makes the comparison of the whole list
        // below meaningful.
        running.setSerializeOrder(order);
        stored.setSerializeOrder(order);

        const QStringList names = differingParamNames(&running, &stored);
        QCOMPARE(names,
                 (QStringList{QStringLiteral("l_current_max"), QStringLiteral("wifi_PassWord"),
                              QStringLiteral("ble_PIN"), QStringLiteral("only_running")}));
        QVERIFY(differingParamNames(&running, &running).isEmpty());

        const QString text = differingParamsText(names, &running, &stored);
        // The first entry shows the running value 60 followed by the stored 50. The ending checked
        // below proves that the other three carry no values.
        QVERIFY2(text.startsWith(QStringLiteral("l_current_max 60")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("(stored 50")));
        QVERIFY(text.endsWith(QStringLiteral(", wifi_PassWord, ble_PIN, only_running")));
        QVERIFY(!text.contains(QStringLiteral("s3cret")));
        QVERIFY(!text.contains(QStringLiteral("1234")));
        QVERIFY(differingParamsText(QStringList(), &running, &stored).isEmpty());
    }

    // The whole road: saved before, changed by the update, offered, written
    // back and confirmed by reading the board again.
    void restoreAfterUpdate()
    {
        FakeBoard fake;
        QVERIFY(fake.listen());
        Board board(QByteArray::fromHex("0102030405060708090a0b0c"));
        board.mc.updateParamDouble(kCurrentMax, 55.0);
        board.app.updateParamInt(kControllerId, 3);

        // Runs between snapshot and reconnect. The snapshot is read from disk here, while the
        // board still holds 55 and 3; fromRunning is false because the board can report its stored
        // settings.
        offerAfterUpdate(fake, board, [&]() {
            auto saved = snapshotOnDisk(board.name());
            QVERIFY(saved);
            QVERIFY(!saved->fromRunning);
            board.mc.updateParamDouble(kCurrentMax, 80.0);
            board.app.updateParamInt(kControllerId, 9);
        });
        if (QTest::currentTestFailed()) {
            return;
        }

        const QVariantList rows = migration()->rows();
        // Motor rows come before app rows, so the first row is the current limit and the last one
        // the controller id.
        QCOMPARE(rowNames(rows), (QStringList{kCurrentMax, kControllerId}));
        const QVariantMap motor = rows.first().toMap();
        QCOMPARE(motor.value(QStringLiteral("config")).toString(), QStringLiteral("Motor"));
        QCOMPARE(motor.value(QStringLiteral("kind")).toString(), QStringLiteral("changed"));
        QVERIFY(motor.value(QStringLiteral("before")).toString().startsWith(QStringLiteral("55.00")));
        QVERIFY(motor.value(QStringLiteral("now")).toString().startsWith(QStringLiteral("80.00")));
        QCOMPARE(rows.last().toMap().value(QStringLiteral("config")).toString(), QStringLiteral("App"));
        QVERIFY(migration()->takenAt().isValid());
        QVERIFY(!migration()->fromRunning());

        QSignalSpy status(k.get(), &BoardSession::statusMessage);
        QSignalSpy verified(k.get(), kRestoreVerifiedSignal);
        // The result counts the settings put back: one in the motor set and one in the app set
        // make 2.
        QCOMPARE(migration()->apply(false), 2);
        QCOMPARE(status.first().at(0).toString(),
                 QStringLiteral("Restored 2 settings from before the firmware update"));
        QVERIFY(migration()->rows().isEmpty());
        // The snapshot is gone as soon as the apply returns, before the read-back is finished.
        // With no offer left, the second apply finds nothing to do and returns 0.
        QVERIFY(!snapshotOnDisk(board.name()));
        QCOMPARE(migration()->apply(false), 0);

        // The verdict needs the writes and a new read from the board, so it comes later through
        // the event loop and has to be waited for.
        QTRY_COMPARE_WITH_TIMEOUT(verified.count(), 1, 10000);
        QCOMPARE(verified.first().at(0).toBool(), true);
        QCOMPARE(verified.first().at(1).toString(),
                 QStringLiteral("The restored settings were read back from the board, and are all there."));
        QVERIFY(verified.first().at(2).toStringList().isEmpty());
        // Looks at the board's own models, which only decoded writes can have changed from 80 and
        // 9 back to 55 and 3.
        QCOMPARE(board.mc.getParamDouble(kCurrentMax), 55.0);
        QCOMPARE(board.app.getParamInt(kControllerId), 3);
    }

    void restoreVerdict_data()
    {
        QTest::addColumn<int>("writes");
        QTest::addColumn<QString>("param");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("summaryStart");
        QTest::addColumn<QStringList>("differing");
        QTest::addColumn<int>("mcWrites");

        // Each configuration write goes out twice; a second pass doubles that.
        QTest::newRow("board limits the value")
            << int(Board::ClampsCurrent) << kCurrentMax << true
            << QStringLiteral("The restored settings were read back from the board, and are all there but 1 the "
                              "board limits: l_current_max (written 55.00")
            << QStringList() << 4;
        // The snapshot holds mode 0 and the board sits at 2. The board acknowledges the write but
        // stays at 2, so the read-back names the parameter as missing, and one pass of two writes
        // is all that is expected.
        QTest::newRow("board keeps its own value")
            << int(Board::KeepsSensorMode) << kSensorMode << false
            << QStringLiteral("The board does not hold 1 restored setting(s) of the motor configuration: "
                              "foc_sensor_mode. Write it again from a backup, or restore the settings by hand.")
            << QStringList{kSensorMode} << 2;
    }

    void restoreVerdict()
    {
        QFETCH(int, writes);
        QFETCH(QString, param);
        QFETCH(bool, ok);
        QFETCH(QString, summaryStart);
        QFETCH(QStringList, differing);
        QFETCH(int, mcWrites);

        FakeBoard fake;
        QVERIFY(fake.listen());
        Board board(QByteArray::fromHex("1112131415161718191a1b1c"));
        board.mc.updateParamDouble(kCurrentMax, 55.0);
        board.mc.updateParamEnum(kSensorMode, 0);
        // The update moves only the parameter under test away from its saved value, so exactly one
        // setting is offered. The board's way of taking writes is switched here too, before the
        // restore writes anything.
        offerAfterUpdate(fake, board, [&]() {
            if (param == kCurrentMax) {
                board.mc.updateParamDouble(kCurrentMax, 80.0);
            } else {
                board.mc.updateParamEnum(kSensorMode, 2);
            }
            board.writes = Board::Writes(writes);
        });
        if (QTest::currentTestFailed()) {
            return;
        }

        // Announced only for the row that produces it, because an expected message that never
        // arrives fails the test. In that row 55 is written, the board keeps 50, and this is
        // reported as a limit rather than a loss.
        if (ok) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^The board limits this: ")));
        }
        QSignalSpy verified(k.get(), kRestoreVerifiedSignal);
        QSignalSpy dialogs(k.get(), &BoardSession::messageDialog);
        // From here on the counter sees the writes of the restore alone: 4 for the limited
        // current, which takes two passes, and 2 for the kept sensor mode.
        board.mcWrites = 0;
        QCOMPARE(migration()->apply(false), 1);
        QTRY_COMPARE_WITH_TIMEOUT(verified.count(), 1, 15000);

        QCOMPARE(verified.first().at(0).toBool(), ok);
        const QString summary = verified.first().at(1).toString();
        QVERIFY2(summary.startsWith(summaryStart), qPrintable(summary));
        QCOMPARE(verified.first().at(2).toStringList(), differing);
        QCOMPARE(board.mcWrites, mcWrites);
        // Other dialogs may appear on the way, so the last one is judged by its title. It must be
        // there exactly when the verdict is negative.
        const bool notConfirmed
            = !dialogs.isEmpty() && dialogs.last().at(0).toString() == QStringLiteral("Restore not confirmed");
        QCOMPARE(notConfirmed, !ok);
    }

    void unchangedSnapshotIsDropped()
    {
        FakeBoard fake;
        QVERIFY(fake.listen());
        Board board(QByteArray::fromHex("2122232425262728292a2b2c"));
        serve(fake, &board);
        QVERIFY(connectTo(fake));
        QCOMPARE(migration()->snapshot(false), QStringList{board.name()});

        // Both outcomes are watched, since waiting for one of them alone would not show that the
        // other stayed away.
        QSignalSpy offered(migration(), &UpdateMigration::configMigrationOffered);
        QSignalSpy unchanged(migration(), &UpdateMigration::configMigrationUnchanged);
        QVERIFY(reconnect(fake));
        QVERIFY(readConfigs());
        QTRY_COMPARE_WITH_TIMEOUT(unchanged.count(), 1, 5000);
        QCOMPARE(offered.count(), 0);
        // A snapshot equal to what the board holds has nothing to restore, so it is removed and
        // cannot lead to an offer on a later connection.
        QVERIFY(!snapshotOnDisk(board.name()));
    }

    void discardDropsSnapshot()
    {
        FakeBoard fake;
        QVERIFY(fake.listen());
        Board board(QByteArray::fromHex("3132333435363738393a3b3c"));
        offerAfterUpdate(fake, board, [&]() { board.mc.updateParamDouble(kCurrentMax, 12.0); });
        if (QTest::currentTestFailed()) {
            return;
        }

        // Without a link the offer stays as it is.
        k->disconnectPort();
        QTRY_VERIFY_WITH_TIMEOUT(!k->isPortConnected(), 5000);
        // An apply without a link returns 0 and consumes nothing: the row is still there
        // afterwards, and so a later attempt remains possible.
        QCOMPARE(migration()->apply(false), 0);
        QCOMPARE(migration()->rows().size(), 1);

        // Discarding needs no link. It empties the rows, clears the time and deletes the snapshot
        // from disk, so connecting again brings nothing back to apply.
        migration()->discard();
        QVERIFY(migration()->rows().isEmpty());
        QVERIFY(!migration()->takenAt().isValid());
        QVERIFY(!snapshotOnDisk(board.name()));
        QVERIFY(connectTo(fake));
        QCOMPARE(migration()->apply(false), 0);
    }

    // Each row names the state of the snapshot, an optional script, the order in which
    // configurations arrive, and the signal and rows expected from that. "none" means that neither
    // signal is raised.
    void offerRules_data()
    {
        QTest::addColumn<QString>("snapshot");
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("arrivals");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QStringList>("rows");

        // The length of 12 covers nine characters, the line break and both zeros. Without it the
        // text would end at the first zero, and the offer would say 10 bytes instead of 12.
        const QByteArray script("(print 1)\n\0\0", 12);
        const QByteArray bundle = writePackageBundle(
            {SavedPackage{QStringLiteral("Nav"), QStringLiteral("1.0"), 0, 0, QByteArray("code"), QByteArray()}});
        const QString current = kCurrentMax;
        const QString scriptRow = QStringLiteral("script");

        QTest::newRow("changed") << "changed" << QByteArray() << "mc,app"
                                 << "offered" << QStringList{current};
        QTest::newRow("app first") << "changed" << QByteArray() << "app,mc"
                                   << "offered" << QStringList{current};
        // Two motor arrivals do not replace a missing app arrival, so no decision is made and the
        // snapshot waits on disk.
        QTest::newRow("only the motor arrived") << "changed" << QByteArray() << "mc,mc"
                                                << "none" << QStringList();
        // The board has a parameter the snapshot lacks. There is no earlier value to put back, so
        // this alone is not worth an offer and the snapshot is dropped.
        QTest::newRow("added only") << "added" << QByteArray() << "mc,app"
                                    << "unchanged" << QStringList();
        // The script is reason enough for an offer, and the added parameter is then shown as well,
        // after the script row.
        QTest::newRow("added only, script") << "added" << script << "mc,app"
                                            << "offered" << QStringList{scriptRow, current};
        QTest::newRow("same, script") << "same" << script << "mc,app"
                                      << "offered" << QStringList{scriptRow};
        QTest::newRow("changed, packages") << "changed" << bundle << "mc,app"
                                           << "offered" << QStringList{scriptRow, current};
        // A snapshot of a custom configuration is left alone by the motor and app check, so it
        // stays on disk and raises no signal.
        QTest::newRow("custom snapshot") << "custom" << QByteArray() << "mc,app"
                                         << "none" << QStringList();
    }

    // The decisions of the motor/app check, on snapshots as a previous run
    // of the program left them.
    void offerRules()
    {
        QFETCH(QString, snapshot);
        QFETCH(QByteArray, script);
        QFETCH(QString, arrivals);
        QFETCH(QString, outcome);
        QFETCH(QStringList, rows);

        FakeBoard fake;
        QVERIFY(fake.listen());
        Board board(QByteArray::fromHex("4142434445464748494a4b4c"));
        serve(fake, &board);
        QVERIFY(connectTo(fake));
        // Read while no snapshot exists, so nothing is decided yet, and the session's models then
        // hold the board's values as the base for the snapshot below.
        QVERIFY(readConfigs());

        // Works on copies, because the session's own models have to keep the board's values for
        // the comparison.
        ConfigParams mc;
        mc = *k->mcConfig();
        ConfigParams app;
        app = *k->appConfig();
        if (snapshot == QLatin1String("changed")) {
            mc.updateParamDouble(kCurrentMax, mc.getParamDouble(kCurrentMax) + 10.0);
        } else if (snapshot == QLatin1String("added")) {
            // The name is taken out of the order list as well, which would otherwise still refer
            // to a parameter that no longer exists.
            QStringList order = mc.getSerializeOrder();
            order.removeAll(kCurrentMax);
            mc.deleteParam(kCurrentMax);
            mc.setSerializeOrder(order);
        }
        writeSnapshot(board.name(), &mc, &app, script, snapshot == QLatin1String("custom"));

        QSignalSpy offered(migration(), &UpdateMigration::configMigrationOffered);
        QSignalSpy unchanged(migration(), &UpdateMigration::configMigrationUnchanged);
        // The decision is made while the signals are being raised, so the counts can be checked
        // right away without waiting.
        emitArrivals(arrivals);

        QCOMPARE(offered.count(), outcome == QLatin1String("offered") ? 1 : 0);
        QCOMPARE(unchanged.count(), outcome == QLatin1String("unchanged") ? 1 : 0);
        QCOMPARE(rowNames(migration()->rows()), rows);
        // Only the unchanged outcome removes the snapshot. A pending offer still needs it, and an
        // undecided check must find it again later.
        QCOMPARE(bool(snapshotOnDisk(board.name())), outcome != QLatin1String("unchanged"));

        // Whenever a script was saved, its row comes first. The leading magic text decides whether
        // the row speaks of packages, with their names, or of a plain script.
        if (!script.isEmpty()) {
            const QVariantMap row = migration()->rows().first().toMap();
            const bool packages = script.startsWith("KTPKGS1");
            QCOMPARE(row.value(QStringLiteral("config")).toString(),
                     packages ? QStringLiteral("Packages") : QStringLiteral("Script"));
            QCOMPARE(row.value(QStringLiteral("longName")).toString(),
                     packages ? QStringLiteral("Nav and their saved settings")
                              : QStringLiteral("Script and its saved settings"));
            QCOMPARE(row.value(QStringLiteral("before")).toString(),
                     QStringLiteral("%1 bytes, 2 settings").arg(script.size()));
            QCOMPARE(row.value(QStringLiteral("now")).toString(), QStringLiteral("put back if the update erased them"));
            QCOMPARE(row.value(QStringLiteral("kind")).toString(), QStringLiteral("changed"));
        }

        // A pending offer holds back every further check.
        if (outcome == QLatin1String("offered")) {
            emitArrivals(QStringLiteral("mc,app"));
            QCOMPARE(offered.count(), 1);
        }
    }

    void scriptOnlyApplyKeepsConfigurations()
    {
        FakeBoard fake;
        QVERIFY(fake.listen());
        Board board(QByteArray::fromHex("5152535455565758595a5b5c"));
        serve(fake, &board);
        QVERIFY(connectTo(fake));
        QVERIFY(readConfigs());

        ConfigParams mc;
        mc = *k->mcConfig();
        // The board's present value is kept, so the test can show that the model was not moved to
        // the snapshot's value, which is 10 higher.
        const double now = mc.getParamDouble(kCurrentMax);
        mc.updateParamDouble(kCurrentMax, now + 10.0);
        const QByteArray script("(print 2)");
        writeSnapshot(board.name(), &mc, k->appConfig(), script);
        emitArrivals(QStringLiteral("mc,app"));
        QCOMPARE(migration()->rows().size(), 2);

        QSignalSpy scriptDone(migration(), &UpdateMigration::scriptRestoreFinished);
        QSignalSpy verified(k.get(), kRestoreVerifiedSignal);
        // With true only the script is put back. No configuration setting is restored, hence the
        // 0, although the offer had two rows.
        QCOMPARE(migration()->apply(true), 0);
        QCOMPARE(k->mcConfig()->getParamDouble(kCurrentMax), now);
        QVERIFY(!snapshotOnDisk(board.name()));
        // The copy is on disk before the board is touched.
        const QString backup = latestUpdateBackup(board.name());
        QVERIFY(!backup.isEmpty());
        QByteArray copy;
        QMap<int, qint32> settings;
        bool hasSettings = false;
        QVERIFY(readUpdateBackup(backup, copy, settings, hasSettings));
        QCOMPARE(copy, script);
        QCOMPARE(settings, (QMap<int, qint32>{{1, 5}, {2, -1}}));

        // The restore runs from the event loop, after the apply returned.
        QCOMPARE(scriptDone.count(), 0);
        // This waits for the end of the script restore, not for its success, as the scripted board
        // answers none of the script commands.
        QTRY_COMPARE_WITH_TIMEOUT(scriptDone.count(), 1, 10000);
        QCOMPARE(verified.count(), 0);
        // No motor write reached the board and no verdict was given, so the configuration part of
        // the offer was really left out.
        QCOMPARE(board.mcWrites, 0);
    }

    // Every board of the bus: the CAN boards in scan order, the connected
    // board last; a battery board is passed over.
    void snapshotOfEveryBoard()
    {
        FakeBoard fake;
        QVERIFY(fake.listen());
        Board local(QByteArray::fromHex("6162636465666768696a6b6c"));
        Board motor(QByteArray::fromHex("7172737475767778797a7b7c"));
        Board battery(QByteArray::fromHex("8182838485868788898a8b8c"), HW_TYPE_KELB_BMS);
        local.mc.updateParamDouble(kCurrentMax, 55.0);
        motor.mc.updateParamDouble(kCurrentMax, 42.0);
        // This board answers a request for stored settings with the running ones, so its snapshot
        // must be marked as taken from those.
        motor.reportsStored = false;
        serve(fake, &local, {{5, &motor}, {9, &battery}});
        // A node listed twice and the broadcast id.
        KByteArray ping;
        ping.appendUint8(COMM_PING_CAN);
        for (int id : {5, 9, 5, 255}) {
            ping.appendUint8(quint8(id));
        }
        // Takes the place of the ping answer that serve would build, in which each id could appear
        // only once.
        fake.setReply(COMM_PING_CAN, ping);
        QVERIFY(connectTo(fake));

        // The expected warning names the board on the bus. The connected one can report its stored
        // settings and gives no such warning.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Firmware upload: the firmware of %1 cannot report its "
                                                               "stored settings, so the ones it runs are saved")
                                                    .arg(motor.name())));
        // Visiting the boards is no change of board for the connection.
        QSignalSpy fwChanged(k.get(), &BoardSession::fwRxChanged);
        QCOMPARE(migration()->snapshot(true), (QStringList{motor.name(), local.name()}));
        QCOMPARE(fwChanged.count(), 0);
        // In a forwarded request byte 1 is the CAN id and byte 2 the inner command. Node 5 is
        // listed twice but must be asked for its version once, and nothing may go to 255.
        int versionAsks = 0;
        for (const QByteArray &request : fake.received(COMM_FORWARD_CAN)) {
            QVERIFY(quint8(request.at(1)) != 255);
            versionAsks += quint8(request.at(1)) == 5 && request.at(2) == COMM_GET_FW_VERSION ? 1 : 0;
        }
        QCOMPARE(versionAsks, 1);

        auto motorSaved = snapshotOnDisk(motor.name());
        auto localSaved = snapshotOnDisk(local.name());
        QVERIFY(motorSaved);
        QVERIFY(localSaved);
        QVERIFY(!snapshotOnDisk(battery.name()));
        QVERIFY(motorSaved->fromRunning);
        QVERIFY(!localSaved->fromRunning);
        QCOMPARE(motorSaved->mcConf.getParamDouble(kCurrentMax), 42.0);
        QCOMPARE(localSaved->mcConf.getParamDouble(kCurrentMax), 55.0);

        // The connection is left as it was found.
        QCOMPARE(k->mcConfig()->getParamDouble(kCurrentMax), 55.0);
        QVERIFY(!k->commands()->getSendCan());
        QVERIFY(!k->isIgnoringCanChanges());
        QVERIFY(k->fwRx());
    }

    void snapshotNeedsReceivedFirmware()
    {
        // Without a connection there is no board to save, so the list of names is empty.
        QVERIFY(migration()->snapshot(true).isEmpty());

        FakeBoard fake;
        QVERIFY(fake.listen());
        Board board(QByteArray::fromHex("9192939495969798999a9b9c"));
        serve(fake, &board);
        QVERIFY(connectTo(fake));
        // The link stays open here and only the firmware flag is taken back. That alone must stop
        // the snapshot, because the board's identity no longer counts as known.
        k->setFwRx(false);
        QVERIFY(migration()->snapshot(false).isEmpty());
    }

    // A custom module whose firmware is read again while the snapshot waits
    // for its stored settings: the model the snapshot began with is replaced
    // and deleted meanwhile, so nothing of it may be saved.
    void customSnapshotWhenModelReplaced()
    {
        ConfigParams defs;
        // Describes the module and holds no value. It is left out of the serialize order, so it is
        // part of the definitions but not of the transmitted settings.
        ConfigParam hwName;
        hwName.type = ConfigParam::TypeNone;
        hwName.longName = QStringLiteral("Lights");
        defs.addParam(QStringLiteral("hw_name"), hwName);
        ConfigParam speed;
        speed.type = ConfigParam::TypeDouble;
        speed.longName = QStringLiteral("Speed limit");
        speed.valDouble = 25.0;
        speed.maxDouble = 100.0;
        speed.vTx = TX_SCALED32;
        speed.vTxDoubleScale = 1000.0;
        defs.addParam(QStringLiteral("speed_limit"), speed);
        defs.setSerializeOrder({QStringLiteral("speed_limit")});
        // The module delivers its own parameter definitions. This compressed form is what the tool
        // fetches piece by piece before it can read any settings.
        const QByteArray blob = defs.getParamsXmlCompressed();
        const QByteArray uuid = QByteArray::fromHex("c1c2c3c4c5c6c7c8c9cacbcc");
        const QPair<int, int> fw = DefinitionSets::toolFwVersion();

        FakeBoard fake;
        QVERIFY(fake.listen());
        int storedAsks = 0;
        // The handler works on local variables by reference, which is fine because the fake board
        // is local to the same function.
        fake.setDefaultHandler([&](const QByteArray &request) -> QList<FakeBoard::Reply> {
            if (request.isEmpty()) {
                return {};
            }
            KByteArray out;
            switch (quint8(request.at(0))) {
            case COMM_GET_FW_VERSION:
                out.appendUint8(COMM_GET_FW_VERSION);
                out.appendInt8(qint8(fw.first));
                out.appendInt8(qint8(fw.second));
                out.appendString(QStringLiteral("LGT"));
                out.append(uuid);
                out.appendUint8(0);
                out.appendUint8(0);
                out.appendUint8(HW_TYPE_CUSTOM_MODULE);
                out.appendUint8(1); // custom configurations
                out.appendUint8(0);
                out.appendUint8(0);
                out.appendUint8(0);
                out.appendUint8(0);
                out.appendString(QStringLiteral("fw"));
                out.appendUint32(4711);
                break;
            case COMM_CUSTOM_CONFIG_GET_CHUNK: {
                // The two bytes skipped are the command and the configuration index. What follows
                // is the wanted length and then the offset, and they must be taken off in this
                // order.
                KByteArray vb(request.mid(2));
                const int len = vb.popFrontInt32();
                const int ofs = vb.popFrontInt32();
                out.appendUint8(COMM_CUSTOM_CONFIG_GET_CHUNK);
                out.appendUint8(0);
                out.appendInt32(qint32(blob.size()));
                out.appendInt32(ofs);
                // The last piece may be shorter than asked for, and the total size sent with every
                // piece tells the tool when it has everything.
                out.append(blob.mid(ofs, len));
                break;
            }
            case COMM_CUSTOM_CONFIG_GET:
                if (request.size() > 2 && request.at(2) == 1) {
                    // Something asks for the firmware again; the stored
                    // settings never come.
                    storedAsks++;
                    // Dropping the flag while the snapshot waits makes the session read the
                    // firmware again, which replaces the model. Returning nothing keeps the
                    // snapshot waiting during that time.
                    k->setFwRx(false);
                    return {};
                }
                out.appendUint8(COMM_CUSTOM_CONFIG_GET);
                out.appendUint8(0);
                defs.serialize(out);
                break;
            default:
                return {};
            }
            return {FakeBoard::Reply::payload(out)};
        });
        QSignalSpy loadDone(k.get(), &BoardSession::customConfigLoadDone);
        QVERIFY(connectTo(fake));
        QTRY_VERIFY_WITH_TIMEOUT(!loadDone.isEmpty(), 10000);
        // The model must have received values at least once, so that the snapshot starts from a
        // complete custom configuration and the test reaches the wait it is about.
        QTRY_VERIFY_WITH_TIMEOUT(k->customConfig(0) && k->customConfig(0)->getUpdateCount() > 0, 5000);
        // A guarded pointer turns null when its object is deleted. The check after the snapshot
        // uses this to prove that the replacement really took place.
        const QPointer<ConfigParams> before = k->customConfig(0);

        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Firmware upload: could not read the settings of %1 "
                                                               "first")
                                                    .arg(Conversions::uuid2Str(uuid, false))));
        QVERIFY(migration()->snapshot(false).isEmpty());
        // One request for the stored settings is expected. A repeated one would mean that the
        // snapshot went on with the new model.
        QCOMPARE(storedAsks, 1);
        QVERIFY(before.isNull());
        QVERIFY(!snapshotOnDisk(Conversions::uuid2Str(uuid, false)));
    }

    // A snapshot that did not reach the disk is neither reported nor offered.
    void failedSnapshotWrite()
    {
        // A plain file is put where the snapshot folder should be, so no folder can be made below
        // that path. The parent must exist first, or the file itself could not be created.
        QVERIFY(QDir().mkpath(appData()));
        QFile blocker(snapshotRoot());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        FakeBoard fake;
        QVERIFY(fake.listen());
        Board board(QByteArray::fromHex("a1a2a3a4a5a6a7a8a9aaabac"));
        serve(fake, &board);
        QVERIFY(connectTo(fake));

        // Two warnings are expected, one from the store for the failed write and one that tells
        // the user what follows from it.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^ConfigMigration: could not save the snapshot")));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Firmware upload: the settings of %1 could not be "
                                                               "written to disk; no restore will be offered")
                                                    .arg(board.name())));
        QVERIFY(migration()->snapshot(false).isEmpty());

        QSignalSpy offered(migration(), &UpdateMigration::configMigrationOffered);
        QSignalSpy unchanged(migration(), &UpdateMigration::configMigrationUnchanged);
        // With 77 on the board a snapshot kept in memory would now differ and lead to an offer, so
        // the silence below shows that it was not kept.
        board.mc.updateParamDouble(kCurrentMax, 77.0);
        QVERIFY(readConfigs());
        QCOMPARE(offered.count(), 0);
        QCOMPARE(unchanged.count(), 0);
    }

    void snapshotStoreReportsWrites()
    {
        ConfigParams mc;
        mc.loadParamsXml(definitionsFile(QStringLiteral("parameters_mcconf.xml")));
        const QString name = QStringLiteral("B1B2");

        ConfigMigration store;
        store.setRootDir(snapshotRoot());
        // The motor model also stands in for the app one, since this test is about the files and
        // the return values and not about the content.
        QVERIFY(store.snapshotConfigs(name, &mc, &mc, false));
        QVERIFY(store.snapshotScript(name, "code", nullptr));
        store.dropScript(name);
        QByteArray script;
        QMap<int, qint32> settings;
        bool hasSettings = false;
        // Dropping the script must work in the store that wrote it and on disk, while the
        // configurations saved beside it remain readable.
        QVERIFY(!store.storedScript(name, script, settings, hasSettings));
        QVERIFY(!QFileInfo::exists(snapshotRoot() + QStringLiteral("/B1B2/script.bin")));
        auto later = snapshotOnDisk(name);
        QVERIFY(later);
        QVERIFY(later->script.isEmpty());

        // The file object is used just for its path. A folder is created under that name, so
        // opening the script file for writing has to fail and the store must report it.
        QFile blocker(snapshotRoot() + QStringLiteral("/B1B2/script.bin"));
        QVERIFY(QDir().mkpath(blocker.fileName()));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not save the script")));
        QVERIFY(!store.snapshotScript(name, "code", nullptr));
    }

    // The result is 1 when the stored settings came, 0 when the board answered with the running
    // ones, and -1 when no answer came in time.
    void storedRead_data()
    {
        QTest::addColumn<bool>("isMc");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("result");
        QTest::newRow("motor stored") << true << "stored" << 1;
        QTest::newRow("motor running") << true << "running" << 0;
        QTest::newRow("motor silent") << true << "silent" << -1;
        QTest::newRow("app stored") << false << "stored" << 1;
        QTest::newRow("app running") << false << "running" << 0;
    }

    void storedRead()
    {
        QFETCH(bool, isMc);
        QFETCH(QString, answer);
        QFETCH(int, result);

        FakeBoard fake;
        QVERIFY(fake.listen());
        Board board(QByteArray::fromHex("c1c2c3c4c5c6c7c8c9cacbcc"));
        board.reportsStored = answer == QLatin1String("stored");
        serve(fake, &board);
        QVERIFY(connectTo(fake));
        // Silence is switched on only after connecting, so the connection itself is not disturbed
        // and the blocking read alone runs into its 800 milliseconds.
        if (answer == QLatin1String("silent")) {
            fake.setSilent(isMc ? COMM_GET_MCCONF : COMM_GET_APP_CONF);
        }

        // The motor rows go through the method of the migration and the app rows through the free
        // function, so both ways in are covered.
        const int got
            = isMc ? migration()->readMcconfStoredBlocking(800) : readConfStoredBlocking(k->commands(), false, 800);
        QCOMPARE(got, result);
    }

    void failedUploadKeepsScriptCopies()
    {
        FakeBoard fake;
        QVERIFY(fake.listen());
        Board board(QByteArray::fromHex("d1d2d3d4d5d6d7d8d9dadbdc"));
        serve(fake, &board);
        QVERIFY(connectTo(fake));

        // Neither name belongs to the connected board. The script can therefore not be put back
        // now, only copied to a backup with a hint on how to restore it.
        const QString elsewhere = QStringLiteral("0A0B0C0D");
        const QString noScript = QStringLiteral("0E0F");
        writeSnapshot(elsewhere, k->mcConfig(), k->appConfig(), QByteArray("(print 3)"));
        writeSnapshot(noScript, k->mcConfig(), k->appConfig(), QByteArray());

        QSignalSpy status(k.get(), &BoardSession::statusMessage);
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(QStringLiteral("^The update failed; a copy of the script of %1 is in .*/"
                                              "update-backups/%1-")
                                   .arg(elsewhere)));
        QTest::ignoreMessage(QtWarningMsg,
                             QStringLiteral("Not connected to %1 now: check its script, and put it back with "
                                            "--restoreScript %1 if it is gone")
                                 .arg(elsewhere)
                                 .toUtf8()
                                 .constData());
        // The board without a script is passed first, which shows that it is skipped without a
        // backup and does not end the work on the one after it.
        migration()->fwUploadFailedScripts({noScript, elsewhere});

        QByteArray copy;
        QMap<int, qint32> settings;
        bool hasSettings = false;
        QVERIFY(readUpdateBackup(latestUpdateBackup(elsewhere), copy, settings, hasSettings));
        QCOMPARE(copy, QByteArray("(print 3)"));
        QVERIFY(hasSettings);
        QVERIFY(latestUpdateBackup(noScript).isEmpty());
        // No status message appears, because nothing was put back on the connected board.
        QCOMPARE(status.count(), 0);
    }

    void configurationCaches()
    {
        FakeBoard fake;
        QVERIFY(fake.listen());
        Board board(QByteArray::fromHex("e1e2e3e4e5e6e7e8e9eaebec"));
        board.mc.updateParamDouble(kCurrentMax, 61.0);
        serve(fake, &board);
        QVERIFY(connectTo(fake));
        QVERIFY(readConfigs());

        const QString folder = appData() + QStringLiteral("/conf_cache/") + board.name();
        ConfigParams cached;
        cached = *k->mcConfig();
        // The copy is set to 1 first, so the 61 found after loading can only have come from the
        // cache file.
        cached.updateParamDouble(kCurrentMax, 1.0);
        QVERIFY(cached.loadXml(folder + QStringLiteral("/mcconf.xml"), QStringLiteral("MCConfiguration")));
        QCOMPARE(cached.getParamDouble(kCurrentMax), 61.0);
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/appconf.xml")));

        // The next connection starts from the cache.
        k->mcConfig()->updateParamDouble(kCurrentMax, 2.0);
        QSignalSpy status(k.get(), &BoardSession::statusMessage);
        // The board no longer answers motor requests, and the model was changed to 2. After the
        // reconnect 61 can therefore come from the cache alone.
        fake.setSilent(COMM_GET_MCCONF);
        QVERIFY(reconnect(fake));
        QCOMPARE(k->mcConfig()->getParamDouble(kCurrentMax), 61.0);
        bool loaded = false;
        for (const auto &args : status) {
            loaded = loaded || args.at(0).toString() == QStringLiteral("Loaded Cached McConf and AppConf");
        }
        QVERIFY(loaded);
        // Read on this connection already: the models are newer than the cache.
        k->mcConfig()->updateParamDouble(kCurrentMax, 3.0);
        emit k->commands()->mcConfigFromDevice();
        emit k->commands()->appConfigFromDevice();
        // The call still succeeds once both sets have arrived on this connection, but it must not
        // touch the models: 3 stays and is not replaced by the cached value.
        QVERIFY(migration()->loadCachedConfigs());
        QCOMPARE(k->mcConfig()->getParamDouble(kCurrentMax), 3.0);

        // A cache that cannot be written.
        QVERIFY(QDir(folder).removeRecursively());
        // A file with the folder's name keeps the cache folder from being created again, so the
        // write must return false.
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!migration()->cacheMcConf());

        k->disconnectPort();
        QTRY_VERIFY_WITH_TIMEOUT(!k->isPortConnected(), 5000);
        // Without a connected board it is not known whose cache is meant, so saving and loading
        // are both refused.
        QVERIFY(!migration()->cacheAppConf());
        QVERIFY(!migration()->loadCachedConfigs());
    }

    // The cache shows a board's last known values at once; until the board
    // has been read on this connection, a write of them asks first (No unless
    // the user says otherwise), so they never silently replace what another
    // tool put on the board.
    void cachedValuesAskBeforeTheyAreWritten()
    {
        const QString kAskText = QStringLiteral("The values shown were kept from an earlier connection and have not "
                                                "been read from this board yet. Write them anyway?");
        FakeBoard fake;
        QVERIFY(fake.listen());
        Board board(QByteArray::fromHex("a1a2a3a4a5a6a7a8a9aaabac"));
        board.mc.updateParamDouble(kCurrentMax, 60.0);
        board.app.updateParamInt(kControllerId, 7);
        serve(fake, &board);
        QVERIFY(connectTo(fake));
        QVERIFY(readConfigs());

        // Another tool changes the board between two connections.
        board.mc.updateParamDouble(kCurrentMax, 42.0);
        board.app.updateParamInt(kControllerId, 9);
        QVERIFY(reconnect(fake));
        QCOMPARE(k->mcConfig()->getParamDouble(kCurrentMax), 60.0);
        ScriptedAskUser ask;
        ask.answer = AskUser::No;
        QSignalSpy mcSent(k->commands(), &Commands::mcConfigWriteSent);
        QSignalSpy appSent(k->commands(), &Commands::appConfigWriteSent);
        k->commands()->setMcconf(true);
        k->commands()->setAppConf();
        k->commands()->setAppConfNoStore();
        // Each of the three writes asks for itself. A No to one is not remembered for the next,
        // and none of them is sent.
        QCOMPARE(ask.texts(), QStringList({kAskText, kAskText, kAskText}));
        for (const ScriptedAskUser::Asked &asked : ask.asked) {
            QCOMPARE(asked.defaultButton, AskUser::No);
            QCOMPARE(asked.buttons, AskUser::Buttons(AskUser::Yes | AskUser::No));
        }
        QCOMPARE(mcSent.count(), 0);
        QCOMPARE(appSent.count(), 0);

        // Read from this board: the board's values, written without a question.
        ask.clear();
        QVERIFY(readConfigs());
        QCOMPARE(k->mcConfig()->getParamDouble(kCurrentMax), 42.0);
        QCOMPARE(k->appConfig()->getParamInt(kControllerId), 9);
        // The number of earlier writes is kept, so the test waits for a new one instead of relying
        // on an absolute count.
        const int writesBefore = board.mcWrites;
        k->commands()->setMcconf(false);
        QTRY_VERIFY_WITH_TIMEOUT(board.mcWrites > writesBefore, 5000);
        QVERIFY(ask.asked.isEmpty());

        // Said yes to, the cached values are written, and asked for once.
        board.mc.updateParamDouble(kCurrentMax, 33.0);
        QVERIFY(reconnect(fake));
        QCOMPARE(k->mcConfig()->getParamDouble(kCurrentMax), 42.0);
        ask.answer = AskUser::Yes;
        k->commands()->setMcconf(false);
        k->commands()->setMcconf(false);
        QCOMPARE(ask.texts(), QStringList{kAskText});
        // One write was sent after the read above and two after the Yes. The refused one at the
        // start is not counted, which makes 3.
        QCOMPARE(mcSent.count(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(board.mc.getParamDouble(kCurrentMax), 42.0, 5000);

        // The two sets apart: the motor set is this board's now, the app set
        // still the earlier connection's, and each write asks for its own.
        ask.clear();
        ask.answer = AskUser::No;
        // The app configuration has not been read since the reconnect, and the Yes given for the
        // motor set does not cover it.
        k->commands()->setAppConfNoStore();
        QCOMPARE(ask.texts(), QStringList{kAskText});

        // A whole set taken from elsewhere (a file the user chose) is not the
        // cache's any more.
        ask.clear();
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("app.xml"));
        QVERIFY(k->appConfig()->saveXml(file, QStringLiteral("APPConfiguration")));
        // The file holds the very values that were shown before. Loading it is what ends the
        // question, not any change in the values.
        QVERIFY(k->appConfig()->loadXml(file, QStringLiteral("APPConfiguration")));
        k->commands()->setAppConf();
        // This is the first app write to be sent in the whole test, as the earlier ones were all
        // answered with No.
        QCOMPARE(appSent.count(), 1);
        QVERIFY(ask.asked.isEmpty());

        // And the other way round: the motor set kept, the app set chosen.
        QVERIFY(reconnect(fake));
        QVERIFY(k->appConfig()->loadXml(file, QStringLiteral("APPConfiguration")));
        k->commands()->setAppConfNoStore();
        QVERIFY(ask.asked.isEmpty());
        k->commands()->setMcconf(false);
        QCOMPARE(ask.texts(), QStringList{kAskText});
    }

    // A configuration read from a board behind the connected one while it is
    // visited over CAN stays out of the connected board's cache.
    void visitedBoardIsNotCachedAsConnected()
    {
        FakeBoard fake;
        QVERIFY(fake.listen());
        Board local(QByteArray::fromHex("d1d2d3d4d5d6d7d8d9dadbdc"));
        Board motor(QByteArray::fromHex("c1c2c3c4c5c6c7c8c9cacbcc"));
        local.mc.updateParamDouble(kCurrentMax, 55.0);
        motor.mc.updateParamDouble(kCurrentMax, 42.0);
        serve(fake, &local, {{5, &motor}});
        QVERIFY(connectTo(fake));
        QVERIFY(readConfigs());

        // Changes of the CAN target are ignored before forwarding is switched on and until it is
        // off again, so the session does not take the visit for a change of board.
        k->ignoreCanChange(true);
        k->commands()->setSendCan(true, 5);
        QVERIFY(readConfigs());
        // The session's model does take over the visited board's 42. Only the cache file of the
        // connected board has to stay as it was.
        QCOMPARE(k->mcConfig()->getParamDouble(kCurrentMax), 42.0);
        k->commands()->setSendCan(false, -1);
        k->ignoreCanChange(false);

        // The copy starts with whatever the session holds, and loading the file replaces it. Had
        // the visit been cached, 42 would appear instead of 55.
        ConfigParams cached;
        cached = *k->mcConfig();
        QVERIFY(
            cached.loadXml(appData() + QStringLiteral("/conf_cache/") + local.name() + QStringLiteral("/mcconf.xml"),
                           QStringLiteral("MCConfiguration")));
        QCOMPARE(cached.getParamDouble(kCurrentMax), 55.0);
    }

    // A battery board's configurations are not cached, and still reach the
    // migration check.
    void batteryBoardIsNotCached()
    {
        FakeBoard fake;
        QVERIFY(fake.listen());
        Board board(QByteArray::fromHex("f1f2f3f4f5f6f7f8f9fafbfc"), HW_TYPE_KELB_BMS);
        serve(fake, &board);
        QVERIFY(connectTo(fake));
        QVERIFY(readConfigs());
        QVERIFY(!QFileInfo::exists(appData() + QStringLiteral("/conf_cache/") + board.name()));
        // The board is connected and its configuration has been read, so the refusal is due to its
        // hardware type.
        QVERIFY(!migration()->cacheMcConf());

        ConfigParams mc;
        mc = *k->mcConfig();
        mc.updateParamDouble(kCurrentMax, mc.getParamDouble(kCurrentMax) + 5.0);
        writeSnapshot(board.name(), &mc, k->appConfig(), QByteArray());
        QSignalSpy offered(migration(), &UpdateMigration::configMigrationOffered);
        // The saved current is 5 above the board's, so the arrivals must lead to an offer even
        // though this board has no cache.
        emitArrivals(QStringLiteral("mc,app"));
        QCOMPARE(offered.count(), 1);
    }

    void loadedFileFromOtherFirmware_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("dialog");
        // The notice depends on the board's firmware as well as on the file: version 2 passes on
        // 5.2 and raises it on 6.0, where version 4 passes.
        QTest::newRow("5.2, file version 2") << 5 << 2 << 2 << false;
        QTest::newRow("6.0, file version 2") << 6 << 0 << 2 << true;
        QTest::newRow("6.0, file version 4") << 6 << 0 << 4 << false;
    }

    void loadedFileFromOtherFirmware()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(int, version);
        QFETCH(bool, dialog);

        FakeBoard fake;
        QVERIFY(fake.listen());
        Board board(QByteArray::fromHex("0f0e0d0c0b0a090807060504"));
        board.major = major;
        board.minor = minor;
        serve(fake, &board);
        QVERIFY(connectTo(fake));
        const QPair<int, int> fw = DefinitionSets::toolFwVersion();
        // The definitions are loaded again after connecting, so the models match the tool's own
        // version whatever the connection loaded for the version the board reports.
        DefinitionSets::loadFw(k->mcConfig(), k->appConfig(), k->infoConfig(), fw.first, fw.second);
        k->emitConfigurationChanged();

        const QString file = mHome->filePath(QStringLiteral("mc.xml"));
        QVERIFY(k->mcConfig()->saveXml(file, QStringLiteral("MCConfiguration")));
        QFile xml(file);
        QVERIFY(xml.open(QIODevice::ReadOnly));
        QByteArray text = xml.readAll();
        xml.close();
        // Makes sure that the text to be replaced is there. Otherwise the replacement would do
        // nothing and every row would load a file of version 4.
        QVERIFY(text.contains("<ConfigVersion>4</ConfigVersion>"));
        text.replace("<ConfigVersion>4</ConfigVersion>",
                     "<ConfigVersion>" + QByteArray::number(version) + "</ConfigVersion>");
        QVERIFY(xml.open(QIODevice::WriteOnly | QIODevice::Truncate));
        xml.write(text);
        xml.close();

        QSignalSpy status(k.get(), &BoardSession::statusMessage);
        QSignalSpy dialogs(k.get(), &BoardSession::messageDialog);
        QVERIFY(k->mcConfig()->loadXml(file, QStringLiteral("MCConfiguration")));
        QCOMPARE(status.count(), 1);
        QCOMPARE(status.first().at(0).toString(), QStringLiteral("Motor config updated"));
        // Dialogs are counted by their title, so an unrelated one does not upset the result.
        int shown = 0;
        for (const auto &args : dialogs) {
            if (args.at(0).toString() == QStringLiteral("Configuration Loaded")) {
                shown++;
                QVERIFY(args.at(1).toString().endsWith(QStringLiteral(
                    "\n\nWhen updating firmware it is always best to reset to the default configuration and run the "
                    "detection and/or wizards again.")));
            }
        }
        QCOMPARE(shown, dialog ? 1 : 0);
    }
};

QTEST_MAIN(TestUpdateMigration)
#include "tst_updatemigration.moc"
