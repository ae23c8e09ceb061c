/*
 * Exercises a UdpServerSimple over real loopback sockets: starting, relaying raw and framed data,
 * choosing who gets the replies, stopping and sharing a port. UDP has no connection to go by, so
 * the server answers the address that sent to it last, and a Client has to speak before it can be
 * answered. frameOf supplies the bytes a framed payload must have, and nextDatagram waits for what
 * comes back. Arrivals are checked through QTRY_COMPARE, which runs the event loop while it waits;
 * a plain compare right after a send could run before the server has read anything.
 */
#include "testports.h"
#include "udpserversimple.h"

#include <QtNetwork/QNetworkDatagram>
#include <QtNetwork/QUdpSocket>
#include <QtTest/QtTest>

namespace {

// Has a throwaway Packet do the framing and catches the result. The lambda has no receiver object
// in another thread, so it runs inside sendPacket and fills out before the return.
QByteArray frameOf(const QByteArray &payload)
{
    Packet p;
    QByteArray out;
    QObject::connect(&p, &Packet::dataToSend, [&](QByteArray &f) { out = f; });
    p.sendPacket(payload);
    return out;
}

// Polls for up to 15 seconds, with qWait keeping the event loop alive between looks. A timeout
// returns an empty array, which makes the caller's comparison fail instead of hanging; an empty
// datagram would look the same.
QByteArray nextDatagram(QUdpSocket &socket)
{
    QDeadlineTimer deadline(15000);
    while (!socket.hasPendingDatagrams() && !deadline.hasExpired()) {
        QTest::qWait(5);
    }
    return socket.hasPendingDatagrams() ? socket.receiveDatagram().data() : QByteArray();
}

// A bridge client: a loopback socket of its own that talks to the server.
struct Client
{
    QUdpSocket socket;
    int serverPort = -1;

    explicit Client(int port)
        : serverPort(port)
    {
        // Port 0 lets the system pick a free port, so two clients alive together differ in their
        // port although they share the loopback address.
        socket.bind(QHostAddress::LocalHost, 0);
    }

    void send(const QByteArray &data) { socket.writeDatagram(data, QHostAddress::LocalHost, quint16(serverPort)); }

    // The ip:port form that getConnectedClientIp reports. The connectionChanged signal carries the
    // bare IP instead.
    QString address() const { return QString("127.0.0.1:%1").arg(socket.localPort()); }
};

}

