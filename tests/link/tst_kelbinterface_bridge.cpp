#include "kelbinterface.h"
#include "kelbtestenv.h"

#include "bridgequeue.h"
#include "seriallink.h"
#include "simpeer.h"
#include "tcplink.h"
#include "tcpserversimple.h"
#include "testports.h"

#include <QtCore/QProcess>
#include <QtNetwork/QNetworkDatagram>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtNetwork/QUdpSocket>
#include <QtTest/QtTest>

#include <functional>
#include <memory>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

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
                fwAsked++;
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

    // What came and is not read yet, in the socket and in the kernel.
    qint64 heldBytes() const
    {
        int inKernel = 0;
        if (!mSocket || ::ioctl(int(mSocket->socketDescriptor()), FIONREAD, &inKernel) != 0) {
            return mSocket ? mSocket->bytesAvailable() : 0;
        }
        return mSocket->bytesAvailable() + inKernel;
    }

    bool stalled = false;
    bool answerValues = false;
    qint64 others = 0;
    int fwAsked = 0;

private:
    QTcpServer mServer;
    QPointer<QTcpSocket> mSocket;
    Packet mRx;
};

// The simulated controller as a process of its own on a pseudo-terminal, as
// a board on a USB port is: it answers at its own pace, not this process's.
// Echoes every custom-app-data request with 64 bytes more, so answers outweigh
// requests as a board's do; extra adds scripts. Returns the terminal's path,
// empty when it did not start.
QString startPtyPeer(QProcess &peer, const QString &dataDir, const QStringList &extra = {})
{
    QStringList args{"--no-tcp", "--data-dir", dataDir, "--script",
                     QStringLiteral("%1:$0- %2").arg(int(COMM_SEND_CUSTOM_APP_DATA)).arg(QString(64, 'a'))};
    peer.start(QStringLiteral(FW_SIM_PEER_PATH), args + extra);
    if (!peer.waitForStarted()) {
        return QString();
    }
    QString pty;
    bool ready = false;
    while (!ready && peer.waitForReadyRead(30000)) {
        while (peer.canReadLine()) {
            const QByteArray line = peer.readLine().trimmed();
            if (line.startsWith("PTY ")) {
                pty = QString::fromLocal8Bit(line.mid(4));
            }
            ready = ready || line == "READY";
        }
    }
    return ready ? pty : QString();
}

// Numbered requests that the peer of startPtyPeer echoes, tagged so that
// two clients' requests tell apart.
QByteArray numbered(char tag, int i)
{
    return QByteArray(1, char(COMM_SEND_CUSTOM_APP_DATA)) + tag + QByteArray::number(i);
}

// The echoes of numbered requests, with the peer's padding taken off, as a
// client's answers are decoded.
class Echoes : public QObject
{
public:
    Echoes()
    {
        connect(&mRx, &Packet::packetReceived, this, [this](QByteArray &payload) {
            const QByteArray pad(32, char(0xaa));
            if (payload.startsWith(char(COMM_SEND_CUSTOM_APP_DATA)) && payload.endsWith(pad)) {
                got.append(payload.chopped(pad.size()));
            } else {
                others++;
            }
        });
    }
    void take(QTcpSocket &client) { mRx.processData(client.readAll()); }

    QList<QByteArray> got;
    int others = 0;

private:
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

    // One that can open the pseudo-terminal pty: pseudo-terminals are not
    // listed by the system's lister.
    static std::unique_ptr<KelbInterface> ptyKelb(const QString &pty)
    {
        auto k = makeKelb();
        k->setSerialPortLister([pty]() {
            SerialPortLister::Port port;
            port.portName = QStringLiteral("pty");
            port.systemLocation = pty;
            return QList<SerialPortLister::Port>{port};
        });
        return k;
    }

