/*
 * Runs HwInputs against a SimPeer reached through a real session. Payloads arriving at the peer
 * are logged in mRequests, and the request hook can replace its ADC and PPM answers with mVolts,
 * mVolts2 and mPpmMs. The apply tests push values through feed(), which returns once the model
 * shows them, then call an apply method and read the simulator's own configuration to see what
 * arrived. init() builds the peer before the session, because the session needs the peer's port,
 * and cleanup() takes them down in reverse.
 */
#include "boardsession.h"
#include "commands.h"
#include "configparams.h"
#include "hwinputs.h"
#include "kbytearray.h"
#include "kelbtestenv.h"
#include "signalwait.h"
#include "simpeer.h"
#include "testsession.h"
#include "virtualkelb.h"

#include <QtTest/QtTest>

#include <memory>

namespace {

// Builds an ADC answer: the command byte, then four numbers scaled by 1000000, so 3.1 V travels as
// 3100000. The two voltages take the second and fourth places; 0.5 and 0.25 are fixed values that
// no test looks at.
QByteArray hwAdcReply(double volts, double volts2)
{
    KByteArray vb;
    vb.appendUint8(COMM_GET_DECODED_ADC);
    vb.appendScaled32(0.5, 1000000.0);
    vb.appendScaled32(volts, 1000000.0);
    vb.appendScaled32(0.25, 1000000.0);
    vb.appendScaled32(volts2, 1000000.0);
    return vb;
}

// The pulse length is the second of two scaled numbers. At this scale 0.1 and 0.1001 ms stay apart
// as 100000 and 100100, which ppmRangeAndCentre() relies on.
QByteArray hwPpmReply(double ms)
{
    KByteArray vb;
    vb.appendUint8(COMM_GET_DECODED_PPM);
    vb.appendScaled32(0.1, 1000000.0);
    vb.appendScaled32(ms, 1000000.0);
    return vb;
}

} // namespace

// The readings model on the simulated controller over loopback TCP: what it
// asks and when, what it makes of the simulator's answers, and the ranges it
// records and writes back.
class TstHwInputs : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> mStore;
    std::unique_ptr<SimPeer> mPeer;
    std::unique_ptr<BoardSession> mKelb;
    // Payloads in order of arrival since init(). Tests note its size as a mark and then look only
    // at what follows.
    QList<QByteArray> mRequests;
    // What the scripted inputs read; the simulator answers everything else.
    double mVolts = 0.0;
    double mVolts2 = 0.0;
    double mPpmMs = 0.0;
    // While false, the hook declines every request and the simulator's own readings stand.
    bool mScriptInputs = false;

    // Keeps only the four kinds of request the model's polling is checked by, so other traffic of
    // the session, such as configuration reads, cannot upset the order checks. from is an index
    // into mRequests, not into the filtered list.
    QList<QByteArray> inputRequests(qsizetype from) const
    {
        QList<QByteArray> out;
        for (const QByteArray &r : mRequests.mid(from)) {
            const quint8 id = quint8(r.at(0));
            if (id == COMM_GET_DECODED_ADC || id == COMM_GET_DECODED_PPM || id == COMM_GET_VALUES_SELECTIVE
                || id == COMM_SET_DETECT) {
                out << r;
            }
        }
        return out;
    }

    // Waits until the model has taken a reading of these values.
    bool feed(HwInputs &in, double volts, double volts2, double ms)
    {
        // The hook reads these members when a request arrives, so they must be set before the
        // wait. A reply already under way may still carry the old values.
        mVolts = volts;
        mVolts2 = volts2;
        mPpmMs = ms;
        return SignalWait::until(
            [&]() {
                const QVariantMap adc = in.adc();
                // qFuzzyCompare() is relative and useless around zero, hence the 1.0 added on both
                // sides; 0.1 against 0.1001 still differs as 1.1 against 1.1001. Channel 2 is not
                // checked: it comes in the same reply as channel 1, and the callers give both the
                // same voltage.
                return qFuzzyCompare(adc.value("ch1").toMap().value("volts").toDouble() + 1.0, volts + 1.0)
                    && qFuzzyCompare(in.ppm().value("ms").toDouble() + 1.0, ms + 1.0);
            },
            3000);
    }

