#include "kelbinterface.h"
#include "kelbtestenv.h"

#include "bridgequeue.h"
#include "simpeer.h"
#include "tcplink.h"
#include "testports.h"

#include <QtNetwork/QNetworkDatagram>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtNetwork/QUdpSocket>
#include <QtTest/QtTest>

#include <functional>
#include <memory>

using kelbtest::frameOf;
using kelbtest::fwReply;
using kelbtest::unframe;

namespace {

bool hasFwReply(const QByteArray &wire)
{
    const QList<QByteArray> payloads = unframe(wire);
    return std::any_of(payloads.begin(), payloads.end(),
                       [](const QByteArray &p) { return p.startsWith(char(COMM_GET_FW_VERSION)); });
}

QByteArray fwRequest()
{
    return frameOf(QByteArray(1, char(COMM_GET_FW_VERSION)));
}

// Adds what the client reads to got until done(got) holds; false when the
// time ran out first.
bool readUntil(QTcpSocket &client, QByteArray &got, const std::function<bool(const QByteArray &)> &done, int timeoutMs)
{
    return QTest::qWaitFor(
        [&]() {
            got += client.readAll();
            return done(got);
        },
        timeoutMs);
}

// A board on loopback TCP that can stop reading: while it stalls, what the
// tool writes piles up in the kernel and then in the link. It answers every
// firmware-version request and counts the others.
class StallingBoard : public QObject
{
public:
    StallingBoard()
    {
        connect(&mServer, &QTcpServer::newConnection, this, [this]() {
            mSocket = mServer.nextPendingConnection();
            // As little as a controller's network bridge keeps.
            mSocket->setReadBufferSize(4096);
            mSocket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 16384);
            connect(mSocket, &QTcpSocket::readyRead, this, [this]() {
                if (!stalled) {
                    mRx.processData(mSocket->readAll());
                }
            });
        });
        connect(&mRx, &Packet::packetReceived, this, [this](QByteArray &payload) {
            if (payload.startsWith(char(COMM_GET_FW_VERSION))) {
                mSocket->write(frameOf(fwReply(6, 6)));
            } else if (payload.startsWith(char(COMM_GET_VALUES_SELECTIVE)) && payload.size() == 5) {
                // The answer repeats the mask, then the values it names.
                mSocket->write(frameOf(payload));
            } else {
                others++;
                if (answerValues && payload.startsWith(char(COMM_GET_VALUES))) {
                    mSocket->write(frameOf(QByteArray(1, char(COMM_GET_VALUES)) + QByteArray(4, 'v')));
                }
            }
        });
    }

    bool listen() { return mServer.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return mServer.serverPort(); }

    void resume()
    {
        stalled = false;
        if (mSocket) {
            mRx.processData(mSocket->readAll());
        }
    }

    bool stalled = false;
    bool answerValues = false;
    qint64 others = 0;

private:
    QTcpServer mServer;
    QPointer<QTcpSocket> mSocket;
    Packet mRx;
};

}

// The bridge servers of the connection manager between their clients and a
// board: a client's leftovers never reach the next client's requests, and a
// flooding client is held instead of buffered.
class TestKelbInterfaceBridge : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mStore;

    static std::unique_ptr<KelbInterface> makeKelb()
    {
        auto k = std::make_unique<KelbInterface>();
        k->setSkipTestNotice(true);
        return k;
    }

