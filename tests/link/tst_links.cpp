#include "kelbtestenv.h"

#include "bledevice.h"
#include "blelink.h"
#include "commands.h"
#include "kelbinterface.h"
#include "packet.h"
#include "scriptedble.h"
#include "seriallink.h"
#include "simpeer.h"
#include "tcplink.h"
#include "testports.h"
#include "udplink.h"
#include "virtualkelb.h"
#include "virtuallink.h"

#include <QtNetwork/QNetworkDatagram>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtNetwork/QUdpSocket>
#include <QtSerialPort/QSerialPort>
#include <QtTest/QtTest>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

#include <memory>

using kelbtest::frameOf;
using kelbtest::fwReply;
using kelbtest::unframe;

namespace {

// The far end of a pseudo-terminal, read by the test itself; nothing reads it
// until the test does, so what a link writes piles up in the terminal.
class PtyMaster
{
public:
    PtyMaster()
    {
        mFd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (mFd >= 0 && (grantpt(mFd) != 0 || unlockpt(mFd) != 0)) {
            ::close(mFd);
            mFd = -1;
        }
    }
    ~PtyMaster()
    {
        if (mFd >= 0) {
            ::close(mFd);
        }
    }
    PtyMaster(const PtyMaster &) = delete;
    PtyMaster &operator=(const PtyMaster &) = delete;

    bool isValid() const { return mFd >= 0; }
    int fd() const { return mFd; }
    QString slavePath() const { return QString::fromLocal8Bit(ptsname(mFd)); }

    // What has arrived so far, without waiting.
    QByteArray readNow()
    {
        QByteArray all;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(mFd, buf, sizeof(buf))) > 0) {
            all.append(buf, n);
        }
        return all;
    }

private:
    int mFd = -1;
};

