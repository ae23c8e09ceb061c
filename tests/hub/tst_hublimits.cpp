#include "acceptguard.h"
#include "epolleventdispatcher.h"
#include "framewatch.h"
#include "knownboards.h"
#include "packet.h"
#include "peeraddress.h"
#include "tcphub.h"
#include "tcprelay.h"

#include <QtCore/QDir>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

// The hub and the relay in this process, held to their resources: a process
// out of file descriptors, one address holding many logins, connections
// that sit silent or parked, and refusals in the log.

namespace {

class Client
{
public:
    // From the loopback address from, when one is given; without wait, what
    // is sent goes once the connection is made.
    explicit Client(quint16 port, const QHostAddress &from = QHostAddress(), bool wait = true)
    {
        if (!from.isNull()) {
            mSocket.bind(from, 0);
        }
        QObject::connect(&mSocket, &QTcpSocket::connected, &mSocket, [this]() { send(QByteArray()); });
        mSocket.connectToHost(QHostAddress::LocalHost, port);
        if (wait) {
            mSocket.waitForConnected(3000);
        }
    }
    void send(const QByteArray &bytes)
    {
        mWaiting += bytes;
        if (mSocket.state() == QAbstractSocket::ConnectedState && !mWaiting.isEmpty()) {
            mSocket.write(mWaiting);
            mSocket.flush();
            mWaiting.clear();
        }
    }
    QByteArray receive(int n, int timeoutMs = 3000)
    {
        (void)QTest::qWaitFor([&]() { return mSocket.bytesAvailable() >= n; }, timeoutMs);
        return mSocket.readAll();
    }
    bool waitClosed(int timeoutMs = 3000)
    {
        return QTest::qWaitFor([&]() { return mSocket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
    }
    bool isOpen() const { return mSocket.state() == QAbstractSocket::ConnectedState; }
    QTcpSocket &socket() { return mSocket; }

private:
    QTcpSocket mSocket;
    QByteArray mWaiting;
};

// A non-blocking loopback connection that this test reads and writes
// between turns of the event loop, outside it: the dispatcher then watches
// the hub's descriptors only, and each turn the test runs is one of the
// hub's.
class RawEnd
{
public:
    // By default with room for many turns' slices, so that the hub's writes
    // to it never wait for the test to read.
    explicit RawEnd(quint16 port, int room = 4 << 20)
    {
        mFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        setsockopt(mFd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
        setsockopt(mFd, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
        sockaddr_in hub{};
        hub.sin_family = AF_INET;
        hub.sin_port = htons(port);
        hub.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (mFd >= 0 && ::connect(mFd, reinterpret_cast<sockaddr *>(&hub), sizeof hub) != 0) {
            ::close(mFd);
            mFd = -1;
        }
        if (mFd >= 0) {
            ::fcntl(mFd, F_SETFL, ::fcntl(mFd, F_GETFL) | O_NONBLOCK);
        }
    }
    ~RawEnd()
    {
        if (mFd >= 0) {
            ::close(mFd);
        }
    }
    RawEnd(const RawEnd &) = delete;
    RawEnd &operator=(const RawEnd &) = delete;
    bool ok() const { return mFd >= 0; }
    // The local port, by which the hub's socket for this end is found.
    quint16 port() const
    {
        sockaddr_in at{};
        socklen_t len = sizeof at;
        getsockname(mFd, reinterpret_cast<sockaddr *>(&at), &len);
        return ntohs(at.sin_port);
    }
    // Sends what the kernel takes now; how much.
    qsizetype offer(const char *bytes, qsizetype count) const
    {
        const ssize_t n = ::send(mFd, bytes, size_t(count), MSG_NOSIGNAL);
        return n > 0 ? n : 0;
    }
    bool send(const QByteArray &bytes) const { return offer(bytes.constData(), bytes.size()) == bytes.size(); }
    // Everything that has arrived.
    QByteArray take() const
    {
        QByteArray out;
        char buf[64 * 1024];
        ssize_t n = 0;
        while ((n = ::recv(mFd, buf, sizeof buf, 0)) > 0) {
            out.append(buf, n);
        }
        return out;
    }

private:
    int mFd = -1;
};

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A payload framed as boards and tools frame it.
// Bytes that show a lost, doubled or reordered piece of a stream.
QByteArray patterned(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; i++) {
        bytes[i] = char(i * 13 + i / 5003);
    }
    return bytes;
}

QByteArray frame(const QByteArray &payload)
{
    QByteArray out;
    if (payload.size() <= 255) {
        out.append(char(2)).append(char(payload.size()));
    } else {
        out.append(char(3)).append(char(payload.size() >> 8)).append(char(payload.size() & 0xff));
    }
    const quint16 crc
        = Packet::crc16(reinterpret_cast<const unsigned char *>(payload.constData()), uint(payload.size()));
    out.append(payload).append(char(crc >> 8)).append(char(crc & 0xff)).append(char(3));
    return out;
}

QByteArray relayLine(int token)
{
    return "please relay " + QByteArray::number(token, 16).rightJustified(64, '0') + "\n";
}

// Fills the process's descriptor table but for one, and puts everything
// back when it goes.
class DescriptorSqueeze
{
public:
    DescriptorSqueeze()
    {
        getrlimit(RLIMIT_NOFILE, &mSaved);
        const rlim_t open = rlim_t(QDir(QStringLiteral("/proc/self/fd"))
                                       .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                                       .size());
        rlimit low = mSaved;
        low.rlim_cur = open + 32;
        setrlimit(RLIMIT_NOFILE, &low);
        for (;;) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                break;
            }
            mFds.push_back(fd);
        }
        release(1);
    }
    ~DescriptorSqueeze()
    {
        release(int(mFds.size()));
        setrlimit(RLIMIT_NOFILE, &mSaved);
    }
    bool full() const { return !mFds.empty(); }
    void release(int count)
    {
        for (int i = 0; i < count && !mFds.empty(); i++) {
            ::close(mFds.back());
            mFds.pop_back();
        }
    }

private:
    rlimit mSaved{};
    std::vector<int> mFds;
};

} // namespace

class TestHubLimits : public QObject
{
    Q_OBJECT

private:
    // The board "known" logs in with its password, a tool with the same
    // password reaches it, a frame passes each way, and both leave: the hub
    // knows the board from then on.
    static void knownBoardCameBefore(TcpHub &hub, const QByteArray &uuid = "known",
                                     const QHostAddress &from = QHostAddress())
    {
        const int before = hub.knownCount();
        {
            Client board(hub.serverPort(), from);
            board.send("KELB:" + uuid + ":pw\n");
            QTRY_COMPARE_WITH_TIMEOUT(hub.loggedInCount(), 1, 3000);
            Client tool(hub.serverPort(), from);
            tool.send("KELBTOOL:" + uuid + ":pw\n");
            QTRY_COMPARE_WITH_TIMEOUT(hub.loggedInCount(), 2, 3000);
            const QByteArray keepAlive = QByteArray::fromHex("02011ef3ff03");
            tool.send(keepAlive);
            QCOMPARE(board.receive(keepAlive.size()), keepAlive);
            board.send(keepAlive);
            QCOMPARE(tool.receive(keepAlive.size()), keepAlive);
            QTRY_COMPARE_WITH_TIMEOUT(hub.knownCount(), before + 1, 3000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(hub.connectionCount(), 0, 3000);
        leaversUntracked(hub);
    }

    // Sockets that went are gone from the tables that choose who gives way:
    // one left there would be handed to the next newcomer's choice.
    static void leaversUntracked(const TcpHub &hub)
    {
        QCOMPARE(hub.trackedConnections(), 0);
        QCOMPARE(hub.trackedNetworks(), 0);
    }

    // Logs count names in from loopback addresses 127.0.0.(first + n), at
    // most 32 each, and closes them again once held for holdMs.
    static void floodOnce(TcpHub &hub, int count, int first, int holdMs, const QByteArray &tag)
    {
        std::vector<std::unique_ptr<Client>> flood;
        for (int i = 0; i < count; i++) {
            const QHostAddress from(QStringLiteral("127.0.0.%1").arg(first + i / TcpHub::kMaxRegisteredPerAddress));
            flood.push_back(std::make_unique<Client>(hub.serverPort(), from, false));
            flood.back()->send("KELB:" + tag + QByteArray::number(i) + ":pw\n");
            // No more at once than the listen queue takes.
            if (i % 20 == 19) {
                QTRY_VERIFY_WITH_TIMEOUT(hub.connectionCount() + 5 >= i, 10000);
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(hub.connectionCount() == hub.loggedInCount(), 10000);
        QTest::qWait(holdMs);
        flood.clear();
        QTRY_COMPARE_WITH_TIMEOUT(hub.connectionCount(), 0, 10000);
        leaversUntracked(hub);
    }

private slots:
    // With no descriptor left, a pending connection cannot be accepted: the
    // server waits without spinning, and takes it once a descriptor frees.
    void outOfDescriptors_data()
    {
        QTest::addColumn<bool>("relay");
        QTest::addColumn<bool>("afterOne");
        QTest::newRow("hub") << false << false;
        QTest::newRow("relay") << true << false;
        // Once the server has accepted something, a failing accept is no
        // longer reported as an error of its own.
        QTest::newRow("hub after a connection") << false << true;
        QTest::newRow("relay after a connection") << true << true;
    }

    void outOfDescriptors()
    {
        QFETCH(bool, relay);
        QFETCH(bool, afterOne);
        TcpHub hub;
        TcpRelay relayServer;
        const bool started = relay ? relayServer.start(QHostAddress(QHostAddress::LocalHost), 0)
                                   : hub.start(QHostAddress(QHostAddress::LocalHost), 0);
        QVERIFY(started);
        const quint16 port = relay ? relayServer.serverPort() : hub.serverPort();
        auto held = [&]() { return relay ? relayServer.connectionCount() : hub.connectionCount(); };
        const AcceptGuard *guard = relay ? relayServer.acceptGuard() : hub.acceptGuard();

        std::unique_ptr<Client> first;
        if (afterOne) {
            first = std::make_unique<Client>(port);
            QTRY_COMPARE_WITH_TIMEOUT(held(), 1, 3000);
        }
        const int base = afterOne ? 1 : 0;
        std::unique_ptr<Client> client;
        {
            DescriptorSqueeze squeeze;
            QVERIFY(squeeze.full());
            // The client takes the last descriptor; the server has none left.
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("accepting failed \\([^)]+\\); paused until a descriptor"));
            client = std::make_unique<Client>(port);
            QVERIFY(client->isOpen());
            const double before = cpuSeconds();
            QTest::qWait(800);
            const double spent = cpuSeconds() - before;
            QVERIFY2(spent < 0.3, qPrintable(QStringLiteral("%1 s of CPU in 0.8 s").arg(spent)));
            QCOMPARE(held(), base);
            QVERIFY(guard->isPaused());
            squeeze.release(4);
            QTRY_COMPARE_WITH_TIMEOUT(held(), base + 1, 3000);
            QVERIFY(guard->pauseCount() >= 1);
        }
        QVERIFY(!guard->isPaused());
        // Accepting goes on at full pace afterwards.
        const int pauses = guard->pauseCount();
        std::vector<std::unique_ptr<Client>> more;
        for (int i = 0; i < 4; i++) {
            more.push_back(std::make_unique<Client>(port));
            QTRY_COMPARE_WITH_TIMEOUT(held(), base + i + 2, 300);
        }
        QCOMPARE(guard->pauseCount(), pauses);
    }

    // One address holds at most 32 boards and tools logged in at once; a
    // place that frees is taken again.
    void registeredPerAddress()
    {
        TcpHub hub;
        QVERIFY(hub.start(QHostAddress(QHostAddress::LocalHost), 0));
        std::vector<std::unique_ptr<Client>> boards;
        for (int i = 0; i < TcpHub::kMaxRegisteredPerAddress; i++) {
            boards.push_back(std::make_unique<Client>(hub.serverPort()));
            boards.back()->send("KELB:board" + QByteArray::number(i) + ":pw\n");
            QTRY_COMPARE_WITH_TIMEOUT(hub.connectionCount(), i + 1, 3000);
        }
        QTest::ignoreMessage(QtWarningMsg,
                             "hub: refused a login: too many boards and tools logged in from its address");
        Client extra(hub.serverPort());
        extra.send("KELB:extra:pw\n");
        QVERIFY(extra.waitClosed());
        // A second refusal within the minute is not logged again.
        Client tool(hub.serverPort());
        tool.send("KELBTOOL:board0:pw\n");
        QVERIFY(tool.waitClosed());
        for (const auto &b : boards) {
            QVERIFY(b->isOpen());
        }

        // A board logging in again under its own UUID takes its own place.
        Client again(hub.serverPort());
        again.send("KELB:board1:pw\n");
        QVERIFY(boards[1]->waitClosed());
        QVERIFY(again.isOpen());

        boards[0].reset();
        QTRY_COMPARE_WITH_TIMEOUT(hub.connectionCount(), TcpHub::kMaxRegisteredPerAddress - 1, 3000);
        Client later(hub.serverPort());
        later.send("KELB:later:pw\n");
        QVERIFY(!later.waitClosed(500));
    }

    // Once the open places are taken, only boards that logged in before with
    // the password they give, and their tools, get one of the places kept
    // for them.
    void placesKeptForKnownBoards()
    {
        TcpHub hub;
        hub.setOpenPlaces(2);
        QVERIFY(hub.start(QHostAddress(QHostAddress::LocalHost), 0));
        knownBoardCameBefore(hub);
        if (QTest::currentTestFailed()) {
            return;
        }
        Client first(hub.serverPort());
        first.send("KELB:first:pw\n");
        Client second(hub.serverPort());
        second.send("KELB:second:pw\n");
        QTRY_COMPARE_WITH_TIMEOUT(hub.connectionCount(), 2, 3000);

        Client stranger(hub.serverPort());
        stranger.send("KELB:stranger:pw\n");
        QVERIFY(stranger.waitClosed());
        Client wrongPassword(hub.serverPort());
        wrongPassword.send("KELB:known:other\n");
        QVERIFY(wrongPassword.waitClosed());
        Client known(hub.serverPort());
        known.send("KELB:known:pw\n");
        QVERIFY(!known.waitClosed(500));
        QCOMPARE(hub.connectionCount(), 3);

        // Tools take those places only for known boards, so that boards of
        // a flood cannot bring their own tools in instead.
        Client strangersTool(hub.serverPort());
        strangersTool.send("KELBTOOL:first:pw\n");
        QVERIFY(strangersTool.waitClosed());
        Client knownsTool(hub.serverPort());
        knownsTool.send("KELBTOOL:known:pw\n");
        QTRY_COMPARE_WITH_TIMEOUT(hub.loggedInCount(), 4, 3000);
        QVERIFY(knownsTool.isOpen());
    }

    // A flood of names that logs in, leaves and comes back proves nothing by
    // its first visit: on its return it gets the open places only, and the
    // known board gets in.
    void floodTwiceLeavesKeptPlaces()
    {
        TcpHub hub;
        hub.setMaxConnections(64);
        hub.setOpenPlaces(48);
        QVERIFY(hub.start(QHostAddress(QHostAddress::LocalHost), 0));
        knownBoardCameBefore(hub);
        if (QTest::currentTestFailed()) {
            return;
        }
        // The first visit in waves, so that every name gets in once.
        for (int wave = 0; wave < 3; wave++) {
            floodOnce(hub, 40, 2 + wave * 2, 0, "flood" + QByteArray::number(wave) + "-");
            if (QTest::currentTestFailed()) {
                return;
            }
        }
        QCOMPARE(hub.knownCount(), 1);

        std::vector<std::unique_ptr<Client>> back;
        for (int wave = 0; wave < 3; wave++) {
            for (int i = 0; i < 40; i++) {
                const QHostAddress from(QStringLiteral("127.0.0.%1").arg(20 + wave * 2 + i / 32));
                back.push_back(std::make_unique<Client>(hub.serverPort(), from, false));
                back.back()->send("KELB:flood" + QByteArray::number(wave) + "-" + QByteArray::number(i) + ":pw\n");
            }
            // Waves apart, as the returning visitors come.
            QTest::qWait(100);
        }
        QTRY_VERIFY_WITH_TIMEOUT(hub.connectionCount() == hub.loggedInCount(), 10000);
        QCOMPARE(hub.loggedInCount(), 48);
        Client known(hub.serverPort());
        known.send("KELB:known:pw\n");
        QTRY_COMPARE_WITH_TIMEOUT(hub.loggedInCount(), 49, 3000);
        QVERIFY(!known.waitClosed(300));
    }

    // Thousands of names that stay long enough to prove themselves, before
    // a real board first comes or between its visits: the known list gives
    // way by age instead of freezing, one network holds only so many of its
    // entries, and the board's second visit finds its kept place.
    void knownListUnderFlood_data()
    {
        QTest::addColumn<bool>("floodFirst");
        QTest::newRow("flood before the board's first visit") << true;
        QTest::newRow("flood between the board's visits") << false;
    }

    void knownListUnderFlood()
    {
        QFETCH(bool, floodFirst);
        TcpHub hub;
        hub.setKnownAfter(20);
        QVERIFY(hub.start(QHostAddress(QHostAddress::LocalHost), 0));
        const QHostAddress boardFrom(QStringLiteral("127.0.1.1"));
        const auto flood = [&hub]() {
            for (int wave = 0; wave < 20; wave++) {
                floodOnce(hub, 250, 2 + wave * 8, 100, "flood" + QByteArray::number(wave) + "-");
                if (QTest::currentTestFailed()) {
                    return;
                }
            }
            QVERIFY2(hub.knownCount() <= KnownBoards::kMaxPerPrefix + 1, qPrintable(QString::number(hub.knownCount())));
        };
        if (floodFirst) {
            flood();
        }
        knownBoardCameBefore(hub, "real", boardFrom);
        if (!floodFirst && !QTest::currentTestFailed()) {
            flood();
        }
        if (QTest::currentTestFailed()) {
            return;
        }

        // Every open place taken, from the board's own network so that none
        // gives way to it, then the board's second visit.
        hub.setOpenPlaces(4);
        std::vector<std::unique_ptr<Client>> holders;
        for (int i = 0; i < 4; i++) {
            holders.push_back(std::make_unique<Client>(hub.serverPort(), QHostAddress(QStringLiteral("127.0.1.2"))));
            holders.back()->send("KELB:holder" + QByteArray::number(i) + ":pw\n");
        }
        QTRY_COMPARE_WITH_TIMEOUT(hub.loggedInCount(), 4, 3000);
        Client stranger(hub.serverPort(), boardFrom);
        stranger.send("KELB:stranger:pw\n");
        QVERIFY(stranger.waitClosed());
        Client real(hub.serverPort(), boardFrom);
        real.send("KELB:real:pw\n");
        QTRY_COMPARE_WITH_TIMEOUT(hub.loggedInCount(), 5, 3000);
        QVERIFY(!real.waitClosed(300));
    }

    // A flood from a few networks whose boards each prove themselves with
    // their own tool holds every place of the hub; the real known board,
    // from a network of its own, still gets in with its tool, and what gives
    // way is the flood's.
    void floodFromFewNetworks_data()
    {
        QTest::addColumn<int>("networks");
        QTest::newRow("1 /24") << 1;
        QTest::newRow("2 /24s") << 2;
        QTest::newRow("4 /24s") << 4;
        QTest::newRow("40 /24s") << 40;
    }

    void floodFromFewNetworks()
    {
        QFETCH(int, networks);
        constexpr int kPairs = 32;
        TcpHub hub;
        hub.setMaxConnections(2 * kPairs);
        hub.setOpenPlaces(2 * kPairs);
        QVERIFY(hub.start(QHostAddress(QHostAddress::LocalHost), 0));
        const QHostAddress home(QStringLiteral("127.0.0.1"));
        knownBoardCameBefore(hub, "real", home);
        if (QTest::currentTestFailed()) {
            return;
        }
        const QByteArray keepAlive = QByteArray::fromHex("02011ef3ff03");
        std::vector<std::unique_ptr<Client>> flood;
        for (int i = 0; i < kPairs; i++) {
            const int network = i % networks;
            const QHostAddress from(QStringLiteral("127.1.%1.%2").arg(network).arg(1 + (i / networks) / 16));
            const QByteArray name = "flood" + QByteArray::number(i);
            auto board = std::make_unique<Client>(hub.serverPort(), from);
            board->send("KELB:" + name + ":pw\n");
            QTRY_COMPARE_WITH_TIMEOUT(hub.loggedInCount(), 2 * i + 1, 3000);
            auto tool = std::make_unique<Client>(hub.serverPort(), from);
            tool->send("KELBTOOL:" + name + ":pw\n" + keepAlive);
            QCOMPARE(board->receive(keepAlive.size()), keepAlive);
            board->send(keepAlive);
            QCOMPARE(tool->receive(keepAlive.size()), keepAlive);
            flood.push_back(std::move(board));
            flood.push_back(std::move(tool));
        }
        QTRY_COMPARE_WITH_TIMEOUT(hub.knownCount(), kPairs + 1, 3000);
        QCOMPARE(hub.connectionCount(), 2 * kPairs);
        // Every place is the flood's, open and kept alike.
        hub.setOpenPlaces(2 * kPairs - 16);

        QTest::ignoreMessage(QtWarningMsg,
                             "hub: closed a login of the network holding the most connections, to make room");
        Client board(hub.serverPort(), home);
        board.send("KELB:real:pw\n");
        QTRY_VERIFY_WITH_TIMEOUT(TcpHub::ping(QStringLiteral("127.0.0.1"), hub.serverPort(), QStringLiteral("real")),
                                 3000);
        Client tool(hub.serverPort(), home);
        tool.send("KELBTOOL:real:pw\n" + keepAlive);
        QCOMPARE(board.receive(keepAlive.size()), keepAlive);
        board.send(keepAlive);
        QCOMPARE(tool.receive(keepAlive.size()), keepAlive);
        QVERIFY(board.isOpen());
        QVERIFY(tool.isOpen());
        int floodOpen = 0;
        for (const auto &c : flood) {
            floodOpen += c->isOpen() ? 1 : 0;
        }
        QVERIFY2(floodOpen >= 2 * kPairs - 4, qPrintable(QString::number(floodOpen)));
    }

    // While a known board is away, someone who knows its UUID logs it in
    // under another password and proves it with a tool of their own: the
    // board's kept place stays its own, and when it comes back while they
    // hold its UUID it takes the UUID from them.
    void offlineReplacementRefused()
    {
        TcpHub hub;
        QVERIFY(hub.start(QHostAddress(QHostAddress::LocalHost), 0));
        knownBoardCameBefore(hub, "real");
        if (QTest::currentTestFailed()) {
            return;
        }
        const QByteArray keepAlive = QByteArray::fromHex("02011ef3ff03");
        const auto impostorProves = [&](Client &impostor, Client &theirTool) {
            impostor.send("KELB:real:other\n");
            QTRY_COMPARE_WITH_TIMEOUT(hub.loggedInCount(), 1, 3000);
            theirTool.send("KELBTOOL:real:other\n" + keepAlive);
            QCOMPARE(impostor.receive(keepAlive.size()), keepAlive);
            impostor.send(keepAlive);
            QCOMPARE(theirTool.receive(keepAlive.size()), keepAlive);
            // A while for a second known board that must not come.
            QTest::qWait(100);
            QCOMPARE(hub.knownCount(), 1);
        };
        // Elsewhere: from where the board and its owner's tool were, a proof
        // a moment after theirs is the owner's giving it a new password.
        const QHostAddress elsewhere(QStringLiteral("127.0.0.9"));
        {
            Client impostor(hub.serverPort(), elsewhere);
            Client theirTool(hub.serverPort(), elsewhere);
            impostorProves(impostor, theirTool);
        }
        QTRY_COMPARE_WITH_TIMEOUT(hub.connectionCount(), 0, 3000);
        if (QTest::currentTestFailed()) {
            return;
        }

        // With no open place left, the board still finds its kept one, and
        // the impostor none.
        hub.setOpenPlaces(0);
        {
            Client impostor(hub.serverPort(), elsewhere);
            impostor.send("KELB:real:other\n");
            QVERIFY(impostor.waitClosed());
            Client board(hub.serverPort());
            board.send("KELB:real:pw\n");
            QTRY_COMPARE_WITH_TIMEOUT(hub.loggedInCount(), 1, 3000);
            QVERIFY(!board.waitClosed(300));
        }
        QTRY_COMPARE_WITH_TIMEOUT(hub.connectionCount(), 0, 3000);

        hub.setOpenPlaces(100);
        Client impostor(hub.serverPort(), elsewhere);
        Client theirTool(hub.serverPort(), elsewhere);
        impostorProves(impostor, theirTool);
        Client board(hub.serverPort());
        board.send("KELB:real:pw\n");
        QVERIFY(impostor.waitClosed());
        QVERIFY(theirTool.waitClosed());
        QVERIFY(board.isOpen());
    }

    // A proof needs frames both ways with one tool: what the board sent to
    // an earlier tool counts nothing for the next.
    void proofCountsForOneTool()
    {
        TcpHub hub;
        QVERIFY(hub.start(QHostAddress(QHostAddress::LocalHost), 0));
        const QByteArray keepAlive = QByteArray::fromHex("02011ef3ff03");
        Client board(hub.serverPort());
        board.send("KELB:bbb:pw\n");
        QTRY_COMPARE_WITH_TIMEOUT(hub.loggedInCount(), 1, 3000);
        {
            Client first(hub.serverPort());
            first.send("KELBTOOL:bbb:pw\n");
            QTRY_COMPARE_WITH_TIMEOUT(hub.loggedInCount(), 2, 3000);
            board.send(keepAlive);
            QCOMPARE(first.receive(keepAlive.size()), keepAlive);
        }
        Client next(hub.serverPort());
        next.send("KELBTOOL:bbb:pw\n" + keepAlive);
        QCOMPARE(board.receive(keepAlive.size()), keepAlive);
        // Not known while only the tool spoke: a while to be sure.
        QTest::qWait(200);
        QCOMPARE(hub.knownCount(), 0);
        board.send(keepAlive);
        QCOMPARE(next.receive(keepAlive.size()), keepAlive);
        QTRY_COMPARE_WITH_TIMEOUT(hub.knownCount(), 1, 3000);
    }

    // Connections that have not logged in cannot hold the places kept for
    // known boards: with every place taken by them, a known board still gets
    // in and logs in, and the connection waiting longest for its login line
    // gives way. Places held by logins are never given away.
    void keptPlacesHoldAtAccept()
    {
        TcpHub hub;
        hub.setMaxConnections(3);
        hub.setOpenPlaces(2);
        QVERIFY(hub.start(QHostAddress(QHostAddress::LocalHost), 0));
        knownBoardCameBefore(hub);
        if (QTest::currentTestFailed()) {
            return;
        }
        std::vector<std::unique_ptr<Client>> flood;
        for (int i = 0; i < 3; i++) {
            flood.push_back(std::make_unique<Client>(hub.serverPort()));
            QTRY_COMPARE_WITH_TIMEOUT(hub.connectionCount(), i + 1, 3000);
        }

        Client known(hub.serverPort());
        known.send("KELB:known:pw\n");
        QVERIFY(flood[0]->waitClosed());
        QTRY_COMPARE_WITH_TIMEOUT(hub.loggedInCount(), 1, 3000);
        QVERIFY(known.isOpen());
        QVERIFY(flood[1]->isOpen());
        QVERIFY(flood[2]->isOpen());

        flood[1]->send("KELB:other:pw\n");
        flood[2]->send("KELBTOOL:known:pw\n");
        QTRY_COMPARE_WITH_TIMEOUT(hub.loggedInCount(), 3, 3000);
        Client late(hub.serverPort());
        QVERIFY(late.waitClosed());
        QVERIFY(known.isOpen());
        QVERIFY(flood[1]->isOpen());
        QVERIFY(flood[2]->isOpen());
    }

    // While the hub is short of room, a board or tool is closed once no
    // whole frame has passed its pair for the idle limit: silence, a byte
    // now and then, or a frame dribbled out slower than frames come all end
    // alike. Frames either way keep both ends, and with room the hub keeps
    // even a silent pair.
    void idleLogins_data()
    {
        QTest::addColumn<int>("reclaimAbove");
        QTest::addColumn<bool>("withTool");
        // Sent round and round, every tick a piece of this many bytes, or
        // all of it for 0.
        QTest::addColumn<QByteArray>("toolSends");
        QTest::addColumn<QByteArray>("boardSends");
        QTest::addColumn<int>("piece");
        QTest::addColumn<bool>("closed");
        const QByteArray keepAlive = QByteArray::fromHex("02011ef3ff03");
        const QByteArray answer = frame(QByteArray(300, 'v'));
        QTest::newRow("silent, hub short of room") << 0 << true << QByteArray() << QByteArray() << 1 << true;
        QTest::newRow("silent, hub has room") << 100 << true << QByteArray() << QByteArray() << 1 << false;
        QTest::newRow("frames both ways") << 0 << true << keepAlive << answer << 0 << false;
        QTest::newRow("frames in halves") << 0 << true << keepAlive << QByteArray() << 3 << false;
        QTest::newRow("the tool's keep-alives only") << 0 << true << keepAlive << QByteArray() << 0 << false;
        QTest::newRow("a byte at a time both ways") << 0 << true << QByteArray("x") << QByteArray("y") << 1 << true;
        QTest::newRow("a frame dribbled a byte at a time") << 0 << true << keepAlive << answer << 1 << true;
        QTest::newRow("a waiting board's bytes") << 0 << false << QByteArray() << QByteArray("y") << 1 << true;
    }

    void idleLogins()
    {
        QFETCH(int, reclaimAbove);
        QFETCH(bool, withTool);
        QFETCH(QByteArray, toolSends);
        QFETCH(QByteArray, boardSends);
        QFETCH(int, piece);
        QFETCH(bool, closed);
        TcpHub hub;
        // Ticks of 100 ms of the hub's clock, which this test holds: a frame
        // given in one piece comes well within the span, one a byte a tick
        // takes 500 ms.
        qint64 now = 0;
        hub.setClock([&now]() { return now; });
        hub.setIdleLimit(600, reclaimAbove, 250);
        QVERIFY(hub.start(QHostAddress(QHostAddress::LocalHost), 0));
        Client board(hub.serverPort());
        board.send("KELB:idle:pw\n");
        QTRY_COMPARE_WITH_TIMEOUT(hub.connectionCount(), 1, 3000);
        std::unique_ptr<Client> tool;
        if (withTool) {
            tool = std::make_unique<Client>(hub.serverPort());
            tool->send("KELBTOOL:idle:pw\n");
            QTRY_COMPARE_WITH_TIMEOUT(hub.connectionCount(), 2, 3000);
        }

        QByteArray toBoard;
        QByteArray toTool;
        QByteArray atBoard;
        QByteArray atTool;
        qsizetype toolAt = 0;
        qsizetype boardAt = 0;
        auto next = [piece](const QByteArray &pattern, qsizetype &at) {
            QByteArray out;
            const qsizetype count = piece > 0 ? piece : pattern.size();
            for (qsizetype i = 0; i < count && !pattern.isEmpty(); i++) {
                out.append(pattern.at(at));
                at = (at + 1) % pattern.size();
            }
            return out;
        };
        // Whoever keeps sending is closed while sending, or not at all.
        for (int tick = 0; tick < 24 && board.isOpen(); tick++) {
            if (tool && tool->isOpen()) {
                const QByteArray t = next(toolSends, toolAt);
                tool->send(t);
                toBoard += t;
            }
            const QByteArray b = next(boardSends, boardAt);
            board.send(b);
            toTool += b;
            // Each tick's bytes are through the hub before its clock moves.
            QVERIFY(QTest::qWaitFor(
                [&]() {
                    atBoard += board.receive(0, 0);
                    if (tool) {
                        atTool += tool->receive(0, 0);
                    }
                    return atBoard == toBoard && (!tool || atTool == toTool);
                },
                5000));
            now += 100;
            hub.closeIdlePairs();
            QCoreApplication::processEvents();
        }
        QCOMPARE(board.waitClosed(closed ? 3000 : 0), closed);
        if (tool) {
            QCOMPARE(tool->waitClosed(closed ? 3000 : 0), closed);
        }
        if (!closed) {
            // Watching for frames changes nothing of what passes.
            QTRY_COMPARE_WITH_TIMEOUT(atBoard += board.receive(0, 0), toBoard, 3000);
            QTRY_COMPARE_WITH_TIMEOUT(atTool += tool->receive(0, 0), toTool, 3000);
        }
    }

    // A pair passing frames faster than the watch looks at them is busy all
    // along and keeps its place, its bytes arriving whole; once it falls
    // silent it is closed no sooner than the idle limit after its last frame,
    // nor much later.
    void busyPairWatchedNowAndThen()
    {
        TcpHub hub;
        qint64 now = 0;
        hub.setClock([&now]() { return now; });
        constexpr int kLimit = 400;
        hub.setIdleLimit(kLimit, 0, 250);
        QVERIFY(hub.start(QHostAddress(QHostAddress::LocalHost), 0));
        Client board(hub.serverPort());
        board.send("KELB:busy:pw\n");
        QTRY_COMPARE_WITH_TIMEOUT(hub.connectionCount(), 1, 3000);
        Client tool(hub.serverPort());
        tool.send("KELBTOOL:busy:pw\n");
        QTRY_COMPARE_WITH_TIMEOUT(hub.connectionCount(), 2, 3000);
        const QByteArray keepAlive = QByteArray::fromHex("02011ef3ff03");
        QByteArray sent;
        QByteArray got;
        // A frame every 10 ms, where the watch looks every 50.
        for (int step = 0; step < 160; step++) {
            tool.send(keepAlive);
            sent += keepAlive;
            QVERIFY(QTest::qWaitFor([&]() { return (got += board.receive(0, 0)) == sent; }, 5000));
            now += 10;
            hub.closeIdlePairs();
            QCoreApplication::processEvents();
            QVERIFY2(board.isOpen() && tool.isOpen(), qPrintable(QString("closed as idle at %1 ms").arg(now)));
        }
        const qint64 lastFrame = now - 10;
        while (board.isOpen() && now < lastFrame + 4 * kLimit) {
            now += 10;
            hub.closeIdlePairs();
            QCoreApplication::processEvents();
            QTest::qWait(0);
        }
        QVERIFY(board.waitClosed(3000));
        QVERIFY2(now - lastFrame >= kLimit && now - lastFrame <= kLimit + 2 * (kLimit / TcpHub::kUnwatchedShare) + 20,
                 qPrintable(QString("closed %1 ms after its last frame").arg(now - lastFrame)));
    }

    // What the hub counts as a frame: the shape a receiver takes, found after
    // any bytes out of step and across any split into reads, with its bytes
    // close together.
    void frameWatch_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("frame");
        QTest::newRow("keep-alive") << QByteArray::fromHex("02011ef3ff03") << true;
        QTest::newRow("long form") << frame(QByteArray(300, 'v')) << true;
        QTest::newRow("wrong end byte") << QByteArray::fromHex("02011ef3ff04") << false;
        QTest::newRow("empty payload") << QByteArray::fromHex("020000000003") << false;
        QTest::newRow("long form of a short payload") << QByteArray::fromHex("0300011e0000") + "\x03" << false;
        QTest::newRow("long form at its shortest")
            << QByteArray::fromHex("0300ff") + QByteArray(255 + 2, 'v') + "\x03" << true;
        QTest::newRow("long form one short")
            << QByteArray::fromHex("0300fe") + QByteArray(254 + 2, 'v') + "\x03" << false;
        QTest::newRow("longer than a receiver takes")
            << QByteArray::fromHex("032711") + QByteArray(10001 + 2, 'v') + "\x03" << false;
    }

    void frameWatch()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, frame);
        // Near the start bytes on either side, and with the high bit set;
        // long enough for the frame to begin anywhere in the blocks the
        // watch passes over at once.
        const QByteArray noise = QByteArray::fromHex("0105828384ff00");
        for (int prefix = 0; prefix < 160; prefix++) {
            QByteArray stream;
            for (int i = 0; i < prefix; i++) {
                stream.append(noise.at(i % noise.size()));
            }
            stream += bytes;
            for (const qsizetype split : {qsizetype(0), qsizetype(1), qsizetype(prefix + 2), stream.size() - 1}) {
                FrameWatch watch(1000);
                const bool first = watch.feed(stream.left(split), 0);
                const bool second = watch.feed(stream.mid(split), 900);
                QVERIFY2((first || second) == frame,
                         qPrintable(QStringLiteral("prefix %1, split %2").arg(prefix).arg(split)));
            }
        }
        // Bytes spread over longer than the span are a trickle.
        FrameWatch slow(1000);
        QVERIFY(!slow.feed(bytes.left(1), 0));
        QVERIFY(!slow.feed(bytes.mid(1), 1001));
    }

