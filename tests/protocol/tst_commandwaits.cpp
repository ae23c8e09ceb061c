#include "boardrig.h"
#include "commands.h"
#include "commandwaits.h"

#include <QtTest/QtTest>

using Reply = FakeBoard::Reply;

// The blocking waits against the scripted board: the programmer's memory
// read and write, whether the last wait ran out, and the event loop that
// keeps running inside a wait.
class TestCommandWaits : public QObject
{
    Q_OBJECT

private slots:
    void readMemWait_data()
    {
        QTest::addColumn<QList<Reply>>("replies");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<bool>("timedOut");

        const QByteArray good = QByteArray::fromHex("500000") + QByteArray(256, '\x5a');
        QTest::newRow("whole") << QList<Reply>{Reply::payload(good)} << QByteArray(256, '\x5a') << false;
        QTest::newRow("in pieces") << QList<Reply>{Reply::chunked(good, 50)} << QByteArray(256, '\x5a') << false;
        QTest::newRow("corrupt frame first")
            << QList<Reply>{Reply::corrupted(QByteArray::fromHex("500000ffff")), Reply::payload(good)}
            << QByteArray(256, '\x5a') << false;
        // An error code without data reads like a time-out, except for lastWaitTimedOut.
        QTest::newRow("board error") << QList<Reply>{Reply::payload(QByteArray::fromHex("50fffb"))} << QByteArray()
                                     << false;
        QTest::newRow("silent") << QList<Reply>{} << QByteArray() << true;
    }

    void readMemWait()
    {
        QFETCH(QList<Reply>, replies);
        QFETCH(QByteArray, expected);
        QFETCH(bool, timedOut);

        BoardRig rig;
        QVERIFY(rig.start());
        rig.board.setReplies(COMM_BM_READ_MEM, replies);

        QCOMPARE(rig.commands.waits()->bmReadMem(0x08000000, 256, 400), expected);
        QCOMPARE(rig.commands.waits()->lastTimedOut(), timedOut);
        QCOMPARE(rig.board.received(), QList<QByteArray>{QByteArray::fromHex("50080000000100")});
    }

    void writeMemWait_data()
    {
        QTest::addColumn<QList<Reply>>("replies");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("timedOut");

        QTest::newRow("board code") << QList<Reply>{Reply::payload(QByteArray::fromHex("44fffe"))} << -2 << false;
        QTest::newRow("ok in pieces") << QList<Reply>{Reply::chunked(QByteArray::fromHex("440000"), 2)} << 0 << false;
        QTest::newRow("silent") << QList<Reply>{} << -10 << true;
    }

    void writeMemWait()
    {
        QFETCH(QList<Reply>, replies);
        QFETCH(int, expected);
        QFETCH(bool, timedOut);

        BoardRig rig;
        QVERIFY(rig.start());
        rig.board.setReplies(COMM_BM_WRITE_FLASH, replies);

        QCOMPARE(rig.commands.waits()->bmWriteMem(0x20000000, QByteArray::fromHex("0102"), 400), expected);
        QCOMPARE(rig.commands.waits()->lastTimedOut(), timedOut);
        QCOMPARE(rig.board.received(), QList<QByteArray>{QByteArray::fromHex("44200000000102")});
    }

    // The first reply of the awaited kind ends the wait, whatever it answers;
    // the rest of the program keeps running inside the wait.
    void waitKeepsTheEventLoopRunning()
    {
        BoardRig rig;
        QVERIFY(rig.start());
        // The read is answered only after a connect sent from inside the wait.
        rig.board.setSilent(COMM_BM_READ_MEM);
        rig.board.setReplies(
            COMM_BM_CONNECT,
            {Reply::payload(QByteArray::fromHex("420003")), Reply::payload(QByteArray::fromHex("500000aa"))});

        QSignalSpy connSpy(&rig.commands, &Commands::bmConnRes);
        QTimer::singleShot(0, &rig.commands, [&rig]() { rig.commands.bmConnect(); });
        QCOMPARE(rig.commands.waits()->bmReadMem(0, 1, 2000), QByteArray::fromHex("aa"));
        QCOMPARE(connSpy.size(), 1);
        QCOMPARE(connSpy.at(0).at(0).toInt(), 3);
    }
};

QTEST_MAIN(TestCommandWaits)
#include "tst_commandwaits.moc"
