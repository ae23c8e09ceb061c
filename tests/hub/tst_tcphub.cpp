#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "serverprocess.h"
#include "tcphub.h"

#include <QtTest/QtTest>

using hubtest::Client;
using hubtest::Server;

// The hub run as the program's --tcpHub process, driven by loopback clients:
// presence queries, board and tool logins, bridging, refusals and the
// limits on login lines; then two connection objects that meet through it.
class TestTcpHub : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mStore;
    QTemporaryDir mDir;
    Server mHub;
    int mPort = 0;

    QByteArray ping(const QByteArray &uuid, const QByteArray &third = "0")
    {
        Client c(mPort);
        c.send("PING:" + uuid + ":" + third + "\n");
        const QByteArray answer = c.receive(5);
        return c.waitClosed() ? answer : QByteArray("still open");
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<FW_RX_PARAMS>();
        mStore = kelbtest::freshSettings();
        QVERIFY2(mHub.start(mDir,
                            [](int port) {
                                return QStringList{QStringLiteral("--tcpHub"), QString::number(port)};
                            }),
                 qPrintable(mHub.errors()));
        mPort = mHub.port();
    }

    void presenceAndBridging()
    {
        QCOMPARE(ping("abc"), QByteArray("NULL\n"));

        Client board(mPort);
        board.send("KELB: a b c :pw\n");
        QTRY_COMPARE_WITH_TIMEOUT(ping("abc", "whatever"), QByteArray("PONG\n"), 10000);
        QVERIFY(TcpHub::ping(QStringLiteral("127.0.0.1"), mPort, QStringLiteral("abc")));
        QVERIFY(!TcpHub::ping(QStringLiteral("127.0.0.1"), mPort, QStringLiteral("abd")));

        // Bytes the board sends before a tool is there wait for it.
        board.send("early ");
        QTRY_VERIFY_WITH_TIMEOUT(testports::serverHasRead(mPort, board.socket().localPort()), 10000);

        Client wrong(mPort);
        wrong.send("KELBTOOL:abc:pw \n");
        QVERIFY(wrong.waitClosed());

        Client tool(mPort);
        tool.send("KELBTOOL:abc:pw\nto board");
        QCOMPARE(board.receive(8), QByteArray("to board"));
        QCOMPARE(tool.receive(6), QByteArray("early "));
        board.send("to tool");
        QCOMPARE(tool.receive(7), QByteArray("to tool"));

        // A second tool takes over; the first is closed.
        Client second(mPort);
        second.send("KELBTOOL:abc:pw\n");
        QVERIFY(tool.waitClosed());
        board.send("x");
        QCOMPARE(second.receive(1), QByteArray("x"));

        // Taking the board's place needs its password.
        Client impostor(mPort);
        impostor.send("KELB:abc:other\n");
        QVERIFY(impostor.waitClosed());
        board.send("y");
        QCOMPARE(second.receive(1), QByteArray("y"));

        Client replacement(mPort);
        replacement.send("KELB:abc:pw\n");
        QVERIFY(board.waitClosed());
        QVERIFY(second.waitClosed());

        // The board leaves: its presence goes with it.
        replacement.socket().disconnectFromHost();
        QTRY_COMPARE_WITH_TIMEOUT(ping("abc"), QByteArray("NULL\n"), 10000);
        Client late(mPort);
        late.send("KELBTOOL:abc:pw\n");
        QVERIFY(late.waitClosed());
    }

    // Without a tool the hub holds a bounded amount of the board's bytes and
    // TCP holds back the rest; a tool that attaches gets all of them, in order.
    void boardBytesWaitBounded()
    {
        QByteArray stream(32 << 20, '\0');
        for (int i = 0; i < stream.size(); i++) {
            stream[i] = char(i * 7 + i / 4093);
        }
        Client board(mPort);
        board.send("KELB:big:pw\n");
        QTRY_COMPARE_WITH_TIMEOUT(ping("big"), QByteArray("PONG\n"), 10000);
        board.socket().write(stream);
        // A while in which the hub must not take it all.
        QTest::qWait(1500);
        QVERIFY(board.socket().bytesToWrite() > 0);

        Client tool(mPort);
        tool.send("KELBTOOL:big:pw\n");
        QByteArray got;
        QVERIFY(QTest::qWaitFor(
            [&]() {
                got += tool.socket().readAll();
                return got.size() >= stream.size();
            },
            30000));
        QVERIFY(got == stream);
    }

    void refusedLogins_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("two-character uuid") << QByteArray("KELB:ab:pw\n");
        QTest::newRow("four fields") << QByteArray("KELB:abc:p:w\n");
        QTest::newRow("unknown kind") << QByteArray("kelb:abc:pw\n");
        QTest::newRow("no board") << QByteArray("KELBTOOL:zzz:pw\n");
        QTest::newRow("257 bytes without newline") << QByteArray(257, 'K');
    }

    void refusedLogins()
    {
        QFETCH(QByteArray, line);
        Client c(mPort);
        c.send(line);
        QVERIFY(c.waitClosed(3000));
    }

    void longestLoginLineIsRead()
    {
        const QByteArray uuid = "dev" + QByteArray(256 - 11, 'u');
        Client board(mPort);
        board.send("KELB:" + uuid + ":pw\n");
        QCOMPARE(QByteArray("KELB:" + uuid + ":pw").size(), 256);
        QTRY_COMPARE_WITH_TIMEOUT(ping(uuid), QByteArray("PONG\n"), 10000);
    }

    void emptyPasswordIsAPassword()
    {
        Client board(mPort);
        board.send("KELB:emp:\n");
        QTRY_COMPARE_WITH_TIMEOUT(ping("emp"), QByteArray("PONG\n"), 10000);
        Client tool(mPort);
        tool.send("KELBTOOL:emp:\nhi");
        QCOMPARE(board.receive(2), QByteArray("hi"));
    }

    // Connections still owing their login line are capped per address; the
    // 33rd is closed at once, long before the login time-out.
    void pendingLoginsAreCapped()
    {
        std::vector<std::unique_ptr<Client>> silent;
        for (int i = 0; i < TcpHub::kMaxPendingPerAddress; i++) {
            silent.push_back(std::make_unique<Client>(mPort));
        }
        // Taken after the others, as connections are; closed well within
        // the login time-out.
        Client extra(mPort);
        QVERIFY(extra.waitClosed(TcpHub::kLoginTimeoutMs / 2));
        for (const auto &c : silent) {
            QVERIFY(c->isOpen());
        }
        silent.clear();
        QTRY_COMPARE_WITH_TIMEOUT(ping("nobody"), QByteArray("NULL\n"), 3000);
    }

    void portInUseFails()
    {
        QProcess second;
        second.setProcessEnvironment(hubtest::environment(mDir));
        second.start(QStringLiteral(FW_TOOL_PATH), {QStringLiteral("--tcpHub"), QString::number(mPort)});
        QVERIFY(second.waitForFinished(10000));
        QVERIFY(second.exitCode() != 0);
        QVERIFY(QString::fromUtf8(second.readAllStandardError())
                    .contains(QStringLiteral("Could not start TcpHub on port")));
    }

    // A board served by one connection object's bridge server reaches a
    // second connection object through the hub.
    void connectionObjectsMeet()
    {
        KelbInterface boardSide;
        boardSide.setSkipTestNotice(true);
        boardSide.connectVirtual();
        QTRY_VERIFY_WITH_TIMEOUT(boardSide.fwRx(), 5000);
        QVERIFY(boardSide.tcpServerConnectToHub(QStringLiteral("127.0.0.1"), mPort, QStringLiteral("bike1"),
                                                QStringLiteral("secret")));
        QTRY_COMPARE_WITH_TIMEOUT(ping("bike1"), QByteArray("PONG\n"), 10000);

        KelbInterface remote;
        remote.setSkipTestNotice(true);
        remote.connectTcpHub(QStringLiteral("127.0.0.1"), mPort, QStringLiteral("bike1"), QStringLiteral("secret"));
        QTRY_VERIFY_WITH_TIMEOUT(remote.fwRx(), 10000);
        QVERIFY(remote.getLastFwRxParams().major >= 1);
    }
};

QTEST_MAIN(TestTcpHub)
#include "tst_tcphub.moc"
