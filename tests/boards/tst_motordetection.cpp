/*
 * Runs the blocking motor calls against a scripted peer and checks what the caller gets back,
 * which bytes the board received and what state the session is left in. Setup starts a listening
 * board and builds the peer on it; a case then adds its boards, connects and makes a blocking call
 * that is answered while it waits. Requests are read back from the board's receive log with the
 * CAN wrapper removed, so direct and forwarded ones compare alike. A hook records the battery
 * cut-offs when detection is requested, because they change again before the call returns.
 */
#include "commands.h"
#include "configparams.h"
#include "connectiondefinitions.h"
#include "datatypes.h"
#include "definitionsets.h"
#include "kbytearray.h"
#include "motordetection.h"
#include "multiboardsetup.h"
#include "signalwait.h"

#include "detectionpeer.h"
#include "kelbtestenv.h"
#include "testsession.h"

#include <QtCore/QMap>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QtTest>

#include <memory>

namespace {

// The request that was sent to a board, CAN wrapper removed; -1 as the CAN id
// for the connected board.
struct Sent
{
    int canId = -1;
    QByteArray payload;
};

Sent unwrap(const QByteArray &req)
{
    // A forwarded frame is the command byte, the CAN id and then the inner request. Three bytes is
    // the least that still leaves an inner command; anything shorter, an empty request included,
    // is returned unchanged as one for the connected board.
    if (req.size() >= 3 && quint8(req.at(0)) == COMM_FORWARD_CAN) {
        // For example 22 0a 06 00 00 00 00 becomes id 10 with payload 06 00 00 00 00. The unsigned
        // cast matters: a plain signed char would turn id 255 into -1, the mark of the connected
        // board.
        return {quint8(req.at(1)), req.mid(2)};
    }
    return {-1, req};
}

// The cut-offs a board held when the detection ran.
struct CutoffsAtDetection
{
    // Zero doubles as "not recorded": looking up a board without a snapshot yields this default,
    // which fails the comparison with 6.0.
    double start = 0.0;
    double end = 0.0;
};

}

