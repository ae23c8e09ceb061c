#include "relaykeys.h"
#include "serverprocess.h"
#include "tcprelay.h"

#include <QtTest/QtTest>

using hubtest::Client;
using hubtest::Server;

// The relay run as the program's --tcpHubRelay process: joining by token and
// side, the handshake limits and the per-address cap; the admission rate in
// this process.
class TestTcpRelay : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mDir;
    Server mRelay;
    int mPort = 0;
    int mToken = 0;

    // A fresh token for each case, so cases do not meet each other.
    QByteArray line(const QByteArray &side = QByteArray())
    {
        const QByteArray token = QByteArray::number(++mToken, 16).rightJustified(64, '0');
        return lineFor(token, side);
    }
    static QByteArray lineFor(const QByteArray &token, const QByteArray &side)
    {
        QByteArray l = "please relay " + token;
        if (!side.isEmpty()) {
            l += " for side " + side;
        }
        return l + "\n";
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(mRelay.start(mDir,
                              [](int port) {
                                  return QStringList{QStringLiteral("--tcpHubRelay"), QString::number(port)};
                              }),
                 qPrintable(mRelay.errors()));
        mPort = mRelay.port();
    }

    void derivedRequestsJoin()
    {
        const QByteArray secret(32, '\x42');
        const QByteArray token = hubRelayToken(secret);
        const QByteArray request = hubRelayRequest(token, hubToolSide(secret));
        QCOMPARE(request.size(), 104);

        Client tool(mPort);
        tool.send(request);
        Client board(mPort);
        board.send(lineFor(token.toHex(), "00000000000000b0") + "first bytes");
        QCOMPARE(tool.receive(3 + 11), QByteArray("ok\nfirst bytes"));
        QCOMPARE(board.receive(3), QByteArray("ok\n"));
        tool.send("back");
        QCOMPARE(board.receive(4), QByteArray("back"));

        // Closing one end closes the other.
        tool.socket().disconnectFromHost();
        QVERIFY(board.waitClosed());
    }

    void sameSideWaitsAndNewerJoins()
    {
        const QByteArray l = line("1111111111111111");
        Client older(mPort);
        older.send(l);
        // The older one's line is taken before the newer one comes.
        QTRY_VERIFY_WITH_TIMEOUT(testports::serverHasRead(mPort, older.socket().localPort()), 10000);
        Client newer(mPort);
        newer.send(l);
        QTRY_VERIFY_WITH_TIMEOUT(testports::serverHasRead(mPort, newer.socket().localPort()), 10000);
        // A while for an answer that must not come.
        QTest::qWait(300);
        QCOMPARE(older.socket().bytesAvailable(), 0);
        QCOMPARE(newer.socket().bytesAvailable(), 0);

        Client third(mPort);
        third.send(l.left(l.indexOf(" for side")) + "\n");
        QCOMPARE(newer.receive(3), QByteArray("ok\n"));
        QCOMPARE(third.receive(3), QByteArray("ok\n"));
        QVERIFY(older.waitClosed());
        QVERIFY(newer.isOpen());
    }

    void tokensMatchAsSent()
    {
        const QByteArray token = QByteArray(63, 'a') + 'b';
        Client lower(mPort);
        lower.send(lineFor(token, {}));
        Client upper(mPort);
        upper.send(lineFor(token.toUpper(), {}));
        QTRY_VERIFY_WITH_TIMEOUT(testports::serverHasRead(mPort, lower.socket().localPort())
                                     && testports::serverHasRead(mPort, upper.socket().localPort()),
                                 10000);
        // A while for a pairing that must not come.
        QTest::qWait(300);
        QCOMPARE(lower.socket().bytesAvailable(), 0);
        Client partner(mPort);
        partner.send(lineFor(token.toUpper(), {}));
        QCOMPARE(partner.receive(3), QByteArray("ok\n"));
        QCOMPARE(upper.receive(3), QByteArray("ok\n"));
    }

    void handshakeLimits_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("dropped");
        const QByteArray good = lineFor(QByteArray(64, 'c'), {});
        QTest::newRow("257 bytes without newline") << QByteArray(257, ' ') << true;
        QTest::newRow("256 bytes and newline") << QByteArray(256 - (good.size() - 1), ' ') + good << false;
        QTest::newRow("62-digit token") << lineFor(QByteArray(62, 'a'), {}) << true;
        QTest::newRow("15-digit side") << lineFor(QByteArray(64, 'a'), QByteArray(15, 'b')) << true;
        QTest::newRow("not a handshake") << QByteArray("hello\n") << true;
        QTest::newRow("carriage return") << lineFor(QByteArray(64, 'd'), {}).chopped(1) + "\r\n" << false;
    }

    void handshakeLimits()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, dropped);
        Client c(mPort);
        c.send(bytes);
        if (dropped) {
            QVERIFY(c.waitClosed(10000));
        } else {
            // Taken, and a while for a close that must not come.
            QTRY_VERIFY_WITH_TIMEOUT(testports::serverHasRead(mPort, c.socket().localPort()), 10000);
            QVERIFY(!c.waitClosed(1500));
        }
    }

    void thirtyThirdConnectionIsRefused()
    {
        // The relay has to have seen the earlier tests' clients go, or one of
        // them still counts against the address while the 32 arrive.
        QTRY_COMPARE_WITH_TIMEOUT(testports::serverHeldConnections(mPort), 0, 10000);
        std::vector<std::unique_ptr<Client>> held;
        for (int i = 0; i < 32; i++) {
            held.push_back(std::make_unique<Client>(mPort));
            QVERIFY(held.back()->isOpen());
        }
        Client extra(mPort);
        QVERIFY(extra.waitClosed(10000));
        for (const auto &c : held) {
            QVERIFY(c->isOpen());
        }
        held.clear();
        QTRY_COMPARE_WITH_TIMEOUT(testports::serverHeldConnections(mPort), 0, 10000);
        Client again(mPort);
        QVERIFY(!again.waitClosed(500));
    }

    // The 121st admission within the window is refused; an IPv4 peer seen
    // as IPv4-mapped IPv6 counts as the same address.
    void admissionRate()
    {
        TcpRelay bound;
        // On every address, as the relay listens, an IPv4 peer arrives as an
        // IPv4-mapped address.
        QVERIFY(bound.start(QHostAddress(QHostAddress::Any), 0));
        const int relayPort = bound.serverPort();
        for (int i = 0; i < bound.rateLimitCount; i++) {
            QTcpSocket s;
            s.connectToHost(i % 2 ? QHostAddress(QStringLiteral("::ffff:127.0.0.1")) : QHostAddress::LocalHost,
                            quint16(relayPort));
            QVERIFY(s.waitForConnected(2000));
            QTRY_COMPARE_WITH_TIMEOUT(bound.connectionCount(), 1, 2000);
            s.abort();
            QTRY_COMPARE_WITH_TIMEOUT(bound.connectionCount(), 0, 2000);
        }
        Client refused(relayPort);
        QVERIFY(refused.waitClosed());
        QCOMPARE(bound.connectionCount(), 0);
    }
};

QTEST_MAIN(TestTcpRelay)
#include "tst_tcprelay.moc"
