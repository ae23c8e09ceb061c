/*
 * Runs sweeps of duty, current and ERPM against a scripted board over a TCP link and checks the
 * exact motor commands that reach it, the samples recorded from its replies, and the release of
 * the motor. The tests set the clock and call tick() themselves, so which step is due depends on
 * chosen milliseconds and not on machine speed. Commands travel asynchronously: a test first
 * settles the link with a marker, then reads or clears what the board received. The expected
 * values are the raw integers of the wire format.
 */
#include "commands.h"
#include "definitionsets.h"
#include "experimentsweep.h"
#include "fakeboard.h"
#include "kbytearray.h"
#include "kelbtestenv.h"
#include "testsession.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QTimer>
#include <QtTest/QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Realtime values as a board sends them: temperatures and voltage in tenths,
// currents in hundredths, duty in thousandths.
QByteArray valuesReply()
{
    // The reply carries no field names or lengths, so order and width of every append must match
    // what the decoder reads; one wrong width shifts all later fields. The last three values come
    // back as the separate FET temperatures, 403 as 40.3.
    KByteArray vb;
    vb.appendUint8(COMM_GET_VALUES);
    vb.appendInt16(412);    // temp_mos 41.2
    vb.appendInt16(559);    // temp_motor 55.9
    vb.appendInt32(2345);   // current_motor 23.45
    vb.appendInt32(1250);   // current_in 12.5
    vb.appendInt32(0);      // id
    vb.appendInt32(0);      // iq
    vb.appendInt16(456);    // duty 0.456
    vb.appendInt32(-12000); // rpm
    vb.appendInt16(480);    // v_in 48.0
    vb.append(QByteArray(6 * 4 + 1, '\0'));
    vb.appendInt32(0); // position
    vb.appendUint8(0); // controller id
    vb.appendInt16(401);
    vb.appendInt16(402);
    vb.appendInt16(403);
    return vb;
}

// The motor commands a board received, as "id:value" (duty x 100000,
// current x 1000, ERPM).
QStringList motorCommands(const FakeBoard &board)
{
    // Other traffic, such as the settle marker, is filtered out, so a test can compare the whole
    // list. Each motor command is one id byte followed by a big-endian 32-bit integer: duty 0.5
    // arrives as 50000 and reads "5:50000".
    QStringList out;
    for (const QByteArray &r : board.received()) {
        const int id = quint8(r.at(0));
        if (id == COMM_SET_DUTY_CYCLE || id == COMM_SET_CURRENT || id == COMM_SET_RPM) {
            out.append(QStringLiteral("%1:%2").arg(id).arg(qFromBigEndian<qint32>(r.constData() + 1)));
        }
    }
    return out;
}

bool waitFor(const std::function<bool()> &done, int ms = 10000)
{
    // qWait keeps the event loop running between checks, which the socket and its signals need in
    // order to make progress.
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QTest::qWait(5);
    }
    // Asked once more after the loop, so a condition met during the last wait still counts as
    // success.
    return done();
}

// A connection to a scripted board that reads as a controller of the tool's
// own firmware and answers realtime requests, and a sweep on a clock the test
// sets.
struct Rig
{
    // Members are destroyed in reverse order: the session goes before the board it talks to, and
    // the settings directory outlives both. A test declares its sweep after the rig, so the sweep
    // is gone before the session and the clock it uses.
    std::unique_ptr<QTemporaryDir> settings = kelbtest::freshSettings();
    FakeBoard board;
    std::unique_ptr<BoardSession> k;
    // Sweep clock in milliseconds; it moves only when a test assigns it.
    qint64 now = 0;

    bool connect(FakeBoard &to)
    {
        // The replies are in place before the link opens, because the session asks for the
        // firmware version on connecting and success here means that answer has arrived.
        const auto fw = DefinitionSets::toolFwVersion();
        to.setReply(COMM_GET_FW_VERSION, kelbtest::fwReply(fw.first, fw.second));
        to.setReply(COMM_GET_VALUES, valuesReply());
        if (!to.listen()) {
            return false;
        }
        testsession::connectTcp(k.get(), to.port());
        return waitFor([&] { return k->fwRx(); });
    }

    bool start()
    {
        // The session exists only from here on, so start() has to come before attach(), which
        // hands its pointer to the sweep.
        k = testsession::make();
        return connect(board);
    }

    void attach(ExperimentSweep &sweep)
    {
        // With the timer stopped, the test's own tick() calls are the only ones; a stray timer
        // tick would add commands to the expected lists. The clock reads this rig through its
        // pointer, so the rig must stay where it is while the sweep lives.
        sweep.sampleTimer()->stop();
        sweep.setClock([this] { return now; });
        sweep.setKelb(k.get());
    }