private slots:
    void init() { mStore = kelbtest::freshSettings(); }

    // A client that leaves after a frame header announcing 10000 bytes does
    // not make the bridge take the next client's request as the rest of it.
    void clientLeavingMidFrame_data()
    {
        QTest::addColumn<bool>("overUdp");
        QTest::newRow("tcp") << false;
        QTest::newRow("udp") << true;
    }

    void clientLeavingMidFrame()
    {
        QFETCH(bool, overUdp);
        auto k = makeKelb();
        k->connectVirtual();
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);
        const QByteArray halfFrame = QByteArray::fromHex("03271000");

        QByteArray got;
        if (overUdp) {
            const int port = testports::listenOnSomePort([&](int p) { return k->udpServerStart(p); });
            QVERIFY(port > 0);
            QUdpSocket first;
            QVERIFY(first.bind(QHostAddress::LocalHost, 0));
            first.writeDatagram(halfFrame, QHostAddress::LocalHost, quint16(port));
            QTRY_VERIFY(k->udpServerIsClientConnected());

            QUdpSocket next;
            QVERIFY(next.bind(QHostAddress::LocalHost, 0));
            next.writeDatagram(fwRequest(), QHostAddress::LocalHost, quint16(port));
            QVERIFY(QTest::qWaitFor(
                [&]() {
                    while (next.hasPendingDatagrams()) {
                        got += next.receiveDatagram().data();
                    }
                    return hasFwReply(got);
                },
                5000));
            return;
        }

        const int port = testports::listenOnSomePort([&](int p) { return k->tcpServerStart(p); });
        QVERIFY(port > 0);
        {
            QTcpSocket first;
            first.connectToHost(QHostAddress::LocalHost, quint16(port));
            QVERIFY(first.waitForConnected(5000));
            QTRY_VERIFY(k->tcpServerIsClientConnected());
            first.write(halfFrame);
            first.flush();
            QTest::qWait(100);
            first.disconnectFromHost();
        }
        QTRY_VERIFY(!k->tcpServerIsClientConnected());

        QTcpSocket next;
        next.connectToHost(QHostAddress::LocalHost, quint16(port));
        QVERIFY(next.waitForConnected(5000));
        QTRY_VERIFY(k->tcpServerIsClientConnected());
        next.write(fwRequest());
        QVERIFY(readUntil(next, got, hasFwReply, 5000));
    }

    // A client flooding valid requests while the board is behind is held:
    // the queue and the link stay bounded. It never reads its answers, so
    // its leaving resets the connection: the bridge notices at once although
    // it was not reading, the queue goes with it, and the next client is
    // answered as soon as the board reads again.
    void floodIsHeldAndDropped()
    {
        StallingBoard board;
        QVERIFY(board.listen());
        auto k = makeKelb();
        k->connectTcp(QStringLiteral("127.0.0.1"), board.port());
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);
        auto *link = k->findChild<TcpLink *>();
        QVERIFY(link);
        const int port = testports::listenOnSomePort([&](int p) { return k->tcpServerStart(p); });
        QVERIFY(port > 0);

        QTcpSocket flooder;
        flooder.setReadBufferSize(1);
        flooder.connectToHost(QHostAddress::LocalHost, quint16(port));
        QVERIFY(flooder.waitForConnected(5000));
        QTRY_VERIFY(k->tcpServerIsClientConnected());
        flooder.write(fwRequest());
        QTest::qWait(100);
        board.stalled = true;

        const QByteArray block = frameOf(QByteArray(1, char(COMM_GET_VALUES))).repeated(8192);
        qint64 mostQueued = 0;
        qint64 mostLinked = 0;
        QElapsedTimer heldFor;
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired() && !(heldFor.isValid() && heldFor.elapsed() > 500)) {
            if (flooder.bytesToWrite() < (1 << 20)) {
                flooder.write(block);
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            mostQueued = std::max(mostQueued, k->tcpServerQueuedBytes());
            mostLinked = std::max(mostLinked, link->bytesToWrite());
            if (!heldFor.isValid() && k->tcpServerQueuedBytes() >= BridgeQueue::kHighBytes) {
                heldFor.start();
            }
        }
        QVERIFY2(heldFor.isValid(), "the board never fell behind");
        QVERIFY(mostQueued <= BridgeQueue::kLimitBytes);
        QVERIFY2(mostLinked < 64 * 1024, qPrintable(QString::number(mostLinked)));

        const qint64 taken = board.others;
        flooder.abort();
        QTRY_VERIFY_WITH_TIMEOUT(!k->tcpServerIsClientConnected(), 5000);
        QCOMPARE(k->tcpServerQueuedBytes(), 0);
        board.resume();
        QTcpSocket next;
        next.connectToHost(QHostAddress::LocalHost, quint16(port));
        QVERIFY(next.waitForConnected(5000));
        QTRY_VERIFY(k->tcpServerIsClientConnected());
        next.write(fwRequest());
        QByteArray got;
        QVERIFY(readUntil(next, got, hasFwReply, 30000));
        QVERIFY(k->isPortConnected());
        // What reached the board after it left was already on its way, in
        // the link; the queue went with the client.
        const qint64 lateRequests = board.others - taken;
        QVERIFY2(lateRequests < 64 * 1024, qPrintable(QString::number(lateRequests)));
    }

    // A client's burst of requests, over a serial port: each reaches the
    // board once and in order, and every answer comes back in order.
    void burstOverSerialKeepsOrder()
    {
        SimPeer peer;
        peer.setRequestHook([](const QByteArray &payload, QList<QByteArray> &replies) {
            if (!payload.startsWith(char(COMM_SEND_CUSTOM_APP_DATA))) {
                return false;
            }
            replies.append(payload);
            return true;
        });
        QVERIFY(peer.openPty());
        auto k = makeKelb();
        // Pseudo-terminals are not listed by the system's lister.
        const QString pty = peer.ptyName();
        k->setSerialPortLister([pty]() {
            SerialPortLister::Port port;
            port.portName = QStringLiteral("pty");
            port.systemLocation = pty;
            return QList<SerialPortLister::Port>{port};
        });
        QVERIFY(k->connectSerial(pty));
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);
        const int port = testports::listenOnSomePort([&](int p) { return k->tcpServerStart(p); });
        QVERIFY(port > 0);

        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, quint16(port));
        QVERIFY(client.waitForConnected(5000));
        QTRY_VERIFY(k->tcpServerIsClientConnected());
        constexpr int kRequests = 300;
        QList<QByteArray> sent;
        QByteArray burst;
        for (int i = 0; i < kRequests; i++) {
            sent.append(QByteArray(1, char(COMM_SEND_CUSTOM_APP_DATA)) + QByteArray::number(i));
            burst += frameOf(sent.last());
        }
        client.write(burst);

        QByteArray wire;
        QList<QByteArray> echoed;
        QVERIFY(QTest::qWaitFor(
            [&]() {
                wire += client.readAll();
                echoed.clear();
                for (const QByteArray &payload : unframe(wire)) {
                    if (payload.startsWith(char(COMM_SEND_CUSTOM_APP_DATA))) {
                        echoed.append(payload);
                    }
                }
                return echoed.size() >= kRequests;
            },
            20000));
        QCOMPARE(echoed, sent);
        QList<QByteArray> reached;
        for (const QByteArray &payload : peer.received()) {
            if (payload.startsWith(char(COMM_SEND_CUSTOM_APP_DATA))) {
                reached.append(payload);
            }
        }
        QCOMPARE(reached, sent);
    }

    // The board still answers what a client sent before it left; the next
    // client gets only the answers to its own requests.
    void nextClientGetsOnlyItsOwnAnswers()
    {
        StallingBoard board;
        board.answerValues = true;
        QVERIFY(board.listen());
        auto k = makeKelb();
        k->connectTcp(QStringLiteral("127.0.0.1"), board.port());
        QTRY_VERIFY_WITH_TIMEOUT(k->fwRx(), 5000);
        const int port = testports::listenOnSomePort([&](int p) { return k->tcpServerStart(p); });
        QVERIFY(port > 0);

        // Value requests pile up on the way to a board that does not read.
        board.stalled = true;
        {
            QTcpSocket flooder;
            flooder.setReadBufferSize(1);
            flooder.connectToHost(QHostAddress::LocalHost, quint16(port));
            QVERIFY(flooder.waitForConnected(5000));
            QTRY_VERIFY(k->tcpServerIsClientConnected());
            flooder.write(frameOf(QByteArray(1, char(COMM_GET_VALUES))).repeated(2000));
            QTRY_VERIFY(k->tcpServerQueuedBytes() > 0 || !flooder.bytesToWrite());
            QTest::qWait(200);
            flooder.abort();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!k->tcpServerIsClientConnected(), 5000);

        QTcpSocket next;
        next.connectToHost(QHostAddress::LocalHost, quint16(port));
        QVERIFY(next.waitForConnected(5000));
        QTRY_VERIFY(k->tcpServerIsClientConnected());
        board.resume();
        const qint64 answeredBefore = board.others;
        QTRY_VERIFY_WITH_TIMEOUT(board.others > answeredBefore || board.others > 0, 5000);
        next.write(fwRequest());
        QByteArray got;
        QVERIFY(readUntil(next, got, hasFwReply, 10000));
        // Anything still on its way arrives before the next answer.
        next.write(fwRequest());
        QVERIFY(readUntil(
            next, got, [](const QByteArray &wire) { return unframe(wire).size() >= 2; }, 10000));
        QVERIFY2(board.others >= 1000, qPrintable(QString::number(board.others)));
        for (const QByteArray &payload : unframe(got)) {
            QVERIFY2(payload.startsWith(char(COMM_GET_FW_VERSION)), qPrintable(payload.toHex()));
        }
    }
};

QTEST_MAIN(TestKelbInterfaceBridge)
#include "tst_kelbinterface_bridge.moc"
