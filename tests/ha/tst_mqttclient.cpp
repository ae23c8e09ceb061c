/*
 * Tests the MQTT client at two levels. In the scripted tests a QTcpServer plays the broker in the
 * same thread: acceptConnect takes the client through its CONNECT, send writes chosen bytes, and
 * the test compares what comes back. Client and server share one event loop, so the client reacts
 * only while a wait lets that loop run. The tests named mosquitto run against a real broker and
 * are skipped where it is not installed. Failed attempts are observed through the disconnected
 * signal, whose argument is the reason, and through pendingRetryMs.
 */
#include "mosquittorig.h"
#include "mqttclient.h"
#include "signalwait.h"
#include "testports.h"

#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

// The MQTT client against a broker scripted byte by byte in the test, and
// against a real mosquitto for sessions, passwords, TLS and wills.
class TstMqttClient : public QObject
{
    Q_OBJECT

    // Accepts the client's connection and returns the broker-side socket
    // once the CONNECT has arrived.
    QTcpSocket *acceptConnect(QTcpServer &server, MqttClient &client)
    {
        client.setServer("127.0.0.1", server.serverPort());
        client.connectToBroker();
        // The connection may already be queued, and waitForNewConnection would then wait for
        // another one.
        if (!server.hasPendingConnections() && !server.waitForNewConnection(5000))
            return nullptr;
        QTcpSocket *peer = server.nextPendingConnection();
        // qWaitFor runs the event loop, which the client needs to notice the connection and write
        // its CONNECT.
        if (!QTest::qWaitFor([&] { return peer->bytesAvailable() > 0; }, 5000))
            return nullptr;
        // The CONNECT is dropped, so later reads start with what the client sends next. The socket
        // is a child of the server and must not be deleted by the caller or used after the server
        // is gone.
        peer->readAll();
        return peer;
    }