    // After any bytes out of step the very next real frame counts: the
    // stray bytes are fed long enough before it that nothing they began can
    // be what counts.
    void frameWatchResync_data()
    {
        QTest::addColumn<QByteArray>("stray");
        QTest::addColumn<QByteArray>("next");
        const QByteArray zeros = QByteArray::fromHex("0206"
                                                     "02fe00000000"
                                                     "0000"
                                                     "03");
        QTest::newRow("one start byte before a frame of zeros") << QByteArray::fromHex("02") << zeros;
        QTest::newRow("an end byte taken for a long start")
            << QByteArray::fromHex("0000000003") << frame(QByteArray::fromHex("1e"));
        QTest::newRow("a long start of a plausible length") << QByteArray::fromHex("030100") << zeros;
        QTest::newRow("a short start inside the frame's reach")
            << QByteArray::fromHex("0220") << frame(QByteArray(300, 'v'));
        QTest::newRow("many start bytes") << QByteArray(600, '\x02') << zeros;
        QRandomGenerator random(4711);
        const QList<QByteArray> frames{zeros, frame(QByteArray::fromHex("1e")), frame(QByteArray(300, '\x03')),
                                       frame(QByteArray(40, '\x02'))};
        for (int row = 0; row < 300; row++) {
            QByteArray stray(1 + int(random.bounded(400)), Qt::Uninitialized);
            for (char &c : stray) {
                // Start and end bytes far more often than chance has them.
                c = random.bounded(3) == 0 ? char(2 + random.bounded(3)) : char(random.bounded(256));
            }
            QTest::addRow("random %d", row) << stray << frames.at(row % frames.size());
        }
    }

