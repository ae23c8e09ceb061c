#include "commands.h"

#include <QtTest/QtTest>

// Waits for the long time-outs of Commands with the real timer.
class TestCommandsTimeouts : public QObject
{
    Q_OBJECT

private slots:
    void pingCanTimesOutWithEmptyAnswer()
    {
        Commands c;
        int sent = 0;
        connect(&c, &Commands::dataToSend, this, [&](QByteArray &) { sent++; });
        QSignalSpy spy(&c, &Commands::pingCanRx);

        QTest::ignoreMessage(QtWarningMsg, "CAN ping timed out");
        c.pingCan();
        // Within its time-out a second ping is not sent.
        QTest::qWait(2000);
        c.pingCan();
        QCOMPARE(sent, 1);
        QVERIFY(spy.isEmpty());

        QVERIFY(spy.wait(15000));
        QCOMPARE(spy.at(0).at(0).value<QList<int>>(), QList<int>());
        QCOMPARE(spy.at(0).at(1).toBool(), true);

        c.pingCan();
        QCOMPARE(sent, 2);
    }
};

QTEST_GUILESS_MAIN(TestCommandsTimeouts)
#include "tst_commands_timeouts.moc"
