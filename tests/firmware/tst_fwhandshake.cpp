/*
 * Drives a real BoardSession over TCP against a scripted FakeBoard and checks what it decides from
 * the firmware version it is told. Most tests follow one path: script the replies, create the
 * session, attach signal spies, connect, wait for the reply, then compare link state, limited
 * mode, dialogs and stored settings. The version rules that need no link are called directly from
 * tables. Replies and switches have to be set before connecting, because the session asks for the
 * version as part of connecting. Each test starts from fresh settings, while the home folder is
 * shared by the whole run.
 */
#include "conversions.h"
#include "definitionsets.h"
#include "kelbtestenv.h"
#include "testsession.h"

#include "configmigration.h"
#include "configparams.h"
#include "fakeboard.h"
#include "fwhandshake.h"

#include <QtCore/QTimer>
#include <QtTest/QtTest>

#include <memory>

// What the connection makes of a board's firmware-version reply: full mode,
// limited mode or refusal, the texts it shows, the return to the CAN node
// used last time and the commands limited mode lets through.
class TestFwHandshake : public QObject
{
    Q_OBJECT

private:
    // Held as a member because the folder is deleted with its QTemporaryDir, and HOME points to it
    // until the last test has ended.
    std::unique_ptr<QTemporaryDir> mHome;
    std::unique_ptr<QTemporaryDir> mStore;

    // Two different 12-byte UUIDs, so a test can tell which board a reply came from. A is the
    // board on the link, and B is the CAN node or the sender of a late reply.
    static inline const QByteArray kUuidA = QByteArray::fromHex("0102030405060708090a0b0c");
    static inline const QByteArray kUuidB = QByteArray::fromHex("a1a2a3a4a5a6a7a8a9aaabac");
    static inline const QString kSpacedA = QStringLiteral("01 02 03 04 05 06 07 08 09 0A 0B 0C");

    // This text and the four below are compared whole in decision(), so a change of wording in the
    // application has to be repeated here.
    static inline const QString kTooOld
        = QStringLiteral("The firmware on the connected device is too old. Please update it using a programmer.");
    static inline const QString kNewer = QStringLiteral(
        "The connected device has newer firmware than this version of Fernwick Tool supports. It is recommended "
        "that you update Kelb Tool to the latest version. Alternatively, the firmware on the connected device can "
        "be downgraded in the firmware page. Until then, limited communication mode will be used.");
    static inline const QString kCompatibleOld = QStringLiteral(
        "The connected device has compatible, but old firmware. It is recommended that you update it.");
    static inline const QString kBootloaderUpdate = QStringLiteral(
        "The connected Kelb-based VOR has too old firmware. Since the connected Kelb has firmware with bootloader "
        "support, it can be updated from the Firmware page. Until then, limited communication mode will be used.");
    static inline const QString kUpdateAvailable = QStringLiteral(
        "The connected Kelb-based VOR has old, but mostly compatible firmware. This is fine if your setup works "
        "properly.<br><br>Check out the firmware changelog (from the help menu or firmware page) to decide if you "
        "want to use some of the new features that have been added after your firmware version was released. Keep "
        "in mind that you only should upgrade firmware if you have time to test it after the upgrade and carefully "
        "make sure that everything works as expected.<br><br>This message can be disabled from the settings.");

    // A complete reply of current firmware: no custom configurations, no QML.
    static QByteArray fullReply(int major, int minor, const QByteArray &uuid = kUuidA, HW_TYPE hwType = HW_TYPE_KELB,
                                bool paired = false, int isTestFw = 0)
    {
        // The order of the appends is the layout the reply parser reads, so a field added or moved
        // here shifts all that follow it. The UUID goes in as 12 raw bytes without a length.
        KByteArray vb;
        vb.appendUint8(COMM_GET_FW_VERSION);
        // Written as a signed byte so that a table row can send -1 as the major version.
        vb.appendInt8(qint8(major));
        vb.appendInt8(qint8(minor));
        vb.appendString(QStringLiteral("HW60"));
        vb.append(uuid);
        vb.appendUint8(paired ? 1 : 0);
        vb.appendInt8(qint8(isTestFw));
        vb.appendInt8(qint8(hwType));
        vb.appendInt8(0);  // custom configurations
        vb.appendUint8(0); // phase filters
        vb.appendInt8(0);  // hardware QML
        vb.appendInt8(0);  // app QML
        vb.appendUint8(0); // NRF flags
        vb.appendString(QString());
        // The last field of the reply. decision() reads this value back, which shows that the
        // fields before it were consumed with the right sizes.
        vb.appendUint32(0x12345678);
        return vb;
    }

    static std::unique_ptr<BoardSession> makeKelb() { return testsession::make(); }

    // The decision the connection owns.
    static FwHandshake *handshake(BoardSession *k)
    {
        // The empty name matches any object name, so the lookup goes by type among the direct
        // children. The session stays the owner, and the pointer must not outlive it.
        return k->findChild<FwHandshake *>(QString(), Qt::FindDirectChildrenOnly);
    }

