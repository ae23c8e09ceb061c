/*
 * Checks calls that read or change several motor controllers in turn, using a map of simulated
 * boards that one scripted loopback board answers for. A case fills the map, connects and makes
 * the call; requests then end up in the answer method, which reads and updates the addressed
 * entry, so the case can compare the stored configurations and write counts afterwards. The map is
 * consulted on each request, which lets a case change a board's firmware or delay while connected.
 * Many cases also check that CAN forwarding and the held configurations are returned to what they
 * were.
 */
#include "boardqueries.h"
#include "commands.h"
#include "configparams.h"
#include "connectiondefinitions.h"
#include "datatypes.h"
#include "definitionsets.h"
#include "kbytearray.h"
#include "motordetection.h"
#include "multiboardsetup.h"
#include "signalwait.h"

#include "canbusrig.h"
#include "fakeboard.h"
#include "kelbtestenv.h"
#include "testsession.h"

#include <QtCore/QMap>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <memory>
#include <optional>

namespace {

// One simulated controller: its firmware and the motor configuration it holds.
struct Board
{
    int major = 7;
    int minor = 1;
    // Shared pointers keep the entry copyable for the map. A copy of a Board refers to the same
    // configurations, so addBoard creates new ones for each board.
    std::shared_ptr<ConfigParams> mc;
    std::shared_ptr<ConfigParams> app;
    // Counts configurations that were decoded and stored, not requests received; one that cannot
    // be decoded is acknowledged without being counted.
    int appWrites = 0;
    // Motor configurations go out twice per write, so this counts frames.
    int mcWrites = 0;
    HW_TYPE hwType = HW_TYPE_KELB;
    // The firmware reply is held back this long; below 0 it never comes.
    int fwDelayMs = 0;
};

}