private slots:
    void init()
    {
        mStore = kelbtest::freshSettings();
        mRequests.clear();
        mScriptInputs = false;
        mPeer = std::make_unique<SimPeer>();
        // Connected before the peer listens, so the log also holds what the session asks while
        // connecting.
        connect(mPeer.get(), &SimPeer::requestReceived, this, [this](const QByteArray &p) { mRequests << p; });
        // Returning true answers the request with the replies given here; false leaves it to the
        // simulator. The hook is in place for the whole test, and mScriptInputs switches it on
        // when a test wants it.
        mPeer->setRequestHook([this](const QByteArray &payload, QList<QByteArray> &replies) {
            if (!mScriptInputs || payload.isEmpty()) {
                return false;
            }
            if (quint8(payload.at(0)) == COMM_GET_DECODED_ADC) {
                replies << hwAdcReply(mVolts, mVolts2);
                return true;
            }
            if (quint8(payload.at(0)) == COMM_GET_DECODED_PPM) {
                replies << hwPpmReply(mPpmMs);
                return true;
            }
            return false;
        });
        QVERIFY(mPeer->listenTcp());
        mKelb = testsession::make();
        QVERIFY(testsession::connectTcpAndWait(mKelb.get(), mPeer->tcpPort()));
    }

    void cleanup()
    {
        // The session holds the connection to the peer, so it goes first.
        mKelb.reset();
        mPeer.reset();
    }

    void pollsInOrderOnlyWhileActiveAndConnected()
    {
        HwInputs in;
        in.setKelb(mKelb.get());
        // The repetition is deliberate: the hall count near the end of this test would be 2 if the
        // second call connected the handlers again.
        in.setKelb(mKelb.get());
        in.setEncoderReading(true);
        // Not active: a while in which nothing may be asked.
        QTest::qWait(250);
        QVERIFY(inputRequests(0).isEmpty());

        qsizetype from = mRequests.size();
        QSignalSpy updated(&in, &HwInputs::updated);
        in.setActive(true);
        // One request that starts the encoder reading, plus three rounds of three.
        QTRY_VERIFY_WITH_TIMEOUT(inputRequests(from).size() >= 1 + 3 * 3 && updated.count() >= 4, 20000);
        in.setActive(false);
        // Switching off sends a last request of its own, which must have arrived before the list
        // is judged.
        QTRY_VERIFY_WITH_TIMEOUT(inputRequests(from).last() == QByteArray::fromHex("0b00"), 10000);
        // Nothing more is asked once it is off.
        QTest::qWait(150);
        QList<QByteArray> sent = inputRequests(from);
        QVERIFY(sent.size() >= 3 * 3 + 2);
        QCOMPARE(sent.first(), QByteArray::fromHex("0b03"));
        QCOMPARE(sent.last(), QByteArray::fromHex("0b00"));
        // With the start and stop requests cut off, only whole rounds may remain: 11 requests
        // leave 9, which is three rounds. A remainder would mean that a round was broken off or a
        // request slipped in between.
        sent = sent.mid(1, sent.size() - 2);
        QCOMPARE(sent.size() % 3, 0);
        for (qsizetype i = 0; i < sent.size(); i += 3) {
            QCOMPARE(sent.at(i), QByteArray::fromHex("20"));
            QCOMPARE(sent.at(i + 1), QByteArray::fromHex("1f"));
            QCOMPARE(sent.at(i + 2), QByteArray::fromHex("320020a080"));
        }
        QVERIFY(updated.count() >= 4);

        // One connection per handler, though set twice: one hall answer is one reading.
        in.setHallReading(true);
        // Emitting the signal of Commands hands the model an answer directly, without the link, so
        // the result can be compared on the next line.
        emit mKelb->commands()->lispPrintReceived("> (1 0 0)");
        QCOMPARE(in.hall().value("readings").toInt(), 1);

        // Off the link the tick still updates the view but sends nothing.
        mKelb->disconnectPort();
        // Marked after the disconnect, so requests sent before it do not count.
        from = mRequests.size();
        updated.clear();
        in.setActive(true);
        QTRY_VERIFY_WITH_TIMEOUT(updated.count() >= 3, 10000);
        QVERIFY(inputRequests(from).isEmpty());
    }

    void simulatorDefaultsAndDroppedLink()
    {
        HwInputs in;
        in.setKelb(mKelb.get());
        // Before any question the map holds nothing but known = false; a reply key appears only
        // with an answer.
        QVERIFY(in.guard() == QVariantMap({{"known", false}}));
        in.setActive(true);
        QTRY_VERIFY(in.adc().value("known").toBool() && in.safety().value("known").toBool()
                    && in.ppm().value("known").toBool());
        // The board's app configuration may arrive well after the first
        // readings on a busy machine; until then the tool's own (ADC) stands.
        QTRY_COMPARE_WITH_TIMEOUT(
            in.adc().value("note").toString(),
            QString("App to use is No App: the ADC app is not running, so its readings do not move."), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(in.ppm().value("note").toString(),
                                  QString("The PPM app is not running (App to use: No App)."), 30000);
        QCOMPARE(in.safety().value("kill").toBool(), false);
        QVERIFY(in.adc().value("controller").toBool());

        in.readGuard();
        // A terminal text that is no status line is still shown as the reply, but known stays
        // false.
        const QVariantMap expected{{"known", false},
                                   {"reply", "Simulated controller: this terminal answers only \"faults\""}};
        QTRY_COMPARE(in.guard(), expected);

        in.setHallReading(true);
        // Gives the hall map a reading to lose when the link drops.
        emit mKelb->commands()->lispPrintReceived("> (0 1 1)");
        QVERIFY(in.hall().value("known").toBool());

        QSignalSpy updated(&in, &HwInputs::updated);
        mKelb->disconnectPort();
        QTRY_VERIFY(updated.count() >= 1);
        for (const QVariantMap &m : {in.adc(), in.ppm(), in.safety(), in.hall(), in.encoder()}) {
            QCOMPARE(m.value("known").toBool(), false);
        }
        QCOMPARE(in.adc().value("note").toString(), QString("Not connected."));
        // The earlier remark that the PPM app is not running must go too, since it described a
        // controller that is no longer there.
        QCOMPARE(in.ppm().value("note").toString(), QString());
        // The guard answer is kept.
        QCOMPARE(in.guard(), expected);
    }

    // A terminal text that comes long after the question is not its answer.
    void guardQuestionLapses()
    {
        HwInputs in;
        in.setKelb(mKelb.get());
        // An empty reply list leaves the terminal command unanswered, so the simulator's own text
        // cannot settle the question before its time is up.
        mPeer->addScript(QByteArray(1, char(COMM_SEND_TERMINAL_CMD)), {});
        in.readGuard();
        // The answer's time running out is what this is about.
        QTest::qWait(int(HwInputs::kGuardAnswerMs) + 200);
        // A well-formed status line, so only its lateness can be the reason for it being ignored.
        // The same line is accepted below when it follows the question at once.
        emit mKelb->commands()->printReceived("throttle ok 0 1.0 0.5 3.0 0.8 3.1 0 0 0 0 12");
        QCOMPARE(in.guard(), QVariantMap({{"known", false}}));
        // Asked again, the status line is taken.
        in.readGuard();
        emit mKelb->commands()->printReceived("throttle ok 0 1.0 0.5 3.0 0.8 3.1 0 0 0 0 12");
        QCOMPARE(in.guard().value("known").toBool(), true);
        QCOMPARE(in.guard().value("state").toString(), QString("ok"));
    }

    void applyWritesTheControllersOwnConfiguration_data()
    {
        QTest::addColumn<int>("ctrlType");
        QTest::addColumn<QList<double>>("travel"); // rest, then the extremes
        QTest::addColumn<QList<double>>("window"); // allowed min, max
        QTest::addColumn<QString>("error");
        QTest::addColumn<QList<double>>("written"); // start, end, centre

        // The rest decides the direction: 3.0 V lies nearer to 3.1 than to 0.8, so start becomes
        // 3.1 and end 0.8. The centre keeps the 1.65 preset in the test.
        QTest::newRow("rests high") << 1 << QList<double>{3.0, 0.8, 3.1} << QList<double>{0.5, 3.3} << QString()
                                    << QList<double>{3.1, 0.8, 1.65};
        QTest::newRow("rests low") << 1 << QList<double>{1.0, 0.8, 3.1} << QList<double>{0.5, 3.3} << QString()
                                   << QList<double>{0.8, 3.1, 1.65};
        // With this control type the rest itself, 1.9 V, becomes the centre, and start and end run
        // from low to high.
        QTest::newRow("centred") << 2 << QList<double>{1.9, 0.8, 3.1} << QList<double>{0.5, 3.3} << QString()
                                 << QList<double>{0.8, 3.1, 1.9};
        // 1.09 - 0.9 gives the 0.19 V in the message; the rest at 1.0 lies between and does not
        // widen the range.
        QTest::newRow("too short") << 1 << QList<double>{1.0, 0.9, 1.09} << QList<double>{0.5, 3.3}
                                   << QString("Move the lever through its whole travel first: 0.19 V of travel seen.")
                                   << QList<double>{};
        // The range passes the upper limit by 0.05 V. It is refused as a whole, not cut down to
        // fit.
        QTest::newRow("outside window")
            << 1 << QList<double>{1.0, 0.8, 3.05} << QList<double>{0.5, 3.0}
            << QString("The range seen (0.80-3.05 V) is outside the allowed 0.50-3.00 V, where the firmware holds "
                       "the throttle off. Widen that in App Settings > ADC first.")
            << QList<double>{};
    }

    void applyWritesTheControllersOwnConfiguration()
    {
        QFETCH(int, ctrlType);
        QFETCH(QList<double>, travel);
        QFETCH(QList<double>, window);
        QFETCH(QString, error);
        QFETCH(QList<double>, written);

        ConfigParams *sim = mPeer->kelb()->appConf();
        sim->updateParamEnum("app_adc_conf.ctrl_type", ctrlType);
        sim->updateParamDouble("app_adc_conf.voltage_min", window.at(0));
        sim->updateParamDouble("app_adc_conf.voltage_max", window.at(1));
        // 1.1 and 2.2 occur in no row's expected result, so finding them afterwards proves that
        // nothing was written.
        sim->updateParamDouble("app_adc_conf.voltage_start", 1.1);
        sim->updateParamDouble("app_adc_conf.voltage_end", 2.2);
        sim->updateParamDouble("app_adc_conf.voltage_center", 1.65);
        // The program's copy differs from the controller's: the controller's counts.
        mKelb->appConfig()->updateParamEnum("app_adc_conf.ctrl_type", 0);
        // If the model went by this 0.1 V, the rows ending in 3.1 V would be refused instead of
        // written.
        mKelb->appConfig()->updateParamDouble("app_adc_conf.voltage_max", 0.1);

        mScriptInputs = true;
        HwInputs in;
        in.setKelb(mKelb.get());
        in.setActive(true);
        // Replies still on their way carry the rest as well.
        QVERIFY(feed(in, travel.at(0), travel.at(0), 1.5));
        in.resetRecording();
        // The first reading after the reset becomes the rest. Without this wait the loop could
        // change the voltage too early and an extreme would be taken for it.
        QTRY_VERIFY(in.adc().value("ch1").toMap().value("rec").toMap().value("have").toBool());
        for (double v : travel) {
            QVERIFY(feed(in, v, v, 1.5));
        }
        const QVariantMap rec = in.adc().value("ch1").toMap().value("rec").toMap();
        // Visiting the extremes must not have moved the rest.
        QCOMPARE(rec.value("rest").toDouble(), travel.at(0));

        const qsizetype from = mRequests.size();
        QCOMPARE(in.applyAdc1(), error);
        int writes = 0;
        for (const QByteArray &r : mRequests.mid(from)) {
            writes += quint8(r.at(0)) == COMM_SET_APP_CONF ? 1 : 0;
        }
        // A refusal has to come before anything is sent, so rows with an error expect no write
        // request at all.
        QCOMPARE(writes > 0, !written.isEmpty());
        const double start = sim->getParamDouble("app_adc_conf.voltage_start");
        const double end = sim->getParamDouble("app_adc_conf.voltage_end");
        const double centre = sim->getParamDouble("app_adc_conf.voltage_center");
        if (written.isEmpty()) {
            QCOMPARE(start, 1.1);
            QCOMPARE(end, 2.2);
        } else {
            // Compared to within 1 mV, since the values have been through the serialised
            // configuration.
            QVERIFY(qAbs(start - written.at(0)) < 1e-3);
            QVERIFY(qAbs(end - written.at(1)) < 1e-3);
            QVERIFY(qAbs(centre - written.at(2)) < 1e-3);
        }
    }

    void ppmRangeAndCentre_data()
    {
        QTest::addColumn<double>("rest");
        QTest::addColumn<double>("centre");
        // The travel is 1.0 to 2.0 ms, so the outer quarter ends at 1.25. A rest of 1.2 falls
        // inside it and the middle of the range, 1.5, is written; 1.45 lies further in and is
        // taken as the centre itself.
        QTest::newRow("rest in the outer quarter") << 1.2 << 1.5;
        QTest::newRow("rest in the middle") << 1.45 << 1.45;
    }

    void ppmRangeAndCentre()
    {
        QFETCH(double, rest);
        QFETCH(double, centre);
        mScriptInputs = true;
        HwInputs in;
        in.setKelb(mKelb.get());
        in.setActive(true);
        QVERIFY(feed(in, 1.0, 1.0, 0.1));
        // A pulse of 0.1 ms is no signal; one just above it is.
        QCOMPARE(in.ppm().value("rec").toMap().value("have").toBool(), false);
        QVERIFY(feed(in, 1.0, 1.0, 0.1001));
        QCOMPARE(in.ppm().value("rec").toMap().value("rest").toDouble(), 0.1001);
        // Brings the model to the rest before the reset, so no late 0.1001 ms reply can become the
        // new rest.
        QVERIFY(feed(in, 1.0, 1.0, rest));
        in.resetRecording();
        QTRY_VERIFY(in.ppm().value("rec").toMap().value("have").toBool());
        for (double ms : {rest, 1.0, 2.0}) {
            QVERIFY(feed(in, 1.0, 1.0, ms));
        }
        QCOMPARE(in.applyPpm(), QString());
        ConfigParams *sim = mPeer->kelb()->appConf();
        QVERIFY(qAbs(sim->getParamDouble("app_ppm_conf.pulse_start") - 1.0) < 1e-3);
        QVERIFY(qAbs(sim->getParamDouble("app_ppm_conf.pulse_end") - 2.0) < 1e-3);
        QVERIFY(qAbs(sim->getParamDouble("app_ppm_conf.pulse_center") - centre) < 1e-3);
    }

    // A write the controller does not acknowledge is reported as such, and
    // without a link nothing is touched.
    void unconfirmedWriteAndNoLink()
    {
        mScriptInputs = true;
        HwInputs in;
        in.setKelb(mKelb.get());
        in.setActive(true);
        for (double v : {1.0, 0.8, 3.1}) {
            QVERIFY(feed(in, v, v, 1.5));
        }
        // Swallows the configuration write, so no acknowledgement comes back.
        mPeer->addScript(QByteArray(1, char(COMM_SET_APP_CONF)), {});
        QCOMPARE(in.applyAdc2(), QString("The controller did not confirm the write"));

        // Taken after the failed write: what is checked is that the two calls without a link leave
        // the local copy alone.
        const double start = mKelb->appConfig()->getParamDouble("app_adc_conf.voltage2_start");
        mKelb->disconnectPort();
        QCOMPARE(in.applyAdc2(), QString("Not connected."));
        QCOMPARE(in.applyPpm(), QString("Not connected."));
        QCOMPARE(mKelb->appConfig()->getParamDouble("app_adc_conf.voltage2_start"), start);

        // A model that never had a connection answers in the same words as one that lost it.
        HwInputs none;
        QCOMPARE(none.applyAdc1(), QString("Not connected."));
        QCOMPARE(none.adc().value("note").toString(), QString("Not connected."));
    }

    // The connection may go first; the model then goes quietly.
    void connectionDestroyedFirst()
    {
        // Held by pointer so that it can be destroyed at a chosen moment, after the connection.
        auto in = std::make_unique<HwInputs>();
        in->setKelb(mKelb.get());
        in->setEncoderReading(true);
        in->setActive(true);
        mKelb.reset();
        // Its ticks run on a while without the connection.
        QTest::qWait(250);
        QTRY_COMPARE_WITH_TIMEOUT(in->adc().value("note").toString(), QString("Not connected."), 10000);
        // Without a connection the scan reports no nodes.
        QCOMPARE(in->findNodes(), 0);
        in.reset();
    }
};

// The class with Q_OBJECT lives in this .cpp, so its generated moc code has to be included at the
// end.
QTEST_MAIN(TstHwInputs)
#include "tst_hwinputs.moc"