    void frameWatchResync()
    {
        QFETCH(QByteArray, stray);
        QFETCH(QByteArray, next);
        for (const qsizetype split : {qsizetype(0), qsizetype(1), next.size() / 2}) {
            FrameWatch watch(1000);
            // A working link before the stray bytes.
            QVERIFY(watch.feed(next, 0));
            (void)watch.feed(stray, 0);
            const bool first = watch.feed(next.left(split), 2000);
            const bool second = watch.feed(next.mid(split), 2000);
            QVERIFY2(first || second, qPrintable(QStringLiteral("split %1").arg(split)));
            // And the stream is in step again.
            QVERIFY(watch.feed(next, 2000));
        }
    }

    // Whatever bytes arrive, the watch follows no more start bytes than
    // the stream earns it, and once starved by a stream of start bytes it
    // still counts the real frames that follow, now and then.
    void frameWatchBoundedWork_data()
    {
        QTest::addColumn<QByteArray>("pattern");
        QTest::newRow("end bytes") << QByteArray(1, '\x03');
        QTest::newRow("short starts") << QByteArray(1, '\x02');
        QTest::newRow("long starts whose end never comes") << QByteArray::fromHex("031001");
        QTest::newRow("keep-alives") << QByteArray::fromHex("02011ef3ff03");
        QRandomGenerator random(99);
        QByteArray mixed(4099, Qt::Uninitialized);
        for (char &c : mixed) {
            c = char(2 + random.bounded(3));
        }
        QTest::newRow("random start bytes") << mixed;
    }

