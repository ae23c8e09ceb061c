/*
 * Runs the blocking board queries, the definition loaders and the default configuration restore
 * over loopback TCP against boards played by the test. Each board test fills mBoards before it
 * connects; script() then passes requests to answer(), which replies from that map and stores
 * accepted app configurations back into it. The tests therefore read a call's effect on the boards
 * from mBoards afterwards. The last tests check plain functions and need no board.
 */
#include "boardqueries.h"
#include "commands.h"
#include "configparams.h"
#include "connectiondefinitions.h"
#include "conversions.h"
#include "datatypes.h"
#include "defaultconfrestore.h"
#include "definitionsets.h"
#include "kbytearray.h"
#include "motordetection.h"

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

namespace {

// One simulated controller on the bus: its firmware, its app configuration
// and what was written to it.
struct Board
{
    // The tests fill this as an aggregate, so field order matters: Board{7, 1, false, 3} is
    // firmware 7.1, answering, controller id 3.
    int major = 7;
    int minor = 1;
    bool silent = false;
    // The id inside the board's app configuration, separate from its key in mBoards, so a restore
    // that overwrites it can be noticed.
    int controllerId = 0;
    int writes = 0;
};

}

// The helpers that talk to boards, against a scripted board on loopback TCP
// that answers for itself and, through CAN forwarding, for the boards on its
// bus.
class TestBoardQueries : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mStore;
    ConfigParams mAppDefs;
    // -1 is the connected board, others are CAN ids.
    QMap<int, Board> mBoards;

    // The payload is the command byte followed by the serialized definitions, changed only in
    // controller_id.
    QByteArray appConfReply(int id, int controllerId)
    {
        ConfigParams conf;
        conf = mAppDefs;
        conf.updateParamInt(QStringLiteral("controller_id"), controllerId);
        KByteArray vb;
        vb.appendUint8(quint8(id));
        conf.serialize(vb);
        return vb;
    }

    QList<FakeBoard::Reply> answer(int canId, const QByteArray &req)
    {
        // Checked before the indexing below, because operator[] on a QMap would insert a default
        // board for an unknown id, and the CAN ping would then list it.
        if (!mBoards.contains(canId) || req.isEmpty()) {
            return {};
        }
        Board &b = mBoards[canId];
        // No reply at all, so the asking side has to run into its own timeout.
        if (b.silent) {
            return {};
        }
        switch (quint8(req.at(0))) {
        case COMM_GET_FW_VERSION:
            return {FakeBoard::Reply::payload(CanBusRig::fwReply(b.major, b.minor))};
        case COMM_GET_APP_CONF:
            return {FakeBoard::Reply::payload(appConfReply(COMM_GET_APP_CONF, b.controllerId))};
        case COMM_GET_APP_CONF_DEFAULT:
            // The defaults carry id 0 whatever the board holds. A restore that wrote them back
            // unchanged would leave controllerId at 0.
            return {FakeBoard::Reply::payload(appConfReply(COMM_GET_APP_CONF_DEFAULT, 0))};
        case COMM_SET_APP_CONF: {
            ConfigParams conf;
            conf = mAppDefs;
            KByteArray vb(req.mid(1));
            // Counted only when the configuration parses, while the acknowledgement below goes out
            // either way; writes is therefore the evidence of a complete configuration.
            if (conf.deSerialize(vb)) {
                b.controllerId = conf.getParamInt(QStringLiteral("controller_id"));
                b.writes++;
            }
            return {FakeBoard::Reply::payload(QByteArray(1, char(COMM_SET_APP_CONF)))};
        }
        case COMM_PING_CAN: {
            QByteArray reply(1, char(COMM_PING_CAN));
            // QMap iterates in ascending key order and the connected board's -1 is left out: keys
            // -1, 10 and 11 give the command byte, then 10 and 11.
            for (auto it = mBoards.cbegin(); it != mBoards.cend(); ++it) {
                if (it.key() >= 0) {
                    reply.append(char(it.key()));
                }
            }
            return {FakeBoard::Reply::payload(reply)};
        }
        default:
            return {};
        }
    }

    void script(FakeBoard &board)
    {
        // The lambda reads mBoards at each request, so a test can change a board, such as making
        // it silent, while connected.
        CanBusRig::script(board, [this](int canId, const QByteArray &req) { return answer(canId, req); });
    }

    std::unique_ptr<BoardSession> connectedTo(FakeBoard &board) { return CanBusRig::connect(board); }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<FW_RX_PARAMS>();
        QVERIFY(CanBusRig::loadOwnDefinitions(nullptr, &mAppDefs));
    }

    void init()
    {
        mStore = kelbtest::freshSettings();
        mBoards.clear();
    }

    void loadersPickTheSetAndKeepOldDefinitionsOnFailure()
    {
        const auto session = testsession::make();
        BoardSession &kelb = *session;
        QSignalSpy changed(&kelb, &BoardSession::configurationChanged);

        QVERIFY(ConnectionDefinitions::loadFw(&kelb, 7, 1));
        QCOMPARE(changed.count(), 1);
        QVERIFY(kelb.mcConfig()->hasParam(QStringLiteral("l_current_max")));
        QVERIFY(kelb.getSupportedFirmwarePairs().contains(qMakePair(7, 1)));
        const quint32 mcSignature = kelb.mcConfig()->getSignature();

        // No set for the version, and a set that is not there at all.
        QVERIFY(!ConnectionDefinitions::loadFw(&kelb, 2, 0));
        QVERIFY(!ConnectionDefinitions::loadDir(&kelb, QStringLiteral("no_such_set")));
        // Still one: a failed load must neither replace the definitions nor announce a change.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(kelb.mcConfig()->getSignature(), mcSignature);

        QVERIFY(ConnectionDefinitions::loadLatest(&kelb));
        QCOMPARE(changed.count(), 2);
    }

    void blockingQueriesAndLoadConnected()
    {
        mBoards[-1] = Board{};
        // Firmware 6.6 differs from the local board's 7.1, so the version returned shows which
        // board answered.
        mBoards[5] = Board{6, 6};
        FakeBoard board;
        QVERIFY(board.listen());
        script(board);
        auto k = connectedTo(board);
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);

        Commands *c = k->commands();
        // Nothing in mBoards has id 9. A query that left this forwarding in place would get no
        // answer, and one that did not put it back fails the checks below.
        c->setSendCan(true, 9);
        FW_RX_PARAMS params;
        QVERIFY(BoardQueries::getFwVersionBlockingCan(k.get(), &params, 5, 4000));
        QCOMPARE(params.major, 6);
        // The local board, then the forwarding found before is back.
        QCOMPARE(BoardQueries::getFwVersionBlockingCan(k.get(), -1).minor, 1);
        QVERIFY(c->getSendCan());
        QCOMPARE(c->getCanSendId(), 9);
        c->setSendCan(false, -1);

        QString uuid;
        QSignalSpy dialogs(k.get(), &BoardSession::messageDialog);
        QVERIFY(ConnectionDefinitions::loadConnected(k.get(), uuid));
        QCOMPARE(uuid, QStringLiteral("0A0B0C0D0E0F101112131415"));

        // A board that stops answering: the queries time out cleanly and the
        // loader keeps what it had.
        mBoards[-1].silent = true;
        const quint32 mcSignature = k->mcConfig()->getSignature();
        QVERIFY(!BoardQueries::pingConnectedDevice(k.get(), 300));
        // A timeout shows as major -1 in the returned parameters.
        QCOMPARE(BoardQueries::getFwVersionBlocking(k.get()).major, -1);
        QCOMPARE(BoardQueries::readInternalImuType(k.get()), QStringLiteral("Timeout"));
        // A marker value: the failing load must leave the caller's string alone rather than clear
        // it.
        uuid = QStringLiteral("kept");
        QVERIFY(!ConnectionDefinitions::loadConnected(k.get(), uuid));
        QCOMPARE(uuid, QStringLiteral("kept"));
        // The spy has been counting since before the successful load, so a single dialog also
        // means that neither that load nor the timed-out queries showed one.
        QCOMPARE(dialogs.count(), 1);
        QCOMPARE(dialogs.last().at(1).toString(), QStringLiteral("No response when reading firmware version."));
        QCOMPARE(k->mcConfig()->getSignature(), mcSignature);
        QVERIFY(!k->isIgnoringCanChanges());
    }

    void restoreKeepsEveryBoardOnItsOwnCanId()
    {
        // The connected board's own id is 3. All three ids differ and none is 0, so a default id
        // or one swapped between boards would be caught.
        mBoards[-1] = Board{7, 1, false, 3};
        mBoards[10] = Board{7, 1, false, 10};
        mBoards[11] = Board{7, 1, false, 11};
        FakeBoard board;
        QVERIFY(board.listen());
        script(board);
        auto k = connectedTo(board);
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);
        QVERIFY(ConnectionDefinitions::loadFw(k.get(), 7, 1));

        const bool restored = DefaultConfRestore::restoreConfAll(k.get(), true, false, true);
        QVERIFY(mBoards[-1].writes > 0);
        QVERIFY(mBoards[10].writes > 0);
        QVERIFY(mBoards[11].writes > 0);
        QCOMPARE(mBoards[-1].controllerId, 3);
        QCOMPARE(mBoards[10].controllerId, 10);
        QCOMPARE(mBoards[11].controllerId, 11);
        QVERIFY(restored);
        QVERIFY(!k->commands()->getSendCan());
        QVERIFY(!k->isIgnoringCanChanges());
    }

    void restoreStopsAtOldFirmware()
    {
        mBoards[-1] = Board{7, 1, false, 3};
        // The old firmware sits on one bus board only; board 11 is at 7.1 and must still be left
        // unwritten, because one old board refuses the restore for the others too.
        mBoards[10] = Board{5, 2, false, 10};
        mBoards[11] = Board{7, 1, false, 11};
        FakeBoard board;
        QVERIFY(board.listen());
        script(board);
        auto k = connectedTo(board);
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);
        QVERIFY(ConnectionDefinitions::loadFw(k.get(), 7, 1));

        QSignalSpy dialogs(k.get(), &BoardSession::messageDialog);
        QVERIFY(!DefaultConfRestore::restoreConfAll(k.get(), true, false, true));
        QCOMPARE(dialogs.count(), 1);
        QCOMPARE(dialogs.first().at(0).toString(), QStringLiteral("FW Versions"));
        QCOMPARE(mBoards[10].writes, 0);
        QCOMPARE(mBoards[11].writes, 0);
    }

    void almostEqualTolerance_data()
    {
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        QTest::addColumn<double>("eps");
        QTest::addColumn<bool>("equal");
        // The difference of 0.5 is far above 0.01 taken as an absolute limit, but only about 0.5%
        // of the values, so the tolerance has to scale with them.
        QTest::newRow("relative") << 100.0 << 100.5 << 0.01 << true;
        QTest::newRow("absolute floor") << 0.1 << 0.2 << 0.01 << false;
        QTest::newRow("nan") << qQNaN() << 1.0 << 0.01 << false;
    }

    void almostEqualTolerance()
    {
        QFETCH(double, a);
        QFETCH(double, b);
        QFETCH(double, eps);
        QFETCH(bool, equal);
        QCOMPARE(Conversions::almostEqual(a, b, eps), equal);
    }

    void detectionTexts()
    {
        QCOMPARE(MotorDetection::detectResultReason(-11, 7.5),
                 QStringLiteral("Detection current was held at your 7.5 A limit and the motor didn't spin up; "
                                "raise the limit to detect, then set it back."));
        // A whole number is printed without decimals: 12.0 becomes "12 A".
        QVERIFY(MotorDetection::detectResultReason(-11, 12.0).contains(QStringLiteral("your 12 A limit")));
        // A code without a text of its own comes back as its number.
        QCOMPARE(MotorDetection::detectResultReason(-70, 0), QStringLiteral("-70"));
        QCOMPARE(MotorDetection::detectResultReason(-50, 0), QStringLiteral("CAN detection timeout"));
    }
};

QTEST_MAIN(TestBoardQueries)
#include "tst_boardqueries.moc"
