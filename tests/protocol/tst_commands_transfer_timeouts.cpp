#include "boardrig.h"
#include "commands.h"

#include <QtTest/QtTest>

// Blocking transfers against a board that does not answer: these wait for the
// full time-outs of the board-file and crash-dump operations, through the
// methods Commands forwards to them.

class TestCommandsTransferTimeouts : public QObject
{
    Q_OBJECT

private slots:
    void fileListSilentBoard()
    {
        BoardRig rig;
        QVERIFY(rig.start());
        QTest::ignoreMessage(QtWarningMsg, "Could not list files");
        QVERIFY(rig.commands.fileBlockList("/").isEmpty());
        QCOMPARE(rig.board.receivedCount(COMM_FILE_LIST), 4);
        QCOMPARE(rig.commands.lastWaitTimedOut(), true);
    }

    void fileReadRecoversAfterALostReply()
    {
        BoardRig rig;
        QVERIFY(rig.start());
        int n = 0;
        rig.board.setHandler(COMM_FILE_READ, [&n](const QByteArray &) {
            QList<FakeBoard::Reply> replies;
            if (++n == 2) {
                replies.append(FakeBoard::Reply::payload(QByteArray::fromHex("8d0000000000000003616263")));
            }
            return replies;
        });
        QCOMPARE(rig.commands.fileBlockRead("/f"), QByteArray("abc"));
        QCOMPARE(rig.board.received(COMM_FILE_READ).size(), 2);
        QCOMPARE(rig.board.received().at(0), rig.board.received().at(1));
        QCOMPARE(rig.commands.lastWaitTimedOut(), false);
    }

    void crashDumpNoSize()
    {
        BoardRig rig;
        QVERIFY(rig.start());
        QTest::ignoreMessage(QtWarningMsg, "crash dump: no answer asking for the size");
        int res = 99;
        QString sha = "old";
        QVERIFY(rig.commands.crashDumpBlockRead(&res, &sha).isEmpty());
        QCOMPARE(res, 0);
        QVERIFY(sha.isEmpty());
        QCOMPARE(rig.board.receivedCount(COMM_CRASH_DUMP), 1);
        QCOMPARE(rig.commands.lastWaitTimedOut(), true);
    }

    void crashDumpChunkNeverComes()
    {
        BoardRig rig;
        QVERIFY(rig.start());
        rig.board.setHandler(COMM_CRASH_DUMP, [](const QByteArray &req) {
            QList<FakeBoard::Reply> replies;
            if (req.at(1) == 0) {
                replies.append(FakeBoard::Reply::payload(QByteArray::fromHex("a1000000000000640000000000")));
            }
            return replies;
        });
        QTest::ignoreMessage(QtWarningMsg, "crash dump: stalled at offset 0 of 100 res -1");
        int res = 0;
        QVERIFY(rig.commands.crashDumpBlockRead(&res).isEmpty());
        QCOMPARE(res, -1);
        QCOMPARE(rig.board.receivedCount(COMM_CRASH_DUMP), 1 + 4);
    }

    void crashOperationsWithoutAnswer()
    {
        BoardRig rig;
        QVERIFY(rig.start());

        QTest::ignoreMessage(QtWarningMsg, "crash dump: no answer to the erase");
        QCOMPARE(rig.commands.crashDumpBlockErase(), -1);

        int slotCount = 7;
        QList<int> sizes{1};
        QStringList shas{"kept"};
        QCOMPARE(rig.commands.crashDumpBlockList(&slotCount, &sizes, &shas), -1);
        QCOMPARE(slotCount, 7);
        QCOMPARE(sizes, QList<int>{1});
        QCOMPARE(shas, QStringList{"kept"});

        bool ok = true;
        const CRASH_REPORT report = rig.commands.crashReportBlocking(&ok);
        QCOMPARE(ok, false);
        QCOMPARE(report.stored, false);
        QCOMPARE(report.boots, 0u);

        ok = true;
        QVERIFY(rig.commands.crashCollectedList(&ok).isEmpty());
        QCOMPARE(ok, false);

        ok = true;
        QVERIFY(rig.commands.crashCollectedRead(1, &ok).isEmpty());
        QCOMPARE(ok, false);

        // None of them sends a request twice.
        QCOMPARE(rig.board.received().size(), 5);
        QCOMPARE(rig.commands.lastWaitTimedOut(), true);
    }
};

QTEST_MAIN(TestCommandsTransferTimeouts)
#include "tst_commands_transfer_timeouts.moc"