    void frameWatchBoundedWork()
    {
        QFETCH(QByteArray, pattern);
        FrameWatch watch(1000);
        QByteArray chunk;
        while (chunk.size() < 64 * 1024) {
            chunk += pattern;
        }
        qint64 fed = 0;
        for (int i = 0; i < 64; i++) {
            (void)watch.feed(chunk, 0);
            fed += chunk.size();
        }
        const qint64 allowed = FrameWatch::kMaxCredits + fed / FrameWatch::kBytesPerCredit;
        QVERIFY2(watch.followed() <= allowed,
                 qPrintable(QStringLiteral("%1 of %2").arg(watch.followed()).arg(allowed)));

        const QByteArray keepAlive = QByteArray::fromHex("02011ef3ff03");
        int counted = 0;
        for (int i = 0; i < 10000; i++) {
            counted += watch.feed(keepAlive, 10) ? 1 : 0;
        }
        QVERIFY2(counted >= 20, qPrintable(QString::number(counted)));
    }

    // A connection parked under its token past the park deadline is dropped
    // however much room the relay has; one paired before it is not.
    // A board whose owner gives it a new hub password is known again under
    // it: the owner's tool proved the board under the old one a moment
    // before and proves it under the new one from the same address. From
    // elsewhere a new password takes a known board's entry only once the
    // board has been away 30 days.
    void newPasswordForAKnownBoard_data()
    {
        QTest::addColumn<QString>("toolFrom");
        QTest::addColumn<QString>("boardFrom");
        QTest::addColumn<qint64>("awayMs");
        QTest::addColumn<bool>("knownAfter");
        const qint64 day = 24 * 3600 * 1000;
        QTest::newRow("its owner's tool") << "127.0.0.5"
                                          << "127.0.0.6" << qint64(60000) << true;
        QTest::newRow("another tool") << "127.0.0.7"
                                      << "127.0.0.6" << qint64(60000) << false;
        QTest::newRow("its owner's tool, the board elsewhere") << "127.0.0.5"
                                                               << "127.0.0.8" << qint64(60000) << false;
        QTest::newRow("another tool, 29 days away") << "127.0.0.7"
                                                    << "127.0.0.8" << 29 * day << false;
        QTest::newRow("another tool, 30 days away") << "127.0.0.7"
                                                    << "127.0.0.8" << 30 * day << true;
    }

