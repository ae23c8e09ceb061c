/*
 * Takes MotorDetect through its measurements and its configuration write, checking both what it
 * reports and what went over the link. init() builds a new bus for each test; connectBus() puts
 * scripted nodes behind a fake board, connects a session and logs outgoing data in mSent. A test
 * sets a node's motor figures, starts a step, which returns at once, and waits for stepDone with
 * waitStep(). Order matters: flux needs resistance and inductance, and write() needs flux as well.
 * The peer's nodes keep their own configurations and write counts, which show which board was
 * really touched.
 */
#include "commands.h"
#include "configparams.h"
#include "connectiondefinitions.h"
#include "detectionpeer.h"
#include "kbytearray.h"
#include "motordetect.h"
#include "signalwait.h"
#include "simpeer.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QRegularExpression>
#include <QtTest/QtTest>

#include <memory>

namespace {

// What the link carried, CAN wrapper kept.
struct SentLog
{
    QList<QByteArray> all;
    // Finds a command whether it was sent directly or forwarded, and returns the whole frame so
    // the caller can still see where it went.
    QList<QByteArray> withId(int id) const
    {
        QList<QByteArray> res;
        for (const QByteArray &d : all) {
            // A forwarded frame is the wrapper byte, the node id, then the command, so 22 05 06
            // has its command at index 2. The size check below skips frames that end before it.
            const int at = !d.isEmpty() && quint8(d.at(0)) == COMM_FORWARD_CAN ? 2 : 0;
            if (d.size() > at && quint8(d.at(at)) == id) {
                res.append(d);
            }
        }
        return res;
    }
};

struct StepEnd
{
    QString step;
    bool ok = false;
    QString error;
};

}