    // Connected over the pseudo-terminal pty, with the firmware read; null
    // when that failed.
    static std::unique_ptr<KelbInterface> serialKelb(const QString &pty)
    {
        auto k = ptyKelb(pty);
        if (!k->connectSerial(pty) || !QTest::qWaitFor([&]() { return k->fwRx(); }, 10000)) {
            return nullptr;
        }
        return k;
    }

    static void stopPeer(QProcess &peer)
    {
        peer.terminate();
        if (!peer.waitForFinished(5000)) {
            peer.kill();
            peer.waitForFinished(5000);
        }
    }

    // Connects a client to the TCP bridge on port and waits until the bridge
    // has taken it.
    static bool connectClient(QTcpSocket &client, KelbInterface &k, int port)
    {
        client.connectToHost(QHostAddress::LocalHost, quint16(port));
        return client.waitForConnected(5000) && QTest::qWaitFor([&]() { return k.tcpServerIsClientConnected(); }, 5000);
    }

    // A client that comes after another gets the answers to its own
    // requests, in order, and nothing else.
    static void nextClientGetsItsOwn(KelbInterface &k, int port, char tag, int count)
    {
        QTcpSocket next;
        QVERIFY(connectClient(next, k, port));
        QList<QByteArray> sent;
        QByteArray requests;
        for (int i = 0; i < count; i++) {
            sent.append(numbered(tag, i));
            requests += frameOf(sent.last());
        }
        next.write(requests);
        Echoes echoes;
        QVERIFY(QTest::qWaitFor(
            [&]() {
                echoes.take(next);
                return echoes.got.size() >= sent.size();
            },
            15000));
        QCOMPARE(echoes.got, sent);
        QCOMPARE(echoes.others, 0);
    }

private slots:
    void init() { mStore = kelbtest::freshSettings(); }

    // A client that leaves after a frame header announcing 10000 bytes does
    // not make the bridge take the next client's request as the rest of it,
    // whether the next one comes after it left or was waiting and takes
    // over, its request sent while it waited.
    void clientLeavingMidFrame_data()
    {
        QTest::addColumn<bool>("overUdp");
        QTest::addColumn<bool>("takesOver");
        QTest::newRow("tcp") << false << false;
        QTest::newRow("tcp, the next one waiting") << false << true;
        QTest::newRow("udp") << true << false;
    }