    void newPasswordForAKnownBoard()
    {
        QFETCH(QString, toolFrom);
        QFETCH(QString, boardFrom);
        QFETCH(qint64, awayMs);
        QFETCH(bool, knownAfter);
        qint64 now = 1000;
        TcpHub hub;
        hub.setKnownClock([&now]() { return now; });
        QVERIFY(hub.start(QHostAddress(QHostAddress::LocalHost), 0));
        const QByteArray keepAlive = QByteArray::fromHex("02011ef3ff03");
        const auto visit = [&](const QByteArray &password, const QHostAddress &boardAt, const QHostAddress &toolAt) {
            Client board(hub.serverPort(), boardAt);
            board.send("KELB:bb1:" + password + "\n");
            QTRY_COMPARE_WITH_TIMEOUT(hub.loggedInCount(), 1, 3000);
            Client tool(hub.serverPort(), toolAt);
            tool.send("KELBTOOL:bb1:" + password + "\n" + keepAlive);
            QCOMPARE(board.receive(keepAlive.size()), keepAlive);
            board.send(keepAlive);
            QCOMPARE(tool.receive(keepAlive.size()), keepAlive);
        };
        visit("one", QHostAddress(QStringLiteral("127.0.0.6")), QHostAddress(QStringLiteral("127.0.0.5")));
        QVERIFY(hub.knows("bb1", "one"));
        QTRY_COMPARE_WITH_TIMEOUT(hub.connectionCount(), 0, 3000);
        now += awayMs;
        visit("two", QHostAddress(boardFrom), QHostAddress(toolFrom));
        QCOMPARE(hub.knows("bb1", "two"), knownAfter);
        QCOMPARE(hub.knows("bb1", "one"), !knownAfter);
        QCOMPARE(hub.knownCount(), 1);
    }

