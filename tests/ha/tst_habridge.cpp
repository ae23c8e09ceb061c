/*
 * Runs the bridge end to end between a real broker and a simulated controller. For each test, init
 * starts an empty broker and a new board session; the bridge under test reads the vehicle through
 * the session and publishes to the broker, where a second client records what arrives under
 * fernwick/. The tests step forward on the bridge's reported signal and check its mode, its log
 * lines and the recorded messages. Bridge and recorder are locals of the tests, so they are gone
 * before cleanup takes down the session and broker they use.
 */
#include "habridge.h"
#include "kelbtestenv.h"
#include "mosquittorig.h"
#include "mqttclient.h"
#include "signalwait.h"
#include "testsession.h"

#include <QtTest/QtTest>

#include <memory>

// The bridge against a mosquitto of the test's own and the simulated
// controller, reached through connectVirtual as the relay would be.
class TstHaBridge : public QObject
{
    Q_OBJECT

    static constexpr const char *kId = "0123456789ab";

    std::unique_ptr<QTemporaryDir> mStore;
    std::unique_ptr<MosquittoRig> mBroker;
    // The bridges get this as a raw pointer, so the session has to outlive them.
    std::unique_ptr<BoardSession> mKelb;
    // The connect callbacks read this when they are called, not when the bridge is built, so a
    // test can cut the vehicle off while the bridge is running.
    bool mVehicleReachable = true;

    // The broker must already be running, because its port is read here. With an hour between
    // periodic reports, a second report within a test's wait comes from something the test did.
    HaBridge::Options options(const QString &id) const
    {
        HaBridge::Options o;
        o.deviceId = id;
        o.listenMs = 300;
        o.intervalSec = 3600;
        o.reachTimeoutSec = 5;
        o.mqttHost = "127.0.0.1";
        o.mqttPort = mBroker->port();
        return o;
    }

    std::unique_ptr<HaBridge> makeBridge(const QString &id)
    {
        return std::make_unique<HaBridge>(
            mKelb.get(),
            [this] {
                // When the flag is down the callback simply returns and reports no error, so the
                // bridge has to notice the failure through its own reach timeout of 5 s.
                if (mVehicleReachable)
                    testsession::connectVirtual(mKelb.get());
            },
            options(id));
    }

    // A second client that records what the bridge publishes.
    std::unique_ptr<MqttClient> watcher(QList<QPair<QString, QByteArray>> &got)
    {
        // The slot keeps a reference to the caller's list, so the list must outlive the client.
        // The tests declare the list first for that reason: locals are destroyed in reverse order.
        auto c = std::make_unique<MqttClient>();
        c->setServer("127.0.0.1", mBroker->port());
        c->setClientId("watcher");
        c->subscribe("fernwick/#");
        connect(c.get(), &MqttClient::messageReceived, this, [&got](const QString &t, const QByteArray &p) {
            got.append({t, p});
        });
        c->connectToBroker();
        return c;
    }

    // Topic and payload must both match exactly, so a message with the right topic but one
    // different byte counts as 0.
    static int count(const QList<QPair<QString, QByteArray>> &got, const QString &topic, const QByteArray &payload)
    {
        return int(std::count_if(got.begin(), got.end(),
                                 [&](const auto &m) { return m.first == topic && m.second == payload; }));
    }

private slots:
    void init()
    {
        if (!MosquittoRig::available())
            QSKIP("mosquitto is not installed");
        // A QTemporaryDir removes its directory when destroyed, so the member keeps the settings
        // alive while the test runs. They are in place before the session is made.
        mStore = kelbtest::freshSettings();
        mBroker = std::make_unique<MosquittoRig>();
        QVERIFY(mBroker->start());
        mKelb = testsession::make();
        // The same object runs all tests, so a flag cleared by one would otherwise stay cleared
        // for the next.
        mVehicleReachable = true;
    }

    void cleanup()
    {
        mKelb.reset();
        mBroker.reset();
    }