    void clientLeavingMidFrame()
    {
        QFETCH(bool, overUdp);
        QFETCH(bool, takesOver);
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
        if (takesOver) {
            QTcpSocket next;
            {
                QTcpSocket first;
                first.connectToHost(QHostAddress::LocalHost, quint16(port));
                QVERIFY(first.waitForConnected(5000));
                QTRY_VERIFY(k->tcpServerIsClientConnected());
                first.write(halfFrame);
                QVERIFY(first.waitForBytesWritten(5000));
                // The bridge has taken the half frame in.
                QTRY_VERIFY_WITH_TIMEOUT(testports::serverHasRead(port, first.localPort()), 10000);
                // More of the long frame on its way as the newcomer comes,
                // all before the bridge looks: the first client may have
                // left behind those bytes, so the newcomer waits.
                first.write("more");
                QVERIFY(first.waitForBytesWritten(5000));
                next.connectToHost(QHostAddress::LocalHost, quint16(port));
                QVERIFY(next.waitForConnected(5000));
                next.write(fwRequest());
                QVERIFY(next.waitForBytesWritten(5000));
                // A while for an answer that must not come yet.
                QTest::qWait(100);
                QCOMPARE(next.state(), QAbstractSocket::ConnectedState);
                QCOMPARE(next.bytesAvailable(), 0);
                first.disconnectFromHost();
            }
            QVERIFY2(readUntil(next, got, hasFwReply, 5000), "the newcomer's first request went unanswered");
            return;
        }
        {
            QTcpSocket first;
            first.connectToHost(QHostAddress::LocalHost, quint16(port));
            QVERIFY(first.waitForConnected(5000));
            QTRY_VERIFY(k->tcpServerIsClientConnected());
            first.write(halfFrame);
            first.flush();
            // The bridge has taken the half frame in.
            QTRY_VERIFY_WITH_TIMEOUT(testports::serverHasRead(port, first.localPort()), 10000);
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
        const int asked = board.fwAsked;
        flooder.write(fwRequest());
        QTRY_VERIFY_WITH_TIMEOUT(board.fwAsked > asked, 10000);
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

    // A burst sent while the server listens but its link is not open yet,
    // as when the bridge starts: held, and answered whole once the link
    // opens, in order.
    void burstBeforeTheLinkOpensIsAnswered_data()
    {
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("linkAfterMs");
        QTest::newRow("2, link at once") << 2 << 0;
        QTest::newRow("4, link after 300 ms") << 4 << 300;
        QTest::newRow("16, link after 700 ms") << 16 << 700;
    }
    void burstBeforeTheLinkOpensIsAnswered()
    {
        QFETCH(int, requests);
        QFETCH(int, linkAfterMs);
        QTemporaryDir dir;
        QProcess peer;
        const QString pty = startPtyPeer(peer, dir.path());
        QVERIFY(!pty.isEmpty());
        auto k = ptyKelb(pty);
        const int port = testports::listenOnSomePort([&](int p) { return k->tcpServerStart(p); });
        QVERIFY(port > 0);
        QVERIFY(!k->isPortConnected());

        QTcpSocket client;
        QVERIFY(connectClient(client, *k, port));
        QList<QByteArray> sent;
        QByteArray burst;
        for (int i = 0; i < requests; i++) {
            sent.append(numbered('f', i));
            burst += frameOf(sent.last());
        }
        client.write(burst);
        QVERIFY(client.waitForBytesWritten(5000));
        QTest::qWait(linkAfterMs + 50);
        QVERIFY(k->connectSerial(pty));

        Echoes echoes;
        QVERIFY(QTest::qWaitFor(
            [&]() {
                echoes.take(client);
                return echoes.got.size() >= sent.size();
            },
            10000));
        QCOMPARE(echoes.got, sent);
        stopPeer(peer);
    }

    // A burst far beyond what the port holds, in one send: the full port
    // holds the client back instead of failing, the link stays up, memory
    // stays bounded, and every request is answered once and in order.
    void serialBurstIsAnsweredWhole()
    {
        QTemporaryDir dir;
        QProcess peer;
        const QString pty = startPtyPeer(peer, dir.path());
        QVERIFY(!pty.isEmpty());
        auto k = serialKelb(pty);
        QVERIFY(k);
        auto *link = k->findChild<SerialLink *>();
        QVERIFY(link);
        QSignalSpy linkChanges(k.get(), &KelbInterface::portConnectedChanged);
        QStringList failures;
        connect(k.get(), &KelbInterface::statusMessage, this, [&failures](const QString &text, bool isGood) {
            if (!isGood) {
                failures.append(text);
            }
        });
        const int port = testports::listenOnSomePort([&](int p) { return k->tcpServerStart(p); });
        QVERIFY(port > 0);

        QTcpSocket client;
        QVERIFY(connectClient(client, *k, port));
        constexpr int kRequests = 100000;
        QList<QByteArray> sent;
        sent.reserve(kRequests);
        QByteArray burst;
        for (int i = 0; i < kRequests; i++) {
            sent.append(numbered('c', i));
            burst += frameOf(sent.last());
        }
        client.write(burst);

        Echoes echoes;
        qint64 mostQueued = 0;
        qint64 mostLinked = 0;
        QDeadlineTimer deadline(50000);
        while (echoes.got.size() < kRequests && !deadline.hasExpired() && k->isPortConnected()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            echoes.take(client);
            mostQueued = std::max(mostQueued, k->tcpServerQueuedBytes());
            mostLinked = std::max(mostLinked, link->bytesToWrite());
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));
        QCOMPARE(linkChanges.count(), 0);
        QCOMPARE(echoes.got.size(), kRequests);
        QVERIFY(echoes.got == sent);
        QVERIFY(mostQueued <= BridgeQueue::kLimitBytes);
        QVERIFY2(mostLinked < 64 * 1024, qPrintable(QString::number(mostLinked)));
        stopPeer(peer);
    }

    // A client floods the serial port and leaves with most of it unanswered;
    // the next one, right after, gets every answer it asked for and nothing
    // else. Again and again, as the moment of leaving falls differently.
    void floodAndLeaveOverSerial()
    {
        QTemporaryDir dir;
        QProcess peer;
        const QString pty = startPtyPeer(peer, dir.path());
        QVERIFY(!pty.isEmpty());
        auto k = serialKelb(pty);
        QVERIFY(k);
        QSignalSpy linkChanges(k.get(), &KelbInterface::portConnectedChanged);
        const int port = testports::listenOnSomePort([&](int p) { return k->tcpServerStart(p); });
        QVERIFY(port > 0);

        QByteArray flood;
        for (int i = 0; i < 20000; i++) {
            flood += frameOf(numbered('f', i));
        }
        for (int run = 0; run < 10; run++) {
            {
                QTcpSocket flooder;
                flooder.setReadBufferSize(1);
                QVERIFY(connectClient(flooder, *k, port));
                flooder.write(flood);
                QVERIFY(QTest::qWaitFor([&]() { return k->tcpServerQueuedBytes() > 0; }, 10000));
                QTest::qWait(run * 7);
                flooder.abort();
            }
            QTRY_VERIFY_WITH_TIMEOUT(!k->tcpServerIsClientConnected(), 5000);

            nextClientGetsItsOwn(*k, port, char('a' + run), 50);
            if (QTest::currentTestFailed()) {
                return;
            }
        }
        QCOMPARE(linkChanges.count(), 0);
        stopPeer(peer);
    }

    // A board that lacks the fence's command never answers the mark: the
    // wait for it is short, and the next client loses none of its answers,
    // client after client.
    void boardWithoutTheMark()
    {
        QTemporaryDir dir;
        QProcess peer;
        const QString pty
            = startPtyPeer(peer, dir.path(), {"--script", QStringLiteral("%1:").arg(int(COMM_GET_VALUES_SELECTIVE))});
        QVERIFY(!pty.isEmpty());
        auto k = serialKelb(pty);
        QVERIFY(k);
        const int port = testports::listenOnSomePort([&](int p) { return k->tcpServerStart(p); });
        QVERIFY(port > 0);

        for (int run = 0; run < 3; run++) {
            {
                QTcpSocket leaving;
                QVERIFY(connectClient(leaving, *k, port));
                QByteArray requests;
                for (int i = 0; i < 2000; i++) {
                    requests += frameOf(numbered('l', i));
                }
                leaving.write(requests);
                Echoes echoes;
                QVERIFY(QTest::qWaitFor(
                    [&]() {
                        echoes.take(leaving);
                        return !echoes.got.isEmpty();
                    },
                    10000));
                leaving.abort();
            }
            QTRY_VERIFY_WITH_TIMEOUT(!k->tcpServerIsClientConnected(), 5000);

            // The fence's wait is a few seconds at most; without a bound the
            // answers would never come.
            nextClientGetsItsOwn(*k, port, char('a' + run), 20);
            if (QTest::currentTestFailed()) {
                return;
            }
        }
        stopPeer(peer);
    }

    // A client that comes while the fence holds floods and leaves as a
    // process that exits does: its system still holds bytes for the bridge,
    // and its end comes only behind them. A command-line job through the
    // bridge right after waits its turn instead of being turned away, and
    // reads the motor configuration; again and again, whether the board
    // answers the mark or swallows it.
    void jobAfterAClientLeftMidSend_data()
    {
        QTest::addColumn<bool>("markSwallowed");
        QTest::newRow("mark swallowed") << true;
        QTest::newRow("mark answered") << false;
    }

    void jobAfterAClientLeftMidSend()
    {
        QFETCH(bool, markSwallowed);
        QTemporaryDir dir;
        QProcess peer;
        QStringList extra;
        if (markSwallowed) {
            extra = {"--script", QStringLiteral("%1:").arg(int(COMM_GET_VALUES_SELECTIVE))};
        }
        const QString pty = startPtyPeer(peer, dir.filePath(QStringLiteral("board")), extra);
        const auto stopBoard = qScopeGuard([&]() { stopPeer(peer); });
        QVERIFY(!pty.isEmpty());
        auto k = serialKelb(pty);
        QVERIFY(k);
        auto *server = k->findChild<TcpServerSimple *>();
        QVERIFY(server);
        const int port = testports::listenOnSomePort([&](int p) { return k->tcpServerStart(p); });
        QVERIFY(port > 0);

        QByteArray flood;
        for (int i = 0; i < 20000; i++) {
            flood += frameOf(numbered('m', i));
        }
        for (int run = 0; run < 3; run++) {
            {
                QTcpSocket first;
                QVERIFY(connectClient(first, *k, port));
                first.write(flood.left(2000 * frameOf(numbered('m', 0)).size()));
                Echoes echoes;
                QVERIFY(QTest::qWaitFor(
                    [&]() {
                        echoes.take(first);
                        return !echoes.got.isEmpty();
                    },
                    10000));
                first.abort();
            }
            QTRY_VERIFY_WITH_TIMEOUT(!k->tcpServerIsClientConnected(), 5000);

            // The second client, as a process leaves: it closes with bytes
            // still in its system's send buffer, behind which its end waits.
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            QVERIFY(fd >= 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(quint16(port));
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            QCOMPARE(::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof(to)), 0);
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            QVERIFY(QTest::qWaitFor([&]() { return k->tcpServerIsClientConnected(); }, 5000));
            qsizetype at = 0;
            QVERIFY(QTest::qWaitFor(
                [&]() {
                    const ssize_t n = ::send(fd, flood.constData() + at % flood.size(),
                                             size_t(flood.size() - at % flood.size()), MSG_NOSIGNAL);
                    if (n > 0) {
                        at += n;
                    }
                    return server->isInputHeld() && n < 0;
                },
                20000));
            ::close(fd);

            const QString conf = dir.filePath(QStringLiteral("mc%1.xml").arg(run));
            QProcess job;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
            env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
            env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
            env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            job.setProcessEnvironment(env);
            job.start(QStringLiteral(FW_TOOL_PATH),
                      {QStringLiteral("--kelbTcp"), QStringLiteral("127.0.0.1:%1").arg(port),
                       QStringLiteral("--getMcConf"), conf});
            QVERIFY(job.waitForStarted(10000));
            QVERIFY(QTest::qWaitFor([&]() { return job.state() == QProcess::NotRunning; }, 60000));
            const QString err = QString::fromUtf8(job.readAllStandardError());
            QVERIFY2(job.exitStatus() == QProcess::NormalExit && job.exitCode() == 0,
                     qPrintable(QStringLiteral("run %1: %2").arg(run).arg(err)));
            QVERIFY2(!err.contains(QLatin1String("closed the connection")), qPrintable(err));
            QFile xml(conf);
            QVERIFY(xml.open(QIODevice::ReadOnly));
            QVERIFY(xml.readAll().startsWith("<?xml"));
            QTRY_VERIFY_WITH_TIMEOUT(!k->tcpServerIsClientConnected(), 5000);
        }
        QVERIFY(k->isPortConnected());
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
            // A thousand of them past the bridge, at the board or in the link.
            auto *link = k->findChild<TcpLink *>();
            QVERIFY(link);
            QTRY_VERIFY_WITH_TIMEOUT(board.heldBytes() + link->bytesToWrite() >= 1000 * 6, 10000);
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
