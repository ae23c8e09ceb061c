#include "commands.h"
#include "fakeboard.h"
#include "fakeboardlink.h"

#include <QtTest/QtTest>

#include <functional>

using Request = std::function<void(Commands &)>;
Q_DECLARE_METATYPE(Request)
using Reply = FakeBoard::Reply;

// A Commands object joined to a fake board over loopback.
struct BoardRig {
    Commands commands;
    FakeBoard board;
    FakeBoardLink link{&commands};

    bool start() { return board.listen() && link.connectTo(&board); }
};

class TestCommandsSwd : public QObject
{
    Q_OBJECT

private slots:
    void requests_data()
    {
        QTest::addColumn<Request>("request");
        QTest::addColumn<QByteArray>("payload");

        auto row = [](const char *name, Request r, const char *hex) {
            QTest::newRow(name) << r << QByteArray::fromHex(hex);
        };
        row("connect", [](Commands &c) { c.bmConnect(); }, "42");
        row("erase", [](Commands &c) { c.bmEraseFlashAll(); }, "43");
        row("write", [](Commands &c) { c.bmWriteFlash(0x08000000, QByteArray::fromHex("aabb")); }, "4408000000aabb");
        row("write lzo", [](Commands &c) { c.bmWriteFlashLzo(0x1000, 1024, QByteArray::fromHex("aabb")); },
            "53000010000400aabb");
        row("reboot", [](Commands &c) { c.bmReboot(); }, "45");
        row("disconnect", [](Commands &c) { c.bmDisconnect(); }, "46");
        row("default pins", [](Commands &c) { c.bmMapPinsDefault(); }, "47");
        row("nrf5x pins", [](Commands &c) { c.bmMapPinsNrf5x(); }, "48");
        row("read", [](Commands &c) { c.bmReadMem(0x08000000, 256); }, "50080000000100");
    }

    void requests()
    {
        QFETCH(Request, request);
        QFETCH(QByteArray, payload);

        Commands c;
        QList<QByteArray> sent;
        connect(&c, &Commands::dataToSend, &c, [&sent](QByteArray &d) { sent.append(d); });
        request(c);
        QCOMPARE(sent, QList<QByteArray>{payload});
    }

    void replies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<QVariantList>("args");

        auto row = [](const char *name, const char *hex, const char *signal, const QVariantList &args) {
            QTest::newRow(name) << QByteArray::fromHex(hex) << QByteArray(signal) << args;
        };
        row("connect, negative code", "42fffe", SIGNAL(bmConnRes(int)), {-2});
        row("erase", "430001", SIGNAL(bmEraseFlashAllRes(int)), {1});
        row("write", "440000", SIGNAL(bmWriteFlashRes(int)), {0});
        row("lzo write answers as write", "530005", SIGNAL(bmWriteFlashRes(int)), {5});
        row("reboot", "457fff", SIGNAL(bmRebootRes(int)), {32767});
        row("truncated result reads 0", "45ff", SIGNAL(bmRebootRes(int)), {0});
        row("disconnect", "46", SIGNAL(ackReceived(QString)), {QStringLiteral("COMM_BM_DISCONNECT OK")});
        row("default pins, any non-zero", "470002", SIGNAL(bmMapPinsDefaultRes(bool)), {true});
        row("default pins failed", "470000", SIGNAL(bmMapPinsDefaultRes(bool)), {false});
        row("nrf5x pins", "48ffff", SIGNAL(bmMapPinsNrf5xRes(bool)), {true});
        row("read", "500000aabbcc", SIGNAL(bmReadMemRes(int, QByteArray)), {0, QByteArray::fromHex("aabbcc")});
        row("read error", "50fffb", SIGNAL(bmReadMemRes(int, QByteArray)), {-5, QByteArray()});
    }

    void replies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, signal);
        QFETCH(QVariantList, args);

        Commands c;
        QSignalSpy spy(&c, signal.constData());
        c.processPacket(reply);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0), args);
    }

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

        QCOMPARE(rig.commands.bmReadMemWait(0x08000000, 256, 400), expected);
        QCOMPARE(rig.commands.lastWaitTimedOut(), timedOut);
        QCOMPARE(rig.board.received(), QList<QByteArray>{QByteArray::fromHex("50080000000100")});
    }

    void writeMemWait_data()
    {
        QTest::addColumn<QList<Reply>>("replies");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("timedOut");

        QTest::newRow("board code") << QList<Reply>{Reply::payload(QByteArray::fromHex("44fffe"))} << -2 << false;
        QTest::newRow("ok in pieces") << QList<Reply>{Reply::chunked(QByteArray::fromHex("440000"), 2)} << 0
                                      << false;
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

        QCOMPARE(rig.commands.bmWriteMemWait(0x20000000, QByteArray::fromHex("0102"), 400), expected);
        QCOMPARE(rig.commands.lastWaitTimedOut(), timedOut);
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
        rig.board.setReplies(COMM_BM_CONNECT, {Reply::payload(QByteArray::fromHex("420003")),
                                               Reply::payload(QByteArray::fromHex("500000aa"))});

        QSignalSpy connSpy(&rig.commands, &Commands::bmConnRes);
        QTimer::singleShot(0, &rig.commands, [&rig]() { rig.commands.bmConnect(); });
        QCOMPARE(rig.commands.bmReadMemWait(0, 1, 2000), QByteArray::fromHex("aa"));
        QCOMPARE(connSpy.size(), 1);
        QCOMPARE(connSpy.at(0).at(0).toInt(), 3);
    }
};

QTEST_MAIN(TestCommandsSwd)
#include "tst_commands_swd.moc"