    // The UUID of the board taken, while a link is open.
    static QString connectedUuid(BoardSession *k) { return k->isPortConnected() ? handshake(k)->uuidStr() : QString(); }

    // The dialogs the version decision raises, leaving out what the fetch of
    // the board's descriptions may add.
    static QList<QVariantList> decisionDialogs(const QSignalSpy &spy)
    {
        // Dialogs are picked by exact title. A new decision dialog with another title would be
        // dropped here and go unnoticed until its title is added.
        static const QStringList titles = {QStringLiteral("Pairing"),
                                           QStringLiteral("No Supported Firmwares"),
                                           QStringLiteral("Error"),
                                           QStringLiteral("Warning"),
                                           QStringLiteral("Firmware Update Available"),
                                           QStringLiteral("Firmware Known Issues")};
        QList<QVariantList> out;
        for (const auto &args : spy) {
            if (titles.contains(args.at(0).toString())) {
                out.append(args);
            }
        }
        return out;
    }

    static QStringList versionStatus(const QSignalSpy &spy)
    {
        QStringList out;
        for (const auto &args : spy) {
            // Other status messages may arrive while connecting, so only those with the version
            // prefix are kept. They are returned whole for an exact comparison.
            if (args.at(0).toString().startsWith(QStringLiteral("Kelb Firmware Version"))) {
                out.append(args.at(0).toString());
            }
        }
        return out;
    }

    static QList<int> ids(std::initializer_list<QPair<int, int>> ranges)
    {
        QList<int> out;
        for (const auto &r : ranges) {
            // Both ends belong to the range: {71, 72} gives two ids and {4, 12} gives nine. Ids
            // are appended in the order given, without removing repeats.
            for (int id = r.first; id <= r.second; id++) {
                out.append(id);
            }
        }
        return out;
    }

    static QString knownIssues53()
    {
        // The expected text is read from the 5.03 definitions instead of being copied here, so an
        // edit to those known issues does not break the test. A missing entry gives an empty
        // string.
        ConfigParams info;
        info.loadParamsXml(DefinitionSets::configPath(QStringLiteral("5.03/info.xml")));
        const ConfigParam *p = info.getParam(QStringLiteral("fw_5.3"));
        return p ? p->description : QString();
    }

    static QPair<QString, int> storedLastCan(const QString &local)
    {
        QSettings s;
        // A canId of -2 means that no entry was found. It differs from -1, which is stored when
        // the board was used without a CAN node. If several entries match, the last one wins.
        QPair<QString, int> out(QString(), -2);
        const int size = s.beginReadArray(QStringLiteral("lastFwUuids"));
        for (int i = 0; i < size; i++) {
            s.setArrayIndex(i);
            if (s.value(QStringLiteral("uuidLocal")).toString() == local) {
                out = qMakePair(s.value(QStringLiteral("uuidCan")).toString(),
                                s.value(QStringLiteral("canId")).toInt());
            }
        }
        s.endArray();
        return out;
    }

private slots:
    void initTestCase()
    {
        // Queued connections and signal spies can carry this struct only once the meta-type system
        // knows it.
        qRegisterMetaType<FW_RX_PARAMS>();
        // The application-data folder (migration snapshots, downloaded
        // definitions) of this run only.
        mHome = std::make_unique<QTemporaryDir>();
        QVERIFY(mHome->isValid());
        // Set before the first session is made, because the folder is looked up from the
        // environment when it is needed.
        qputenv("HOME", mHome->path().toLocal8Bit());
    }

    // Qt Test calls this before each test function and each data row, so settings stored by one
    // row cannot reach the next.
    void init() { mStore = kelbtest::freshSettings(); }

    void limitedCommands_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("testFw");
        QTest::addColumn<int>("hwType");
        QTest::addColumn<bool>("exactDefs");
        QTest::addColumn<QList<int>>("expected");
        QTest::addColumn<bool>("configs");
        QTest::addColumn<bool>("fwdAllCan");
        QTest::addColumn<bool>("eraseBootloader");
        QTest::addColumn<bool>("powerLossBug");

        // Each list extends the one before it, and the comparison covers order and repeats as well
        // as content. r364 already ends with 84 and 86, r50 adds 84 once more and r52 adds 85 to
        // 110, so from r52 on both ids occur twice. Tidying the lists would break the rows.
        const QList<int> r347 = ids({{4, 12}, {19, 51}, {57, 58}, {62, 63}});
        const QList<int> r364 = r347 + ids({{64, 70}, {71, 72}, {75, 83}}) + QList<int>{84, 86};
        const QList<int> r50 = r364 + QList<int>{84};
        const QList<int> r52 = r50 + ids({{85, 110}});
        const QList<int> r53 = r52 + ids({{111, 128}});
        const QList<int> r6 = r53 + ids({{129, 151}});
        const QList<int> configs = ids({{13, 18}});

