#include "commands.h"
#include "configparams.h"
#include "connectiondefinitions.h"
#include "detectionpeer.h"
#include "signalwait.h"
#include "simpeerprocess.h"
#include "testsession.h"
#include "throttlecheck.h"

#include <QtCore/QProcess>
#include <QtTest/QtTest>

#include <memory>

namespace {

// Released at 0.85 +- 0.01 V for the first 37 samples (1.48 s at 40 ms),
// then turned slowly to full and back.
QList<QPair<double, double>> sweepScript(double full, double second = 1.0)
{
    QList<QPair<double, double>> s;
    for (int i = 0; i < 36; i++) {
        s.append({QList<double>{0.84, 0.86, 0.85}.at(i % 3), second});
    }
    s.append({0.85, second});
    s.append({0.85, second});
    double v = 0.85;
    while (v < full - 1e-9) {
        v += 0.05;
        s.append({v, second});
    }
    while (v > 0.85 + 1e-9) {
        v -= 0.05;
        s.append({v, second});
    }
    s.append({0.85, second});
    return s;
}

}

// The throttle check on scripted controllers: the control type held Off while
// the ADC inputs are sampled on a clock the test steps, and the range found
// written on request.
class TestThrottleCheck : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mStore;
    ConfigParams mMcDefs;
    ConfigParams mAppDefs;
    std::unique_ptr<FakeBoard> mBoard;
    std::unique_ptr<DetectionPeer> mPeer;
    std::unique_ptr<BoardSession> mKelb;

    int requests(int canId, int command) const
    {
        int n = 0;
        for (const auto &r : mPeer->requests) {
            n += r.first == command && r.second == canId;
        }
        return n;
    }
    int lastIndex(int canId, int command) const
    {
        for (int i = mPeer->requests.size() - 1; i >= 0; i--) {
            if (mPeer->requests.at(i) == qMakePair(command, canId)) {
                return i;
            }
        }
        return -1;
    }
    void adcApp(int canId, int app = 2, int ctrlType = 3)
    {
        DetectionPeer::Node &n = mPeer->nodes[canId];
        for (ConfigParams *c : {n.app.get(), n.storedApp.get()}) {
            c->updateParamEnum(QStringLiteral("app_to_use"), app);
            c->updateParamEnum(QStringLiteral("app_adc_conf.ctrl_type"), ctrlType);
        }
    }
    int ctrlType(int canId, bool stored = false)
    {
        const DetectionPeer::Node &n = mPeer->nodes[canId];
        return (stored ? n.storedApp : n.app)->getParamEnum(QStringLiteral("app_adc_conf.ctrl_type"));
    }
    // The clock follows the samples the node under test has answered.
    void stepClock(ThrottleCheck &check, int canId)
    {
        check.setClock([this, canId]() { return qint64(mPeer->nodes[canId].adcRequests) * 40; });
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
        mPeer->addNode(-1);
        mPeer->addNode(5);
        mKelb = CanBusRig::connect(*mBoard);
        QTRY_VERIFY_WITH_TIMEOUT(mKelb->fwRx(), 5000);
        QVERIFY(ConnectionDefinitions::loadFw(mKelb.get(), 7, 1));
    }

    void cleanup()
    {
        mKelb.reset();
        mPeer.reset();
        mBoard.reset();
    }

    // The whole check on node 5, and on the connected board while the tool
    // forwards to node 5: Off going out and coming back by the write that is
    // not stored, the stored copy untouched, the range applied and stored.
    void checkAndApply_data()
    {
        QTest::addColumn<int>("canId");
        QTest::newRow("node 5") << 5;
        QTest::newRow("connected board while forwarding to 5") << -1;
    }

    void checkAndApply()
    {
        QFETCH(int, canId);
        if (canId < 0) {
            mKelb->commands()->setSendCan(true, 5);
        }
        adcApp(canId);
        mPeer->nodes[canId].adcScript = sweepScript(2.95);
        mPeer->requests.clear();

        ThrottleCheck check;
        check.setKelb(mKelb.get());
        stepClock(check, canId);
        QSignalSpy updates(&check, &ThrottleCheck::updated);
        bool sawOff = false;
        connect(&check, &ThrottleCheck::updated, this, [&]() {
            sawOff = sawOff || (check.isRunning() && ctrlType(canId) == 0);
            QCOMPARE(ctrlType(canId, true), 3);
        });
        check.start(canId);
        QVERIFY2(check.error().isEmpty(), qPrintable(check.error()));
        QVERIFY(check.isRunning());
        QCOMPARE(ctrlType(canId), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!check.isRunning(), 10000);
        QVERIFY(sawOff);
        QCOMPARE(check.result().value("phase").toString(), QStringLiteral("done"));
        QCOMPARE(ctrlType(canId), 3);
        QVERIFY(requests(canId, COMM_SET_APP_CONF_NO_STORE) >= 2);
        QCOMPARE(requests(canId, COMM_SET_APP_CONF), 0);
        QVERIFY(updates.size() > 10);

        QCOMPARE(check.apply(), QString());
        QVERIFY(requests(canId, COMM_SET_APP_CONF) >= 1);
        const ConfigParams *stored = mPeer->nodes[canId].storedApp.get();
        const QList<QPair<const char *, double>> expected = {{"app_adc_conf.voltage_start", 0.93},
                                                             {"app_adc_conf.voltage_end", 2.887},
                                                             {"app_adc_conf.voltage_min", 0.595},
                                                             {"app_adc_conf.voltage_max", 3.15}};
        for (const auto &[name, value] : expected) {
            const double got = stored->getParamDouble(QString::fromLatin1(name));
            QVERIFY2(qAbs(got - value) < 0.002, qPrintable(QStringLiteral("%1 %2").arg(name).arg(got)));
        }
        QCOMPARE(ctrlType(canId, true), 3);
        // Nothing reached the other board, and the forwarding is as it was.
        QCOMPARE(requests(canId < 0 ? 5 : -1, COMM_SET_APP_CONF), 0);
        QCOMPARE(requests(canId < 0 ? 5 : -1, COMM_SET_APP_CONF_NO_STORE), 0);
        QCOMPARE(mKelb->commands()->getSendCan(), canId < 0);
        QVERIFY(!mKelb->canTmpOverrideActive());
    }

    // On the simulated controller in its own process, with the ADC app
    // written (and stored) first: the stored copy of the app settings keeps
    // its control type before, during and after the check, so a power cycle
    // in the middle cannot leave the throttle Off.
    void storedTypeKeptOnTheSimulator()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcess sim;
        const quint16 port = quint16(startSimPeerProcess(sim, dir.filePath("sim")));
        QVERIFY(port > 0);
        auto k = testsession::connected(port);
        QVERIFY(k);
        Commands *commands = k->commands();
        ConfigParams *app = k->appConfig();
        const QString ctrlType = QStringLiteral("app_adc_conf.ctrl_type");
        auto storedType = [commands, &ctrlType]() {
            if (!SignalWait::wait(commands, &Commands::appConfigStoredRx, 4000,
                                  [commands]() { commands->getAppConfStored(); })) {
                return -1;
            }
            return commands->storedAppConfig()->getParamEnum(ctrlType);
        };

        QVERIFY(SignalWait::wait(app, &ConfigParams::updated, 4000, [commands]() { commands->getAppConf(); }));
        app->updateParamEnum(QStringLiteral("app_to_use"), 2);
        app->updateParamEnum(ctrlType, 3);
        QVERIFY(SignalWait::waitFor(
            commands, &Commands::ackReceived, 4000,
            [](const QString &ack) { return ack == QLatin1String("App config write OK"); },
            [commands]() { commands->setAppConf(); }));
        QCOMPARE(storedType(), 3);

        ThrottleCheck check;
        check.setKelb(k.get());
        QSignalSpy updates(&check, &ThrottleCheck::updated);
        check.start(-1);
        QVERIFY2(check.error().isEmpty(), qPrintable(check.error()));
        QVERIFY(check.isRunning());
        QCOMPARE(app->getParamEnum(ctrlType), 0);
        for (int i = 0; i < 3; i++) {
            const int seen = updates.size();
            QTRY_VERIFY(updates.size() > seen + 2);
            QCOMPARE(storedType(), 3);
        }
        QVERIFY(check.isRunning());
        check.stop();
        QVERIFY(!check.isRunning());
        QVERIFY2(check.error().isEmpty(), qPrintable(check.error()));
        QCOMPARE(storedType(), 3);
        QCOMPARE(app->getParamEnum(ctrlType), 3);

        k.reset();
        sim.terminate();
        QVERIFY(sim.waitForFinished(10000));
    }

    // Every app the definitions name: only the three that read the throttle
    // through the ADC app (ADC, ADC and UART, ADC and PAS) are checked.
    void onlyTheAdcApps_data()
    {
        QTest::addColumn<int>("app");
        QTest::addColumn<bool>("checked");
        const QStringList apps = mAppDefs.getParam(QStringLiteral("app_to_use"))->enumNames;
        QVERIFY(apps.size() > 10);
        for (int i = 0; i < apps.size(); i++) {
            QTest::addRow("%d %s", i, qPrintable(apps.at(i))) << i << (i == 2 || i == 5 || i == 10);
        }
    }

    void onlyTheAdcApps()
    {
        QFETCH(int, app);
        QFETCH(bool, checked);
        adcApp(-1, app);
        ThrottleCheck check;
        check.setKelb(mKelb.get());
        QSignalSpy updates(&check, &ThrottleCheck::updated);
        mPeer->requests.clear();
        check.start(-1);
        QCOMPARE(check.isRunning(), checked);
        if (checked) {
            QVERIFY2(check.error().isEmpty(), qPrintable(check.error()));
            // The throttle is off while it is sampled.
            QCOMPARE(ctrlType(-1), 0);
            check.stop();
            QTRY_COMPARE(ctrlType(-1), 3);
            return;
        }
        QCOMPARE(check.error(), QStringLiteral("This controller does not read its throttle through the ADC app"));
        QCOMPARE(updates.size(), 1);
        QCOMPARE(requests(-1, COMM_SET_APP_CONF_NO_STORE), 0);
        QCOMPARE(check.apply(), QStringLiteral("The check has not finished"));
    }

    // The Off write must be confirmed and read back before the throttle is
    // sampled.
    void unconfirmedOffDoesNotRun()
    {
        adcApp(-1);
        mPeer->nodes[-1].acksAppWrites = false;
        ThrottleCheck check;
        check.setKelb(mKelb.get());
        QTimer::singleShot(300, this, [this]() { mBoard->sendPayload(QByteArray(1, char(COMM_SET_MCCONF))); });
        check.start(-1);
        QCOMPARE(check.error(), QStringLiteral("The controller did not confirm the write"));
        QVERIFY(!check.isRunning());
        QCOMPARE(mPeer->nodes[-1].adcRequests, 0);
    }

    void destroyedWhileRunningGivesTheTypeBack()
    {
        adcApp(5);
        mPeer->nodes[5].adcScript = {{0.85, 1.0}};
        auto check = std::make_unique<ThrottleCheck>();
        check->setKelb(mKelb.get());
        check->start(5);
        QVERIFY(check->isRunning());
        QTRY_VERIFY(mPeer->nodes[5].adcRequests > 3);
        QCOMPARE(ctrlType(5), 0);
        check.reset();
        QCOMPARE(ctrlType(5), 3);
        QVERIFY(!mKelb->canTmpOverrideActive());
    }

    // Two sensors, the second never done: with the second switched off, the
    // stop that the next sample brings falls inside apply and waits for it.
    void stopInsideApplyWaits()
    {
        adcApp(-1);
        for (ConfigParams *c : {mPeer->nodes[-1].app.get(), mPeer->nodes[-1].storedApp.get()}) {
            c->updateParamDouble(QStringLiteral("app_adc_conf.redundant_throttle_diff"), 0.5);
        }
        // ADC1 sweeps; ADC2 never moves. ADC1 stays released after it.
        mPeer->nodes[-1].adcScript = sweepScript(2.95);
        ThrottleCheck check;
        check.setKelb(mKelb.get());
        stepClock(check, -1);
        check.start(-1);
        QVERIFY(check.isRunning());
        QVERIFY(check.redundant());
        QTRY_COMPARE_WITH_TIMEOUT(check.result().value("phase").toString(), QStringLiteral("rest"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(check.result().contains("second") && mPeer->nodes[-1].adcRequests > 130, 10000);
        QVERIFY(check.isRunning());
        QCOMPARE(check.apply(),
                 QStringLiteral("The second sensor's check has not finished: run the check again "
                                "with it on"));
        check.setRedundant(false);
        mPeer->requests.clear();
        QCOMPARE(check.apply(), QString());
        // The next sample brings the stop; on a busy machine it may come
        // only after apply has returned.
        QTRY_VERIFY_WITH_TIMEOUT(!check.isRunning(), 5000);
        // The type came back only after the range was stored.
        const int stored = lastIndex(-1, COMM_SET_APP_CONF);
        const int given = lastIndex(-1, COMM_SET_APP_CONF_NO_STORE);
        QVERIFY(stored >= 0 && given > stored);
        QCOMPARE(ctrlType(-1), 3);
        QCOMPARE(mPeer->nodes[-1].storedApp->getParamDouble(QStringLiteral("app_adc_conf.redundant_throttle_diff")),
                 0.0);
    }
};

QTEST_MAIN(TestThrottleCheck)
#include "tst_throttlecheck.moc"
