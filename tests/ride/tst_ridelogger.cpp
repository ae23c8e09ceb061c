#include "commands.h"
#include "kelbtestenv.h"
#include "ridelogger.h"
#include "signalwait.h"
#include "simcanbus.h"
#include "simpeer.h"
#include "testsession.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

// The background ride logger against the simulated controller over loopback
// TCP, with its logs in a temporary folder.
class TestRideLogger : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mStore;
    std::unique_ptr<QTemporaryDir> mLogs;

    static bool connectTo(BoardSession *k, SimPeer &peer)
    {
        return SignalWait::waitFor(
            k, &BoardSession::fwRxChanged, 10000, [k](bool rx, bool) { return rx && k->fwRx(); },
            [k, &peer] { testsession::connectTcp(k, peer.tcpPort()); });
    }

    // The ride logger the connection owns.
    static RideLogger *rideLog(BoardSession &k)
    {
        return k.findChild<RideLogger *>(QString(), Qt::FindDirectChildrenOnly);
    }

    // Whether the connection's realtime log is open, asked as its QML face
    // asks; invalid when the connection does not answer.
    static QVariant rtLogOpen(BoardSession &k)
    {
        bool open = false;
        return QMetaObject::invokeMethod(&k, "isRtLogOpen", Q_RETURN_ARG(bool, open)) ? QVariant(open) : QVariant();
    }

    static qint64 lineCount(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll().count('\n') : -1;
    }

    static void makeFile(const QString &path, qint64 size)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(size));
    }

