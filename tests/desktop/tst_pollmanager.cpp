#include "commands.h"
#include "kelbinterface.h"
#include "pollmanager.h"
#include "pollrates.h"
#include "polltimers.h"
#include "settle.h"
#include "simpeer.h"
#include "testsession.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <memory>

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

}

// The poll manager and the poll timers against the simulated controller on
// loopback TCP: what leaves, in which order, and how often.
class TestPollManager : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mStore;
    std::unique_ptr<SimPeer> mPeer;
    std::unique_ptr<BoardSession> mKelb;
    QList<QPair<qint64, QByteArray>> mRequests;
    QElapsedTimer mClock;

    // Requests that arrived since the start of the call, without the ones the
    // interface itself makes while connecting.
    QList<QByteArray> payloadsSince(int from) const
    {
        QList<QByteArray> out;
        for (int i = from; i < mRequests.size(); ++i) {
            out.append(mRequests.at(i).second);
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        mStore = std::make_unique<QTemporaryDir>();
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, mStore->path());
    }

    void init()
    {
        QSettings().clear();
        mRequests.clear();
        mPeer = std::make_unique<SimPeer>();
        QVERIFY(mPeer->listenTcp());
        mClock.start();
        connect(mPeer.get(), &SimPeer::requestReceived, this, [this](const QByteArray &payload) {
            mRequests.append({mClock.elapsed(), payload});
        });
        mKelb = testsession::make();
        testsession::connectTcp(mKelb.get(), mPeer->tcpPort());
        QTRY_VERIFY_WITH_TIMEOUT(mKelb->isPortConnected(), 20000);
        // Let the connect-time exchange settle before counting: the firmware
        // and the custom configurations read, everything asked answered.
        KelbInterface *k = testsession::kelbOf(mKelb.get());
        QTRY_VERIFY_WITH_TIMEOUT(mKelb->fwRx() && k->customConfigRxDone(), 20000);
        QVERIFY(settle::settled(mKelb.get()));
    }

    void cleanup()
    {
        mKelb.reset();
        mPeer.reset();
    }

    void queueOrderAndMerging_data()
    {
        QTest::addColumn<QList<int>>("queue");
        QTest::addColumn<QList<QByteArray>>("sent");
        QTest::addColumn<bool>("warns");

        QTest::newRow("merge copies") << QList<int>{4, 128, 4, 47}
                                      << QList<QByteArray>{hex("04"), hex("80ffff"), hex("2f")} << false;
        QTest::newRow("unsupported costs a tick") << QList<int>{5, 4} << QList<QByteArray>{hex("04")} << true;
        QTest::newRow("one imu request") << QList<int>{65, 65, 65} << QList<QByteArray>{hex("41ffff")} << false;
        QTest::newRow("negative unsupported") << QList<int>{-1} << QList<QByteArray>{} << true;
    }

    void queueOrderAndMerging()
    {
        QFETCH(QList<int>, queue);
        QFETCH(QList<QByteArray>, sent);
        QFETCH(bool, warns);

        // Queued before the interface is given: nothing may leave.
        PollManager manager;
        for (int id : queue) {
            manager.pollField(id);
        }
        int before = int(mRequests.size());
        // A second manager made now, on the same tick and with the
        // interface, sends its one request after the first manager's next
        // tick has come: by its answer that tick has been and gone.
        {
            QSignalSpy answered(mKelb->commands(), &Commands::valuesReceived);
            PollManager later(nullptr, mKelb.get());
            later.pollField(4);
            QVERIFY(answered.wait(20000) || !answered.isEmpty());
        }
        QCOMPARE(payloadsSince(before), QList<QByteArray>{hex("04")});
        QCOMPARE(manager.queued(), queue);
        before = int(mRequests.size());

        if (warns) {
            QTest::ignoreMessage(QtWarningMsg,
                                 qPrintable(QStringLiteral("Unsupported pollmanager ID %1").arg(queue.first())));
        }
        manager.setKelb(mKelb.get());
        QTRY_VERIFY_WITH_TIMEOUT(manager.queued().isEmpty(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(payloadsSince(before).size(), sent.size(), 20000);
        // With the queue empty nothing more leaves the manager; all it sent
        // has reached the board before a keep-alive sent now.
        mKelb->commands()->sendAlive();
        const auto withoutAlive = [this, before]() {
            QList<QByteArray> out;
            for (const QByteArray &p : payloadsSince(before)) {
                if (p != QByteArray(1, char(COMM_SEND_ALIVE))) {
                    out << p;
                }
            }
            return out;
        };
        QTRY_VERIFY_WITH_TIMEOUT(payloadsSince(before).contains(QByteArray(1, char(COMM_SEND_ALIVE))), 20000);
        QCOMPARE(withoutAlive(), sent);
    }

    void periods_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("period");
        QTest::newRow("50") << QVariant(50.0) << 20;
        QTest::newRow("10") << QVariant(10.0) << 100;
        QTest::newRow("3") << QVariant(3.0) << 333;
        QTest::newRow("200") << QVariant(200.0) << 5;
        QTest::newRow("0.1") << QVariant(0.1) << 10000;
        QTest::newRow("0 clamps") << QVariant(0.0) << 10000;
        QTest::newRow("negative clamps") << QVariant(-5.0) << 10000;
        QTest::newRow("1000 clamps") << QVariant(1000.0) << 5;
        QTest::newRow("text is default") << QVariant(QStringLiteral("fast")) << 20;
        QTest::newRow("nan is default") << QVariant(qQNaN()) << 20;
    }

    void periods()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, period);
        QSettings settings;
        settings.setValue(PollRates::key(PollRates::Realtime), stored);
        QCOMPARE(PollRates::periodMs(PollRates::rate(settings, PollRates::Realtime)), period);
    }

    void rateChangeAppliesAtNextTickOfSwitchedOnTimer()
    {
        QSettings settings;
        settings.setValue(PollRates::key(PollRates::Realtime), 10.0);
        settings.setValue(PollRates::key(PollRates::Imu), 10.0);
        PollManager manager;
        PollTimers timers(&manager);
        QCOMPARE(timers.pollTimer(PollRates::Realtime)->interval(), 100);
        // An absent app rate polls at 50 per second, though the preferences
        // show 20 for it.
        QCOMPARE(timers.pollTimer(PollRates::App)->interval(), 20);
        QCOMPARE(PollRates::rate(settings, PollRates::App), 20.0);

        settings.setValue(PollRates::key(PollRates::Realtime), 25.0);
        settings.setValue(PollRates::key(PollRates::Imu), 25.0);
        timers.actionRtData()->setChecked(true);
        QTRY_COMPARE_WITH_TIMEOUT(timers.pollTimer(PollRates::Realtime)->interval(), 40, 20000);
        // The switched-on timer keeps ticking at its new rate; the one left
        // off keeps its old one through those ticks.
        QSignalSpy realtimeTicks(timers.pollTimer(PollRates::Realtime), &QTimer::timeout);
        QTRY_VERIFY_WITH_TIMEOUT(realtimeTicks.count() >= 3, 20000);
        QCOMPARE(timers.pollTimer(PollRates::Imu)->interval(), 100);
        QVERIFY(!manager.queued().isEmpty()); // no interface: queued, not sent
    }

    void allSwitchesStayWithinHundredPerSecond()
    {
        PollManager manager(nullptr, mKelb.get());
        PollTimers timers(&manager);
        timers.setKelb(mKelb.get());
        for (QAction *a :
             {timers.actionRtData(), timers.actionRtDataApp(), timers.actionIMU(), timers.actionrtDataBms()}) {
            a->setChecked(true);
        }
        const int from = int(mRequests.size());
        // Some three seconds' worth at the full rate, however long a loaded
        // machine takes for it.
        QTRY_VERIFY_WITH_TIMEOUT(mRequests.size() - from >= 300, 30000);
        timers.actionRtData()->setChecked(false);

        QList<qint64> times;
        QHash<int, int> perId;
        for (int i = from; i < mRequests.size(); ++i) {
            times.append(mRequests.at(i).first);
            ++perId[quint8(mRequests.at(i).second.at(0))];
        }
        // Sliding one-second windows over the arrival times.
        int j = 0;
        for (int i = 0; i < times.size(); ++i) {
            while (times.at(i) - times.at(j) >= 1000) {
                ++j;
            }
            QVERIFY2(i - j + 1 <= 100, qPrintable(QStringLiteral("%1 requests in one second").arg(i - j + 1)));
        }
        // None is crowded out: each has at least two of every hundred sent,
        // as two a second are of the hundred a second allowed.
        const int total = int(times.size());
        for (int id : {128, 4, 47, 32, 33, 31, 65}) {
            QVERIFY2(perId.value(id) * 50 >= total,
                     qPrintable(QStringLiteral("id %1 sent %2 of %3 times").arg(id).arg(perId.value(id)).arg(total)));
        }
        QVERIFY(perId.value(96) >= 1);
    }

    void connectionActionsFollowTheLink()
    {
        PollManager manager;
        PollTimers timers(&manager);
        // Right when handed the session, not only from the first tick on.
        timers.setKelb(mKelb.get());
        QVERIFY(!timers.actionReconnect()->isEnabled());
        QVERIFY(timers.actionDisconnect()->isEnabled());
        mKelb->disconnectPort();
        QTRY_VERIFY(!mKelb->isPortConnected());
        timers.refreshConnectionActions();
        QVERIFY(timers.actionReconnect()->isEnabled());
        QVERIFY(!timers.actionDisconnect()->isEnabled());
        PollTimers unlinked(&manager);
        unlinked.setKelb(mKelb.get());
        QVERIFY(unlinked.actionReconnect()->isEnabled());
        QVERIFY(!unlinked.actionDisconnect()->isEnabled());

        int saved = 0;
        timers.addPageStateSaver([&saved]() { ++saved; });
        timers.savePageStates();
        QCOMPARE(saved, 1);
    }
};

QTEST_MAIN(TestPollManager)
#include "tst_pollmanager.moc"