    // The turn rule, driven one turn of the event loop at a time: every end
    // with a slice waiting moves exactly one slice a turn, whatever the
    // others send, so pairs sending as fast as they can keep even shares; a
    // small exchange beside them moves in the very turn its bytes are there
    // (a round trip in two turns), and while it goes on the others' slices
    // are the exchange's short ones, so that its bytes wait for little of
    // their work; every stream arrives whole and in order.
    void turnRule_data()
    {
        QTest::addColumn<int>("bulkPairs");
        QTest::addColumn<bool>("bothWays");
        QTest::addColumn<bool>("exchange");
        QTest::newRow("a lone pair") << 1 << false << false;
        QTest::newRow("a lone pair both ways") << 1 << true << false;
        QTest::newRow("two pairs") << 2 << false << false;
        QTest::newRow("three pairs both ways") << 3 << true << false;
        QTest::newRow("a pair beside an exchange") << 1 << false << true;
        QTest::newRow("two pairs both ways beside an exchange") << 2 << true << true;
    }

    void turnRule()
    {
        QFETCH(int, bulkPairs);
        QFETCH(bool, bothWays);
        QFETCH(bool, exchange);
        constexpr int kTurns = 16;
        // The exchange keeps going on the hub's clock, a millisecond a turn,
        // however long a turn takes on a busy machine.
        const qint64 kSlice = exchange ? TcpHub::kExchangeSliceBytes : TcpHub::kSliceBytes;
        TcpHub hub;
        qint64 clock = 0;
        hub.setClock([&clock]() { return clock; });
        QVERIFY(hub.start(QHostAddress(QHostAddress::LocalHost), 0));
        std::vector<std::unique_ptr<RawEnd>> boards;
        std::vector<std::unique_ptr<RawEnd>> tools;
        const int pairs = bulkPairs + (exchange ? 1 : 0);
        for (int i = 0; i < pairs; i++) {
            const QByteArray name = "turn" + QByteArray::number(i);
            boards.push_back(std::make_unique<RawEnd>(hub.serverPort()));
            QVERIFY(boards.back()->ok() && boards.back()->send("KELB:" + name + ":pw\n"));
            QTRY_COMPARE_WITH_TIMEOUT(hub.loggedInCount(), 2 * i + 1, 3000);
            tools.push_back(std::make_unique<RawEnd>(hub.serverPort()));
            QVERIFY(tools.back()->ok() && tools.back()->send("KELBTOOL:" + name + ":pw\n"));
            QTRY_COMPARE_WITH_TIMEOUT(hub.loggedInCount(), 2 * i + 2, 3000);
        }
        // The hub's own socket for an end: where its bytes wait for a turn.
        const auto hubSide = [&hub](const RawEnd &end) -> QTcpSocket * {
            for (QTcpSocket *socket : hub.findChildren<QTcpSocket *>()) {
                if (socket->peerPort() == end.port()) {
                    return socket;
                }
            }
            return nullptr;
        };
        const auto waiting = [](QTcpSocket *socket) {
            int queued = 0;
            ::ioctl(int(socket->socketDescriptor()), FIONREAD, &queued);
            return socket->bytesAvailable() + queued;
        };

        struct Stream
        {
            const RawEnd *from;
            const RawEnd *to;
            QTcpSocket *hubFrom;
            QString uuid;
            bool fromTool;
            QByteArray bytes;
            qsizetype offered = 0;
            QByteArray got;
            QList<qint64> perTurn;
            QList<qint64> waitingAtTurn;
            QList<qint64> sliceAtTurn;
        };
        std::vector<Stream> streams;
        for (int i = 0; i < bulkPairs; i++) {
            const QString uuid = QStringLiteral("turn%1").arg(i);
            // Never used up within the turns, so every turn has a slice.
            QByteArray bytes = patterned(int(TcpHub::kSliceBytes) * (kTurns + 8) + i);
            streams.push_back(
                {tools[i].get(), boards[i].get(), hubSide(*tools[i]), uuid, true, bytes, 0, {}, {}, {}, {}});
            if (bothWays) {
                std::reverse(bytes.begin(), bytes.end());
                streams.push_back(
                    {boards[i].get(), tools[i].get(), hubSide(*boards[i]), uuid, false, bytes, 0, {}, {}, {}, {}});
            }
        }
        RawEnd *askingTool = exchange ? tools.back().get() : nullptr;
        RawEnd *answeringBoard = exchange ? boards.back().get() : nullptr;
        QTcpSocket *hubAsking = exchange ? hubSide(*askingTool) : nullptr;
        QTcpSocket *hubAnswering = exchange ? hubSide(*answeringBoard) : nullptr;
        bool asked = false;
        bool answered = false;
        int askedAt = 0;
        QList<int> roundTrips;

        for (int turn = 0; turn < kTurns; turn++) {
            for (Stream &s : streams) {
                QVERIFY(s.hubFrom);
                s.offered += s.from->offer(s.bytes.constData() + s.offered, s.bytes.size() - s.offered);
            }
            if (exchange && !asked) {
                QVERIFY(askingTool->send("p"));
                asked = true;
                answered = false;
                askedAt = turn;
            }
            // The kernel's loopback has the bytes there by the time the send
            // returns, all but always; the turn waits for some rather than
            // count on it. How much is there is up to the receive window
            // the kernel gives the hub's socket.
            QDeadlineTimer deadline(10000);
            const auto allThere = [&]() {
                for (const Stream &s : streams) {
                    if (waiting(s.hubFrom) == 0) {
                        return false;
                    }
                }
                return !exchange || waiting(answered ? hubAnswering : hubAsking) > 0;
            };
            while (!allThere() && !deadline.hasExpired()) {
                ::usleep(100);
            }
            QVERIFY2(allThere(), "the kernel did not hand the hub what was sent");

            std::vector<qint64> before;
            for (Stream &s : streams) {
                before.push_back(hub.bytesMoved(s.uuid, s.fromTool));
                s.waitingAtTurn.append(waiting(s.hubFrom));
                if (turn > 0) {
                    s.sliceAtTurn.append(hub.sliceFor(s.uuid, s.fromTool));
                }
            }
            clock++;
            QCoreApplication::processEvents();
            for (size_t i = 0; i < streams.size(); i++) {
                Stream &s = streams[i];
                s.perTurn.append(hub.bytesMoved(s.uuid, s.fromTool) - before[i]);
                s.got += s.to->take();
            }
            if (exchange) {
                if (!answered && answeringBoard->take() == "p") {
                    QVERIFY(answeringBoard->send("q"));
                    answered = true;
                } else if (answered && askingTool->take() == "q") {
                    roundTrips.append(turn + 1 - askedAt);
                    asked = false;
                }
            }
        }

        for (Stream &s : streams) {
            const QString which = QStringLiteral("%1 from its %2").arg(s.uuid, s.fromTool ? "tool" : "board");
            QStringList wrong;
            if (s.sliceAtTurn != QList<qint64>(kTurns - 1, kSlice)) {
                wrong << QStringLiteral("slices after the first turn: %1").arg(QDebug::toString(s.sliceAtTurn));
            }
            for (int turn = 0; turn < kTurns; turn++) {
                const qint64 moved = s.perTurn.at(turn);
                const qint64 due = qMin(s.waitingAtTurn.at(turn), kSlice);
                // The turn the exchange starts in may come before or after
                // a way's whole slice; and what a way's socket took before
                // its slice shrank goes out first, a slice at most a turn,
                // the last of it short.
                if (exchange && turn == 0) {
                    if (moved > TcpHub::kSliceBytes) {
                        wrong << QStringLiteral("turn 0: %1").arg(moved);
                    }
                    continue;
                }
                if ((exchange ? moved == 0 : moved < due) || moved > kSlice) {
                    wrong << QStringLiteral("turn %1: %2 of %3 waiting")
                                 .arg(turn)
                                 .arg(moved)
                                 .arg(s.waitingAtTurn.at(turn));
                }
            }
            QVERIFY2(wrong.isEmpty(), qPrintable(which + ": " + wrong.join("; ")));
            const qint64 moved = hub.bytesMoved(s.uuid, s.fromTool);
            QDeadlineTimer deadline(10000);
            while (s.got.size() < moved && !deadline.hasExpired()) {
                s.got += s.to->take();
            }
            QVERIFY2(s.got == s.bytes.left(moved), qPrintable(which));
        }
        if (exchange) {
            QVERIFY(!roundTrips.isEmpty());
            QCOMPARE(roundTrips, QList<int>(roundTrips.size(), 2));
        }
    }