class TestUdpServerSimple : public QObject
{
    Q_OBJECT

private slots:
    // Before the first datagram there is nobody to answer, so sendData returns false. Stopping
    // still emits connectionChanged once, with false and an empty address.
    void withoutSenderNothingGoesOut()
    {
        UdpServerSimple server;
        QVERIFY(testports::listenOnSomePort(
                    [&](int port) { return server.startServer(port, QHostAddress(QHostAddress::LocalHost)); })
                > 0);
        QVERIFY(server.isServerRunning());
        QSignalSpy changed(&server, &UdpServerSimple::connectionChanged);

        QVERIFY(!server.isClientConnected());
        QVERIFY(!server.sendData("x"));
        QCOMPARE(server.getConnectedClientIp(), QString());
        server.packet()->sendPacket("dropped");

        server.stopServer();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toBool(), false);
        QCOMPARE(changed.at(0).at(1).toString(), QString());
        QVERIFY(!server.isServerRunning());
    }

    // With setUsePacket(true) one incoming datagram shows up twice: whole through dataRx, and as
    // the decoded payload through packetReceived.
    void relaysDatagramsBothWays()
    {
        UdpServerSimple server;
        server.setUsePacket(true);
        const int port = testports::listenOnSomePort(
            [&](int p) { return server.startServer(p, QHostAddress(QHostAddress::LocalHost)); });
        QVERIFY(port > 0);
        QSignalSpy raw(&server, &UdpServerSimple::dataRx);
        QList<QByteArray> payloads;
        connect(server.packet(), &Packet::packetReceived, this, [&](QByteArray &p) { payloads.append(p); });

        Client client(port);
        const QByteArray frame = frameOf(QByteArray::fromHex("0400"));
        client.send(frame);
        QTRY_COMPARE(payloads.size(), 1);
        QCOMPARE(payloads.at(0), QByteArray::fromHex("0400"));
        QCOMPARE(raw.count(), 1);
        QCOMPARE(raw.at(0).at(0).toByteArray(), frame);
        QVERIFY(server.isClientConnected());
        QCOMPARE(server.getConnectedClientIp(), client.address());

        // A controller payload goes back framed, as one datagram.
        const QByteArray reply(600, char(0x33));
        server.packet()->sendPacket(reply);
        QCOMPARE(nextDatagram(client.socket), frameOf(reply));
        QVERIFY(server.sendData("raw"));
        QCOMPARE(nextDatagram(client.socket), QByteArray("raw"));
    }

    void withoutPacketOnlyRawBytes()
    {
        UdpServerSimple server;
        const int port = testports::listenOnSomePort(
            [&](int p) { return server.startServer(p, QHostAddress(QHostAddress::LocalHost)); });
        QVERIFY(port > 0);
        QSignalSpy raw(&server, &UdpServerSimple::dataRx);
        int decoded = 0;
        connect(server.packet(), &Packet::packetReceived, this, [&](QByteArray &) { decoded++; });

        Client client(port);
        client.send(frameOf("abc"));
        QTRY_COMPARE(raw.count(), 1);
        QCOMPARE(decoded, 0);
    }

    // Two clients take turns, and each reply must follow the latest sender: in round 2 client a
    // sends "2" and gets "to 2", although b was served just before. A change of sender emits no
    // connectionChanged.
    void lastSenderGetsTheReply()
    {
        UdpServerSimple server;
        const int port = testports::listenOnSomePort(
            [&](int p) { return server.startServer(p, QHostAddress(QHostAddress::LocalHost)); });
        QVERIFY(port > 0);
        QSignalSpy raw(&server, &UdpServerSimple::dataRx);
        QSignalSpy changed(&server, &UdpServerSimple::connectionChanged);

        Client a(port);
        Client b(port);
        const QList<Client *> order = {&a, &b, &a, &b};
        for (int i = 0; i < order.size(); i++) {
            order[i]->send(QByteArray::number(i));
            // The reply must wait until the datagram has been read, or it would still go to the
            // previous sender.
            QTRY_COMPARE(raw.count(), i + 1);
            QCOMPARE(server.getConnectedClientIp(), order[i]->address());
            QVERIFY(server.sendData("to " + QByteArray::number(i)));
            QCOMPARE(nextDatagram(order[i]->socket), "to " + QByteArray::number(i));
        }
        QVERIFY(!a.socket.hasPendingDatagrams());
        QVERIFY(!b.socket.hasPendingDatagrams());
        QCOMPARE(changed.count(), 0);
    }

    // A second startServer on a running server keeps the remembered sender, so "again" arrives
    // without a new greeting. stopServer clears it, and its signal is the only one in the whole
    // run.
    void restartKeepsSenderStopForgetsIt()
    {
        UdpServerSimple server;
        const int port = testports::listenOnSomePort(
            [&](int p) { return server.startServer(p, QHostAddress(QHostAddress::LocalHost)); });
        QVERIFY(port > 0);
        QSignalSpy raw(&server, &UdpServerSimple::dataRx);
        QSignalSpy changed(&server, &UdpServerSimple::connectionChanged);

        Client client(port);
        client.send("hello");
        QTRY_COMPARE(raw.count(), 1);

        QVERIFY(server.startServer(port, QHostAddress(QHostAddress::LocalHost)));
        QVERIFY(server.isClientConnected());
        QVERIFY(server.sendData("again"));
        QCOMPARE(nextDatagram(client.socket), QByteArray("again"));

        server.stopServer();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(1).toString(), QString("127.0.0.1"));
        QVERIFY(!server.isClientConnected());
        QVERIFY(!server.isServerRunning());
        QVERIFY(!server.sendData("gone"));
    }

    void bindModes()
    {
        QUdpSocket holder;
        QVERIFY(holder.bind(QHostAddress::LocalHost, 0));
        UdpServerSimple taken;
        QVERIFY(!taken.startServer(holder.localPort(), QHostAddress(QHostAddress::LocalHost)));
        QVERIFY(!taken.isServerRunning());
        QVERIFY(!taken.errorString().isEmpty());
        // 70000 is above the highest port, 65535, and must be refused; cut to 16 bits it would
        // quietly become 4464.
        QVERIFY(!taken.startServer(70000));

        // Listeners for device broadcasts share their port.
        const int port = testports::candidatePort();
        UdpServerSimple first;
        UdpServerSimple second;
        // Both listeners stay alive on one port here, whereas the plain startServer above fails on
        // a port that is held.
        QVERIFY(first.startServerBroadcast(port));
        QVERIFY(second.startServerBroadcast(port));
        QVERIFY(first.isServerRunning());
        QVERIFY(second.isServerRunning());
    }
};

QTEST_GUILESS_MAIN(TestUdpServerSimple)
#include "tst_udpserversimple.moc"