    // Every command written so far has reached the board: a marker sent
    // after them has, as the link keeps their order.
    bool settle(FakeBoard &on)
    {
        // The number makes each marker unique, so one left in the received list by an earlier call
        // cannot satisfy this one.
        const QByteArray marker = "settled " + QByteArray::number(++settles);
        k->commands()->sendCustomAppData(marker);
        return waitFor(
            [&] {
                const QList<QByteArray> received = on.received();
                // Compared by its end, since the packet has other bytes ahead of the marker text.
                return std::any_of(received.cbegin(), received.cend(),
                                   [&](const QByteArray &r) { return r.endsWith(marker); });
            },
            15000);
    }
    int settles = 0;
};

} // namespace

// The slots share no state: each builds its own sweep, and its own rig where it needs a
// connection.
class TestExperimentSweep : public QObject
{
    Q_OBJECT

private slots:
    void sweepsSend_data()
    {
        // One row gives a sweep, the tick times in milliseconds after its start, and the commands
        // expected from those ticks. A tick while idle sends nothing, so the list can be shorter
        // than the ticks.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<double>>("range"); // from, to, step, step time
        QTest::addColumn<bool>("keep");
        QTest::addColumn<QList<int>>("ticks");
        QTest::addColumn<QStringList>("sent"); // before the closing Stop
        QTest::addColumn<int>("modeAfter");

        // From 0 to 5 A by 2 A each second makes 2.5 steps, so the sweep lasts 2.5 s: 4 A is still
        // sent at 2499, the zero current comes at 2500, and the tick at 2600 adds nothing.
        const QList<double> current{0, 5, 2, 1};
        QTest::newRow("current, last step cut short")
            << 2 << current << false << QList<int>{0, 999, 1000, 2000, 2499, 2500, 2600}
            << QStringList{"6:0", "6:0", "6:2000", "6:4000", "6:4000", "6:0"} << 0;
        // The step is given as positive even when the range falls; the direction comes from the
        // two ends. Ticks lie 1 ms off the step boundaries.
        QTest::newRow("duty stepping down")
            << 1 << QList<double>{0.5, 0.1, 0.1, 1} << false << QList<int>{0, 1001, 2001, 3001, 3999, 4001, 4100}
            << QStringList{"5:50000", "5:40000", "5:30000", "5:20000", "5:20000", "6:0"} << 0;
        // The sweep ends at 2000 ms, where the end speed of 8000 replaces the last step. Mode 4 is
        // the hold, and each later tick sends the speed again.
        QTest::newRow("erpm keeping the end speed")
            << 3 << QList<double>{0, 1000, 500, 1} << true << QList<int>{0, 1500, 2000, 2040, 9000}
            << QStringList{"8:0", "8:500", "8:8000", "8:8000", "8:8000"} << 4;
        QTest::newRow("erpm released at the end")
            << 3 << QList<double>{0, 1000, 500, 1} << false << QList<int>{0, 1500, 2000, 2040}
            << QStringList{"8:0", "8:500", "6:0"} << 0;
        // At the start -0.9 goes out as 0, where rounding would give -1. One second later -0.9 -
        // 333.3 = -334.2 goes out as -334. The sweep is not over by then, so the mode stays 3.
        QTest::newRow("erpm step truncated toward zero") << 3 << QList<double>{-0.9, -1000.9, 333.3, 1} << false
                                                         << QList<int>{0, 1000} << QStringList{"8:0", "8:-334"} << 3;

        // Nothing sound to send: zero current at the first tick.
        QTest::newRow("step 0") << 2 << QList<double>{0, 5, 0, 1} << false << QList<int>{0, 100} << QStringList{"6:0"}
                                << 0;
        QTest::newRow("step time 0") << 2 << QList<double>{0, 5, 2, 0} << false << QList<int>{0, 100}
                                     << QStringList{"6:0"} << 0;
        QTest::newRow("from equals to") << 1 << QList<double>{0.3, 0.3, 0.1, 1} << false << QList<int>{0, 100}
                                        << QStringList{"6:0"} << 0;
        QTest::newRow("not a number") << 1 << QList<double>{std::nan(""), 0.3, 0.1, 1} << false << QList<int>{0}
                                      << QStringList{"6:0"} << 0;
        QTest::newRow("erpm step 0 does not hold")
            << 3 << QList<double>{0, 1000, 0, 1} << true << QList<int>{0, 100} << QStringList{"6:0"} << 0;
        QTest::newRow("idle") << 0 << current << false << QList<int>{0, 1000} << QStringList() << 0;
    }