    // A receiving end slow to take its bytes: what the kernel would not take
    // of a slice waits in the hub, and the sending end is read no further
    // until it has gone, so that one slice waits however much is offered;
    // once the receiver reads, everything arrives whole and in order.
    void slowReceiverHoldsOneSlice()
    {
        TcpHub hub;
        QVERIFY(hub.start(QHostAddress(QHostAddress::LocalHost), 0));
        RawEnd board(hub.serverPort(), 4096);
        QVERIFY(board.ok() && board.send("KELB:slow:pw\n"));
        QTRY_COMPARE_WITH_TIMEOUT(hub.loggedInCount(), 1, 3000);
        RawEnd tool(hub.serverPort());
        QVERIFY(tool.ok() && tool.send("KELBTOOL:slow:pw\n"));
        QTRY_COMPARE_WITH_TIMEOUT(hub.loggedInCount(), 2, 3000);
        QTcpSocket *toBoard = nullptr;
        for (QTcpSocket *socket : hub.findChildren<QTcpSocket *>()) {
            if (socket->peerPort() == board.port()) {
                toBoard = socket;
            }
        }
        QVERIFY(toBoard);

        const QByteArray bytes = patterned(32 << 20);
        qsizetype offered = 0;
        int heldTurns = 0;
        for (int turn = 0; turn < 64; turn++) {
            offered += tool.offer(bytes.constData() + offered, bytes.size() - offered);
            const qint64 before = hub.bytesMoved(QStringLiteral("slow"), true);
            const bool waitingBefore = toBoard->bytesToWrite() > 0;
            QCoreApplication::processEvents();
            QVERIFY2(toBoard->bytesToWrite() <= TcpHub::kSliceBytes,
                     qPrintable(QString::number(toBoard->bytesToWrite())));
            if (waitingBefore && toBoard->bytesToWrite() > 0) {
                heldTurns++;
                QCOMPARE(hub.bytesMoved(QStringLiteral("slow"), true), before);
            }
        }
        // The receiver did hold the hub back, and the sender with it.
        QVERIFY(heldTurns > 32);
        QVERIFY(hub.bytesMoved(QStringLiteral("slow"), true) < offered);

        QByteArray got;
        QDeadlineTimer deadline(20000);
        while (got.size() < bytes.size() && !deadline.hasExpired()) {
            if (offered < bytes.size()) {
                offered += tool.offer(bytes.constData() + offered, bytes.size() - offered);
            }
            QCoreApplication::processEvents();
            got += board.take();
        }
        QCOMPARE(got.size(), bytes.size());
        QVERIFY(got == bytes);
    }