private slots:
    void init()
    {
        mStore = kelbtest::freshSettings();
        mLogs = std::make_unique<QTemporaryDir>();
        QSettings().setValue(QStringLiteral("path_rt_log"), mLogs->path() + QStringLiteral("/rides"));
    }

    void capFromSettings_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("read");
        QTest::newRow("5") << 5 << 10;
        QTest::newRow("200000") << 200000 << 100000;
        QTest::newRow("10") << 10 << 10;
    }
    void capFromSettings()
    {
        QFETCH(int, stored);
        QFETCH(int, read);
        QSettings().setValue(QStringLiteral("rideLog/capMb"), stored);
        const auto session = testsession::make();
        BoardSession &k = *session;
        auto *r = rideLog(k);
        QVERIFY(r);
        QCOMPARE(r->capMb(), read);
        QCOMPARE(r->folder(), mLogs->path() + QStringLiteral("/rides"));
    }

    void logsPausesResumesAndSwitchesVehicle()
    {
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        const auto session = testsession::make();
        BoardSession &k = *session;
        auto *r = rideLog(k);
        QSignalSpy started(r, &RideLogger::logStarted);
        QSignalSpy closed(r, &RideLogger::logClosed);
        r->setEnabled(true);
        QVERIFY(QSettings().value(QStringLiteral("rideLog/always")).toBool());

        QVERIFY(connectTo(&k, peer));
        QTRY_COMPARE_WITH_TIMEOUT(started.size(), 1, 3000);
        const QString name = started.first().at(0).toString();
        QVERIFY(name.startsWith(QStringLiteral("ride-")) && name.endsWith(QStringLiteral(".csv")));
        QCOMPARE(started.first().at(1).toBool(), false);
        QCOMPARE(r->status(), QStringLiteral("Ride log started: ") + name);
        const QString path = r->folder() + QLatin1Char('/') + name;
        // The logger's own poll makes rows.
        QTRY_VERIFY_WITH_TIMEOUT(lineCount(path) >= 4, 5000);

        // Same vehicle back in time: the same file continues.
        k.disconnectPort();
        QTRY_COMPARE_WITH_TIMEOUT(r->status(), QStringLiteral("Ride log paused: not connected"), 3000);
        QVERIFY(r->active());
        QVERIFY(connectTo(&k, peer));
        QTRY_COMPARE_WITH_TIMEOUT(started.size(), 2, 3000);
        QCOMPARE(started.last(), (QVariantList{name, true}));
        QVERIFY(closed.isEmpty());
        const qint64 before = lineCount(path);
        QTRY_VERIFY_WITH_TIMEOUT(lineCount(path) > before, 5000);

        // Another vehicle closes it and gets a file of its own, even when it
        // answers before the end of the old link has been seen.
        const FW_RX_PARAMS p = k.getLastFwRxParams();
        SimPeer other;
        other.addScript(QByteArray(1, char(COMM_GET_FW_VERSION)),
                        {SimPeer::Reply{SimPeer::Part{
                            kelbtest::fwReply(p.major, p.minor, p.hw, QByteArrayLiteral("ANOTHERBOARD")), -1, -1}}});
        QVERIFY(other.listenTcp());
        k.disconnectPort();
        QVERIFY(connectTo(&k, other));
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 3000);
        QCOMPARE(closed.first(), (QVariantList{name, QStringLiteral("another vehicle")}));
        QTRY_COMPARE_WITH_TIMEOUT(started.size(), 3, 3000);
        QCOMPARE(started.last().at(1).toBool(), false);
        QVERIFY(r->active());

        // Away longer than the wait: the log ends.
        r->setResumeWaitMs(100);
        k.disconnectPort();
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 2, 3000);
        QCOMPARE(closed.last().at(1).toString(), QStringLiteral("the vehicle did not come back"));
        QCOMPARE(rtLogOpen(k), QVariant(false));
    }

    void sizeLimitDeletesOldestRideLogsOnly()
    {
        const QString dir = mLogs->path() + QStringLiteral("/rides");
        QVERIFY(QDir().mkpath(dir));
        const qint64 mb = 1048576;
        makeFile(dir + QStringLiteral("/ride-2020-01-01_00-00-00.csv"), 4 * mb);
        makeFile(dir + QStringLiteral("/ride-2020-01-02_00-00-00.csv"), 4 * mb);
        makeFile(dir + QStringLiteral("/ride-2020-01-03_00-00-00.csv"), 4 * mb);
        makeFile(dir + QStringLiteral("/aaa-by-hand.csv"), 8 * mb);
        makeFile(dir + QStringLiteral("/ride-notes.txt"), 8 * mb);

        SimPeer peer;
        QVERIFY(peer.listenTcp());
        const auto session = testsession::make();
        BoardSession &k = *session;
        auto *r = rideLog(k);
        r->setCapMb(10);
        QSignalSpy started(r, &RideLogger::logStarted);
        r->setEnabled(true);
        QVERIFY(connectTo(&k, peer));
        QTRY_COMPARE_WITH_TIMEOUT(started.size(), 1, 3000);
        const QStringList left = QDir(dir).entryList(QDir::Files, QDir::Name);
        QCOMPARE(left,
                 (QStringList{QStringLiteral("aaa-by-hand.csv"), QStringLiteral("ride-2020-01-02_00-00-00.csv"),
                              QStringLiteral("ride-2020-01-03_00-00-00.csv"), started.first().at(0).toString(),
                              QStringLiteral("ride-notes.txt")}));
    }

    void nearlyFullDiskDoesNotStart()
    {
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        const auto session = testsession::make();
        BoardSession &k = *session;
        auto *r = rideLog(k);
        r->setMinFreeBytes(std::numeric_limits<qint64>::max());
        QSignalSpy status(&k, &BoardSession::statusMessage);
        r->setEnabled(true);
        QVERIFY(connectTo(&k, peer));
        QTRY_COMPARE_WITH_TIMEOUT(r->status(), QStringLiteral("Ride log not started: the disk is nearly full"), 3000);
        QVERIFY(!r->active());
        QCOMPARE(rtLogOpen(k), QVariant(false));
    }

    void logsTheControllerBehindABridge()
    {
        // A battery board is connected and the motor controller sits behind it
        // on CAN 3: the log polls CAN 3. A bus without any controller gets no log.
        for (const bool withController : {true, false}) {
            SimCanBus bus(HW_TYPE_KELB_BMS);
            if (withController) {
                bus.addNode(3);
            }
            bus.addNode(9, HW_TYPE_KELB_BMS);
            QVERIFY(bus.listen());
            const auto session = testsession::make();
            BoardSession &k = *session;
            testsession::setSkipCustomConfigs(&k, true);
            auto *r = rideLog(k);
            QSignalSpy started(r, &RideLogger::logStarted);
            r->setEnabled(true);
            QVERIFY(SignalWait::waitFor(
                &k, &BoardSession::fwRxChanged, 10000, [&k](bool, bool) { return k.fwRx(); },
                [&k, &bus] { testsession::connectTcp(&k, bus.port()); }));
            const auto valuesAsked = [&bus](int id) {
                return std::count_if(bus.node(id).received.cbegin(), bus.node(id).received.cend(),
                                     [](const QByteArray &p) { return p.startsWith(char(COMM_GET_VALUES)); });
            };
            if (withController) {
                QTRY_COMPARE_WITH_TIMEOUT(started.size(), 1, 10000);
                const QString path = r->folder() + QLatin1Char('/') + started.first().at(0).toString();
                QTRY_VERIFY_WITH_TIMEOUT(lineCount(path) >= 3, 10000);
                QVERIFY(valuesAsked(3) >= 2);
                QCOMPARE(valuesAsked(9), 0);
            } else {
                // A while for a log that must not start.
                QTest::qWait(1500);
                QVERIFY(started.isEmpty());
                QCOMPARE(rtLogOpen(k), QVariant(false));
                QCOMPARE(valuesAsked(9), 0);
            }
            k.disconnectPort();
        }
    }
};

QTEST_MAIN(TestRideLogger)
#include "tst_ridelogger.moc"