    static void send(QTcpSocket *peer, const QByteArray &bytes)
    {
        // flush hands the bytes to the system at once. Left in Qt's buffer, two separate sends
        // could go out together and arrive as one read.
        peer->write(bytes);
        peer->flush();
    }

private slots:
    void remainingLength_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QByteArray>("bytes");
        // Seven bits go into each byte, lowest first, and the high bit says that another byte
        // follows. The rows sit on both sides of a change in size: 127 fits in one byte, 128 is 0
        // + 1 * 128 and gives 80 01, 16383 is the last to fit in two bytes.
        QTest::newRow("0") << 0 << QByteArray::fromHex("00");
        QTest::newRow("127") << 127 << QByteArray::fromHex("7f");
        QTest::newRow("128") << 128 << QByteArray::fromHex("8001");
        QTest::newRow("16383") << 16383 << QByteArray::fromHex("ff7f");
        QTest::newRow("16384") << 16384 << QByteArray::fromHex("808001");
    }

    void remainingLength()
    {
        QFETCH(int, length);
        QFETCH(QByteArray, bytes);
        // Skips the packet type byte and compares as many bytes as the row expects, so a length
        // field that is too long shows up too.
        QCOMPARE(MqttClient::buildPacket(0x30, QByteArray(length, 'x')).mid(1, bytes.size()), bytes);
    }

    void connectFlags_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<bool>("will");
        QTest::addColumn<QByteArray>("packet");
        // The flags byte follows the protocol level 04. Here it is 02, the clean session bit
        // alone.
        QTest::newRow("client id only") << QString() << QByteArray() << false
                                        << QByteArray::fromHex("100e00044d5154540402003c0002") + "id";
        // A password without a user name is left out: the flags 26 are clean session 02, will 04
        // and retained will 20, with no password bit, and "pw" is missing from the end.
        QTest::newRow("retained will") << QString() << QByteArray("pw") << true
                                       << QByteArray::fromHex("101600044d5154540426003c0002") + "id"
                + QByteArray::fromHex("0001") + "w" + QByteArray::fromHex("0003") + "off";
        // User 80 and password 40 are added to 26, giving e6. The fields must follow in this
        // order: client id, will topic, will message, user, password.
        QTest::newRow("user, password, will") << QString("u") << QByteArray("pw") << true
                                              << QByteArray::fromHex("101d00044d51545404e6003c0002") + "id"
                + QByteArray::fromHex("0001") + "w" + QByteArray::fromHex("0003") + "off" + QByteArray::fromHex("0001")
                + "u" + QByteArray::fromHex("0002") + "pw";
        // With an empty password the user name goes alone: the flags are 80 + 02 = 82 and no
        // password field follows, not even one of length 0.
        QTest::newRow("user, empty password")
            << QString("u") << QByteArray() << false
            << QByteArray::fromHex("101100044d5154540482003c0002") + "id" + QByteArray::fromHex("0001") + "u";
    }

    void connectFlags()
    {
        QFETCH(QString, user);
        QFETCH(QByteArray, password);
        QFETCH(bool, will);
        QFETCH(QByteArray, packet);
        MqttClient client;
        client.setClientId("id");
        client.setCredentials(user, password);
        if (will)
            client.setWill("w", "off", true);
        // buildConnect only needs the settings, so no connection is made. Comparing spaced hex
        // makes a failure readable.
        QCOMPARE(client.buildConnect().toHex(' '), packet.toHex(' '));
    }

    void refusedConnack_data()
    {
        QTest::addColumn<QByteArray>("connack");
        QTest::addColumn<QString>("reason");
        QTest::newRow("1") << QByteArray::fromHex("20020001") << "refused: protocol version";
        QTest::newRow("2") << QByteArray::fromHex("20020002") << "refused: client id";
        QTest::newRow("3") << QByteArray::fromHex("20020003") << "refused: broker unavailable";
        QTest::newRow("4") << QByteArray::fromHex("20020004") << "refused: bad username or password";
        QTest::newRow("5") << QByteArray::fromHex("20020005") << "refused: not authorized";
        // The body has one byte and the return code would be the second, so the client reports 255
        // and does not take the short answer as accepted.
        QTest::newRow("short body") << QByteArray::fromHex("200100") << "refused: code 255";
        // A length field may have four bytes at most. The fourth still announces another, so the
        // packet is broken whatever follows.
        QTest::newRow("5-byte length") << QByteArray::fromHex("30ffffffff01") << "broken packet from the broker";
        // The length is 1 + 16 * 16384 = 262145, one more than 256 KiB. Only one byte of the body
        // is sent, so the client has to refuse on the length alone and not wait for the rest.
        QTest::newRow("oversized") << QByteArray::fromHex("3081801000") << "broken packet from the broker";
    }

    // Every refusal or broken packet ends the attempt and schedules the first
    // retry at 2000 ms plus up to 499 ms of jitter.
    void refusedConnack()
    {
        QFETCH(QByteArray, connack);
        QFETCH(QString, reason);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        MqttClient client;
        QSignalSpy gone(&client, &MqttClient::disconnected);
        QTcpSocket *peer = acceptConnect(server, client);
        QVERIFY(peer);
        send(peer, connack);
        QVERIFY(gone.wait(5000));
        QCOMPARE(gone.first().first().toString(), reason);
        QVERIFY(!client.isConnected());
        QVERIFY(client.pendingRetryMs() >= 2000 && client.pendingRetryMs() <= 2499);
    }

    // Packets split at every byte and packets that share one read are both
    // taken whole and in order; a QoS 1 delivery is acknowledged first.
    void splitReadsAndPuback()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        MqttClient client;
        // Made before there is a connection: the client keeps the subscription and sends it once
        // the CONNACK is in.
        client.subscribe("a/#");
        QTcpSocket *peer = acceptConnect(server, client);
        QVERIFY(peer);
        const QByteArray connack = QByteArray::fromHex("20020000");
        for (char c : connack) {
            send(peer, QByteArray(1, c));
            // Apart, so that each byte is a read of its own.
            QTest::qWait(20);
        }
        QTRY_VERIFY(client.isConnected());
        // The re-sent subscription with packet id 1.
        QTRY_VERIFY(peer->bytesAvailable() >= 10);
        // Ten bytes, as awaited above: type, length, packet id 1, the three-character filter with
        // its length, and QoS 0.
        QCOMPARE(peer->readAll().toHex(), QByteArray::fromHex("820800010003612f2300").toHex());

        QList<QPair<QString, QByteArray>> got;
        connect(&client, &MqttClient::messageReceived, this, [&](const QString &t, const QByteArray &p) {
            got.append({t, p});
            // Lands after whatever the client wrote before the signal.
            client.publish("mark", QByteArray(), false);
        });
        // Topic a/b, packet id 002a and the text "hi". The QoS 0 message below has no packet id,
        // so its text follows the topic directly.
        const QByteArray qos1 = QByteArray::fromHex("32090003612f62002a6869");
        const QByteArray qos0 = QByteArray::fromHex("30060003612f6321");
        // Cuts inside the topic's length field: the client knows the packet's size but must keep
        // the bytes until the rest comes.
        send(peer, qos1.left(3));
        // Apart, so that the message comes in two reads.
        QTest::qWait(20);
        send(peer, qos1.mid(3) + qos0);
        QTRY_COMPARE(got.size(), 2);
        QCOMPARE(got[0].first, QString("a/b"));
        QCOMPARE(got[0].second, QByteArray("hi"));
        QCOMPARE(got[1].second, QByteArray("!"));
        const QByteArray mark = MqttClient::buildPublish("mark", {}, false);
        QTRY_VERIFY(peer->bytesAvailable() >= 4 + 2 * mark.size());
        // The four-byte PUBACK with id 002a comes before the first mark, so it was written before
        // the signal. The QoS 0 message adds a mark but no PUBACK.
        QCOMPARE(peer->readAll().toHex(' '), (QByteArray::fromHex("4002002a") + mark + mark).toHex(' '));

        // Packet id 0 is not allowed in MQTT, so after 65535 the counter has to go on with 1.
        client.setNextPacketIdForTest(65535);
        client.subscribe("b");
        QCOMPARE(client.nextPacketIdForTest(), quint16(1));
        QTRY_VERIFY(peer->bytesAvailable() > 0);
        // Bytes 2 and 3 follow the type and the one-byte length and hold the packet id, here
        // 65535.
        QCOMPARE(peer->readAll().mid(2, 2), QByteArray::fromHex("ffff"));
        // The filter is already subscribed, so no id is used up and the counter stays at 1.
        client.subscribe("b");
        QCOMPARE(client.nextPacketIdForTest(), quint16(1));

        QSignalSpy gone(&client, &MqttClient::disconnected);
        client.disconnectFromBroker();
        // No wait is needed: disconnected is emitted inside disconnectFromBroker.
        QCOMPARE(gone.size(), 1);
        QCOMPARE(gone.first().first().toString(), QString("stopped"));
        QTRY_VERIFY(peer->bytesAvailable() > 0 || peer->state() != QAbstractSocket::ConnectedState);
        // The DISCONNECT packet and nothing else.
        QCOMPARE(peer->readAll(), QByteArray::fromHex("e000"));
        // Without a connection publish returns false.
        QVERIFY(!client.publish("x", "y", false));
    }

    // A delivery ahead of the CONNACK in the same read keeps the CONNACK;
    // a receiver that stops the client from its slot ends the parsing.
    void packetsAfterADeliveryInOneRead()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        MqttClient client;
        QTcpSocket *peer = acceptConnect(server, client);
        QVERIFY(peer);
        QList<QByteArray> got;
        bool stopOnDelivery = false;
        connect(&client, &MqttClient::messageReceived, this, [&](const QString &, const QByteArray &p) {
            got.append(p);
            if (stopOnDelivery) {
                // Stops the client from inside its own signal, while it is still working through
                // the received bytes. After the slot returns, the client has to notice this before
                // it takes the next packet.
                client.disconnectFromBroker();
            }
        });
        const QByteArray first = QByteArray::fromHex("30060003612f6331");
        const QByteArray second = QByteArray::fromHex("30060003612f6332");
        // One write, so that both packets can arrive in one read. The delivery is passed on
        // although the client does not count as connected yet, and the CONNACK behind it must not
        // be lost.
        send(peer, first + QByteArray::fromHex("20020000"));
        QTRY_VERIFY_WITH_TIMEOUT(client.isConnected(), 2000);
        QCOMPARE(got, QList<QByteArray>{"1"});

        got.clear();
        stopOnDelivery = true;
        // The second message is already in the client's hands when the first one stops it, and
        // must be dropped.
        send(peer, first + second);
        QTRY_COMPARE(got.size(), 1);
        // A while for a second delivery that must not come.
        QTest::qWait(100);
        QCOMPARE(got, QList<QByteArray>{"1"});
        QVERIFY(!client.isConnected());
    }

    // A reconnect while a retry waits must not leave two attempts running.
    void reconnectCancelsPendingRetry()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        MqttClient client;
        QTcpSocket *peer = acceptConnect(server, client);
        QVERIFY(peer);
        // A refusal, used here to get a retry waiting.
        send(peer, QByteArray::fromHex("20020005"));
        QTRY_VERIFY(client.pendingRetryMs() > 0);
        client.reconnect();
        // -1 means that no retry is waiting. It must hold as soon as reconnect returns, or the old
        // timer could start a second attempt beside the new one.
        QCOMPARE(client.pendingRetryMs(), -1);
        QVERIFY(server.waitForNewConnection(5000));
    }

    void missingCaFile()
    {
        // Nothing listens on this port, so a client that tried the network first would report a
        // connection error and not the missing certificate.
        const testports::ClosedTcpPort nobody;
        MqttClient client;
        client.setServer("127.0.0.1", nobody.port());
        const QString path = QDir::temp().filePath("fernwick-no-such-ca.pem");
        client.setTls(true, path);
        QSignalSpy gone(&client, &MqttClient::disconnected);
        client.connectToBroker();
        // The file is checked inside connectToBroker, so the signal is there without running the
        // event loop.
        QCOMPARE(gone.size(), 1);
        QCOMPARE(gone.first().first().toString(), "no certificate in " + path);
        // A missing file counts as a failed attempt like any other, and a retry is scheduled.
        QVERIFY(client.pendingRetryMs() >= 2000);
    }

    void mosquittoRetainedAndWill()
    {
        if (!MosquittoRig::available())
            QSKIP("mosquitto is not installed");
        MosquittoRig broker;
        QVERIFY(broker.start());
        {
            // The inner scope ends the client while the broker keeps running.
            MqttClient client;
            client.setServer("127.0.0.1", broker.port());
            client.setClientId("tst-will");
            client.setWill("t/status", "offline", true);
            client.connectToBroker();
            QVERIFY(SignalWait::wait(&client, &MqttClient::connected, 5000));
            QVERIFY(client.publish("t/status", "online", true));
            // Seen first, so that the "offline" below can only have come later, by the will.
            QTRY_COMPARE(broker.readOne("t/status", 2), QByteArray("online"));
            // Destruction aborts the socket: no DISCONNECT, so the will goes out.
        }
        // readOne asks after the fact, so this also needs the will to be retained: it takes the
        // place of the retained "online".
        QTRY_COMPARE_WITH_TIMEOUT(broker.readOne("t/status", 2), QByteArray("offline"), 10000);
    }

    void mosquittoWrongPassword()
    {
        if (!MosquittoRig::available())
            QSKIP("mosquitto is not installed");
        MosquittoRig broker;
        // Users are added before the broker starts.
        broker.addUser("bridge", "right");
        QVERIFY(broker.start());
        MqttClient client;
        client.setServer("127.0.0.1", broker.port());
        client.setClientId("tst-pw");
        client.setCredentials("bridge", "wrong");
        QSignalSpy gone(&client, &MqttClient::disconnected);
        client.connectToBroker();
        QVERIFY(gone.wait(5000));
        // Mosquitto answers a wrong password with code 5, not with code 4, which the scripted test
        // also covers.
        QCOMPARE(gone.first().first().toString(), QString("refused: not authorized"));
        QVERIFY(client.pendingRetryMs() >= 2000 && client.pendingRetryMs() <= 2499);

        client.setCredentials("bridge", "right");
        // The new password takes effect with this new attempt, which does not wait for the retry
        // of 2 s or more.
        client.reconnect();
        QVERIFY(SignalWait::wait(&client, &MqttClient::connected, 5000));
    }

    void mosquittoTls_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("rightCa");
        QTest::addColumn<bool>("ok");
        // Only the first row has both a known CA and a host name that the certificate covers. The
        // other two break one condition each, so each check is proved on its own.
        QTest::newRow("trusted") << "localhost" << true << true;
        QTest::newRow("wrong CA") << "localhost" << false << false;
        // The CA is the right one and the broker is the same, but the name asked for is not in the
        // certificate.
        QTest::newRow("address not in certificate") << "127.0.0.1" << true << false;
    }

    void mosquittoTls()
    {
        QFETCH(QString, host);
        QFETCH(bool, rightCa);
        QFETCH(bool, ok);
        if (!MosquittoRig::available())
            QSKIP("mosquitto is not installed");
        MosquittoRig broker;
        QVERIFY(broker.enableTls());
        QVERIFY(broker.start());
        MqttClient client;
        client.setServer(host, broker.tlsPort());
        client.setClientId("tst-tls");
        client.setTls(true, rightCa ? broker.caFile() : broker.otherCaFile());
        QSignalSpy up(&client, &MqttClient::connected);
        QSignalSpy gone(&client, &MqttClient::disconnected);
        client.connectToBroker();
        // Ends on success or failure, whichever comes first, so the rows that must fail do not sit
        // out the full time.
        QTRY_VERIFY_WITH_TIMEOUT(up.size() + gone.size() > 0, 10000);
        // A connection in a row that must fail is an error just like a missing one in the row that
        // must succeed.
        QCOMPARE(up.size() == 1, ok);
        if (!ok) {
            QVERIFY(!client.isConnected());
            // The TLS layer's own reason, whichever signal brought it.
            QVERIFY2(gone.first().first().toString().contains("certificate"),
                     qPrintable(gone.first().first().toString()));
        }
    }
};

QTEST_GUILESS_MAIN(TstMqttClient)
#include "tst_mqttclient.moc"