    void sweepsSend()
    {
        QFETCH(int, mode);
        QFETCH(QList<double>, range);
        QFETCH(bool, keep);
        QFETCH(QList<int>, ticks);
        QFETCH(QStringList, sent);
        QFETCH(int, modeAfter);

        Rig rig;
        QVERIFY(rig.start());
        ExperimentSweep sweep;
        rig.attach(sweep);
        QSignalSpy progress(&sweep, &ExperimentSweep::progressChanged);

        ExperimentSweep::Settings s;
        const ExperimentSweep::Range r{range.at(0), range.at(1), range.at(2), range.at(3)};
        // All three kinds get the same range; the run call below alone decides which one is used.
        s.duty = s.current = s.rpm = r;
        s.rpmEnd = 8000;
        s.keepEndRpm = keep;
        sweep.setSettings(s);
        rig.now = 5000; // the sweep clock counts from the run
        switch (mode) {
        case 1:
            sweep.runDuty();
            break;
        case 2:
            sweep.runCurrent();
            break;
        case 3:
            sweep.runRpm();
            break;
        }
        // Whatever was sent up to the run must have arrived before the list is cleared, or it
        // would turn up among the commands of the ticks.
        QVERIFY(rig.settle(rig.board));
        rig.board.clearReceived();

        for (int t : ticks) {
            rig.now = 5000 + t;
            sweep.tick();
        }
        QCOMPARE(int(sweep.mode()), modeAfter);
        QVERIFY(rig.settle(rig.board));
        QCOMPARE(motorCommands(rig.board), sent);
        // Progress stays below 100 even for rows whose sweep ends by itself; the explicit stop()
        // further down is what reports 100.
        for (const QList<QVariant> &p : progress) {
            QVERIFY(p.at(0).toInt() >= 0 && p.at(0).toInt() < 100);
        }

        // Stop releases the motor whatever the state and fills the bar.
        rig.board.clearReceived();
        // Cleared so that the single entry expected next can only come from stop().
        progress.clear();
        sweep.stop();
        QCOMPARE(int(sweep.mode()), 0);
        QCOMPARE(progress.size(), 1);
        QCOMPARE(progress.at(0).at(0).toInt(), 100);
        QVERIFY(rig.board.waitForReceived(1));
        QCOMPARE(motorCommands(rig.board), QStringList{"6:0"});
    }

    void repliesBecomeRows()
    {
        Rig rig;
        QVERIFY(rig.start());
        ExperimentSweep sweep;
        rig.attach(sweep);

        // Idle: a reply adds nothing.
        rig.k->commands()->getValues();
        QVERIFY(rig.board.waitForReceived(1));
        // A while for a row that must not come of its reply.
        QTest::qWait(100);
        QVERIFY(sweep.samples().isEmpty());

        // The run starts at 1000 and the reply to the tick is received with the clock at 1250,
        // which gives the first row a time of 0.25 s.
        QSignalSpy added(&sweep, &ExperimentSweep::sampleAdded);
        rig.now = 1000;
        sweep.runCurrent();
        rig.now = 1250;
        sweep.tick();
        QVERIFY(added.wait());
        rig.now = 1500;
        // Emitted directly, without a request from the sweep: during a run any values that arrive
        // become a row, here at 0.5 s.
        emit rig.k->commands()->valuesReceived(MC_VALUES(), 0xFFFFFFFF); // someone else's poll

        const ExperimentSamples &s = sweep.samples();
        QCOMPARE(s.size(), 2);
        // One row is one entry in every series, so the same index has to mean the same moment in
        // all of them.
        for (const QList<double> *series : {&s.time, &s.currentIn, &s.currentMotor, &s.voltageIn, &s.power, &s.erpm,
                                            &s.tempFet, &s.tempFet1, &s.tempFet2, &s.tempFet3, &s.tempMotor, &s.duty}) {
            QCOMPARE(series->size(), 2);
        }
        QCOMPARE(s.time.at(0), 0.25);
        QCOMPARE(s.currentIn.at(0), 12.5);
        QCOMPARE(s.currentMotor.at(0), 23.45);
        QCOMPARE(s.voltageIn.at(0), 48.0);
        // Power is input current times input voltage, 600 W here; the motor current plays no part.
        QCOMPARE(s.power.at(0), 12.5 * 48.0);
        QCOMPARE(s.erpm.at(0), -12000.0);
        QCOMPARE(s.tempFet.at(0), 41.2);
        QCOMPARE(s.tempFet3.at(0), 40.3);
        QCOMPARE(s.tempMotor.at(0), 55.9);
        // Duty is recorded in percent: 456 on the wire is 0.456, stored as 45.6.
        QCOMPARE(s.duty.at(0), 45.6);
        QCOMPARE(s.time.at(1), 0.5);

        // A new run starts an empty recording; a stopped one keeps its rows.
        sweep.stop();
        emit rig.k->commands()->valuesReceived(MC_VALUES(), 0xFFFFFFFF);
        QCOMPARE(sweep.samples().size(), 2);
        sweep.runDuty();
        QVERIFY(sweep.samples().isEmpty());
    }