// Settings copied to every motor controller on the bus, against one scripted
// board on loopback TCP that also answers for the boards behind it on CAN.
class TestMultiBoardSetup : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mStore;
    ConfigParams mMcDefs;
    ConfigParams mAppDefs;
    // What the connected board answers to a detection request; none when unset.
    std::optional<qint16> mDetectResult;
    // What the connected board answers to a bus-wide baud change; none when unset.
    std::optional<quint8> mBaudReply;
    // -1 is the connected board, others are CAN ids.
    QMap<int, Board> mBoards;

    // The definitions are copied before anything is changed, so edits to one board reach neither
    // the others nor the shared defaults. Adding an id a second time replaces the earlier board.
    void addBoard(int canId, int major = 7, int minor = 1)
    {
        Board b;
        b.major = major;
        b.minor = minor;
        b.mc = std::make_shared<ConfigParams>();
        *b.mc = mMcDefs;
        // Gives each board a resistance that identifies it: the connected board (-1) gets 0.019
        // and board 10 gets 0.030, which the detection report shows as 19.00 and 30.00 mΩ.
        b.mc->updateParamDouble(QStringLiteral("foc_motor_r"), 0.001 * (canId + 20));
        b.app = std::make_shared<ConfigParams>();
        *b.app = mAppDefs;
        // The connected board needs a valid id of its own, since -1 is just its key in the map; 3
        // is what the reports and the reset test expect.
        b.app->updateParamInt(QStringLiteral("controller_id"), canId < 0 ? 3 : canId);
        mBoards.insert(canId, b);
    }

    // Returns the replies for one unwrapped request. An empty list means silence, and that is how
    // time-outs are provoked.
    QList<FakeBoard::Reply> answer(int canId, const QByteArray &req)
    {
        if (!mBoards.contains(canId) || req.isEmpty()) {
            return {};
        }
        // A reference, so that stored configurations and counters persist. The contains check
        // above is what keeps the index operator from creating a board for an unknown id.
        Board &b = mBoards[canId];
        switch (quint8(req.at(0))) {
        case COMM_GET_FW_VERSION:
            if (b.fwDelayMs < 0) {
                return {};
            }
            // Other hardware types need the general reply builder, which takes the type as an
            // argument. The twelve bytes filled with the CAN id differ from board to board.
            if (b.hwType != HW_TYPE_KELB) {
                return {FakeBoard::Reply::payload(kelbtest::fwReply(b.major, b.minor, QStringLiteral("HW60"),
                                                                    QByteArray(12, char(canId)), false, b.hwType),
                                                  b.fwDelayMs)};
            }
            return {FakeBoard::Reply::payload(CanBusRig::fwReply(b.major, b.minor), b.fwDelayMs)};
        case COMM_GET_MCCONF: {
            KByteArray vb;
            vb.appendUint8(COMM_GET_MCCONF);
            b.mc->serialize(vb);
            return {FakeBoard::Reply::payload(vb)};
        }
        case COMM_SET_MCCONF: {
            ConfigParams conf;
            // The copy supplies the parameter definitions that decoding relies on. Decoding into a
            // scratch object means a frame that does not parse leaves the board's own
            // configuration as it was.
            conf = mMcDefs;
            KByteArray vb(req.mid(1));
            if (conf.deSerialize(vb)) {
                *b.mc = conf;
                b.mcWrites++;
            }
            // The acknowledgement is sent whether or not decoding worked, so a case has to look at
            // the counter or the stored values to know that a write took effect.
            return {FakeBoard::Reply::payload(QByteArray(1, char(COMM_SET_MCCONF)))};
        }
        case COMM_GET_APP_CONF:
        case COMM_GET_APP_CONF_DEFAULT: {
            // Both requests share one path and the reply repeats the command that was asked. The
            // defaults come straight from the definitions and do not carry the board's own
            // controller id, so a caller writing them back has to put the id in again.
            const bool isDefault = quint8(req.at(0)) == COMM_GET_APP_CONF_DEFAULT;
            KByteArray vb;
            vb.appendUint8(quint8(req.at(0)));
            if (isDefault) {
                ConfigParams defaults;
                defaults = mAppDefs;
                defaults.serialize(vb);
            } else {
                b.app->serialize(vb);
            }
            return {FakeBoard::Reply::payload(vb)};
        }
        case COMM_SET_APP_CONF: {
            ConfigParams conf;
            conf = mAppDefs;
            KByteArray vb(req.mid(1));
            if (conf.deSerialize(vb)) {
                *b.app = conf;
                b.appWrites++;
            }
            return {FakeBoard::Reply::payload(QByteArray(1, char(COMM_SET_APP_CONF)))};
        }
        case COMM_PING_CAN: {
            QByteArray reply(1, char(COMM_PING_CAN));
            // QMap iterates in key order, so the ids are listed ascending, which fixes the order
            // in which boards are visited. The connected board is left out by its negative key,
            // while battery boards are listed like the rest.
            for (auto it = mBoards.cbegin(); it != mBoards.cend(); ++it) {
                if (it.key() >= 0) {
                    reply.append(char(it.key()));
                }
            }
            return {FakeBoard::Reply::payload(reply)};
        }
        case COMM_DETECT_ALL_FOC: {
            // Just the connected board answers, and only when the case has set a result; otherwise
            // the caller runs into its time-out.
            if (canId >= 0 || !mDetectResult) {
                return {};
            }
            KByteArray vb;
            vb.appendUint8(COMM_DETECT_ALL_FOC);
            vb.appendInt16(*mDetectResult);
            return {FakeBoard::Reply::payload(vb)};
        }
        case COMM_CAN_UPDATE_BAUD_ALL: {
            if (canId >= 0 || !mBaudReply) {
                return {};
            }
            QByteArray reply(1, char(COMM_CAN_UPDATE_BAUD_ALL));
            reply.append(char(*mBaudReply));
            return {FakeBoard::Reply::payload(reply)};
        }
        default:
            return {};
        }
    }

    std::unique_ptr<BoardSession> connectedTo(FakeBoard &board)
    {
        // The script is installed before connecting so that the first firmware query already finds
        // an answer. In the cases the board is declared ahead of the session and therefore
        // outlives it.
        CanBusRig::script(board, [this](int canId, const QByteArray &req) { return answer(canId, req); });
        return CanBusRig::connect(board);
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<FW_RX_PARAMS>();
        QVERIFY(CanBusRig::loadOwnDefinitions(&mMcDefs, &mAppDefs));
    }

    void init()
    {
        mStore = kelbtest::freshSettings();
        // Boards and optional replies are cleared for each case; without this a reply set by one
        // case would turn a silent board in the next into one that answers.
        mBoards.clear();
        mDetectResult.reset();
        mBaudReply.reset();
    }

    void batteryCutFromSettingsReachesEveryBoard_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("cautious");
        QTest::addColumn<double>("maxVin");
        QTest::addColumn<QList<double>>("expected"); // start, end, regen start, regen end
        // With 10 cells the values are per-cell voltages times ten: 3.4 and 3.0 for the lower
        // cut-offs, 4.05 and 4.15 for regeneration. A maximum input voltage of 0 sets no limit
        // here.
        QTest::newRow("li-ion cautious") << 0 << true << 0.0 << QList<double>{34.0, 30.0, 40.5, 41.5};
        // A maximum of 40 V is below the 40.5 and 41.5 the cells would give, so the regeneration
        // limits move to 2 V and 1 V under it. The lower cut-offs are not affected.
        QTest::newRow("li-ion cautious, regen under max vin")
            << 0 << true << 40.0 << QList<double>{34.0, 30.0, 38.0, 39.0};
        QTest::newRow("li-ion normal") << 0 << false << 0.0 << QList<double>{27.0, 25.0, 40.5, 41.5};
        QTest::newRow("lifepo normal") << 1 << false << 0.0 << QList<double>{25.0, 22.0, 34.5, 35.5};
    }

    void batteryCutFromSettingsReachesEveryBoard()
    {
        QFETCH(int, type);
        QFETCH(bool, cautious);
        QFETCH(double, maxVin);
        QFETCH(QList<double>, expected);

        addBoard(-1);
        addBoard(10);
        addBoard(11);
        FakeBoard board;
        QVERIFY(board.listen());
        auto k = connectedTo(board);
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);
        QVERIFY(ConnectionDefinitions::loadFw(k.get(), 7, 1));

        // These edits change just the configuration held by the session. The boards still have
        // their own values, so what they hold afterwards must have come through the call.
        ConfigParams *mc = k->mcConfig();
        mc->updateParamEnum(QStringLiteral("si_battery_type"), type);
        mc->updateParamInt(QStringLiteral("si_battery_cells"), 10);
        mc->updateParamDouble(QStringLiteral("l_max_vin"), maxVin);
        mc->updateParamDouble(QStringLiteral("si_battery_ah"), 10.0);
        // The held limit of -60 A is far beyond what the 10 Ah battery is allowed, so the boards
        // must end up with -10 A, that is one ampere per ampere-hour.
        mc->updateParamDouble(QStringLiteral("l_in_current_min"), -60.0);
        // Leaves the session addressing board 11, so the call cannot assume it starts on the
        // connected board and must return to 11 when done.
        k->commands()->setSendCan(true, 11);

        QVERIFY(MultiBoardSetup::setBatteryCutCanFromCurrentConfig(k.get(), {10, 11}, cautious));
        for (int id : {-1, 10, 11}) {
            const ConfigParams &got = *mBoards[id].mc;
            // Tested as more than zero because one write arrives as more than one frame.
            QVERIFY(mBoards[id].mcWrites > 0);
            QVERIFY(qAbs(got.getParamDouble(QStringLiteral("l_battery_cut_start")) - expected[0]) < 1e-3);
            QVERIFY(qAbs(got.getParamDouble(QStringLiteral("l_battery_cut_end")) - expected[1]) < 1e-3);
            QVERIFY(qAbs(got.getParamDouble(QStringLiteral("l_battery_regen_cut_start")) - expected[2]) < 1e-3);
            QVERIFY(qAbs(got.getParamDouble(QStringLiteral("l_battery_regen_cut_end")) - expected[3]) < 1e-3);
            // Adding 10 checks for a value of -10 within the tolerance.
            QVERIFY(qAbs(got.getParamDouble(QStringLiteral("l_in_current_min")) + 10.0) < 1e-3);
            QCOMPARE(got.getParamEnum(QStringLiteral("si_battery_type")), type);
            QCOMPARE(got.getParamInt(QStringLiteral("si_battery_cells")), 10);
            // Only the named values travel: the rest stays what the board had.
            QCOMPARE(got.getParamDouble(QStringLiteral("l_max_vin")),
                     mMcDefs.getParamDouble(QStringLiteral("l_max_vin")));
        }
        QVERIFY(k->commands()->getSendCan());
        QCOMPARE(k->commands()->getCanSendId(), 11);
        QVERIFY(!k->isIgnoringCanChanges());
    }

    void unknownBatteryTypeChangesNothing()
    {
        addBoard(-1);
        FakeBoard board;
        QVERIFY(board.listen());
        auto k = connectedTo(board);
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);
        QVERIFY(ConnectionDefinitions::loadFw(k.get(), 7, 1));
        k->mcConfig()->updateParamEnum(QStringLiteral("si_battery_type"), 2);
        // Remembered before the call, since a rejected type must leave the held configuration
        // alone as well as the board.
        const double start = k->mcConfig()->getParamDouble(QStringLiteral("l_battery_cut_start"));

        QVERIFY(!MultiBoardSetup::setBatteryCutCanFromCurrentConfig(k.get(), {}, true));
        QCOMPARE(k->mcConfig()->getParamDouble(QStringLiteral("l_battery_cut_start")), start);
        QCOMPARE(mBoards[-1].mcWrites, 0);
    }

    void copyStopsAtTheFirstOldFirmware()
    {
        addBoard(-1);
        addBoard(10, 5, 2);
        addBoard(11);
        FakeBoard board;
        QVERIFY(board.listen());
        auto k = connectedTo(board);
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);
        QVERIFY(ConnectionDefinitions::loadFw(k.get(), 7, 1));

        QSignalSpy dialogs(k.get(), &BoardSession::messageDialog);
        QVERIFY(!MultiBoardSetup::setBatteryCutCan(k.get(), {10, 11}, 40.0, 38.0));
        // The copy is not all or nothing. The connected board is written first and keeps its new
        // values, board 10 is refused for its firmware 5.2, and board 11 behind it is not reached
        // although its own firmware would do.
        QVERIFY(mBoards[-1].mcWrites > 0);
        QCOMPARE(mBoards[10].mcWrites, 0);
        QCOMPARE(mBoards[11].mcWrites, 0);
        QCOMPARE(dialogs.count(), 1);
        QCOMPARE(dialogs.first().at(0).toString(), QStringLiteral("FW Versions"));
        QCOMPARE(dialogs.first().at(1).toString(),
                 QStringLiteral("All Kelbs must have the latest firmware to perform this operation."));
        QVERIFY(!k->commands()->getSendCan());
    }

    void invertDirectionOnOneBoardAndBack()
    {
        addBoard(-1);
        addBoard(10);
        FakeBoard board;
        QVERIFY(board.listen());
        auto k = connectedTo(board);
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);
        QVERIFY(ConnectionDefinitions::loadFw(k.get(), 7, 1));
        // Set explicitly so that the two boards differ once board 10 is inverted; reading the
        // wrong one would then give the wrong answer.
        mBoards[-1].mc->updateParamBool(QStringLiteral("m_invert_direction"), false);

        QVERIFY(MultiBoardSetup::setInvertDirection(k.get(), 10, true));
        QVERIFY(mBoards[10].mc->getParamBool(QStringLiteral("m_invert_direction")));
        QCOMPARE(mBoards[-1].mcWrites, 0);
        QVERIFY(MultiBoardSetup::getInvertDirection(k.get(), 10));
        QVERIFY(!MultiBoardSetup::getInvertDirection(k.get(), -1));
        // Held configuration is the connected board's again.
        QVERIFY(!k->mcConfig()->getParamBool(QStringLiteral("m_invert_direction")));
        QVERIFY(!k->commands()->getSendCan());
        QVERIFY(!k->isIgnoringCanChanges());

        // A board on old firmware is neither written nor reported inverted.
        const int writes = mBoards[10].mcWrites;
        // Takes effect at once, as the script reads the map for each firmware query. The write
        // count was saved just before because the earlier successful write already raised it.
        mBoards[10].major = 5;
        QSignalSpy dialogs(k.get(), &BoardSession::messageDialog);
        QVERIFY(!MultiBoardSetup::setInvertDirection(k.get(), 10, false));
        // The stored flag on board 10 is still true, so false here comes from the firmware check
        // and not from the configuration. Setting and getting each raise a dialog, hence the two
        // counted below.
        QVERIFY(!MultiBoardSetup::getInvertDirection(k.get(), 10));
        QCOMPARE(mBoards[10].mcWrites, writes);
        QCOMPARE(dialogs.count(), 2);
        QVERIFY(!k->commands()->getSendCan());
        QVERIFY(!k->isIgnoringCanChanges());
    }

    void detectionReportsEveryBoardAndStopsAtOldFirmware()
    {
        addBoard(-1);
        addBoard(10);
        addBoard(11, 5, 2);
        addBoard(12);
        mDetectResult = 0;
        FakeBoard board;
        QVERIFY(board.listen());
        auto k = connectedTo(board);
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);
        QVERIFY(ConnectionDefinitions::loadFw(k.get(), 7, 1));

        // The connected board's report comes from the motor configuration
        // held before the run.
        k->commands()->getMcconf();
        // Waiting for the update makes sure the held model carries the board's 0.019 before
        // detection starts; until then it would show the resistance from the definitions.
        QVERIFY(SignalWait::wait(k->mcConfig(), &ConfigParams::updated, 4000));

        QSignalSpy dialogs(k.get(), &BoardSession::messageDialog);
        const QString text = MotorDetection::detectAllFoc(k.get(), true, 1.0, 10.0, 30.0, 700.0, 4000.0);
        // Result 0 counts as success. The rest of the text depends on measured values, so it is
        // checked piece by piece.
        QVERIFY2(text.startsWith(QStringLiteral("Success!\n\nKELB ID            : 3\n")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Motor R            : 19.00 mΩ")));
        // The ping reply lists 10, 11 and 12, so the walk meets a good board, then one with
        // firmware 5.2, and has a good one left that it must not reach.
        QVERIFY(text.contains(QStringLiteral("\n\nKelbs on CAN-bus:\n\nKELB ID            : 10\n")));
        QVERIFY(text.contains(QStringLiteral("Motor R            : 30.00 mΩ")));
        // The walk stops at board 11, so 12 is never reported.
        QVERIFY(!text.contains(QStringLiteral("KELB ID            : 11")));
        QVERIFY(!text.contains(QStringLiteral("KELB ID            : 12")));
        QCOMPARE(dialogs.count(), 1);
        QCOMPARE(dialogs.first().at(0).toString(), QStringLiteral("FW Versions"));

        // The models hold the connected board again, forwarding is as found.
        QCOMPARE(k->appConfig()->getParamInt(QStringLiteral("controller_id")), 3);
        // Walking the bus loads other boards' configurations into the same models, so at the end
        // the connected board's 0.019 has to be there again and not board 10's 0.030.
        QVERIFY(qAbs(k->mcConfig()->getParamDouble(QStringLiteral("foc_motor_r")) - 0.019) < 1e-6);
        QVERIFY(!k->commands()->getSendCan());
        QVERIFY(!k->isIgnoringCanChanges());

        // Failure codes come back as their reason.
        mDetectResult = -10;
        QCOMPARE(MotorDetection::detectAllFoc(k.get(), false, 1.0, 10.0, 30.0, 700.0, 4000.0),
                 QStringLiteral("Detection failed. Reason:\nFlux linkage detection failed"));
    }

    void detectionWithoutCanReportsTheAddressedBoardOnly()
    {
        addBoard(-1);
        addBoard(10);
        // A result of 1 is reported as success just like 0 in the case above, while -10 gives a
        // failure reason.
        mDetectResult = 1;
        FakeBoard board;
        QVERIFY(board.listen());
        auto k = connectedTo(board);
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);
        QVERIFY(ConnectionDefinitions::loadFw(k.get(), 7, 1));

        const QString text = MotorDetection::detectAllFoc(k.get(), false, 1.0, 10.0, 30.0, 700.0, 4000.0);
        QVERIFY2(text.startsWith(QStringLiteral("Success!\n\nKELB ID            : 3\n")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("Kelbs on CAN-bus:")));
        // Board 10 is present and would answer, so a single id in the text proves that it was not
        // asked for a report.
        QCOMPARE(text.count(QStringLiteral("KELB ID")), 1);
    }

    // A firmware reply that comes after its ask gave up belongs to that ask,
    // not to the next one, which may address another board. A wait shorter
    // than the request guard leaves the next ask unsent until the late reply
    // frees it; a board that never answers must not cost the next one its
    // reply.
    void lateFirmwareReplyIsNotTakenForTheNextAsk_data()
    {
        QTest::addColumn<int>("firstDelayMs");
        QTest::addColumn<int>("firstWaitMs");
        QTest::addColumn<bool>("firstAnswers");
        // The first ask gives up after 300 ms while the reply comes at 900 ms, so it lands about
        // 600 ms into the next ask.
        QTest::newRow("late reply") << 900 << 300 << false;
        // A delay below 0 means no reply at all, so the second ask has to go ahead without one
        // arriving to free it.
        QTest::newRow("never answers") << -1 << 1200 << false;
        QTest::newRow("in time") << 0 << 4000 << true;
    }

    void lateFirmwareReplyIsNotTakenForTheNextAsk()
    {
        QFETCH(int, firstDelayMs);
        QFETCH(int, firstWaitMs);
        QFETCH(bool, firstAnswers);
        addBoard(-1);
        // The minor version equals the CAN id, so the answer itself names the board it came from:
        // a 5 where 7 is expected would be the late reply taken by the wrong ask.
        addBoard(5, 7, 5);
        addBoard(7, 7, 7);
        mBoards[5].fwDelayMs = firstDelayMs;
        FakeBoard board;
        QVERIFY(board.listen());
        auto k = connectedTo(board);
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);

        FW_RX_PARAMS first;
        QCOMPARE(BoardQueries::getFwVersionBlockingCan(k.get(), &first, 5, firstWaitMs), firstAnswers);
        // Board 7 only answers after board 5's late reply has arrived.
        mBoards[7].fwDelayMs = 100;
        FW_RX_PARAMS next;
        // 2000 ms covers the roughly 600 ms until the late reply and the 100 ms that board 7 then
        // takes.
        QVERIFY(BoardQueries::getFwVersionBlockingCan(k.get(), &next, 7, 2000));
        QCOMPARE(next.minor, 7);
        mBoards[7].fwDelayMs = 0;
        // Asks again with no delays pending, and then the connected board with its minor version
        // 1, to show that no leftover reply shifts later answers by one.
        QCOMPARE(BoardQueries::getFwVersionBlockingCan(k.get(), 7).minor, 7);
        QCOMPARE(BoardQueries::getFwVersionBlockingCan(k.get(), -1).minor, 1);
        QVERIFY(!k->commands()->getSendCan());
    }

    // The scan lists motor controllers only, whichever board's reply is late.
    void scanKeepsLateRepliesWithTheirBoard()
    {
        addBoard(-1);
        addBoard(5);
        addBoard(7);
        // Long enough for the scan to give up on board 5 and move on to board 7, so the late
        // reply, which names a motor controller, arrives while another board is being asked about.
        mBoards[5].fwDelayMs = 4500;
        mBoards[7].hwType = HW_TYPE_KELB_BMS;
        FakeBoard board;
        QVERIFY(board.listen());
        auto k = connectedTo(board);
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);

        // Board 5 did not answer in time, so it stays listed; board 7 is a
        // battery board and must not be taken for a motor controller.
        QCOMPARE(MultiBoardSetup::scanCanKelbOnly(k.get()), QList<int>{5});
        QVERIFY(!k->commands()->getSendCan());
    }

    void resetInputKeepsEachBoardsIdentity()
    {
        addBoard(-1);
        addBoard(10);
        addBoard(11);
        // A value that differs from the default, so that finding the default afterwards proves the
        // input settings were really reset on this board.
        mBoards[10].app->updateParamDouble(QStringLiteral("app_ppm_conf.hyst"), 0.42);
        FakeBoard board;
        QVERIFY(board.listen());
        auto k = connectedTo(board);
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);
        QVERIFY(ConnectionDefinitions::loadFw(k.get(), 7, 1));

        QVERIFY(MultiBoardSetup::resetInputCan(k.get(), {10, 11}));
        for (int id : {-1, 10, 11}) {
            QVERIFY(mBoards[id].appWrites > 0);
            // The defaults sent to each board must carry that board's own id. Writing them
            // unchanged would give all three the same id and make them indistinguishable on the
            // bus.
            QCOMPARE(mBoards[id].app->getParamInt(QStringLiteral("controller_id")), id < 0 ? 3 : id);
            QCOMPARE(mBoards[id].app->getParamDouble(QStringLiteral("app_ppm_conf.hyst")),
                     mAppDefs.getParamDouble(QStringLiteral("app_ppm_conf.hyst")));
        }
        // The held application configuration has to be the connected board's again, not that of
        // board 11, which was handled last.
        QCOMPARE(k->appConfig()->getParamInt(QStringLiteral("controller_id")), 3);
        QVERIFY(!k->commands()->getSendCan());
        QVERIFY(!k->isIgnoringCanChanges());
    }

    void baudUpdateStatusTexts_data()
    {
        QTest::addColumn<int>("reply"); // -1: no answer
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("status");
        QTest::newRow("ok") << 1 << true << QStringLiteral("Baud update OK!");
        QTest::newRow("refused") << 0 << false << QStringLiteral("Baud update failed");
        QTest::newRow("silent") << -1 << false << QStringLiteral("Waiting for baud update timed out");
    }

    void baudUpdateStatusTexts()
    {
        QFETCH(int, reply);
        QFETCH(bool, result);
        QFETCH(QString, status);

        addBoard(-1);
        // -1 leaves the optional unset, so the board stays silent; 0 is a real reply that means
        // refusal and must not be confused with it.
        if (reply >= 0) {
            mBaudReply = quint8(reply);
        }
        FakeBoard board;
        QVERIFY(board.listen());
        auto k = connectedTo(board);
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);

        QSignalSpy statuses(k.get(), &BoardSession::statusMessage);
        // The 500 ms limit matters for the silent row alone, where the call has to end by its
        // time-out.
        QCOMPARE(BoardQueries::canUpdateBaudAllBlocking(k.get(), 500), result);
        // One message per call is required, and its second argument must agree with the returned
        // value, so a failure is not shown as a success.
        QCOMPARE(statuses.count(), 1);
        QCOMPARE(statuses.first().at(0).toString(), status);
        QCOMPARE(statuses.first().at(1).toBool(), result);
    }
};

QTEST_MAIN(TestMultiBoardSetup)
#include "tst_multiboardsetup.moc"