// The blocking detection helpers, the motor-stop wait and the direction test,
// against the detection peer: one scripted board on loopback TCP that also
// answers for the boards behind it on CAN.
class TestMotorDetection : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mStore;
    ConfigParams mMcDefs;
    ConfigParams mAppDefs;
    // The peer is constructed on a reference to this board, so the board has to exist first and go
    // last. The declaration order gives the same result if the members are destroyed without
    // cleanup having run.
    std::unique_ptr<FakeBoard> mBoard;
    std::unique_ptr<DetectionPeer> mPeer;
    // By CAN id, -1 the connected board.
    QMap<int, CutoffsAtDetection> mCutoffsAtDetection;
    // Board 10 stops acknowledging motor configurations once detection ran.
    bool mBreakWritesAfterDetection = false;

    // Returns the new node by reference so that a case can go on scripting it, for instance its
    // detection result or its fixed replies. The connected board has no CAN id of its own here and
    // takes controller id 3, which is the id the expected reports show.
    DetectionPeer::Node &addBoard(int canId, int major = 7, int minor = 1)
    {
        DetectionPeer::Node &n = mPeer->addNode(canId);
        n.major = major;
        n.minor = minor;
        // 40 and 38 differ both from the 6.0 used while detection runs and from the 34 and 30
        // derived from the battery, so the final value tells which step wrote last.
        n.mc->updateParamDouble(QStringLiteral("l_battery_cut_start"), 40.0);
        n.mc->updateParamDouble(QStringLiteral("l_battery_cut_end"), 38.0);
        n.app->updateParamInt(QStringLiteral("controller_id"), canId < 0 ? 3 : canId);
        // Silent unless a case gives the motor something to say.
        n.motor.answersValues = false;
        return n;
    }

    // Called for requests reaching the peer. It takes the snapshot from all nodes, not just the
    // one addressed, because a single detection request to the connected board must find the
    // cut-offs lowered on the CAN boards too.
    void onPeerRequest(int, int command)
    {
        if (command != COMM_DETECT_ALL_FOC) {
            return;
        }
        for (auto it = mPeer->nodes.cbegin(); it != mPeer->nodes.cend(); ++it) {
            mCutoffsAtDetection[it.key()] = {it->mc->getParamDouble(QStringLiteral("l_battery_cut_start")),
                                             it->mc->getParamDouble(QStringLiteral("l_battery_cut_end"))};
        }
        // The contains check keeps the index operator from adding a board 10 in cases that have
        // none. Breaking the writes at this point lets the lowering succeed and makes just the
        // later restore fail.
        if (mBreakWritesAfterDetection && mPeer->nodes.contains(10)) {
            mPeer->nodes[10].acksMcWrites = false;
        }
    }

    std::unique_ptr<BoardSession> connected() { return CanBusRig::connect(*mBoard); }

    // Connected, with definitions loaded and the connected board's motor
    // configuration held.
    bool ready(BoardSession *k)
    {
        // The steps depend on each other: the firmware version must be in before definitions are
        // loaded, and the definitions before a motor configuration can be decoded. The first step
        // to fail returns false, so callers wrap this in QVERIFY.
        if (!QTest::qWaitFor([k]() { return k->fwRx(); }, 5000)) {
            return false;
        }
        // 7.1 is also the default firmware of addBoard, so the definitions fit the connected board
        // in the cases that use this helper.
        if (!ConnectionDefinitions::loadFw(k, 7, 1)) {
            return false;
        }
        k->commands()->getMcconf();
        return SignalWait::wait(k->mcConfig(), &ConfigParams::updated, 4000);
    }

    // Matches on the first byte after unwrapping, so a command is found whether it went to the
    // connected board or through CAN. The canId in the result tells the two apart, and the log's
    // order is kept.
    QList<Sent> sentWithId(int id) const
    {
        QList<Sent> res;
        for (const QByteArray &req : mBoard->received()) {
            const Sent s = unwrap(req);
            if (!s.payload.isEmpty() && quint8(s.payload.at(0)) == id) {
                res.append(s);
            }
        }
        return res;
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
        mBoard = std::make_unique<FakeBoard>();
        QVERIFY(mBoard->listen());
        mPeer = std::make_unique<DetectionPeer>(*mBoard, mMcDefs, mAppDefs);
        // The hook captures this and touches the members cleared just below. It lives no longer
        // than the peer, which cleanup destroys before the next case.
        mPeer->onRequest = [this](int canId, int command) { onPeerRequest(canId, command); };
        mCutoffsAtDetection.clear();
        mBreakWritesAfterDetection = false;
        // A wait on a signal text that names no signal would only ever end
        // by its time-out.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("No such signal")));
    }

    void cleanup()
    {
        // The peer goes first because it was built on a reference to the board.
        mPeer.reset();
        mBoard.reset();
    }

    // Replies as the board sends them and what each blocking call makes of
    // them; the silent rows wait for the full time-outs.
    void singleMeasurements_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QByteArray>("reply"); // empty: silent
        QTest::addColumn<QString>("expected");

        // After the command byte come big-endian integers: 0x61a8 is 25000, read as 0.025 (divided
        // by 1e6), 0x3039 is 12345, read as 12.345, and 0x3e8 is 1000, read as 1 (both divided by
        // 1e3).
        QTest::newRow("rl") << int(COMM_MEASURE_RL) << QByteArray::fromHex("19000061a800003039000003e8")
                            << QStringLiteral("0.025,12.345,1");
        // The same reply without its last four bytes is still accepted, and the absent third value
        // reads as 0.
        QTest::newRow("rl without ld-lq")
            << int(COMM_MEASURE_RL) << QByteArray::fromHex("19000061a800003039") << QStringLiteral("0.025,12.345,0");
        QTest::newRow("rl silent") << int(COMM_MEASURE_RL) << QByteArray() << QString();
        // 0xc350 is 50000, which divided by 1e7 gives 0.005. Silence is reported as -1 instead.
        QTest::newRow("linkage") << int(COMM_MEASURE_LINKAGE_OPENLOOP) << QByteArray::fromHex("390000c350")
                                 << QStringLiteral("0.005");
        QTest::newRow("linkage silent") << int(COMM_MEASURE_LINKAGE_OPENLOOP) << QByteArray() << QStringLiteral("-1");
        // On the wire the eight table bytes come first and the result byte last; the returned list
        // puts the result in front. That is why the failed row below starts with 3, and why
        // silence gives the single value -10.
        QTest::newRow("hall") << int(COMM_MEASURE_HALL_FOC) << QByteArray::fromHex("1cff0a14ff1e28320000")
                              << QStringLiteral("0,255,10,20,255,30,40,50,0");
        QTest::newRow("hall failed") << int(COMM_MEASURE_HALL_FOC) << QByteArray::fromHex("1c000000000000000003")
                                     << QStringLiteral("3,0,0,0,0,0,0,0,0");
        QTest::newRow("hall silent") << int(COMM_MEASURE_HALL_FOC) << QByteArray() << QStringLiteral("-10");
        // 0x0aba9500 is 180000000 and 0x0f4240 is 1000000, both divided by 1e6, giving offset 180
        // and ratio 1. The last byte is the inverted flag; the fourth expected value is detect_rx,
        // which shows that a reply came.
        QTest::newRow("encoder") << int(COMM_MEASURE_ENCODER) << QByteArray::fromHex("1b0aba9500000f424001")
                                 << QStringLiteral("180,1,1,1");
        // The encoder's own silence costs 50 s and only returns the empty
        // record, so it is left to the record's defaults.
    }

    void singleMeasurements()
    {
        QFETCH(int, id);
        QFETCH(QByteArray, reply);
        QFETCH(QString, expected);

        // Replies exactly as given, silence as an empty one.
        if (!reply.isEmpty()) {
            // The first byte is overwritten with the command under test, so the reply matches the
            // request whatever that byte is in the hex text.
            reply[0] = char(id);
        }
        addBoard(-1).fixedReplies.insert(id, reply);
        auto k = connected();
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);
        mBoard->clearReceived();

        // QString::number keeps six significant digits by default, so tiny floating-point errors
        // from the scaling vanish and the results can be compared as text. An empty list joins to
        // an empty string, the expected result of a silent resistance measurement.
        auto join = [](const auto &list) {
            QStringList parts;
            for (const auto v : list) {
                parts.append(QString::number(v));
            }
            return parts.join(QLatin1Char(','));
        };

        QString got;
        QByteArray request;
        switch (id) {
        case COMM_MEASURE_RL:
            got = join(MotorDetection::measureRLBlocking(k.get()));
            request = QByteArray(1, char(COMM_MEASURE_RL));
            break;
        case COMM_MEASURE_LINKAGE_OPENLOOP:
            got = QString::number(
                MotorDetection::measureLinkageOpenloopBlocking(k.get(), 20.0, 1500.0, 0.02, 0.025, 0.0001));
            // The arguments in order, scaled to integers: 20.0 becomes 20000 (0x4e20), 1500.0
            // becomes 1500000 and 0.02 becomes 20, all by 1e3; 0.025 becomes 25000 by 1e6, and
            // 0.0001 becomes 10000 by 1e8. A changed scale on any field shows up here.
            request = QByteArray::fromHex("390000"
                                          "4e20"
                                          "0016e360"
                                          "00000014"
                                          "000061a8"
                                          "00002710");
            break;
        case COMM_MEASURE_HALL_FOC:
            got = join(MotorDetection::measureHallFocBlocking(k.get(), 15.0));
            request = QByteArray::fromHex("1c00003a98");
            break;
        case COMM_MEASURE_ENCODER: {
            const ENCODER_DETECT_RES res = MotorDetection::measureEncoderBlocking(k.get(), 15.0);
            got = join(QList<double>{res.offset, res.ratio, double(res.inverted), double(res.detect_rx)});
            request = QByteArray::fromHex("1b00003a98");
            break;
        }
        default:
            QFAIL("no such measurement");
        }

        QCOMPARE(got, expected);
        // Comparing with a list of one also proves that the request went out exactly once; a
        // repeat after a time-out would fail the silent rows.
        QCOMPARE(mBoard->received(id), QList<QByteArray>{request});
    }

    void waitMotorStopFollowsTheSpeed_data()
    {
        QTest::addColumn<QList<int>>("rpm"); // empty: the board does not answer
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<int>("reads"); // -1: not checked

        QTest::newRow("already still") << QList<int>{300} << 3000 << true << 1;
        // 3000 and -2000 are both above 600 in magnitude, so the sign must not count. The third
        // reading, -600, ends the wait, which makes the limit inclusive and leaves the 0 unread.
        QTest::newRow("slows down, either direction") << QList<int>{3000, -2000, -600, 0} << 5000 << true << 3;
        // How many polls fit into the time-out depends on timing, so the count is not checked for
        // the rows that fail.
        QTest::newRow("keeps spinning") << QList<int>{5000} << 600 << false << -1;
        QTest::newRow("board silent") << QList<int>{} << 5000 << false << -1;
    }

    void waitMotorStopFollowsTheSpeed()
    {
        QFETCH(QList<int>, rpm);
        QFETCH(int, timeoutMs);
        QFETCH(bool, stopped);
        QFETCH(int, reads);

        DetectionPeer::Motor &motor = addBoard(-1).motor;
        // An empty script means a board that ignores the request, not one that reports zero speed,
        // which would count as stopped.
        motor.answersValues = !rpm.isEmpty();
        for (int each : rpm) {
            motor.erpmScript.append(each);
        }
        auto k = connected();
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);
        mBoard->clearReceived();

        QCOMPARE(MotorDetection::waitMotorStop(k.get(), 600.0, timeoutMs), stopped);
        if (reads >= 0) {
            QCOMPARE(mBoard->receivedCount(COMM_GET_VALUES), reads);
        }
    }

    void directionTestRampsThenStops_data()
    {
        QTest::addColumn<int>("canId");
        QTest::addColumn<double>("duty");

        QTest::newRow("can board forward") << 10 << 0.1;
        QTest::newRow("connected board reverse") << -1 << -0.2;
    }

    void directionTestRampsThenStops()
    {
        QFETCH(int, canId);
        QFETCH(double, duty);

        addBoard(-1);
        addBoard(9);
        addBoard(10);
        auto k = connected();
        QVERIFY(ready(k.get()));
        // The tool was talking to another board; it must get it back.
        // Let the connection settle on it first, so that its own version
        // query is not in flight during the test.
        mBoard->clearReceived();
        k->commands()->setSendCan(true, 9);
        // Both conditions are needed: the count shows that something was forwarded since the log
        // was cleared, and fwRx that a firmware version is held.
        QTRY_VERIFY_WITH_TIMEOUT(mBoard->receivedCount(COMM_FORWARD_CAN) > 0 && k->fwRx(), 5000);
        mBoard->clearReceived();

        QCOMPARE(MultiBoardSetup::testDirection(k.get(), canId, duty, 1000), QStringLiteral("Ok"));

        const QList<Sent> disable = sentWithId(COMM_DISABLE_APP_OUTPUT);
        QCOMPARE(disable.size(), 1);
        // mid(1) drops the command byte. The last four bytes, 0x3e8, are 1000, the number passed
        // to testDirection.
        QCOMPARE(disable.first().payload.mid(1), QByteArray::fromHex("01000003e8"));

        QList<DetectionPeer::SetPoint> duties;
        for (const DetectionPeer::SetPoint &p : std::as_const(mPeer->setPoints)) {
            if (p.command == COMM_SET_DUTY_CYCLE) {
                duties.append(p);
            }
        }
        // Several set points are required so that a jump straight to the full duty does not pass
        // as a ramp.
        QVERIFY(duties.size() >= 5);
        double last = 0.0;
        for (const DetectionPeer::SetPoint &p : std::as_const(duties)) {
            QCOMPARE(p.canId, canId);
            // The product is non-negative when the signs agree or the value is zero: -0.1 against
            // -0.2 gives 0.02. The 1e-5 margins absorb rounding, and comparing magnitudes lets one
            // check serve both directions.
            const double d = p.value;
            // Rises from zero in the direction asked, never past the duty.
            QVERIFY2(d * duty >= 0.0 && qAbs(d) <= qAbs(duty) + 1e-5 && qAbs(d) + 1e-5 >= qAbs(last),
                     qPrintable(QString::number(d)));
            last = d;
        }
        QVERIFY(qAbs(duties.first().value) < qAbs(duty));
        QVERIFY(qAbs(last - duty) < 1e-5);

        // The motor is released on the tested board, after the last duty.
        QTRY_VERIFY_WITH_TIMEOUT(!sentWithId(COMM_SET_CURRENT).isEmpty(), 5000);
        // Taking the last entry of the whole log, not the last zero-current request, proves that
        // nothing followed the release of the motor.
        const Sent stop = unwrap(mBoard->received().last());
        QCOMPARE(stop.canId, canId);
        QCOMPARE(stop.payload, QByteArray::fromHex("0600000000"));

        // Forwarding must be back on and aimed at board 9, although the test addressed another
        // board in between.
        QVERIFY(k->commands()->getSendCan());
        QCOMPARE(k->commands()->getCanSendId(), 9);
        QVERIFY(!k->isIgnoringCanChanges());
    }

    void directionTestRefusesOldFirmware()
    {
        addBoard(-1);
        addBoard(10, 5, 2);
        auto k = connected();
        QVERIFY(ready(k.get()));
        mBoard->clearReceived();

        // The spy must be attached before the call, since the dialog signal is emitted while the
        // call runs.
        QSignalSpy dialogs(k.get(), &BoardSession::messageDialog);
        QCOMPARE(MultiBoardSetup::testDirection(k.get(), 10, 0.1, 1000), QStringLiteral("FW not up to date"));
        QCOMPARE(dialogs.count(), 1);
        QCOMPARE(dialogs.first().at(0).toString(), QStringLiteral("FW Versions"));
        QCOMPARE(dialogs.first().at(1).toString(),
                 QStringLiteral("All Kelbs must have the latest firmware to perform this operation."));
        // Neither a duty nor a current request may have gone out: the refusal has to come before
        // the motor is touched.
        QVERIFY(sentWithId(COMM_SET_DUTY_CYCLE).isEmpty());
        QVERIFY(sentWithId(COMM_SET_CURRENT).isEmpty());
        QVERIFY(!k->commands()->getSendCan());
        QVERIFY(!k->isIgnoringCanChanges());
    }

    void directionTestNoticesTheLinkClosing()
    {
        addBoard(-1);
        addBoard(10);
        auto k = connected();
        QVERIFY(ready(k.get()));

        QList<QByteArray> out;
        // Listens on the command side because the board cannot receive anything once the port is
        // closed, while the request can still be seen leaving here.
        connect(k->commands(), &Commands::dataToSend, this, [&out](QByteArray &data) { out.append(data); });
        // Fires while testDirection is waiting, well inside the 5000 given to it. The session is
        // the timer's context, so the callback is dropped if the session is gone first.
        QTimer::singleShot(400, k.get(), [&k]() { k->disconnectPort(); });

        QCOMPARE(MultiBoardSetup::testDirection(k.get(), 10, 0.1, 5000), QStringLiteral("Kelb disconnected."));
        // The zero-current request still goes out to the tested board.
        QVERIFY(!out.isEmpty());
        QCOMPARE(out.last(), QByteArray::fromHex("220a0600000000"));
        QVERIFY(!k->commands()->getSendCan());
        QVERIFY(!k->isIgnoringCanChanges());
    }

    // The cut-offs are lowered for the run; after it a known battery sets
    // them, and whatever else happened every board gets back the cut-offs
    // it held before.
    void detectionCutoffs_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("batteryType");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("cutStart");
        QTest::addColumn<double>("cutEnd");

        // Type 0 with 10 cells gives 3.4 V and 3.0 V per cell, so 34 and 30. The other two rows
        // expect the 40 and 38 that addBoard set: one because detection failed, the other because
        // type 2 yields no cut-offs even though detection succeeded.
        QTest::newRow("success, set from the battery")
            << 0 << 0 << QStringLiteral("Success!\n\nKELB ID            : 3\n") << 34.0 << 30.0;
        QTest::newRow("detection failed")
            << -10 << 0 << QStringLiteral("Detection failed. Reason:\nFlux linkage detection failed") << 40.0 << 38.0;
        QTest::newRow("unknown battery") << 0 << 2 << QStringLiteral("Success!\n\nKELB ID            : 3\n") << 40.0
                                         << 38.0;
    }

    void detectionCutoffs()
    {
        QFETCH(int, result);
        QFETCH(int, batteryType);
        QFETCH(QString, text);
        QFETCH(double, cutStart);
        QFETCH(double, cutEnd);

        for (int id : {-1, 10}) {
            DetectionPeer::Node &n = addBoard(id);
            n.mc->updateParamEnum(QStringLiteral("si_battery_type"), batteryType);
            n.mc->updateParamInt(QStringLiteral("si_battery_cells"), 10);
        }
        // The connected board alone is given a result, as the detection request goes to it and
        // covers the boards on CAN.
        mPeer->nodes[-1].detectAllResult = result;
        auto k = connected();
        QVERIFY(ready(k.get()));

        const QString got
            = MotorDetection::detectAllFocKeepingCutoffs(k.get(), {10}, false, 1.0, 10.0, 30.0, 700.0, 4000.0, true);
        // Just the beginning is compared, because a successful report goes on with measured
        // values.
        QVERIFY2(got.startsWith(text), qPrintable(got));
        for (int id : {-1, 10}) {
            const ConfigParams *mc = mPeer->nodes[id].mc.get();
            QCOMPARE(mCutoffsAtDetection.value(id).start, 6.0);
            QCOMPARE(mCutoffsAtDetection.value(id).end, 6.0);
            QVERIFY(qAbs(mc->getParamDouble(QStringLiteral("l_battery_cut_start")) - cutStart) < 1e-3);
            QVERIFY(qAbs(mc->getParamDouble(QStringLiteral("l_battery_cut_end")) - cutEnd) < 1e-3);
        }
        QVERIFY(!k->commands()->getSendCan());
        QVERIFY(!k->isIgnoringCanChanges());
    }

    void detectionNotRunWhenCutoffsCannotBeLowered()
    {
        // The connected board would report success, so an empty result can come only from stopping
        // before detection. Board 10 with firmware 5.2 is what prevents the lowering.
        addBoard(-1).detectAllResult = 0;
        addBoard(10, 5, 2);
        auto k = connected();
        QVERIFY(ready(k.get()));

        QSignalSpy dialogs(k.get(), &BoardSession::messageDialog);
        QCOMPARE(MotorDetection::detectAllFocKeepingCutoffs(k.get(), {10}, false, 1.0, 10.0, 30.0, 700.0, 4000.0, true),
                 QString());
        QVERIFY(sentWithId(COMM_DETECT_ALL_FOC).isEmpty());
        QVERIFY(sentWithId(COMM_DISABLE_APP_OUTPUT).isEmpty());
        QCOMPARE(dialogs.count(), 1);
        QCOMPARE(dialogs.first().at(0).toString(), QStringLiteral("FW Versions"));
        QVERIFY(!k->commands()->getSendCan());
    }

    void detectionWarnsWhenCutoffsCannotBeRestored()
    {
        addBoard(-1).detectAllResult = -1;
        addBoard(10);
        mBreakWritesAfterDetection = true;
        auto k = connected();
        QVERIFY(ready(k.get()));

        // Must be set up before the call. It also makes the warning mandatory: Qt Test fails the
        // case if the message does not appear.
        QTest::ignoreMessage(QtWarningMsg, "Could not restore the battery cutoffs after detection");
        QCOMPARE(MotorDetection::detectAllFocKeepingCutoffs(k.get(), {10}, false, 1.0, 10.0, 30.0, 700.0, 4000.0, true),
                 QStringLiteral("Detection failed. Reason:\nPersistent fault, check realtime data page"));
        // A board that cannot be restored must not stop the others: the connected board is back at
        // 40 while board 10 stays at the lowered 6.0. The returned text remains the detection's
        // own reason.
        QCOMPARE(mPeer->nodes[-1].mc->getParamDouble(QStringLiteral("l_battery_cut_start")), 40.0);
        QCOMPARE(mPeer->nodes[10].mc->getParamDouble(QStringLiteral("l_battery_cut_start")), 6.0);
        QVERIFY(!k->commands()->getSendCan());
        QVERIFY(!k->isIgnoringCanChanges());
    }
};

// The moc include that follows is needed because a class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_MAIN(TestMotorDetection)
#include "tst_motordetection.moc"