    void closedLinkEndsTheHold()
    {
        Rig rig;
        QVERIFY(rig.start());
        ExperimentSweep sweep;
        rig.attach(sweep);
        ExperimentSweep::Settings s;
        s.rpm = {0, 1000, 500, 1};
        s.keepEndRpm = true;
        s.rpmEnd = 8000;
        sweep.setSettings(s);
        // The range takes two seconds (two steps of 500, one second each), so one tick three
        // seconds after the run is past the end and enters the hold.
        auto holdEnd = [&] {
            sweep.runRpm();
            rig.now += 3000;
            sweep.tick();
            return sweep.mode() == ExperimentSweep::HoldEndRpm;
        };

        // The connection's notice ends the hold.
        QVERIFY(holdEnd());
        // The notice comes through the event loop after disconnectPort() has returned, which is
        // why it is waited for.
        QSignalSpy port(rig.k.get(), &BoardSession::portConnectedChanged);
        rig.k->disconnectPort();
        QVERIFY(port.wait());
        QCOMPARE(sweep.mode(), ExperimentSweep::Idle);

        // A board connected later receives nothing of it.
        FakeBoard later;
        // The same session connects to the second board while the sweep is still attached to it,
        // so a hold that had survived would send its speed there.
        QVERIFY(rig.connect(later));
        later.clearReceived();
        rig.now += 1000;
        sweep.tick();
        QVERIFY(rig.settle(later));
        QVERIFY(motorCommands(later).isEmpty());

        // A tick between the close and the notice sends nothing either.
        QVERIFY(holdEnd());
        rig.k->disconnectPort();
        // No event has been processed since the close, so tick() has to notice the closed link by
        // itself.
        sweep.tick();
        QCOMPARE(sweep.mode(), ExperimentSweep::Idle);
    }

    void destroyedMidSweepReleasesMotor()
    {
        Rig rig;
        QVERIFY(rig.start());
        auto sweep = std::make_unique<ExperimentSweep>();
        rig.attach(*sweep);
        sweep->runDuty();
        sweep->tick();
        QVERIFY(rig.settle(rig.board));
        // Cleared after settling, so the zero current found below can only come from the
        // destructor. It also shows the run was still active after its first tick, as an idle
        // sweep sends nothing when destroyed.
        rig.board.clearReceived();
        sweep.reset();
        QVERIFY(rig.settle(rig.board));
        QCOMPARE(motorCommands(rig.board), QStringList{"6:0"});

        // Idle at destruction: nothing.
        auto idle = std::make_unique<ExperimentSweep>();
        rig.attach(*idle);
        rig.board.clearReceived();
        idle.reset();
        QVERIFY(rig.settle(rig.board));
        QVERIFY(motorCommands(rig.board).isEmpty());
    }

    void withoutConnection()
    {
        // No connection object: every operation runs and nothing breaks.
        auto sweep = std::make_unique<ExperimentSweep>();
        sweep->sampleTimer()->stop();
        sweep->runRpm();
        // Called directly in place of a reply; the run counts as active without a connection, so a
        // row is added. The next tick finds no link and goes idle.
        sweep->valuesReceived(MC_VALUES(), 0);
        QCOMPARE(sweep->samples().size(), 1);
        sweep->tick();
        QCOMPARE(sweep->mode(), ExperimentSweep::Idle);
        sweep->runCurrent();
        sweep->stop();
        sweep->runDuty();
        // Destroyed during a run, so the release of the motor is also tried with no connection.
        sweep.reset();

        // The sample timer runs from construction at 40 ms.
        ExperimentSweep timed;
        QVERIFY(timed.sampleTimer()->isActive());
        QCOMPARE(timed.sampleTimer()->interval(), 40);
        timed.setSampleInterval(250);
        QCOMPARE(timed.sampleTimer()->interval(), 250);
    }
};

// The generated main runs the private slots in declared order, with sweepsSend_data supplying the
// rows of sweepsSend. The moc file is included below because the Q_OBJECT class is declared in
// this source file and not in a header.
QTEST_MAIN(TestExperimentSweep)
#include "tst_experimentsweep.moc"