// The step-by-step motor measurement and its write, against scripted boards
// with scripted motors on a CAN bus behind one fake board.
class TestMotorDetect : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mStore;
    ConfigParams mMcDefs;
    ConfigParams mAppDefs;
    // The peer works on the board by reference and the session talks to both, so they are built in
    // this order and torn down in reverse.
    std::unique_ptr<FakeBoard> mBoard;
    std::unique_ptr<DetectionPeer> mPeer;
    std::unique_ptr<BoardSession> mKelb;
    SentLog mSent;

    // The connected board and nodes 3 and 5 behind it; definitions loaded.
    bool connectBus()
    {
        mBoard = std::make_unique<FakeBoard>();
        if (!mBoard->listen()) {
            return false;
        }
        mPeer = std::make_unique<DetectionPeer>(*mBoard, mMcDefs, mAppDefs);
        // Node -1 is the connected board itself. The nodes exist before the session connects, so
        // its first requests already find them.
        mPeer->addNode(-1);
        mPeer->addNode(3);
        mPeer->addNode(5);
        mKelb = CanBusRig::connect(*mBoard);
        if (!QTest::qWaitFor([this]() { return mKelb->fwRx(); }, 5000)) {
            return false;
        }
        if (!ConnectionDefinitions::loadFw(mKelb.get(), 7, 1)) {
            return false;
        }
        mKelb->commands()->getMcconf();
        if (!SignalWait::wait(mKelb->mcConfig(), &ConfigParams::updated, 4000)) {
            return false;
        }
        // Connected after the setup traffic, so a test's log holds only requests made from here
        // on.
        connect(mKelb->commands(), &Commands::dataToSend, this, [this](QByteArray &d) { mSent.all.append(d); });
        mSent.all.clear();
        return true;
    }

    // Runs an event loop until stepDone arrives or the time is up. True means only that the step
    // ended; whether it succeeded is in end->ok. Start the step directly before calling this,
    // since a stepDone emitted earlier goes unseen.
    static bool waitStep(MotorDetect &md, StepEnd *end, int timeoutMs = 10000)
    {
        return SignalWait::run(timeoutMs,
                               [&](SignalWait::Control &control) {
                                   // The context object as receiver ties the connection to its
                                   // lifetime instead of md's, as the lambda writes through
                                   // pointers and references belonging to this call.
                                   QObject::connect(&md, &MotorDetect::stepDone, control.context(),
                                                    [&](const QString &step, bool ok, const QString &error) {
                                                        *end = {step, ok, error};
                                                        control.finish();
                                                    });
                               })
            == SignalWait::Ending::Finished;
    }

    bool measureRL(MotorDetect &md)
    {
        StepEnd end;
        // A refused start ends the chain at once instead of sitting out the wait's timeout.
        return md.measureRL() && waitStep(md, &end) && end.ok;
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
        mSent.all.clear();
        QVERIFY(connectBus());
        // Qt only warns when a string-based connect names a missing signal; this makes it a
        // failure. The pattern is dropped after each test function, so it is set here every time.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("No such signal")));
    }

    void cleanup()
    {
        // The session goes first, while the board it is connected to still exists, and the board
        // last because the peer refers to it.
        mKelb.reset();
        mPeer.reset();
        mBoard.reset();
    }

    void freshObjectHoldsNothing()
    {
        MotorDetect md;
        const QVariantMap r = md.results();
        // The keys are present from the start with zero or empty values, so readers need not test
        // for them.
        QCOMPARE(r.size(), 12);
        QCOMPARE(r.value("r").toDouble(), 0.0);
        QVERIFY(r.value("fluxRuns").toList().isEmpty());
        QVERIFY(!r.value("hallOk").toBool());
        QVERIFY(md.derived().isEmpty());
        QVERIFY(!md.measureRL()); // no board
        md.setKelb(mKelb.get());
        QVERIFY(!md.measureFlux()); // no R and L yet
        // Both refusals were decided without asking the board anything.
        QVERIFY(mSent.all.isEmpty());
    }

    // Each step on the connected board and on node 5 over CAN: the requests
    // go to the target only, and the forwarding in force before comes back.
    void stepsReachTheTarget_data()
    {
        QTest::addColumn<int>("target");
        QTest::newRow("connected board") << -1;
        QTest::newRow("node 5") << 5;
    }

    void stepsReachTheTarget()
    {
        QFETCH(int, target);
        // The tool was talking to node 3.
        mKelb->commands()->setSendCan(true, 3);
        mSent.all.clear();
        // The boards not measured would give other figures.
        mPeer->nodes[3].motor.r = 0.2;
        // With 0.2 in place of the target's 0.05 resistance, ki would come out as 400 instead of
        // 100, so measuring the wrong board shows.
        if (target == 5) {
            mPeer->nodes[-1].motor.r = 0.2;
        }
        mPeer->nodes[target].motor.fluxReplies = {0.010, 0.012, 0.011};

        MotorDetect md;
        md.setKelb(mKelb.get());
        md.setTarget(target);
        QVERIFY(measureRL(md));
        const QVariantMap derived = md.derived();
        // Both gains come from the bandwidth of 2000: kp is 5e-5 * 2000 = 0.1 and ki is 0.05 *
        // 2000 = 100.
        QVERIFY(qAbs(derived.value("kp").toDouble() - 0.1) < 1e-9);
        QVERIFY(qAbs(derived.value("ki").toDouble() - 100.0) < 1e-6);
        QCOMPARE(derived.value("bandwidth").toDouble(), 2000.0);
        QVERIFY(mKelb->commands()->getSendCan());
        QCOMPARE(mKelb->commands()->getCanSendId(), 3);

        QElapsedTimer clock;
        clock.start();
        StepEnd end;
        QVERIFY(md.measureFlux());
        QVERIFY(!md.measureHalls()); // one step at a time
        QVERIFY(waitStep(md, &end));
        QVERIFY(end.ok);
        QVERIFY(clock.elapsed() >= 1000); // two pauses between three runs
        const QVariantMap r = md.results();
        // 0.011 is both the mean and the median of the three replies. They spread over 0.002,
        // about 18% of it, which is enough to be flagged as scattered.
        QCOMPARE(r.value("fluxLinkage").toDouble(), 0.011);
        QVERIFY(r.value("fluxScattered").toBool());
        QCOMPARE(mPeer->fluxRequestRL.size(), 3);
        for (const auto &rl : std::as_const(mPeer->fluxRequestRL)) {
            // Every run must be asked with the resistance and inductance just measured.
            QCOMPARE(rl, qMakePair(0.05, 5e-5));
        }

        QVERIFY(md.measureHalls());
        QVERIFY(waitStep(md, &end));
        QVERIFY(end.ok);
        QCOMPARE(md.results().value("hallTable").toList().size(), 8);

        // Every motor request went to the target.
        const QByteArray prefix = target < 0 ? QByteArray() : QByteArray::fromHex("2205");
        for (int id : {int(COMM_MEASURE_RL), int(COMM_MEASURE_LINKAGE_OPENLOOP), int(COMM_MEASURE_HALL_FOC)}) {
            const QList<QByteArray> sent = mSent.withId(id);
            QVERIFY(!sent.isEmpty());
            for (const QByteArray &d : sent) {
                // withId() also finds requests sent to the wrong board, so they fail here. For the
                // connected board the first byte must be the command, meaning no wrapper.
                QVERIFY2(target < 0 ? quint8(d.at(0)) == id : d.startsWith(prefix), d.toHex().constData());
            }
        }
        QVERIFY(mKelb->commands()->getSendCan());
        QCOMPARE(mKelb->commands()->getCanSendId(), 3);
        QVERIFY(!mKelb->canTmpOverrideActive());
    }

    void failedSteps_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("error");

        QTest::newRow("rl") << "rl"
                            << "The measurement failed: is the motor connected?";
        QTest::newRow("flux") << "flux"
                              << "The measurement failed: the motor did not spin up";
        QTest::newRow("flux held at the limit")
            << "held"
            << "Detection current was held at your 2.0 A limit and the motor didn't spin up; raise "
               "the limit to detect, then set it back.";
        QTest::newRow("second flux run zero") << "second"
                                              << "The measurement failed: the motor did not spin up";
        QTest::newRow("halls") << "halls"
                               << "The halls were not found: with a sensorless motor that is expected; otherwise "
                                  "check the hall plug";
    }

    void failedSteps()
    {
        QFETCH(QString, step);
        QFETCH(QString, error);

        DetectionPeer::Motor &motor = mPeer->nodes[-1].motor;
        motor.r = 0.1;
        mPeer->nodes[-1].mc->updateParamDouble(QStringLiteral("l_current_max"), 2.0);
        MotorDetect md;
        md.setKelb(mKelb.get());
        if (step != "rl") {
            // Needs the working motor set above; the failure is scripted only afterwards, so it
            // hits the step under test and not this preparation.
            QVERIFY(measureRL(md));
        }
        StepEnd end;
        if (step == "rl") {
            motor.r = 0.0;
            QVERIFY(md.measureRL());
        } else if (step == "halls") {
            motor.hallRes = 2;
            QVERIFY(md.measureHalls());
        } else {
            // The "second" row gives one good run and then a zero; the other flux rows fail on
            // their first run.
            motor.fluxReplies = step == "second" ? QList<double>{0.01, 0.0} : QList<double>{0.0};
            if (step == "held") {
                // At 0.1 resistance this budget allows sqrt(100 / (1.5 * 0.1)), about 25.8 A, far
                // above the 2.0 A limit. The limit is then what holds the current down, and the
                // error says so.
                md.setMaxPowerLoss(100.0);
            }
            QVERIFY(md.measureFlux());
        }
        QVERIFY(waitStep(md, &end));
        QVERIFY(!end.ok);
        QCOMPARE(end.error, error);
        if (step == "held") {
            // mid(1) drops the command byte; the request then begins with the current in
            // thousandths, so 2.0 A travels as 2000.
            KByteArray request(mSent.withId(COMM_MEASURE_LINKAGE_OPENLOOP).first().mid(1));
            QCOMPARE(request.popFrontScaled32(1000.0), 2.0);
        }
        if (step == "second") {
            // The good run before the failure stays in the results.
            QCOMPARE(md.results().value("fluxRuns").toList(), QVariantList{0.01});
        }
        if (step == "rl") {
            QVERIFY(md.derived().isEmpty());
        }
    }

    // Cancel releases the motor in any step, on the target, and says nothing.
    void cancelReleasesTheMotor_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("rl") << "rl";
        QTest::newRow("flux") << "flux";
        QTest::newRow("halls") << "halls";
    }

    void cancelReleasesTheMotor()
    {
        QFETCH(QString, step);
        MotorDetect md;
        md.setKelb(mKelb.get());
        md.setTarget(5);
        QVERIFY(measureRL(md));
        DetectionPeer::Motor &motor = mPeer->nodes[5].motor;
        // Silenced only after measureRL() has had its answer, so the step started below stays open
        // until it is cancelled.
        motor.answersRL = false;
        motor.fluxReplies.clear();
        motor.answersHalls = false;
        // Created after the first measurement, whose own stepDone would otherwise be counted.
        QSignalSpy done(&md, &MotorDetect::stepDone);
        const int id = step == "rl" ? COMM_MEASURE_RL
            : step == "flux"        ? COMM_MEASURE_LINKAGE_OPENLOOP
                                    : COMM_MEASURE_HALL_FOC;
        QVERIFY(step == "rl" ? md.measureRL() : step == "flux" ? md.measureFlux(3.0) : md.measureHalls());
        // Cancelled once its measurement was asked for.
        QTRY_VERIFY_WITH_TIMEOUT(!mSent.withId(id).isEmpty(), 10000);
        mSent.all.clear();
        md.cancel();
        // 22 05 forwards to node 5, 06 sets the current and the four zero bytes are a current of
        // 0. No event loop runs in between, so cancel() itself must send it.
        QCOMPARE(mSent.withId(COMM_SET_CURRENT), QList<QByteArray>{QByteArray::fromHex("22050600000000")});
        // A while for an end that must not come.
        QTest::qWait(200);
        QCOMPARE(done.size(), 0);
        QVERIFY(!mKelb->canTmpOverrideActive());
        QVERIFY(!mKelb->commands()->getSendCan());
        // Idle, a cancel sends nothing.
        md.cancel();
        // The one frame is from the first cancel.
        QCOMPARE(mSent.withId(COMM_SET_CURRENT).size(), 1);
    }

    void writeSetsTheTarget()
    {
        DetectionPeer::Node &node = mPeer->nodes[5];
        node.motor.r = 0.1;
        node.motor.fluxReplies = {0.01};
        node.mc->updateParamDouble(QStringLiteral("l_current_max"), 30.0);
        node.mc->updateParamDouble(QStringLiteral("l_current_min"), -20.0);
        // A value that neither node 5 nor the loss budget would give, so using the wrong board's
        // configuration is noticeable.
        mPeer->nodes[-1].mc->updateParamDouble(QStringLiteral("l_current_max"), 77.0);

        MotorDetect md;
        md.setKelb(mKelb.get());
        md.setTarget(5);
        md.setMaxPowerLoss(300.0);
        QVERIFY(measureRL(md));
        StepEnd end;
        QVERIFY(md.measureFlux(4.0));
        QVERIFY(waitStep(md, &end));
        QVERIFY(end.ok);
        // The current at which 1.5 * I * I * R reaches the budget: sqrt(300 / (1.5 * 0.1)) =
        // 44.72.
        QVERIFY(qAbs(md.derived().value("currentMax").toDouble() - 44.72) < 0.01);

        // A read of the connected board's configuration is on its way, slowly.
        mPeer->nodes[-1].mcReadDelayMs = 400;
        // The reply comes 400 ms later, while write() may be waiting for node 5's configuration,
        // and must not be taken for it.
        mKelb->commands()->getMcconf();
        // An empty string means the write succeeded; otherwise the text says why not.
        QCOMPARE(md.write(), QString());
        QCOMPARE(md.derived().value("currentKept").toDouble(), 30.0);

        QVERIFY(node.mcWrites >= 1);
        QCOMPARE(mPeer->nodes[-1].mcWrites, 0);
        // Resistance 0.1 and bandwidth 2000 give ki = 200, and the observer gain of 1e7 equals
        // 1000 / (0.01 * 0.01). The tolerances leave room for rounding when the values are sent.
        QVERIFY(qAbs(node.mc->getParamDouble(QStringLiteral("foc_current_kp")) - 0.1) < 1e-6);
        QVERIFY(qAbs(node.mc->getParamDouble(QStringLiteral("foc_current_ki")) - 200.0) < 1e-3);
        QVERIFY(qAbs(node.mc->getParamDouble(QStringLiteral("foc_observer_gain")) - 1e7) < 10.0);
        // Its own limits, tighter than the budget, stay.
        QCOMPARE(node.mc->getParamDouble(QStringLiteral("l_current_max")), 30.0);
        QCOMPARE(node.mc->getParamDouble(QStringLiteral("l_current_min")), -20.0);
        QVERIFY(!mKelb->commands()->getSendCan());
    }

    // The write's current check is worked out from the target's own
    // configuration with the currents detection leaves it, and asking
    // writes nothing; the write itself still goes through afterwards.
    void writeQuestionFromTheTarget_data()
    {
        QTest::addColumn<double>("maxLoss");
        QTest::addColumn<QString>("asks");
        // At 0.05 resistance this budget allows about 163 A, so the 140 A limit stays; 1.3 * 140 =
        // 182 is above 150 and the question is asked.
        QTest::newRow("currents kept as held") << 2000.0
                                               << "Motor Current Max is 140 A against Absolute Maximum "
                                                  "Current 150 A: the absolute maximum current should be "
                                                  "at least 1.3 times the motor current";
        // Here the budget allows about 63 A, and 1.3 * 63 = 82 stays below 150, so there is
        // nothing to ask.
        QTest::newRow("capped by the loss budget") << 300.0 << "";
    }
    void writeQuestionFromTheTarget()
    {
        QFETCH(double, maxLoss);
        QFETCH(QString, asks);
        DetectionPeer::Node &node = mPeer->nodes[5];
        node.mc->updateParamDouble(QStringLiteral("l_abs_current_max"), 150.0);
        node.mc->updateParamDouble(QStringLiteral("l_current_max"), 140.0);
        node.mc->updateParamDouble(QStringLiteral("l_current_min"), -20.0);
        // The connected board, whose configuration the tool shows, would
        // pass.
        mPeer->nodes[-1].mc->updateParamDouble(QStringLiteral("l_abs_current_max"), 150.0);
        mPeer->nodes[-1].mc->updateParamDouble(QStringLiteral("l_current_max"), 50.0);

        MotorDetect md;
        md.setKelb(mKelb.get());
        md.setTarget(5);
        md.setMaxPowerLoss(maxLoss);
        QVERIFY(measureRL(md));
        StepEnd end;
        QVERIFY(md.measureFlux(4.0));
        QVERIFY(waitStep(md, &end));
        QVERIFY(end.ok);

        const QString question = md.writeQuestion();
        if (asks.isEmpty()) {
            QCOMPARE(question, QString());
        } else {
            QVERIFY2(question.startsWith(asks), qPrintable(question));
        }
        // A while for a write that must not come.
        QTest::qWait(100);
        QCOMPARE(node.mcWrites, 0);
        QVERIFY(mSent.withId(COMM_SET_MCCONF).isEmpty());
        QVERIFY(!mKelb->canTmpOverrideActive());
        // Reading node 5 must not leave its 140 in the session's configuration, which belongs to
        // the connected board. Retried because that board's values may arrive a little later.
        QTRY_COMPARE(mKelb->mcConfig()->getParamDouble(QStringLiteral("l_current_max")), 50.0);

        // The question only informs: write() goes through in both rows, even where it was asked.
        QCOMPARE(md.write(), QString());
        QVERIFY(node.mcWrites >= 1);
        QCOMPARE(mPeer->nodes[-1].mcWrites, 0);
    }

    // Only the motor configuration's own acknowledgement confirms a write.
    void strayAckConfirmsNothing()
    {
        MotorDetect md;
        md.setKelb(mKelb.get());
        QVERIFY(measureRL(md));
        StepEnd end;
        QVERIFY(md.measureFlux(4.0));
        QVERIFY(waitStep(md, &end));
        mPeer->nodes[-1].acksMcWrites = false;
        // Fires while write() is waiting, and delivers the acknowledgement of an app configuration
        // instead.
        QTimer::singleShot(300, this, [this]() { mBoard->sendPayload(QByteArray(1, char(COMM_SET_APP_CONF))); });
        QCOMPARE(md.write(), QStringLiteral("The controller did not confirm the write"));
    }

    void writeRefusals()
    {
        MotorDetect md;
        QCOMPARE(md.write(), QStringLiteral("Not connected to a controller"));
        md.setKelb(mKelb.get());
        QVERIFY(measureRL(md));
        QCOMPARE(md.write(), QStringLiteral("Measure the resistance, inductance and flux linkage first"));
        // The missing flux is noticed before the target's configuration is even requested.
        QVERIFY(mSent.withId(COMM_GET_MCCONF).isEmpty());
    }

    void compareAndKv()
    {
        // The arguments are label, measured value, expected value and tolerance: 0.11 against 0.1
        // is 10% off, within 25%.
        const QVariantMap within = MotorDetect::compare("R", 0.11, 0.1, 0.25);
        QVERIFY(within.value("ok").toBool());
        QCOMPARE(within.value("text").toString(), QStringLiteral("R is within 10% of the motor part's figure"));
        const QVariantMap below = MotorDetect::compare("λ", 0.008, 0.01, 0.15);
        QVERIFY(!below.value("ok").toBool());
        // The deviation is signed: (0.008 - 0.01) / 0.01 = -0.2, beyond the 15% allowed.
        QVERIFY(qAbs(below.value("off").toDouble() + 0.2) < 1e-9);
        QCOMPARE(below.value("text").toString(),
                 QStringLiteral("λ is 20% below the motor part's figure: check the wiring and the part before "
                                "writing it"));
        // An expected value of 0 means there is nothing to compare with, which counts as ok but
        // not as known.
        const QVariantMap unknown = MotorDetect::compare("L", 1.0, 0.0, 0.1);
        QVERIFY(unknown.value("ok").toBool());
        QVERIFY(!unknown.value("known").toBool());
        QVERIFY(qAbs(MotorDetect::fluxFromKv(100.0, 7) - 57.0 / (7 * 100 * 3 * M_PI)) < 1e-12);
        // A KV of 0 gives 0 instead of a division by zero.
        QCOMPARE(MotorDetect::fluxFromKv(0.0, 7), 0.0);
    }

    // Flux under control: three duties ramped over 20 ticks each, the fit's
    // intercept, and five zero-current ticks at the end.
    void fluxUnderControl()
    {
        DetectionPeer::Motor &motor = mPeer->nodes[5].motor;
        motor.vIn = 50.0;
        motor.lambda0 = 0.01;
        motor.c = 1e-7;
        MotorDetect md;
        md.setKelb(mKelb.get());
        md.setTarget(5);
        QVERIFY(measureRL(md));
        mPeer->setPoints.clear();
        StepEnd end;
        QVERIFY(md.measureFluxUnderControl(48.0));
        QVERIFY(waitStep(md, &end, 20000));
        QVERIFY2(end.ok, qPrintable(end.error));
        const QVariantMap r = md.results();
        QCOMPARE(r.value("fluxControlDuties").toList().size(), 3);
        QVERIFY(qAbs(r.value("fluxControlDuties").toList().at(0).toDouble() - 0.15) < 1e-9);
        QVERIFY(qAbs(r.value("fluxControlDuties").toList().at(2).toDouble() - 0.3) < 1e-9);
        QVERIFY2(qAbs(r.value("fluxControl").toDouble() - 0.01) < 2e-4,
                 qPrintable(QString::number(r.value("fluxControl").toDouble())));
        // With no open-loop run made, the derived values take their flux from this measurement.
        QVERIFY(qAbs(md.derived().value("fluxLinkage").toDouble() - r.value("fluxControl").toDouble()) < 1e-12);

        // The last zero current may still be on its way.
        QTRY_COMPARE_WITH_TIMEOUT(mPeer->setPoints.last().command, int(COMM_SET_CURRENT), 10000);
        // A while for any set point that must not follow it.
        QTest::qWait(200);
        QList<double> duties;
        QList<double> currents;
        for (const auto &s : std::as_const(mPeer->setPoints)) {
            QCOMPARE(s.canId, 5);
            (s.command == COMM_SET_DUTY_CYCLE ? duties : currents).append(s.value);
        }
        QVERIFY(qAbs(duties.at(0) - 0.15 / 20) < 1e-5);
        QVERIFY(qAbs(duties.at(19) - 0.15) < 1e-5);
        // Each duty takes 60 ticks, 20 rising and 40 held, so index 60 is the first step from 0.15
        // towards 0.225, and three duties make 180.
        QVERIFY(qAbs(duties.at(60) - (0.15 + 0.075 / 20)) < 1e-5);
        QCOMPARE(duties.size(), 180);
        QCOMPARE(currents, QList<double>(5, 0.0));
        QCOMPARE(mPeer->setPoints.last().command, int(COMM_SET_CURRENT));
        QVERIFY(!mKelb->commands()->getSendCan());
    }

    void fluxUnderControlTooSlow()
    {
        // The speed stays at 150 whatever duty is set, so the step gives up at its first duty,
        // 0.150.
        mPeer->nodes[-1].motor.fixedErpm = 150.0;
        MotorDetect md;
        md.setKelb(mKelb.get());
        QVERIFY(measureRL(md));
        StepEnd end;
        QVERIFY(md.measureFluxUnderControl(48.0));
        QVERIFY(waitStep(md, &end, 10000));
        QVERIFY(!end.ok);
        QCOMPARE(end.error, QStringLiteral("The motor did not run steadily at 0.150 duty"));
        // A failed run ends with the same five zero currents as a good one, here unwrapped because
        // the target is the connected board.
        QCOMPARE(mSent.withId(COMM_SET_CURRENT), QList<QByteArray>(5, QByteArray::fromHex("0600000000")));
    }

    // The simulated controller answers the measurement with zeros.
    void againstTheSimulator()
    {
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        auto k = testsession::make();
        // A separate session on the simulator's port; the bus from init() takes no part.
        QVERIFY(testsession::connectTcpAndWait(k.get(), peer.tcpPort()));
        MotorDetect md;
        md.setKelb(k.get());
        StepEnd end;
        QVERIFY(md.measureRL());
        QVERIFY(waitStep(md, &end));
        QCOMPARE(end.step, QStringLiteral("rl"));
        QVERIFY(!end.ok);
        QCOMPARE(end.error, QStringLiteral("The measurement failed: is the motor connected?"));
    }

    // A page that goes away mid-run does not leave the motor turning.
    void destroyedWhileRunningStops()
    {
        auto md = std::make_unique<MotorDetect>();
        md->setKelb(mKelb.get());
        QVERIFY(measureRL(*md));
        QVERIFY(md->measureFluxUnderControl(48.0));
        // Waits until the motor has really been given a duty, so there is something to stop.
        QTRY_VERIFY_WITH_TIMEOUT(!mSent.withId(COMM_SET_DUTY_CYCLE).isEmpty(), 10000);
        md.reset();
        // The destructor has no later ticks to rely on, so it sends a single zero current before
        // it returns.
        QCOMPARE(mSent.withId(COMM_SET_CURRENT), QList<QByteArray>{QByteArray::fromHex("0600000000")});
        QVERIFY(!mKelb->canTmpOverrideActive());
    }
};

QTEST_MAIN(TestMotorDetect)
#include "tst_motordetect.moc"
