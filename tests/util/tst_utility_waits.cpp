/*
 * Tests the blocking helpers of Utility that wait for a signal, a time span, a process or a line
 * from a socket while the calling function stands still. Most slots first queue an event with a
 * timer, then enter the wait, so the event can only arrive if the wait runs an event loop. The
 * slots cover both outcomes: the awaited thing happens, or the time-out ends the wait. Where an
 * immediate return is expected, the time-out is 600000 ms, so a wait that sat it out would stall
 * the run visibly.
 */
#include "utility.h"

#include <QtCore/QProcess>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

// A sender whose signal the waits are pointed at.
class Emitter : public QObject
{
    Q_OBJECT

signals:
    // The waits name this signal by text, "2done(int)": the leading 2 is the code Qt's SIGNAL()
    // macro puts before a signature, and 1 is the one SLOT() uses.
    void done(int code);
};

class TestUtilityWaits : public QObject
{
    Q_OBJECT

private slots:
    void waitSignalSeesLaterEmission()
    {
        Emitter emitter;
        int captured = 0;
        // A direct connection runs inside the emit, so `captured` already holds the code when the
        // wait returns.
        connect(&emitter, &Emitter::done, this, [&captured](int code) { captured = code; }, Qt::DirectConnection);
        // Delayed by 10 ms so that the emission falls inside the wait and not before it.
        QTimer::singleShot(10, &emitter, [&emitter]() { emit emitter.done(7); });

        QVERIFY(Utility::waitSignal(&emitter, QStringLiteral("2done(int)"), 5000));
        QCOMPARE(captured, 7);
    }

    void waitSignalTimesOutWithoutEmission()
    {
        Emitter emitter;
        int otherTicks = 0;
        QTimer other;
        connect(&other, &QTimer::timeout, this, [&otherTicks]() { otherTicks++; });
        other.start(5);

        QVERIFY(!Utility::waitSignal(&emitter, QStringLiteral("2done(int)"), 100));
        // A tick every 5 ms during a 100 ms wait shows that other events were handled meanwhile; a
        // plain thread sleep would leave this at 0.
        QVERIFY(otherTicks > 0);
    }

    // A misspelt or foreign signal must not look like a silent controller:
    // the wait warns and returns at once, without running the event loop.
    void waitSignalOnUnknownSignalFailsAtOnce_data()
    {
        QTest::addColumn<QString>("signal");
        QTest::newRow("missing signal") << QStringLiteral("2finished(int)");
        QTest::newRow("wrong arguments") << QStringLiteral("2done(bool)");
        QTest::newRow("slot code") << QStringLiteral("1done(int)");
        QTest::newRow("empty") << QString();
    }

    void waitSignalOnUnknownSignalFailsAtOnce()
    {
        QFETCH(QString, signal);
        Emitter emitter;
        bool loopRan = false;
        // Due at the first turn of any event loop, so it reveals whether the wait ran one.
        QTimer::singleShot(0, this, [&loopRan]() { loopRan = true; });

        // An expected message that does not arrive also fails the test, so this checks that the
        // warning is given.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^waitSignal: no signal"));
        QVERIFY(!Utility::waitSignal(&emitter, signal, 600000));
        QVERIFY(!loopRan);
        // Lets the pending timer fire while `loopRan` still exists. Its context is the test
        // object, which outlives this function, so a later firing would write through a dead
        // reference.
        QCoreApplication::processEvents();
    }

    void waitSignalOnNullSenderFails()
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^waitSignal: no signal"));
        QVERIFY(!Utility::waitSignal(nullptr, QStringLiteral("2done(int)"), 600000));
    }

    void waitSignalAcceptsUnnormalisedSignature()
    {
        Emitter emitter;
        QTimer::singleShot(0, &emitter, [&emitter]() { emit emitter.done(1); });
        // The blanks inside the brackets must be normalised away before the signal is looked up,
        // as "done( int )" and "done(int)" name the same one.
        QVERIFY(Utility::waitSignal(&emitter, QStringLiteral("2done( int )"), 5000));
    }

    void sleepKeepsOtherTimersRunning()
    {
        int ticks = 0;
        QTimer other;
        connect(&other, &QTimer::timeout, this, [&ticks]() { ticks++; });
        other.start(20);

        // About five ticks of 20 ms fit into the 100 ms; one is enough, which leaves room for a
        // slow machine.
        Utility::sleepWithEventLoop(100);
        QVERIFY(ticks > 0);
    }

    void waitProcessKillsOverrunningProcess()
    {
        QProcess process;
        process.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        QVERIFY(!Utility::waitProcess(process, 100));
        // The process would run for 30 s, so being stopped already on return means the wait ended
        // it and saw it end.
        QCOMPARE(process.state(), QProcess::NotRunning);
    }

    void waitProcessReportsFinishedProcess()
    {
        QProcess process;
        process.start(QStringLiteral("true"), {});
        QVERIFY(Utility::waitProcess(process, 30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    }

    // Neither a process that was never started nor one that already ended
    // will report finished; the wait must not sit out its time-out for it.
    void waitProcessOnIdleProcessReturnsTrue()
    {
        QProcess never;
        QVERIFY(Utility::waitProcess(never, 600000));

        QProcess ended;
        ended.start(QStringLiteral("true"), {});
        QVERIFY(ended.waitForFinished(30000));
        QVERIFY(Utility::waitProcess(ended, 600000));
    }

    void readLineBlocking_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("line");
        // The newline comes back as a null character and the bytes behind it stay in the text:
        // "AB\nCD" is returned as "AB", QChar(0), "CD". Without a newline the result is empty,
        // even though bytes came in.
        QTest::newRow("one line") << QByteArray("PONG\n") << QStringLiteral("PONG") + QChar(0);
        QTest::newRow("bytes behind the newline") << QByteArray("AB\nCD")
                                                  << QStringLiteral("AB") + QChar(0) + QStringLiteral("CD");
        QTest::newRow("no newline") << QByteArray("AB") << QString();
    }

    void readLineBlocking()
    {
        QFETCH(QByteArray, sent);
        QFETCH(QString, line);

        QTcpServer server;
        // Port 0 lets the system choose a free port, so parallel runs do not collide; serverPort()
        // then tells which one it is.
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QVERIFY(client.waitForConnected(5000));
        QVERIFY(server.waitForNewConnection(5000));
        QTcpSocket *peer = server.nextPendingConnection();
        QVERIFY(peer);

        // Written only after the read has begun, so the call has to wait for the data and cannot
        // find it buffered.
        QTimer::singleShot(10, peer, [peer, sent]() { peer->write(sent); });
        // The row without a newline must run into the time-out, so it gets a short one; the others
        // get 5 s and return as soon as the line is there.
        QCOMPARE(Utility::readLineBlocking(&client, line.isEmpty() ? 300 : 5000), line);
    }
};

// A guiless main creates only a core application, so these tests need no display.
QTEST_GUILESS_MAIN(TestUtilityWaits)
#include "tst_utility_waits.moc"