        // The rows stand in pairs around each change: forwarding to all CAN nodes starts at 3.45,
        // the command list at 3.47, and erasing the bootloader at 3.59 together with commands 71
        // and 72.
        QTest::newRow("0.9") << 0 << 9 << 0 << int(HW_TYPE_KELB) << false << QList<int>() << false << false << false
                             << true;
        QTest::newRow("3.44") << 3 << 44 << 0 << int(HW_TYPE_KELB) << false << QList<int>() << false << false << false
                              << true;
        QTest::newRow("3.45") << 3 << 45 << 0 << int(HW_TYPE_KELB) << false << QList<int>() << false << true << false
                              << true;
        QTest::newRow("3.46") << 3 << 46 << 0 << int(HW_TYPE_KELB) << false << QList<int>() << false << true << false
                              << true;
        QTest::newRow("3.47") << 3 << 47 << 0 << int(HW_TYPE_KELB) << false << r347 << false << true << false << true;
        QTest::newRow("3.58") << 3 << 58 << 0 << int(HW_TYPE_KELB) << false << r347 + ids({{64, 70}}) << false << true
                              << false << true;
        QTest::newRow("3.59") << 3 << 59 << 0 << int(HW_TYPE_KELB) << false << r347 + ids({{64, 72}}) << false << true
                              << true << true;
        QTest::newRow("3.64") << 3 << 64 << 0 << int(HW_TYPE_KELB) << false << r364 << false << true << true << true;
        // The list is empty for 3.101, although 3.64 has a long one, while the flags stay as they
        // are for versions above 3.59. Emptying touches the list alone.
        QTest::newRow("3.101 emptied") << 3 << 101 << 0 << int(HW_TYPE_KELB) << false << QList<int>() << false << true
                                       << true << true;
        QTest::newRow("4.0") << 4 << 0 << 0 << int(HW_TYPE_KELB) << false << r364 << false << true << true << true;
        QTest::newRow("5.2 repeats 84 and 86")
            << 5 << 2 << 0 << int(HW_TYPE_KELB) << false << r52 << false << true << true << true;
        QTest::newRow("5.3 release") << 5 << 3 << 0 << int(HW_TYPE_KELB) << false << r53 << false << true << true
                                     << false;
        // For 5.3 the test number decides: 52 still reports the power loss bug, while 53 and the
        // release, which sends 0, do not. The 5.4 row with test number 7 shows that a low number
        // alone does not bring the bug back.
        QTest::newRow("5.3 test 52") << 5 << 3 << 52 << int(HW_TYPE_KELB) << false << r53 << false << true << true
                                     << true;
        QTest::newRow("5.3 test 53") << 5 << 3 << 53 << int(HW_TYPE_KELB) << false << r53 << false << true << true
                                     << false;
        QTest::newRow("5.4") << 5 << 4 << 7 << int(HW_TYPE_KELB) << false << r53 << false << true << true << false;
        // Exact definitions add the configuration commands 13 to 18 at the very end, after 166.
        // The battery board in the next row has the same version and definitions but does not get
        // them.
        QTest::newRow("6.6 kelb with definitions") << 6 << 6 << 0 << int(HW_TYPE_KELB) << true
                                                   << r6 + QList<int>{166} + configs << true << true << true << false;
        QTest::newRow("6.6 bms with definitions")
            << 6 << 6 << 0 << int(HW_TYPE_KELB_BMS) << true << r6 + QList<int>{166} << false << true << true << false;
        // Command 160 appears for 7.1 but not for 6.9 in the next row, and it stands before 166.
        QTest::newRow("7.1 custom module") << 7 << 1 << 0 << int(HW_TYPE_CUSTOM_MODULE) << false
                                           << r6 + QList<int>{160, 166} << false << true << true << false;
        QTest::newRow("6.9 custom module") << 6 << 9 << 0 << int(HW_TYPE_CUSTOM_MODULE) << false << r6 + QList<int>{166}
                                           << false << true << true << false;
        // The configuration flag survives the emptying.
        QTest::newRow("23.40 emptied") << 23 << 40 << 0 << int(HW_TYPE_KELB) << true << QList<int>() << true << true
                                       << true << false;
        QTest::newRow("23.47") << 23 << 47 << 0 << int(HW_TYPE_KELB) << false << r6 + QList<int>{166} << false << true
                               << true << false;
        // A major version of -1 is what the parameters hold when no reply was read. It has to lead
        // to no commands and no supported features.
        QTest::newRow("-1.-1") << -1 << -1 << 0 << int(HW_TYPE_KELB) << false << QList<int>() << false << false << false
                               << true;
    }

    void limitedCommands()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(int, testFw);
        QFETCH(int, hwType);
        QFETCH(bool, exactDefs);
        QFETCH(QList<int>, expected);
        QFETCH(bool, configs);

        FW_RX_PARAMS params;
        params.major = major;
        params.minor = minor;
        params.isTestFw = testFw;
        params.hwType = HW_TYPE(hwType);
        // Preset to the opposite of the expected value, so the comparison fails if the function
        // leaves the flag unwritten.
        bool supportsConfiguration = !configs;
        QCOMPARE(FwHandshake::limitedCompatibilityCommands(params, exactDefs, &supportsConfiguration), expected);
        QCOMPARE(supportsConfiguration, configs);
        // QTEST compares with the data column of the given name, which is why these three columns
        // are not fetched above.
        QTEST(FwHandshake::limitedSupportsFwdAllCan(major, minor), "fwdAllCan");
        QTEST(FwHandshake::limitedSupportsEraseBootloader(major, minor), "eraseBootloader");
        QTEST(FwHandshake::maxPowerLossBug(major, minor, testFw), "powerLossBug");
    }

    // Bluetooth LE cannot be brought up here: the rule itself, and a paired
    // board over TCP in the decision table below.
    void pairingOnlyOverBle()
    {
        // The three low bits of i run through all eight combinations. Only i = 3 is refused: over
        // BLE, the board wants pairing, and its UUID is not known.
        for (int i = 0; i < 8; i++) {
            const bool ble = i & 1;
            const bool wants = i & 2;
            const bool known = i & 4;
            QCOMPARE(FwHandshake::pairingRefused(ble, wants, known), ble && wants && !known);
        }
    }

    void decision_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("preload");
        QTest::addColumn<bool>("showUpdate");
        QTest::addColumn<bool>("limited");
        QTest::addColumn<bool>("received");
        QTest::addColumn<bool>("configs");
        QTest::addColumn<QStringList>("dialogs");
        QTest::addColumn<QString>("status");

        // Titles and texts are stored flat, so each expected dialog takes two entries and a row
        // with two dialogs has four.
        auto d = [](const QString &title, const QString &text) { return QStringList{title, text}; };
        const QString warning = QStringLiteral("Warning");
        const QString error = QStringLiteral("Error");
        const QString status71 = QStringLiteral("Kelb Firmware Version 7.1, Hardware: HW60, UUID: ") + kSpacedA;

        QTest::newRow("own newest") << fullReply(7, 1) << QString() << true << false << true << true << QStringList()
                                    << status71;
        // An older version can still run in full mode: 7.0 gets a warning but keeps its
        // configurations and its status line. Limited and refused boards give no version status at
        // all.
        QTest::newRow("compatible but old")
            << fullReply(7, 0) << QString() << true << false << true << true << d(warning, kCompatibleOld)
            << QStringLiteral("Kelb Firmware Version 7.0, Hardware: HW60, UUID: ") + kSpacedA;
        QTest::newRow("newer than supported")
            << fullReply(7, 5) << QString() << true << true << true << false << d(warning, kNewer) << QString();
        // The session begins with the 6.6 definitions loaded, yet the outcome is the same as in
        // the first row. What was loaded before must not push a 7.1 board into limited mode.
        QTest::newRow("newer with definitions")
            << fullReply(7, 1) << QStringLiteral("6.6") << true << false << true << true << QStringList() << status71;
        // Definitions for 5.3 exist, so configurations stay available even in limited mode. The
        // update notice has to come before the known issues, because the dialogs are compared in
        // order.
        QTest::newRow("old with definitions") << fullReply(5, 3) << QString() << true << true << true << true
                                              << d(QStringLiteral("Firmware Update Available"), kUpdateAvailable)
                + d(QStringLiteral("Firmware Known Issues"), knownIssues53())
                                              << QString();
        // Switching the notice off removes only the update dialog. The known issues are still
        // shown.
        QTest::newRow("old with definitions, notice off")
            << fullReply(5, 3) << QString() << false << true << true << true
            << d(QStringLiteral("Firmware Known Issues"), knownIssues53()) << QString();
        QTest::newRow("old without definitions") << fullReply(6, 5) << QString() << true << true << true << false
                                                 << d(warning, kBootloaderUpdate) << QString();
        QTest::newRow("lowest limited 1.1") << fullReply(1, 1) << QString() << true << true << true << false
                                            << d(warning, kBootloaderUpdate) << QString();
        // Same version as the 6.5 row above, but a battery board goes into limited mode without a
        // dialog.
        QTest::newRow("bms without definitions") << fullReply(6, 5, kUuidA, HW_TYPE_KELB_BMS) << QString() << true
                                                 << true << true << false << QStringList() << QString();
        // The lower edge of limited mode: 1.1 above is still accepted, while 1.0 is refused and
        // the link is closed.
        QTest::newRow("1.0 refused") << fullReply(1, 0) << QString() << true << false << false << false
                                     << d(error, kTooOld) << QString();
        QTest::newRow("0.9 refused") << fullReply(0, 9) << QString() << true << false << false << false
                                     << d(error, kTooOld) << QString();
        QTest::newRow("-1 refused") << fullReply(-1, 0) << QString() << true << false << false << false
                                    << d(error, kTooOld) << QString();
        // The pairing flag is set in this reply, but it only counts over BLE, so the result equals
        // that of an unpaired board.
        QTest::newRow("paired board over TCP") << fullReply(7, 1, kUuidA, HW_TYPE_KELB, true) << QString() << true
                                               << false << true << true << QStringList() << status71;
    }

    void decision()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, preload);
        QFETCH(bool, showUpdate);
        QFETCH(bool, limited);
        QFETCH(bool, received);
        QFETCH(bool, configs);
        QFETCH(QStringList, dialogs);
        QFETCH(QString, status);

        FakeBoard board;
        QVERIFY(board.listen());
        board.setReply(COMM_GET_FW_VERSION, reply);

        auto k = makeKelb();
        handshake(k.get())->setShowFwUpdateAvailable(showUpdate);
        // A preload of "6.6" is split into major 6 and minor 6. The change is announced after
        // loading, so that the session takes note of the new definitions.
        if (!preload.isEmpty()) {
            const QStringList v = preload.split(QLatin1Char('.'));
            QVERIFY(DefinitionSets::loadFw(k->mcConfig(), k->appConfig(), k->infoConfig(), v.at(0).toInt(),
                                           v.at(1).toInt()));
            k->emitConfigurationChanged();
        }
        // The spies are attached after the preload, so nothing it raises is counted, and before
        // connecting, so that no signal of the decision is missed.
        QSignalSpy dialogSpy(k.get(), &BoardSession::messageDialog);
        QSignalSpy statusSpy(k.get(), &BoardSession::statusMessage);
        QSignalSpy rxSpy(k.get(), &BoardSession::fwRxChanged);
        QSignalSpy handled(k->commands(), &Commands::fwVersionReceived);

        testsession::connectTcp(k.get(), board.port());
        QTRY_VERIFY_WITH_TIMEOUT(!handled.isEmpty(), 5000);

        QCOMPARE(k->fwRx(), received);
        // A refused board must also lose its link, so the port state has to equal the received
        // flag in each row.
        QCOMPARE(k->isPortConnected(), received);
        QCOMPARE(k->commands()->isLimitedMode(), limited);
        if (received) {
            QCOMPARE(rxSpy.count(), 1);
            QCOMPARE(rxSpy.first().at(1).toBool(), limited);
        }
        QCOMPARE(handshake(k.get())->getFwSupportsConfiguration(), configs);
        // Command 13 is the first of the configuration commands 13 to 18, so its presence in the
        // list has to agree with the support flag checked above.
        QCOMPARE(k->commands()->getLimitedCompatibilityCommands().contains(13), configs);

        const QList<QVariantList> shown = decisionDialogs(dialogSpy);
        // Two entries per dialog. Checking the count first keeps the indexes 2 * i and 2 * i + 1
        // inside the expected list.
        QCOMPARE(shown.size() * 2, dialogs.size());
        for (int i = 0; i < shown.size(); i++) {
            QCOMPARE(shown.at(i).at(0).toString(), dialogs.at(2 * i));
            QCOMPARE(shown.at(i).at(1).toString(), dialogs.at(2 * i + 1));
            QCOMPARE(shown.at(i).at(2).toBool(), false);
            // The fourth signal argument is true for the known issues dialog alone.
            QCOMPARE(shown.at(i).at(3).toBool(), dialogs.at(2 * i) == QStringLiteral("Firmware Known Issues"));
        }
        QCOMPARE(versionStatus(statusSpy), status.isEmpty() ? QStringList() : QStringList{status});

        const FW_RX_PARAMS params = k->getLastFwRxParams();
        // The -1 row leaves a negative major version in the parameters, and firmwareNow() then
        // shows x.x instead of a version and UUID.
        if (params.major >= 0) {
            QCOMPARE(handshake(k.get())->firmwareNow(),
                     QStringLiteral("Fw: %1.%2, Hw: HW60\n").arg(params.major).arg(params.minor) + kSpacedA);
        } else {
            QCOMPARE(handshake(k.get())->firmwareNow(), QStringLiteral("x.x"));
        }
        QCOMPARE(k->getLastFwRxParams().hwConfCrc, 0x12345678u);
    }

    // Replies to polls still in flight after the decision change nothing.
    void secondReplyIgnored()
    {
        FakeBoard board;
        QVERIFY(board.listen());
        board.setReply(COMM_GET_FW_VERSION, fullReply(7, 1));
        auto k = makeKelb();
        testsession::connectTcp(k.get(), board.port());
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);

        // The spies start after the first decision is complete, so a single entry in them would
        // come from the second reply.
        QSignalSpy dialogSpy(k.get(), &BoardSession::messageDialog);
        QSignalSpy statusSpy(k.get(), &BoardSession::statusMessage);
        QSignalSpy handled(k->commands(), &Commands::fwVersionReceived);
        // Sent without a request. Had it been acted on, 5.3 would have brought limited mode and
        // two dialogs, and the UUID would now be that of B.
        board.sendPayload(fullReply(5, 3, kUuidB));
        QTRY_VERIFY_WITH_TIMEOUT(!handled.isEmpty(), 5000);

        QVERIFY(dialogSpy.isEmpty());
        QVERIFY(versionStatus(statusSpy).isEmpty());
        QCOMPARE(k->getLastFwRxParams().minor, 1);
        QCOMPARE(connectedUuid(k.get()), QStringLiteral("0102030405060708090A0B0C"));
        QVERIFY(!k->commands()->isLimitedMode());
        QVERIFY(k->getSupportedFirmwarePairs().contains(qMakePair(7, 1)));
    }

    // The blocking query gets the reply it asked for while the decision on
    // connect stays out of it: no decision, and the firmware stays unread.
    void blockingQuery_data()
    {
        QTest::addColumn<bool>("answers");
        QTest::newRow("board answers") << true;
        QTest::newRow("board silent") << false;
    }

    void blockingQuery()
    {
        QFETCH(bool, answers);
        FakeBoard board;
        QVERIFY(board.listen());
        board.setReply(COMM_GET_FW_VERSION, fullReply(7, 1));
        auto k = makeKelb();
        testsession::connectTcp(k.get(), board.port());
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);

        // The supervision's own polls stay out of the way.
        k->ignoreCanChange(true);
        // Puts the session back to not having read the firmware. The query must leave it like
        // this, which is checked again at the end, since marking it as read would amount to a
        // decision.
        k->setFwRx(false);
        if (!answers) {
            board.setSilent(COMM_GET_FW_VERSION);
        }
        QSignalSpy decided(handshake(k.get()), &FwHandshake::decisionTaken);
        QSignalSpy dialogs(k.get(), &BoardSession::messageDialog);
        // Records the suppression state at the moment each reply arrives. Looking after the call
        // would be too late, as the query has lifted the suppression by then. The expected list
        // has one entry, so there must be exactly one reply.
        QList<bool> suppressedAtReply;
        connect(k->commands(), &Commands::fwVersionReceived, k.get(),
                [&]() { suppressedAtReply.append(handshake(k.get())->isReactionSuppressed()); });

        FW_RX_PARAMS params;
        // The silent board gets a short timeout of 300 ms, because the full wait always runs out
        // in that row.
        QCOMPARE(k->fwVersionBlocking(&params, answers ? 4000 : 300), answers);
        if (answers) {
            QCOMPARE(params.major, 7);
            QCOMPARE(params.minor, 1);
            QCOMPARE(suppressedAtReply, QList<bool>{true});
        } else {
            QCOMPARE(params.major, -1);
        }
        QVERIFY(!handshake(k.get())->isReactionSuppressed());
        QVERIFY(!k->fwRx());
        QCOMPARE(decided.count(), 0);
        QVERIFY(dialogs.isEmpty());
        // Ignoring CAN changes was switched on before the query, and has to be on still. The query
        // restores the state it found instead of simply switching it off.
        QVERIFY(k->isIgnoringCanChanges());
    }

    // The CAN variant asks the node and puts the forwarding found before
    // back, whether the node answered or not.
    void blockingQueryCan_data()
    {
        QTest::addColumn<int>("priorCan");
        QTest::addColumn<bool>("nodeAnswers");
        QTest::addColumn<int>("chosenMeanwhile");
        QTest::newRow("forwarding to 9, node answers") << 9 << true << -1;
        QTest::newRow("forwarding to 9, node silent") << 9 << false << -1;
        QTest::newRow("no forwarding, node answers") << -1 << true << -1;
        QTest::newRow("no forwarding, node silent") << -1 << false << -1;
        // Something else picks node 7 while the query waits: that choice
        // stays instead of the target from before.
        QTest::newRow("node 7 chosen while waiting") << 9 << false << 7;
    }

    void blockingQueryCan()
    {
        QFETCH(int, priorCan);
        QFETCH(bool, nodeAnswers);
        QFETCH(int, chosenMeanwhile);
        FakeBoard board;
        QVERIFY(board.listen());
        // The local board answers 7.1 and the node 6.6, so the version in the result shows which
        // of them replied.
        board.setReply(COMM_GET_FW_VERSION, fullReply(7, 1));
        board.setHandler(COMM_FORWARD_CAN, [nodeAnswers](const QByteArray &request) {
            // Byte 1 of a forwarded request is the node id and byte 2 the inner command. The size
            // check comes first, so a short request is never indexed past its end. An empty list
            // means no answer.
            if (!nodeAnswers || request.size() < 3 || request.at(1) != 5
                || request.at(2) != char(COMM_GET_FW_VERSION)) {
                return QList<FakeBoard::Reply>();
            }
            return QList<FakeBoard::Reply>{FakeBoard::Reply::payload(fullReply(6, 6, kUuidB))};
        });
        auto k = makeKelb();
        testsession::connectTcp(k.get(), board.port());
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);

        Commands *c = k->commands();
        if (priorCan >= 0) {
            c->setSendCan(true, priorCan);
        }
        // Taken after the optional setSendCan, so these values describe the state that the query
        // has to put back.
        const bool fwdBefore = c->getSendCan();
        const int idBefore = c->getCanSendId();
        // Drops requests recorded while connecting, so the check for a forwarded request below
        // sees only what came after this point.
        board.clearReceived();

        if (chosenMeanwhile >= 0) {
            // Fires after 100 ms, well inside the 300 ms timeout of that row, so the change
            // happens while the query is still waiting. This works only because the blocking call
            // keeps processing events.
            QTimer::singleShot(100, c, [c, chosenMeanwhile]() { c->setSendCan(true, chosenMeanwhile); });
        }
        FW_RX_PARAMS params;
        QCOMPARE(k->fwVersionBlockingCan(&params, 5, nodeAnswers ? 4000 : 300), nodeAnswers);
        QCOMPARE(c->getSendCan(), chosenMeanwhile >= 0 || fwdBefore);
        // For the row that moves from node 9 to 7 the result has to be 7. Restoring 9 without
        // looking would undo a choice made in the meantime.
        QCOMPARE(c->getCanSendId(), chosenMeanwhile >= 0 ? chosenMeanwhile : idBefore);
        QVERIFY(!k->isIgnoringCanChanges());
        QVERIFY(!handshake(k.get())->isReactionSuppressed());
        // The bytes are the forward command, node 5 and the version request. The check looks for
        // the request anywhere in the list, as other forwarded requests may stand beside it.
        QVERIFY(board.received(COMM_FORWARD_CAN).contains(QByteArray::fromHex("220500")));
        if (nodeAnswers) {
            QCOMPARE(params.major, 6);
            QCOMPARE(params.uuid, kUuidB);
        }
        // The decision was not taken for the node's reply.
        QCOMPARE(connectedUuid(k.get()), QStringLiteral("0102030405060708090A0B0C"));
    }

    // Board A was last used to reach board B as CAN node 5.
    void lastCanNode_data()
    {
        QTest::addColumn<bool>("reconnect");
        QTest::addColumn<bool>("blockSwap");
        QTest::addColumn<bool>("nodeAnswers");
        // The exact number of forwarded requests when the session stays on the local board, but
        // only a lower bound after a switch, when further requests also go through the node.
        QTest::addColumn<int>("queries");
        QTest::addColumn<bool>("switched");

        QTest::newRow("node answers") << true << false << true << 1 << true;
        QTest::newRow("node silent") << true << false << false << 1 << false;
        QTest::newRow("setting off") << false << false << true << 0 << false;
        QTest::newRow("swap blocked") << true << true << true << 0 << false;
    }

    void lastCanNode()
    {
        QFETCH(bool, reconnect);
        QFETCH(bool, blockSwap);
        QFETCH(bool, nodeAnswers);
        QFETCH(int, queries);
        QFETCH(bool, switched);

        const QString uuidA = QStringLiteral("0102030405060708090A0B0C");
        const QString uuidB = QStringLiteral("A1A2A3A4A5A6A7A8A9AAABAC");
        {
            // Written and synced before the session is created, because the reconnect setting is
            // expected to be in effect right after construction. The entry says that A was last
            // used to reach B as node 5.
            QSettings s;
            s.beginWriteArray(QStringLiteral("lastFwUuids"));
            s.setArrayIndex(0);
            s.setValue(QStringLiteral("uuidLocal"), uuidA);
            s.setValue(QStringLiteral("uuidCan"), uuidB);
            s.setValue(QStringLiteral("canId"), 5);
            s.endArray();
            s.setValue(QStringLiteral("reconnectLastCan"), reconnect);
            s.sync();
        }

        FakeBoard board;
        QVERIFY(board.listen());
        board.setReply(COMM_GET_FW_VERSION, fullReply(7, 1, kUuidA));
        if (nodeAnswers) {
            board.setHandler(COMM_FORWARD_CAN, [](const QByteArray &request) {
                if (request.size() < 3 || request.at(1) != 5 || request.at(2) != char(COMM_GET_FW_VERSION)) {
                    return QList<FakeBoard::Reply>();
                }
                return QList<FakeBoard::Reply>{FakeBoard::Reply::payload(fullReply(7, 1, kUuidB))};
            });
        } else {
            board.setSilent(COMM_FORWARD_CAN);
        }

        auto k = makeKelb();
        QCOMPARE(handshake(k.get())->reconnectLastCan(), reconnect);
        // Set on the object and not through the settings, since this switch is not kept between
        // sessions, as settingsKept() shows.
        handshake(k.get())->setBlockFwSwap(blockSwap);
        testsession::connectTcp(k.get(), board.port());
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);

        if (switched) {
            // The local board may already count as read before the switch to the node is finished,
            // so the UUID is waited for instead of compared at once.
            QTRY_COMPARE_WITH_TIMEOUT(connectedUuid(k.get()), uuidB, 5000);
            QVERIFY(k->commands()->getSendCan());
            QCOMPARE(k->commands()->getCanSendId(), 5);
            QVERIFY(k->fwRx());
            QVERIFY(board.receivedCount(COMM_FORWARD_CAN) >= queries);
            QCOMPARE(board.received(COMM_FORWARD_CAN).first(), QByteArray::fromHex("220500"));
        } else {
            // There is no extra wait here. Once the firmware counts as read, a query to the silent
            // node must already have ended and the session must be back on the local board.
            QCOMPARE(connectedUuid(k.get()), uuidA);
            QVERIFY(!k->commands()->getSendCan());
            QCOMPARE(board.receivedCount(COMM_FORWARD_CAN), queries);
        }

        {
            QSettings s;
            handshake(k.get())->storeSettings(s);
        }
        // After a switch, the entry for A still names B and node 5. Otherwise the earlier entry is
        // replaced by A itself with -1, so a node that did not answer is forgotten.
        QCOMPARE(storedLastCan(uuidA), switched ? qMakePair(uuidB, 5) : qMakePair(uuidA, -1));
    }

    void settingsKept()
    {
        {
            auto k = makeKelb();
            // With empty settings both the reconnect and the update notice are on, and the swap
            // block is off. Each is then set to the opposite, so a value that was not stored shows
            // up below.
            QVERIFY(handshake(k.get())->reconnectLastCan());
            QVERIFY(handshake(k.get())->showFwUpdateAvailable());
            QVERIFY(!handshake(k.get())->isBlockFwSwap());
            handshake(k.get())->setReconnectLastCan(false);
            handshake(k.get())->setShowFwUpdateAvailable(false);
            handshake(k.get())->setBlockFwSwap(true);
            QVERIFY(handshake(k.get())->isBlockFwSwap());
        }
        // The first session was destroyed at the end of the block above, so its values can reach
        // this one only through the stored settings. The swap block is meant to last for one
        // session and is off again.
        auto k = makeKelb();
        QVERIFY(!handshake(k.get())->reconnectLastCan());
        QVERIFY(!handshake(k.get())->showFwUpdateAvailable());
        QVERIFY(!handshake(k.get())->isBlockFwSwap());
    }

    // A board with a snapshot from before an update is asked for both
    // configurations; a battery board with one is not.
    void migrationAsksForConfigurations()
    {
        ConfigParams mc;
        ConfigParams app;
        QVERIFY(mc.loadParamsXml(DefinitionSets::configPath(QStringLiteral("fernwick/parameters_mcconf.xml"))));
        QVERIFY(app.loadParamsXml(DefinitionSets::configPath(QStringLiteral("fernwick/parameters_appconf.xml"))));
        ConfigMigration store;
        // The snapshot has to lie in the folder where the session looks for it, so this path must
        // change together with the one in the application.
        store.setRootDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                         + QStringLiteral("/config_migration"));
        const QString name = Conversions::uuid2Str(kUuidB, false);
        store.snapshotConfigs(name, &mc, &app, false);
        QVERIFY(store.hasSnapshot(name));

        // Both rounds use the same UUID and therefore the same snapshot, which leaves the hardware
        // type as the only difference between them.
        for (const HW_TYPE type : {HW_TYPE_KELB, HW_TYPE_KELB_BMS}) {
            FakeBoard board;
            QVERIFY(board.listen());
            board.setReply(COMM_GET_FW_VERSION, fullReply(7, 1, kUuidB, type));
            auto k = makeKelb();
            testsession::connectTcp(k.get(), board.port());
            QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);
            if (type == HW_TYPE_KELB) {
                // The fake board has no reply set for these two commands. The test ends at the
                // requests and does not cover the migration that would follow.
                QTRY_VERIFY_WITH_TIMEOUT(
                    board.receivedCount(COMM_GET_MCCONF) >= 1 && board.receivedCount(COMM_GET_APP_CONF) >= 1, 5000);
            } else {
                // A while for a read that must not be asked.
                QTest::qWait(200);
                QCOMPARE(board.receivedCount(COMM_GET_MCCONF), 0);
                QCOMPARE(board.receivedCount(COMM_GET_APP_CONF), 0);
            }
        }
        // The home folder is shared by the whole run, so a snapshot left behind would make later
        // sessions with board B ask for configurations.
        store.discard(name);
    }
};

// Creates the application object before the tests run. Sockets, timers and the QTRY waits all
// depend on its event processing.
QTEST_MAIN(TestFwHandshake)
#include "tst_fwhandshake.moc"