// Runs the event loop until pred holds or ms pass, waking on every event
// rather than polling, so a row of many small reads stays quick.
bool spinUntil(const std::function<bool()> &pred, int ms)
{
    QDeadlineTimer deadline(ms);
    QTimer wake;
    wake.start(20);
    while (!pred()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The board's end of a link the test writes to: a pseudo-terminal at a
// baud rate ("pty 9600"), a loopback TCP connection ("tcp"), a UDP board on
// loopback ("udp") or the simulated controller inside the tool
// ("simulated"), whose bytes wait in the event queue.
struct BoardEnd
{
    bool open(const QString &kind)
    {
        if (kind == QLatin1String("udp")) {
            auto udpLink = std::make_unique<UdpLink>();
            if (!udp.bind(QHostAddress::LocalHost, 0)) {
                return false;
            }
            udpLink->open(QHostAddress::LocalHost, udp.localPort());
            // The board answers where the link's first datagram came from.
            udpLink->write("hello");
            if (!udp.waitForReadyRead(5000)) {
                return false;
            }
            const QNetworkDatagram hello = udp.receiveDatagram();
            udpTool = hello.senderAddress();
            udpToolPort = quint16(hello.senderPort());
            link = std::move(udpLink);
            return true;
        }
        if (kind == QLatin1String("simulated")) {
            auto virt = std::make_unique<VirtualLink>();
            virt->open();
            simulator = virt->findChild<VirtualKelb *>();
            link = std::move(virt);
            return simulator != nullptr;
        }
        if (kind.startsWith(QLatin1String("pty"))) {
            auto serial = std::make_unique<SerialLink>();
            QString error;
            const int baud = kind.size() > 4 ? kind.mid(4).toInt() : 115200;
            if (!pty.isValid() || serial->open(pty.slavePath(), baud, &error) != SerialLink::OpenResult::Opened) {
                return false;
            }
            link = std::move(serial);
            return true;
        }
        if (!server.listen(QHostAddress::LocalHost, 0)) {
            return false;
        }
        auto tcp = std::make_unique<TcpLink>();
        QSignalSpy opened(tcp.get(), &Link::opened);
        tcp->open(QHostAddress::LocalHost, server.serverPort(), QStringLiteral("box"));
        if (!server.waitForNewConnection(5000)) {
            return false;
        }
        socket.reset(server.nextPendingConnection());
        if (!spinUntil([&opened]() { return opened.count() == 1; }, 5000)) {
            return false;
        }
        link = std::move(tcp);
        return true;
    }
    bool send(const QByteArray &bytes)
    {
        if (simulator) {
            emit simulator->dataToSend(bytes);
            return true;
        }
        if (!udpTool.isNull()) {
            return udp.writeDatagram(bytes, udpTool, udpToolPort) == bytes.size();
        }
        if (socket) {
            return socket->write(bytes) == bytes.size() && socket->flush();
        }
        return ::write(pty.fd(), bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
    }

    // Whether count bytes sent have reached the link's end and wait there
    // unread: what the system holds for it, or for the simulator what the
    // event queue holds, which is there at once.
    bool bytesWaitingAtLink(qsizetype count) const
    {
        if (simulator) {
            return true;
        }
        qintptr fd = -1;
        if (auto *serial = link->findChild<QSerialPort *>()) {
            fd = serial->handle();
        } else if (auto *socket = link->findChild<QAbstractSocket *>()) {
            fd = socket->socketDescriptor();
        }
        int waiting = 0;
        return fd >= 0 && ::ioctl(int(fd), FIONREAD, &waiting) == 0 && waiting >= count;
    }

    PtyMaster pty;
    QTcpServer server;
    std::unique_ptr<QTcpSocket> socket;
    QUdpSocket udp;
    QHostAddress udpTool;
    quint16 udpToolPort = 0;
    VirtualKelb *simulator = nullptr;
    std::unique_ptr<Link> link;
};

}

// Each link class on its own against a real peer: the simulated controller
// over loopback TCP and a pseudo-terminal, a UDP board on loopback, and the
// simulated controller inside the tool.
class TestLinks : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mStore;

    static QByteArray fwRequest() { return frameOf(QByteArray(1, char(COMM_GET_FW_VERSION))); }

    // A payload whose bytes look like start bytes and lengths here and there.
    static QByteArray patternBytes(int len)
    {
        QByteArray payload(len, 0);
        for (int i = 0; i < len; i++) {
            payload[i] = char(i * 7 + 1);
        }
        return payload;
    }

    static bool hasFwReply(const QSignalSpy &rx)
    {
        QByteArray all;
        for (const auto &args : rx) {
            all += args.at(0).toByteArray();
        }
        const QList<QByteArray> payloads = unframe(all);
        return std::any_of(payloads.begin(), payloads.end(),
                           [](const QByteArray &p) { return p.startsWith(char(COMM_GET_FW_VERSION)); });
    }

private slots:
    void init() { mStore = kelbtest::freshSettings(); }

    // Open, ask for the firmware version, get the reply through
    // dataReceived, close; after close nothing more goes out.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("tcp") << QStringLiteral("tcp");
        QTest::newRow("udp") << QStringLiteral("udp");
        QTest::newRow("serial") << QStringLiteral("serial");
        QTest::newRow("virtual") << QStringLiteral("virtual");
    }

    void roundTrip()
    {
        QFETCH(QString, kind);
        SimPeer peer;
        QUdpSocket board;
        std::unique_ptr<Link> link;
        QString description;
        // How many requests have reached the far side so far.
        std::function<int()> sent;
        int udpRequests = 0;

        if (kind == QLatin1String("tcp")) {
            QVERIFY(peer.listenTcp());
            auto tcp = std::make_unique<TcpLink>();
            QSignalSpy opened(tcp.get(), &Link::opened);
            description = QStringLiteral("box:%1").arg(peer.tcpPort());
            tcp->open(QHostAddress::LocalHost, peer.tcpPort(), description);
            QVERIFY(tcp->isOpening());
            QVERIFY(!tcp->isOpen());
            QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, 5000);
            QVERIFY(!tcp->isOpening());
            link = std::move(tcp);
            sent = [&]() { return int(peer.received().size()); };
        } else if (kind == QLatin1String("udp")) {
            QVERIFY(board.bind(QHostAddress::LocalHost, 0));
            auto udp = std::make_unique<UdpLink>();
            udp->open(QHostAddress::LocalHost, board.localPort());
            description = QStringLiteral("127.0.0.1:%1").arg(board.localPort());
            link = std::move(udp);
            sent = [&]() {
                while (board.hasPendingDatagrams()) {
                    const QNetworkDatagram request = board.receiveDatagram();
                    board.writeDatagram(frameOf(fwReply(6, 6)), request.senderAddress(), quint16(request.senderPort()));
                    udpRequests++;
                }
                return udpRequests;
            };
        } else if (kind == QLatin1String("serial")) {
            QVERIFY(peer.openPty());
            auto serial = std::make_unique<SerialLink>();
            QString error;
            QCOMPARE(serial->open(peer.ptyName(), 115200, &error), SerialLink::OpenResult::Opened);
            description = peer.ptyName().mid(QStringLiteral("/dev/").size());
            link = std::move(serial);
            sent = [&]() { return int(peer.received().size()); };
        } else {
            auto virt = std::make_unique<VirtualLink>();
            QVERIFY(!virt->isOpen());
            virt->open();
            description = QStringLiteral("Virtual VOR");
            link = std::move(virt);
            sent = []() { return 0; };
        }

        QVERIFY(link->isOpen());
        QCOMPARE(link->description(), description);
        QSignalSpy rx(link.get(), &Link::dataReceived);
        link->write(fwRequest());
        int requests = 0;
        QVERIFY(QTest::qWaitFor(
            [&]() {
                requests = sent();
                link->drain();
                return hasFwReply(rx);
            },
            10000));
        if (kind != QLatin1String("virtual")) {
            QCOMPARE(requests, 1);
        }

        QSignalSpy closed(link.get(), &Link::closed);
        link->close();
        QVERIFY(!link->isOpen());
        QVERIFY(!link->isOpening());
        rx.clear();
        link->write(fwRequest());
        // A while for a write that must not go out.
        QTest::qWait(200);
        QCOMPARE(sent(), requests);
        link->drain();
        QVERIFY(rx.isEmpty());
        QCOMPARE(closed.count(), 0);
    }

    // Only the board's address and port feed the link.
    void udpTakesOnlyTheBoard()
    {
        QUdpSocket board;
        QVERIFY(board.bind(QHostAddress::LocalHost, 0));
        QUdpSocket stranger;
        QVERIFY(stranger.bind(QHostAddress::LocalHost, 0));
        UdpLink link;
        link.open(QHostAddress::LocalHost, board.localPort());
        QSignalSpy rx(&link, &Link::dataReceived);
        link.write(fwRequest());
        QVERIFY(QTest::qWaitFor([&]() { return board.hasPendingDatagrams(); }, 5000));
        const QNetworkDatagram request = board.receiveDatagram();

        // The stranger's datagram is queued before the board's: the first one
        // taken being the board's shows the stranger's was not.
        stranger.writeDatagram("stranger", request.senderAddress(), quint16(request.senderPort()));
        board.writeDatagram("board", request.senderAddress(), quint16(request.senderPort()));
        QTRY_COMPARE_WITH_TIMEOUT(rx.count(), 1, 10000);
        QCOMPARE(rx.first().at(0).toByteArray(), QByteArray("board"));

        // A closed link takes nothing, not even from the board.
        link.close();
        board.writeDatagram("late", request.senderAddress(), quint16(request.senderPort()));
        // A while for a datagram that must not be taken.
        QTest::qWait(200);
        QCOMPARE(rx.count(), 1);
    }

    // The far side going away, or a connection that fails, reports closed();
    // a failure first tells why.
    void tcpEnds()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        TcpLink link;
        QSignalSpy opened(&link, &Link::opened);
        QSignalSpy closed(&link, &Link::closed);
        link.open(QHostAddress::LocalHost, server.serverPort(), QStringLiteral("x"));
        QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 5000);
        server.nextPendingConnection()->close();
        QTRY_VERIFY_WITH_TIMEOUT(!closed.isEmpty(), 5000);
        QVERIFY(!link.isOpen());

        QSignalSpy errors(&link, &Link::errorOccurred);
        closed.clear();
        const testports::ClosedTcpPort nobody;
        link.open(QHostAddress::LocalHost, nobody.port(), QStringLiteral("y"));
        QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 5000);
        QVERIFY(!errors.first().at(0).toString().isEmpty());
        QVERIFY(!closed.isEmpty());
        QVERIFY(!link.isOpen());
        QVERIFY(!link.isOpening());
    }

    // Closing a connection still being made leaves nothing behind.
    void tcpCloseWhileOpening()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        TcpLink link;
        QSignalSpy opened(&link, &Link::opened);
        link.open(QHostAddress::LocalHost, server.serverPort(), QStringLiteral("x"));
        QVERIFY(link.isOpening());
        link.close();
        QVERIFY(!link.isOpening());
        // A while for an opening that must not come.
        QTest::qWait(200);
        QCOMPARE(opened.count(), 0);
        QVERIFY(!link.isOpen());
    }

    // A port that cannot be opened reports why and ends closed.
    void serialMissingPort()
    {
        SerialLink link;
        QSignalSpy errors(&link, &Link::errorOccurred);
        QSignalSpy closed(&link, &Link::closed);
        QString error;
        QCOMPARE(link.open(QStringLiteral("/nonexistent/ttyGone"), 115200, &error), SerialLink::OpenResult::NotOpened);
        QCOMPARE(errors.count(), 1);
        QVERIFY(!errors.first().at(0).toString().isEmpty());
        QCOMPARE(closed.count(), 1);
        QVERIFY(!link.isOpen());
    }

    // A second open of the open port only changes its rate.
    void serialReopenChangesRate()
    {
        SimPeer peer;
        QVERIFY(peer.openPty());
        SerialLink link;
        QString error;
        QCOMPARE(link.open(peer.ptyName(), 115200, &error), SerialLink::OpenResult::Opened);
        QCOMPARE(link.open(QStringLiteral("/nonexistent/ttyGone"), 921600, &error), SerialLink::OpenResult::Opened);
        QVERIFY(link.isOpen());
        QCOMPARE(link.description(), peer.ptyName().mid(QStringLiteral("/dev/").size()));
        link.close();
        QVERIFY(!link.isOpen());
    }

    // A write to a port that takes it is on the wire before the event loop
    // turns again; one that fills the port waits for it, in order, and the
    // full port is no error that closes the link.
    void serialWriteThroughAndFullPort()
    {
        PtyMaster pty;
        QVERIFY(pty.isValid());
        SerialLink link;
        QSignalSpy errors(&link, &Link::errorOccurred);
        QSignalSpy closed(&link, &Link::closed);
        QString error;
        QCOMPARE(link.open(pty.slavePath(), 115200, &error), SerialLink::OpenResult::Opened);

        link.write(fwRequest());
        QCOMPARE(link.bytesToWrite(), 0);
        QCOMPARE(pty.readNow(), fwRequest());

        QByteArray sent;
        for (int i = 0; i < 512; i++) {
            const QByteArray block = frameOf(QByteArray(1000, char(i)));
            link.write(block);
            sent += block;
        }
        QVERIFY2(link.bytesToWrite() > 0, "the terminal took it all; nothing was left to wait");
        QByteArray got = pty.readNow();
        QVERIFY(QTest::qWaitFor(
            [&]() {
                got += pty.readNow();
                return got.size() >= sent.size();
            },
            20000));
        QCOMPARE(got.size(), sent.size());
        QVERIFY(got == sent);
        QVERIFY(link.isOpen());
        QCOMPARE(errors.count(), 0);
        QCOMPARE(closed.count(), 0);
        QCOMPARE(link.bytesToWrite(), 0);

        link.write(fwRequest());
        QCOMPARE(pty.readNow(), fwRequest());
    }

    // A port that stops taking bytes does not make the link hold ever more
    // of them: waiting past the stall time, or past what any writer may
    // have on its way, closes the link with a message.
    void serialPortThatNeverDrains_data()
    {
        QTest::addColumn<bool>("overLimit");
        QTest::newRow("stalled") << false;
        QTest::newRow("over the limit") << true;
    }

    void serialPortThatNeverDrains()
    {
        QFETCH(bool, overLimit);
        PtyMaster pty;
        QVERIFY(pty.isValid());
        SerialLink link;
        link.setStallMs(overLimit ? 60000 : 300);
        QSignalSpy errors(&link, &Link::errorOccurred);
        QSignalSpy closed(&link, &Link::closed);
        QString error;
        QCOMPARE(link.open(pty.slavePath(), 115200, &error), SerialLink::OpenResult::Opened);

        // Polls and terminal lines, as the program's writers send them,
        // to a port nobody reads.
        const QByteArray poll = frameOf(QByteArray(1, char(COMM_GET_VALUES)));
        qint64 most = 0;
        QDeadlineTimer deadline(20000);
        while (link.isOpen() && !deadline.hasExpired()) {
            link.write(overLimit ? QByteArray(64 * 1024, 'x') : poll);
            most = std::max(most, link.bytesToWrite());
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        QVERIFY2(!link.isOpen(), "the link stayed open on a port that takes nothing");
        QCOMPARE(closed.count(), 1);
        QCOMPARE(errors.count(), 1);
        const QString text = errors.first().first().toString();
        QVERIFY2(text.contains(overLimit ? QLatin1String("takes no more") : QLatin1String("taken nothing")),
                 qPrintable(text));
        QVERIFY(text.contains(QLatin1String("the link is closed")));
        QVERIFY(most <= SerialLink::kPendingLimit);
        QCOMPARE(link.bytesToWrite(), 0);
    }

    // A port that takes bytes slowly is alive: each little it takes starts
    // the stall time anew, so reading a little every 100 ms keeps a link
    // with a stall time of 300 ms open, its bytes still waiting.
    void serialPortTakingSlowlyStaysOpen()
    {
        PtyMaster pty;
        QVERIFY(pty.isValid());
        SerialLink link;
        link.setStallMs(300);
        QSignalSpy errors(&link, &Link::errorOccurred);
        QSignalSpy closed(&link, &Link::closed);
        QString error;
        QCOMPARE(link.open(pty.slavePath(), 115200, &error), SerialLink::OpenResult::Opened);
        for (int i = 0; i < 1024 && link.bytesToWrite() < 256 * 1024; i++) {
            link.write(frameOf(QByteArray(1000, char(i))));
        }
        const qint64 queued = link.bytesToWrite();
        QVERIFY2(queued >= 128 * 1024, qPrintable(QString::number(queued)));
        QElapsedTimer clock;
        clock.start();
        qint64 taken = 0;
        while (clock.elapsed() < 1500 && link.isOpen()) {
            QTest::qWait(100);
            // What the terminal holds on the reading side at most: it lets
            // the writer on only once that is nearly empty.
            char buf[4096];
            const ssize_t n = ::read(pty.fd(), buf, sizeof buf);
            taken += n > 0 ? n : 0;
        }
        QVERIFY2(link.isOpen(), qPrintable(errors.isEmpty() ? QString() : errors.first().first().toString()));
        QCOMPARE(errors.count(), 0);
        QCOMPARE(closed.count(), 0);
        QVERIFY(taken > 0);
        QVERIFY2(link.bytesToWrite() > 0 && link.bytesToWrite() < queued,
                 qPrintable(QString::number(link.bytesToWrite())));
    }

    // The connection object's own writers (here the terminal) to a port
    // that takes nothing: the link closes and the user is told why.
    void connectionToAPortThatNeverDrains()
    {
        PtyMaster pty;
        QVERIFY(pty.isValid());
        KelbInterface k;
        k.setSkipTestNotice(true);
        const QString path = pty.slavePath();
        k.setSerialPortLister([path]() {
            SerialPortLister::Port port;
            port.portName = QStringLiteral("pty");
            port.systemLocation = path;
            return QList<SerialPortLister::Port>{port};
        });
        auto *link = k.findChild<SerialLink *>();
        QVERIFY(link);
        link->setStallMs(300);
        QStringList failures;
        connect(&k, &KelbInterface::statusMessage, this, [&failures](const QString &text, bool isGood) {
            if (!isGood) {
                failures.append(text);
            }
        });
        QVERIFY(k.connectSerial(path));
        QTRY_VERIFY(k.isPortConnected());
        // Well past what the terminal's buffers take, which a pseudo-terminal
        // frees a little at a time for a while.
        for (int i = 0; i < 1000 && link->bytesToWrite() < 32 * 1024; i++) {
            k.commands()->sendTerminalCmd(QString(400, QLatin1Char('x')));
            QCoreApplication::processEvents();
        }
        QVERIFY(link->bytesToWrite() >= 32 * 1024);
        QTRY_VERIFY_WITH_TIMEOUT(!k.isPortConnected(), 10000);
        QVERIFY2(!failures.isEmpty()
                     && failures.first().startsWith(QLatin1String("Serial port error: The port has taken nothing")),
                 qPrintable(failures.join(QLatin1String("; "))));
    }

    // Closing a link to a port that does not drain hands it what it takes
    // in a moment and drops the rest: it does not wait for the port. The far
    // end starts reading only a while later; had the close waited for it,
    // every byte would arrive.
    void serialCloseDoesNotWaitForThePort()
    {
        PtyMaster pty;
        QVERIFY(pty.isValid());
        SerialLink link;
        QString error;
        QCOMPARE(link.open(pty.slavePath(), 115200, &error), SerialLink::OpenResult::Opened);
        const QByteArray block(1000, 'b');
        qint64 sent = 0;
        for (int i = 0; i < 512; i++) {
            link.write(block);
            sent += block.size();
        }
        QVERIFY(link.bytesToWrite() > 256 * 1024);
        // A pseudo-terminal frees room a little at a time for a moment after
        // it fills; once the link has stopped passing bytes on, the terminal
        // holds all it will.
        qint64 last = -1;
        for (int steady = 0; steady < 4;) {
            QTest::qWait(50);
            steady = link.bytesToWrite() == last ? steady + 1 : 0;
            last = link.bytesToWrite();
        }
        // Nobody reads the terminal during the close, so nothing more (but
        // the odd last bit of room) can go out then.
        const qint64 inTerminal = sent - link.bytesToWrite();

        std::atomic<bool> closedHere{false};
        std::atomic<bool> readerDone{false};
        std::atomic<qint64> got{0};
        std::thread reader([&]() {
            const auto start = std::chrono::steady_clock::now();
            // Later than the close takes when it gives up, well before a
            // test times out when it does not.
            while (std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            char buf[4096];
            const auto readFrom = std::chrono::steady_clock::now();
            while (std::chrono::steady_clock::now() - readFrom < std::chrono::seconds(30)) {
                const ssize_t n = ::read(pty.fd(), buf, sizeof(buf));
                if (n > 0) {
                    got += n;
                    continue;
                }
                if (closedHere) {
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            readerDone = true;
        });
        link.close();
        closedHere = true;
        reader.join();
        QVERIFY(readerDone);
        QVERIFY(!link.isOpen());
        QCOMPARE(link.bytesToWrite(), 0);
        QVERIFY2(got >= inTerminal && got <= inTerminal + 4096,
                 qPrintable(QStringLiteral("%1 bytes arrived of %2 sent, %3 held by the terminal at the close")
                                .arg(qint64(got))
                                .arg(sent)
                                .arg(inTerminal)));
    }

    // A program kept from its event loop past the gap (a busy machine) while
    // a frame's last bytes wait in the system (or, for the simulated
    // controller, in the event queue): the decoder reads them from the link
    // before it judges the frame stopped, and the frame is whole.
    void busyReaderFindsWaitingBytes_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"pty", "tcp", "udp", "simulated"}) {
            QTest::newRow(kind) << QString::fromLatin1(kind);
        }
    }
    void busyReaderFindsWaitingBytes()
    {
        QFETCH(QString, kind);
        BoardEnd end;
        QVERIFY(end.open(kind));
        std::unique_ptr<Link> &link = end.link;
        qint64 clock = 0;
        Packet packet;
        packet.setClock([&clock]() { return clock; });
        packet.setGapTime(link->frameGapMs());
        packet.setBeforeGiveUp([&link]() { link->pullWaiting(); });
        QList<QByteArray> received;
        connect(&packet, &Packet::packetReceived, this, [&received](QByteArray &p) { received.append(p); });
        qint64 arrived = 0;
        connect(link.get(), &Link::dataReceived, &packet, [&](const QByteArray &bytes) {
            arrived += bytes.size();
            packet.processData(bytes);
        });
        const QByteArray payload = patternBytes(400);
        const QByteArray frame = frameOf(payload);
        QVERIFY(end.send(frame.left(200)));
        QTRY_COMPARE_WITH_TIMEOUT(arrived, qint64(200), 5000);
        // The rest reaches the system while the program does not run.
        QVERIFY(end.send(frame.mid(200)));
        const qsizetype rest = frame.size() - 200;
        QDeadlineTimer deadline(5000);
        while (!end.bytesWaitingAtLink(rest) && !deadline.hasExpired()) {
            std::this_thread::yield();
        }
        QVERIFY(end.bytesWaitingAtLink(rest));
        QCOMPARE(arrived, qint64(200));
        clock += 2 * link->frameGapMs();
        packet.checkGap();
        QCOMPARE(received, QList<QByteArray>{payload});
    }

    // A frame arriving at a user's rate through each kind of link, its
    // reads passing on the test's clock: each is received whole, however many
    // gaps it takes to arrive.
    void slowFramesArriveWhole_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("bytesPerSecond");
        QTest::addColumn<int>("payloadLen");
        const QList<QPair<const char *, int>> sizes{
            {"10 B", 5}, {"406 B", 400}, {"4 KiB", 4090}, {"configuration", 518}, {"firmware chunk", 389}};
        for (const char *kind : {"pty 9600", "pty 115200", "tcp", "ble"}) {
            for (int rate : {250, 1000, 4000, 0}) {
                for (const auto &size : sizes) {
                    QTest::addRow("%s, %s, %s", kind, rate ? qPrintable(QString::number(rate) + " B/s") : "full",
                                  size.first)
                        << QString::fromLatin1(kind) << rate << size.second;
                }
            }
        }
    }
    void slowFramesArriveWhole()
    {
        QFETCH(QString, kind);
        QFETCH(int, bytesPerSecond);
        QFETCH(int, payloadLen);

        BoardEnd end;
        std::unique_ptr<Link> &link = end.link;
        std::function<void(const QByteArray &)> send;
        int pieceLen = bytesPerSecond > 0 ? bytesPerSecond / 10 : 1 << 20;
        ScriptedBle *ble = nullptr;
        const auto noMaker = qScopeGuard([] { BleDevice::setBackendMaker({}); });

        if (kind != QLatin1String("ble")) {
            QVERIFY(end.open(kind));
            send = [&end](const QByteArray &bytes) { QVERIFY(end.send(bytes)); };
            if (kind.startsWith(QLatin1String("pty"))) {
                // What a terminal takes in one write.
                pieceLen = std::min(pieceLen, 2048);
            }
        } else {
            BleDevice::setBackendMaker([&ble](QObject *parent, QString *) -> BleBackend * {
                ble = new ScriptedBle(parent);
                return ble;
            });
            auto bleLink = std::make_unique<BleLink>();
            bleLink->open(QStringLiteral("AA:BB"));
            QVERIFY(ble && bleLink->isOpen());
            link = std::move(bleLink);
            send = [&ble](const QByteArray &bytes) { ble->notify(bytes); };
            pieceLen = 20;
        }

        qint64 clock = 0;
        Packet packet;
        packet.setClock([&clock]() { return clock; });
        packet.setGapTime(link->frameGapMs());
        QList<QByteArray> received;
        connect(&packet, &Packet::packetReceived, this, [&received](QByteArray &p) { received.append(p); });
        qint64 arrived = 0;
        connect(link.get(), &Link::dataReceived, &packet, [&](const QByteArray &bytes) {
            arrived += bytes.size();
            packet.processData(bytes);
        });

        QByteArray payload = patternBytes(payloadLen);
        const QByteArray frame = frameOf(payload);
        for (qsizetype at = 0; at < frame.size(); at += pieceLen) {
            const QByteArray piece = frame.mid(at, pieceLen);
            send(piece);
            const qint64 want = at + piece.size();
            QVERIFY2(spinUntil(
                         [&]() {
                             link->drain();
                             return arrived >= want;
                         },
                         5000),
                     qPrintable(QStringLiteral("%1 of %2 bytes arrived").arg(arrived).arg(want)));
            if (bytesPerSecond > 0) {
                clock += piece.size() * 1000 / bytesPerSecond;
                packet.checkGap();
            }
        }
        QCOMPARE(received, QList<QByteArray>{payload});
        link->close();
    }

    // Without an adapter nothing opens and writes go nowhere.
    void bleWithoutAdapter()
    {
        BleLink link;
        QVERIFY(link.device());
        QVERIFY(!link.isOpen());
        link.write(fwRequest());
        link.close();
        QVERIFY(!link.isOpen());
        QVERIFY(link.description().isEmpty());
    }
};

QTEST_MAIN(TestLinks)
#include "tst_links.moc"