    void takesOverReportsAndHandsBack()
    {
        QList<QPair<QString, QByteArray>> got;
        auto watch = watcher(got);
        // The recorder is connected before the bridge starts. A broker does not repeat a message
        // that was not retained, so a later recorder could miss the first reports.
        QVERIFY(SignalWait::wait(watch.get(), &MqttClient::connected, 5000));
        auto bridge = makeBridge(kId);
        QStringList lines;
        connect(bridge.get(), &HaBridge::log, this, [&](const QString &l) { lines << l; });
        bridge->start();
        QVERIFY(SignalWait::wait(bridge.get(), &HaBridge::reported, 20000));
        QCOMPARE(bridge->currentMode(), HaBridge::ModeReport);

        const QString state = QString("fernwick/%1/state").arg(kId);
        // The simulated controller answers with zeros, which must show up as 0 and not as null:
        // null is kept for values that were not received.
        QTRY_COMPARE(count(got, state,
                           "{\"soc\":0,\"v\":0.0,\"chg\":\"OFF\",\"odo\":0.0,\"t_fet\":0.0,"
                           "\"t_mot\":0.0,\"fault\":\"NONE\"}"),
                     1);
        QTRY_COMPARE(count(got, QString("fernwick/%1/where").arg(kId), "not_home"), 1);
        // Read only once the bridge's bytes have left its socket.
        const QStringList configs
            = mBroker->readRetained(QString("homeassistant/+/fernwick_%1/+/config").arg(kId), 10, 3);
        QCOMPARE(configs.size(), 9);
        QCOMPARE(mBroker->readOne(QString("fernwick/%1/status").arg(kId)), QByteArray("online"));

        // "find" twice within 3 s is honoured once.
        const QString cmd = QString("fernwick/%1/cmd").arg(kId);
        // All three commands go out before the next report is awaited. Neither the repeat nor the
        // word in other case may add a second log line.
        QVERIFY(watch->publish(cmd, "find", false));
        QVERIFY(watch->publish(cmd, "find", false));
        QVERIFY(watch->publish(cmd, "Find", false));
        QVERIFY(SignalWait::wait(bridge.get(), &HaBridge::reported, 20000));
        QCOMPARE(lines.count("find: asking the vehicle to beep"), 1);
        // The bridge swallowed its own "online" echo and kept reporting.
        QCOMPARE(bridge->currentMode(), HaBridge::ModeReport);

        // This "online" comes from another client, as if the device itself had connected. The
        // bridge has to tell it from the echo of its own and step back to watching.
        QVERIFY(watch->publish(QString("fernwick/%1/status").arg(kId), "online", true));
        QTRY_COMPARE(bridge->currentMode(), HaBridge::ModeWatch);
        QVERIFY(lines.contains("the device is online by itself; handing back"));
    }

    // One failed reach says nothing on the broker; the second marks the
    // device offline, once.
    void vehicleOutOfReach()
    {
        QList<QPair<QString, QByteArray>> got;
        auto watch = watcher(got);
        QVERIFY(SignalWait::wait(watch.get(), &MqttClient::connected, 5000));
        HaBridge::Options o = options(kId);
        // One second instead of an hour, so that reach attempts follow each other quickly enough
        // to count several failures.
        o.intervalSec = 1;
        HaBridge bridge(
            mKelb.get(),
            [this] {
                if (mVehicleReachable)
                    testsession::connectVirtual(mKelb.get());
            },
            o);
        QStringList lines;
        connect(&bridge, &HaBridge::log, this, [&](const QString &l) { lines << l; });
        bridge.start();
        QVERIFY(SignalWait::wait(&bridge, &HaBridge::reported, 20000));
        // Cut off only after a first report, so the failures hit a bridge that is already
        // reporting.
        mVehicleReachable = false;
        const QString status = QString("fernwick/%1/status").arg(kId);
        QTRY_COMPARE_WITH_TIMEOUT(lines.count("could not reach the vehicle through its relay"), 1, 20000);
        QCOMPARE(count(got, status, "offline"), 0);
        // The third failure is what proves "once": the second has published "offline", and the
        // third must add neither a message nor a log line.
        QTRY_COMPARE_WITH_TIMEOUT(lines.count("could not reach the vehicle through its relay"), 3, 30000);
        QCOMPARE(count(got, status, "offline"), 1);
        QCOMPARE(lines.count("the vehicle is out of reach; marked offline"), 1);
        bridge.stop();
    }

    void withoutDeviceIdAsksForOne()
    {
        auto bridge = makeBridge(QString());
        QStringList lines;
        connect(bridge.get(), &HaBridge::log, this, [&](const QString &l) { lines << l; });
        bridge->start();
        QCOMPARE(bridge->currentMode(), HaBridge::ModeIdentify);
        // Giving up on the question is not a change of mode: the bridge logs the advice and stays
        // in ModeIdentify.
        QTRY_VERIFY_WITH_TIMEOUT(lines.contains("the vehicle did not say who it is: give --haId"), 25000);
        QCOMPARE(bridge->currentMode(), HaBridge::ModeIdentify);
        bridge->stop();
    }

    // A password that would cross the network in clear is warned about;
    // the warning names the host, never the password.
    void clearTextPasswordWarns()
    {
        HaBridge::Options o = options(kId);
        // A host other than this machine, from the range reserved for documentation, so no real
        // broker is contacted.
        o.mqttHost = "192.0.2.1";
        o.mqttUser = "u";
        o.mqttPassword = "s3cret";
        HaBridge bridge(
            mKelb.get(), [] {}, o);
        // Must stand before start(). The text has to match exactly, and Qt Test fails the test if
        // the message does not come.
        QTest::ignoreMessage(QtWarningMsg,
                             "ha-bridge: the broker password goes to 192.0.2.1 without TLS; use --mqttTls");
        bridge.start();
        bridge.stop();
    }

    // An id that would add topic levels or wildcards is never used.
    void hostileDeviceIdIsRefused()
    {
        // Twelve characters, the length of a good id, so only the check of the characters can
        // refuse it. The bridge then starts as if no id had been given.
        auto bridge = makeBridge("ab/+/#cdefgh");
        QStringList lines;
        connect(bridge.get(), &HaBridge::log, this, [&](const QString &l) { lines << l; });
        bridge->start();
        QCOMPARE(bridge->currentMode(), HaBridge::ModeIdentify);
        bridge->stop();
    }
};

QTEST_MAIN(TstHaBridge)
#include "tst_habridge.moc"
