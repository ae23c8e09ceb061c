/*
 * Exercises the waits that keep an event loop turning: a plain sleep, a wait for a process to end
 * and a wait for a line from a socket. The process tests run the system commands sleep and true;
 * the line tests build a local TCP connection and send from a timer while the wait is running.
 */
#include "eventwaits.h"

#include <QtCore/QProcess>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

class TestEventWaits : public QObject
{
    Q_OBJECT

private slots:
    void sleepKeepsOtherTimersRunning()
    {
        int ticks = 0;
        QTimer other;
        connect(&other, &QTimer::timeout, this, [&ticks]() { ticks++; });
        other.start(20);

        // A 20 ms timer could fire about five times in 100 ms; one tick is enough to prove events
        // were handled, and a loaded machine still passes.
        EventWaits::sleepWithEventLoop(100);
        QVERIFY(ticks > 0);
    }

    void waitProcessKillsOverrunningProcess()
    {
        QProcess process;
        process.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        // The process would run for 30 s, so the 100 ms limit ends the wait: the result is false
        // and the process is no longer running on return.
        QVERIFY(!EventWaits::waitProcess(process, 100));
        QCOMPARE(process.state(), QProcess::NotRunning);
    }

    void waitProcessReportsFinishedProcess()
    {
        QProcess process;
        process.start(QStringLiteral("true"), {});
        QVERIFY(EventWaits::waitProcess(process, 30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    }

    // Neither a process that was never started nor one that already ended
    // will report finished; the wait must not sit out its time-out for it.
    void waitProcessOnIdleProcessReturnsTrue()
    {
        QProcess never;
        QVERIFY(EventWaits::waitProcess(never, 600000));

        QProcess ended;
        ended.start(QStringLiteral("true"), {});
        QVERIFY(ended.waitForFinished(30000));
        QVERIFY(EventWaits::waitProcess(ended, 600000));
    }

    void readLineBlocking_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("line");
        // The newline comes back as a zero character, and bytes that arrived behind it stay in the
        // result, so "AB\nCD" gives AB, zero, CD.
        QTest::newRow("one line") << QByteArray("PONG\n") << QStringLiteral("PONG") + QChar(0);
        QTest::newRow("bytes behind the newline")
            << QByteArray("AB\nCD") << QStringLiteral("AB") + QChar(0) + QStringLiteral("CD");
        QTest::newRow("no newline") << QByteArray("AB") << QString();
    }

    void readLineBlocking()
    {
        QFETCH(QByteArray, sent);
        QFETCH(QString, line);

        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QVERIFY(client.waitForConnected(5000));
        QVERIFY(server.waitForNewConnection(5000));
        QTcpSocket *peer = server.nextPendingConnection();
        QVERIFY(peer);

        // Written from the event loop, so the data arrives only if the wait below lets timers run.
        QTimer::singleShot(10, peer, [peer, sent]() { peer->write(sent); });
        // An empty expected line means the wait must time out, so that row uses a short limit.
        QCOMPARE(EventWaits::readLineBlocking(&client, line.isEmpty() ? 300 : 5000), line);
    }
};

QTEST_GUILESS_MAIN(TestEventWaits)
#include "tst_eventwaits.moc"