    void parkedRelayConnections()
    {
        TcpRelay relay;
        relay.setParkDeadline(400);
        QVERIFY(relay.start(QHostAddress(QHostAddress::LocalHost), 0));
        Client parked(relay.serverPort());
        parked.send(relayLine(1));
        QVERIFY(parked.waitClosed(3000));

        Client waiting(relay.serverPort());
        waiting.send(relayLine(2));
        Client partner(relay.serverPort());
        partner.send(relayLine(2));
        QCOMPARE(waiting.receive(3), QByteArray("ok\n"));
        QVERIFY(!waiting.waitClosed(800));
    }

    // Connections that never finish their handshake hold no place for
    // good: past the handshake deadline they are dropped, and when they fill
    // the relay the one that has waited longest makes room for a newcomer,
    // which then joins its partner. Connections with a valid line never
    // give way.
    void unfinishedHandshakesMakeRoom()
    {
        TcpRelay relay;
        relay.setMaxConnections(4);
        relay.setHandshakeDeadline(400);
        QVERIFY(relay.start(QHostAddress(QHostAddress::LocalHost), 0));
        Client silent(relay.serverPort());
        QTRY_COMPARE_WITH_TIMEOUT(relay.connectionCount(), 1, 3000);
        QVERIFY(silent.waitClosed(3000));
        QCOMPARE(relay.connectionCount(), 0);

        relay.setHandshakeDeadline(60000);
        Client parked(relay.serverPort());
        parked.send(relayLine(7));
        std::vector<std::unique_ptr<Client>> stalling;
        for (int i = 0; i < 3; i++) {
            stalling.push_back(std::make_unique<Client>(relay.serverPort()));
            stalling.back()->send("please relay");
            QTRY_COMPARE_WITH_TIMEOUT(relay.connectionCount(), i + 2, 3000);
        }
        Client partner(relay.serverPort());
        QVERIFY(stalling.front()->waitClosed());
        partner.send(relayLine(7));
        QCOMPARE(partner.receive(3), QByteArray("ok\n"));
        QCOMPARE(parked.receive(3), QByteArray("ok\n"));
        QVERIFY(stalling.at(1)->isOpen());
        QVERIFY(stalling.at(2)->isOpen());

        // Full of connections that all delivered their line: refused.
        for (int i = 1; i < 3; i++) {
            stalling.at(i)->send(" " + QByteArray::number(20 + i, 16).rightJustified(64, '0') + "\n");
        }
        // A while for a close that must not come.
        QTest::qWait(200);
        QVERIFY(stalling.at(1)->isOpen());
        QVERIFY(stalling.at(2)->isOpen());
        QTest::ignoreMessage(QtWarningMsg, "relay: refused a connection: it holds its most connections");
        Client late(relay.serverPort());
        QVERIFY(late.waitClosed());
    }

    // Dropped connections are logged as the refusals are, once per address
    // and minute, however many one address leaves behind.
    void dropsLoggedOncePerMinute()
    {
        static QStringList lines;
        lines.clear();
        const QtMessageHandler previous
            = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
                  if (m.contains(QLatin1String("relay: dropping a connection"))) {
                      lines.append(m);
                  }
              });
        {
            TcpRelay relay;
            relay.setParkDeadline(300);
            QVERIFY(relay.start(QHostAddress(QHostAddress::LocalHost), 0));
            std::vector<std::unique_ptr<Client>> parked;
            for (int i = 0; i < 5; i++) {
                parked.push_back(std::make_unique<Client>(relay.serverPort()));
                parked.back()->send(relayLine(10 + i));
            }
            for (const auto &client : parked) {
                QVERIFY(client->waitClosed(3000));
            }
        }
        qInstallMessageHandler(previous);
        QCOMPARE(lines.size(), 1);
    }

    // Limits count an IPv6 host by its /64, an IPv4 host by its address;
    // networks are an IPv6 /48 and an IPv4 /24.
    void addressKeys()
    {
        auto key = [](const char *text) { return normalisedPeerAddress(QHostAddress(QString::fromLatin1(text))); };
        QCOMPARE(key("2001:db8:1:2::1"), key("2001:db8:1:2:ffff:ffff:ffff:fffe"));
        QVERIFY(key("2001:db8:1:2::1") != key("2001:db8:1:3::1"));
        QCOMPARE(key("::ffff:192.0.2.7"), QStringLiteral("192.0.2.7"));
        QVERIFY(key("192.0.2.7") != key("192.0.2.8"));

        auto network = [](const char *text) { return peerNetworkPrefix(QHostAddress(QString::fromLatin1(text))); };
        QCOMPARE(network("2001:db8:1:2::1"), QStringLiteral("2001:db8:1::/48"));
        QCOMPARE(network("2001:db8:1:ffff:1:2:3:4"), network("2001:db8:1::9"));
        QVERIFY(network("2001:db8:1::1") != network("2001:db8:2::1"));
        QCOMPARE(network("192.0.2.7"), QStringLiteral("192.0.2.0/24"));
        QCOMPARE(network("::ffff:192.0.2.200"), network("192.0.2.7"));
        QVERIFY(network("192.0.2.7") != network("192.0.3.7"));
    }

    // The relay's refusals at admission are logged, once per address and
    // minute.
    void refusalsLoggedOncePerMinute()
    {
        TcpRelay relay;
        QVERIFY(relay.start(QHostAddress(QHostAddress::LocalHost), 0));
        std::vector<std::unique_ptr<Client>> held;
        for (int i = 0; i < relay.maxPerAddress; i++) {
            held.push_back(std::make_unique<Client>(relay.serverPort()));
        }
        QTRY_COMPARE_WITH_TIMEOUT(relay.connectionCount(), relay.maxPerAddress, 3000);
        QTest::ignoreMessage(QtWarningMsg, "relay: refused a connection: too many connections from its address");
        QTest::failOnWarning(QRegularExpression("refused a connection"));
        for (int i = 0; i < 3; i++) {
            Client extra(relay.serverPort());
            QVERIFY(extra.waitClosed());
        }
    }
};

// On the dispatcher the service modes install, as the hub and relay run.
int main(int argc, char **argv)
{
    QCoreApplication::setEventDispatcher(new EpollEventDispatcher);
    QCoreApplication app(argc, argv);
    TestHubLimits test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_hublimits.moc"
