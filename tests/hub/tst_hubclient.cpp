#include "friendids.h"
#include "hubboard.h"
#include "hubclient.h"
#include "hubidentity.h"
#include "packet.h"
#include "tcprelay.h"

#include <QtCore/QTemporaryDir>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

// The hub client through the real relay to the scripted hub board, and
// against relays that misbehave.
class TestHubClient : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mConfig;
    HubIdentity *mIdentity = nullptr;
    TcpRelay *mRelay = nullptr;
    int mRelayPort = 0;

    // A board that lists this installation, waiting at the relay.
    void boardKnowingUs(HubBoard &board, bool listed = true)
    {
        if (listed) {
            board.tools.append({false, mIdentity->certPem.chopped(1)});
        } else {
            QByteArray cert, key;
            HubIdentity::makeKeyAndCert(QStringLiteral("someone-else"), &cert, &key);
            board.tools.append({false, cert.chopped(1)});
        }
        QVERIFY(board.joinRelay(QStringLiteral("127.0.0.1"), quint16(mRelayPort)));
    }

    // A relay stand-in that answers each connection with the given bytes
    // after reading the request line, then closes when told to.
    struct FakeRelay
    {
        QTcpServer server;
        int connections = 0;
        explicit FakeRelay(const QByteArray &answer, bool closeAfter)
        {
            server.listen(QHostAddress::LocalHost, 0);
            QObject::connect(&server, &QTcpServer::newConnection, &server, [this, answer, closeAfter] {
                while (QTcpSocket *s = server.nextPendingConnection()) {
                    connections++;
                    QObject::connect(s, &QTcpSocket::readyRead, s, [s, answer, closeAfter] {
                        s->readAll();
                        s->write(answer);
                        if (closeAfter) {
                            s->disconnectFromHost();
                        }
                    });
                }
            });
        }
    };

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(mConfig.path()));
        QCoreApplication::setApplicationName(QStringLiteral("tst_hubclient"));
        mIdentity = new HubIdentity(this);
        QVERIFY(mIdentity->load());
        mRelay = new TcpRelay(this);
        // The system picks the port while the relay listens, so parallel
        // suites cannot take it in between.
        QVERIFY(mRelay->start(QHostAddress(QHostAddress::LocalHost), 0));
        mRelayPort = mRelay->serverPort();
    }

    void heartbeatFrame() { QCOMPARE(HubClient::heartbeatFrame(), QByteArray::fromHex("02011ef3ff03")); }

    void refusedInputs()
    {
        HubBoard board;
        HubClient client;
        QSignalSpy errors(&client, &HubClient::error);
        QTest::ignoreMessage(QtWarningMsg, "hub client: the rendezvous secret is not 32 bytes");
        QVERIFY(!client.connectToDevice(QStringLiteral("127.0.0.1"), mRelayPort, board.secret.left(31), board.certPem,
                                        mIdentity));
        QTest::ignoreMessage(QtWarningMsg, "hub client: the paired device's certificate did not parse");
        QVERIFY(
            !client.connectToDevice(QStringLiteral("127.0.0.1"), mRelayPort, board.secret, "not a cert", mIdentity));
        HubIdentity empty;
        QTest::ignoreMessage(QtWarningMsg, "hub client: this installation has no identity to present");
        QVERIFY(!client.connectToDevice(QStringLiteral("127.0.0.1"), mRelayPort, board.secret, board.certPem, &empty));
        QCOMPARE(client.state(), HubClient::Idle);
        QCOMPARE(errors.count(), 0);
    }

    void carriesPacketsAndKeepsAlive()
    {
        HubBoard board;
        boardKnowingUs(board);
        HubClient client;
        QSignalSpy up(&client, &HubClient::connected);
        QSignalSpy down(&client, &HubClient::disconnectedFromDevice);
        QSignalSpy errors(&client, &HubClient::error);
        QByteArray received;
        connect(&client, &HubClient::dataReceived, this, [&received](const QByteArray &d) { received += d; });

        client.writeData("dropped before the link is up");
        QVERIFY(client.connectToDevice(QStringLiteral("127.0.0.1"), mRelayPort, board.secret, board.certPem + '\0',
                                       mIdentity));
        QVERIFY2(up.wait(10000), qPrintable(errors.value(0).value(0).toString()));
        QCOMPARE(client.state(), HubClient::Connected);
        const QByteArray alive = HubClient::heartbeatFrame();
        QTRY_COMPARE(board.plainReceived, alive);

        // A framed firmware-version request reaches the simulator and its
        // reply comes back whole.
        Packet framer;
        QByteArray frame;
        connect(&framer, &Packet::dataToSend, this, [&frame](QByteArray &d) { frame = d; });
        framer.sendPacket(QByteArray(1, '\0'));
        client.writeData(frame);
        QTRY_VERIFY(received.contains("VIRTUAL"));

        // The next keep-alive after five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(board.plainReceived.count(alive) == 2, 7000);

        client.disconnectFromDevice();
        QCOMPARE(down.count(), 1);
        QCOMPARE(errors.count(), 0);
        client.writeData(frame);
        QCOMPARE(client.state(), HubClient::Idle);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("relay busy") << "busy"
                                    << "The relay refused the connection: busy";
        QTest::newRow("300 bytes") << "long"
                                   << "The relay sent a reply that is not one.";
        QTest::newRow("other board") << "other"
                                     << "This is not the device that was paired. Expected %1, got %2.";
        QTest::newRow("not listed")
            << "unlisted"
            << "The board refused this computer: it is not on the board's list of who may connect. It was never "
               "paired, or its owner removed it. Ask the owner to pair or invite you again.";
        QTest::newRow("closed twice")
            << "closed"
            << "The board ended the connection before it was secure (%1). It may not accept this "
               "computer: never paired, or removed by its owner.";
        QTest::newRow("relay gone") << "gone"
                                    << "Could not reach the relay: %1";
    }
    void failures()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        HubBoard board;
        std::unique_ptr<FakeRelay> fake;
        int port = mRelayPort;
        QByteArray pinned = board.certPem;
        if (kind == QLatin1String("busy")) {
            fake = std::make_unique<FakeRelay>("busy\n", false);
        } else if (kind == QLatin1String("long")) {
            fake = std::make_unique<FakeRelay>(QByteArray(300, 'x'), false);
        } else if (kind == QLatin1String("closed")) {
            fake = std::make_unique<FakeRelay>("ok\n", true);
        } else if (kind == QLatin1String("gone")) {
            fake = std::make_unique<FakeRelay>(QByteArray(), true);
        } else {
            boardKnowingUs(board, kind != QLatin1String("unlisted"));
            if (kind == QLatin1String("other")) {
                HubBoard other;
                pinned = other.certPem;
                message = message.arg(fingerprintToText(hubCertFingerprint(pinned)),
                                      fingerprintToText(board.fingerprint()));
            }
        }
        if (fake) {
            port = fake->server.serverPort();
        }
        HubClient client;
        QSignalSpy errors(&client, &HubClient::error);
        QSignalSpy down(&client, &HubClient::disconnectedFromDevice);
        QSignalSpy up(&client, &HubClient::connected);
        QVERIFY(client.connectToDevice(QStringLiteral("127.0.0.1"), port, board.secret, pinned, mIdentity));
        QVERIFY(errors.wait(10000));
        const QString got = errors.at(0).at(0).toString();
        if (message.contains(QLatin1String("%1"))) {
            const QString head = message.left(message.indexOf(QLatin1String("%1")));
            QVERIFY2(got.startsWith(head), qPrintable(got));
            QVERIFY2(got.size() > message.size() - 2, qPrintable(got));
        } else {
            QCOMPARE(got, message);
        }
        if (kind == QLatin1String("closed")) {
            // The first close is taken for a stale connection and retried once.
            QCOMPARE(fake->connections, 2);
        }
        // A while for a second error or a retry that must not come.
        QTest::qWait(100);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(up.count(), 0);
        QCOMPARE(down.count(), 0);
        QCOMPARE(client.state(), HubClient::Idle);
    }
};

QTEST_GUILESS_MAIN(TestHubClient)
#include "tst_hubclient.moc"
