// Bytes per second through the TCP hub and through a joined relay pair,
// against a direct loopback socket pair in the same run. The servers run in
// this process on Qt's event loop, as they do in the program.
// Then the program's own hub process (--tcpHub), driven by plain blocking
// sockets that this process holds outside any event loop:
// - the tool->board->tool round trip with 20, 200 and 1,500 idle boards
//   logged in, and the hub's memory per board (reference: 20 boards);
// - a measured pair as fast as it can, alone and beside a neighbour at 16
//   and 64 MB/s in 16 KiB and 64 KiB writes and at full speed, of ordinary
//   and of 0x03 bytes, through the hub and through a plain one-thread epoll
//   relay of 64 KiB reads (epoll_relay.cpp, a fresh process too) in the same
//   set-up: each row's median and spread of 5 runs.
// Run:
//   build/bench/bench_hub --benchmark_counters_tabular=true
// and read the ratios: hub / direct and relay / direct (bytes_per_second),
// then the printed tables.
#include "benchmain.h"
#include "benchmedian.h"
#include "framewatch.h"
#include "relaykeys.h"
#include "tcphub.h"
#include "tcprelay.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <benchmark/benchmark.h>

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr qsizetype kBytesPerIteration = 8 << 20;
constexpr int kChunk = 64 * 1024;
constexpr int kStallMs = 20000;

bool spinUntil(const std::function<bool()> &done)
{
    return waitFor(done, kStallMs, QEventLoop::AllEvents, 5);
}

std::unique_ptr<QTcpSocket> connectTo(int port, const QByteArray &first)
{
    auto s = std::make_unique<QTcpSocket>();
    s->connectToHost(QHostAddress::LocalHost, quint16(port));
    s->waitForConnected(5000);
    s->write(first);
    s->flush();
    return s;
}

// Sends kBytesPerIteration from a to b, in chunks that keep a's write buffer
// short, and waits until b has read them all.
bool pump(QTcpSocket &a, QTcpSocket &b)
{
    const QByteArray chunk(kChunk, 'x');
    qsizetype sent = 0;
    qsizetype got = 0;
    QDeadlineTimer deadline(kStallMs);
    while (got < kBytesPerIteration) {
        if (sent < kBytesPerIteration && a.bytesToWrite() < 4 * kChunk) {
            a.write(chunk);
            sent += kChunk;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        got += b.read(16 * kChunk).size();
        if (deadline.hasExpired()) {
            return false;
        }
    }
    return true;
}

void run(benchmark::State &state, QTcpSocket &a, QTcpSocket &b)
{
    for (auto _ : state) {
        if (!pump(a, b)) {
            state.SkipWithError("stalled");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kBytesPerIteration);
}

void BM_DirectPair(benchmark::State &state)
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    auto a = connectTo(server.serverPort(), QByteArray());
    spinUntil([&]() { return server.hasPendingConnections(); });
    std::unique_ptr<QTcpSocket> b(server.nextPendingConnection());
    run(state, *a, *b);
}

void BM_ThroughHub(benchmark::State &state)
{
    TcpHub hub;
    if (!hub.start(QHostAddress::LocalHost, 0)) {
        state.SkipWithError("the hub does not listen");
        return;
    }
    const int port = hub.serverPort();
    auto board = connectTo(port, "KELB:bench:pw\n");
    spinUntil([&]() { return TcpHub::ping(QStringLiteral("127.0.0.1"), port, QStringLiteral("bench")); });
    auto tool = connectTo(port, "KELBTOOL:bench:pw\n");
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    run(state, *tool, *board);
}

void BM_ThroughRelay(benchmark::State &state)
{
    TcpRelay relay;
    if (!relay.start(QHostAddress::LocalHost, 0)) {
        state.SkipWithError("the relay does not listen");
        return;
    }
    const int port = relay.serverPort();
    const QByteArray secret(32, 's');
    const QByteArray token = hubRelayToken(secret);
    auto a = connectTo(port, hubRelayRequest(token, hubToolSide(secret)));
    auto b = connectTo(port, hubRelayRequest(token, QByteArray(8, 'b')));
    spinUntil([&]() { return a->bytesAvailable() >= 3 && b->bytesAvailable() >= 3; });
    a->read(3);
    b->read(3);
    run(state, *a, *b);
}

}

// Frame watching alone, in 64 KiB reads of one pattern over and over: the
// cost per byte should not depend on what the bytes are.
void BM_FrameWatch(benchmark::State &state)
{
    static const QByteArray patterns[]
        = {QByteArray("x"), QByteArray(1, '\x03'), QByteArray::fromHex("031001"), QByteArray::fromHex("02011ef3ff03")};
    const QByteArray &pattern = patterns[state.range(0)];
    QByteArray chunk;
    while (chunk.size() < 64 * 1024) {
        chunk += pattern;
    }
    chunk.truncate(64 * 1024);
    FrameWatch watch;
    qint64 now = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(watch.feed(chunk, now++));
    }
    state.SetBytesProcessed(state.iterations() * chunk.size());
    static const char *names[] = {"ordinary bytes", "0x03 bytes", "long starts never ended", "keep-alives"};
    state.SetLabel(names[state.range(0)]);
}

#ifdef FW_TOOL_PATH
namespace service {

using Clock = std::chrono::steady_clock;

// A loopback port nobody listened on a moment ago, for a server process
// that takes a port number.
int portFreeJustNow()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}

// The program run as a hub on a port found free just before.
class HubProcess
{
public:
    bool start()
    {
        for (int attempt = 0; attempt < 5; attempt++) {
            mPort = portFreeJustNow();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), mDir.filePath(QStringLiteral("config")));
            env.insert(QStringLiteral("XDG_DATA_HOME"), mDir.filePath(QStringLiteral("data")));
            env.insert(QStringLiteral("HOME"), mDir.path());
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            // Its debug lines for every login would cost it more than the
            // logins.
            env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false"));
            mProcess.setProcessEnvironment(env);
            mProcess.setProcessChannelMode(QProcess::ForwardedOutputChannel);
            mProcess.start(QStringLiteral(FW_TOOL_PATH), {QStringLiteral("--tcpHub"), QString::number(mPort)});
            if (!mProcess.waitForStarted(5000)) {
                continue;
            }
            const bool serving
                = waitFor([this]() { return mProcess.state() == QProcess::Running && canConnect(); }, 10000);
            if (serving) {
                return true;
            }
            stop();
        }
        return false;
    }
    void stop()
    {
        if (mProcess.state() != QProcess::NotRunning) {
            mProcess.terminate();
            if (!mProcess.waitForFinished(5000)) {
                mProcess.kill();
                mProcess.waitForFinished(5000);
            }
        }
    }
    ~HubProcess() { stop(); }
    int port() const { return mPort; }
    // The hub's resident memory now, in kB.
    qint64 rssKb() const
    {
        QFile f(QStringLiteral("/proc/%1/status").arg(mProcess.processId()));
        if (!f.open(QIODevice::ReadOnly)) {
            return -1;
        }
        for (const QByteArray &line : f.readAll().split('\n')) {
            if (line.startsWith("VmRSS:")) {
                return line.mid(6).trimmed().split(' ').first().toLongLong();
            }
        }
        return -1;
    }

private:
    bool canConnect() const
    {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, quint16(mPort));
        return s.waitForConnected(200);
    }

    QTemporaryDir mDir;
    QProcess mProcess;
    int mPort = 0;
};

// A blocking loopback connection from the address from, closed when it goes.
class Raw
{
public:
    Raw(const char *from, int port)
    {
        mFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (mFd < 0) {
            return;
        }
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        sockaddr_in hub{};
        hub.sin_family = AF_INET;
        hub.sin_port = htons(quint16(port));
        inet_pton(AF_INET, "127.0.0.1", &hub.sin_addr);
        const int one = 1;
        setsockopt(mFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::bind(mFd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0
            || ::connect(mFd, reinterpret_cast<sockaddr *>(&hub), sizeof hub) != 0) {
            ::close(mFd);
            mFd = -1;
        }
    }
    ~Raw()
    {
        if (mFd >= 0) {
            ::close(mFd);
        }
    }
    Raw(const Raw &) = delete;
    Raw &operator=(const Raw &) = delete;
    bool ok() const { return mFd >= 0; }
    int fd() const { return mFd; }
    bool send(const QByteArray &bytes) const
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(mFd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            done += n;
        }
        return true;
    }
    bool receive(char *into, qsizetype count) const
    {
        qsizetype done = 0;
        while (done < count) {
            const ssize_t n = ::recv(mFd, into + done, size_t(count - done), 0);
            if (n <= 0) {
                return false;
            }
            done += n;
        }
        return true;
    }

private:
    int mFd = -1;
};

struct Pair
{
    std::unique_ptr<Raw> board;
    std::unique_ptr<Raw> tool;
};

bool logIn(Pair &pair, const char *from, int port, const QByteArray &name)
{
    pair.board = std::make_unique<Raw>(from, port);
    if (!pair.board->ok() || !pair.board->send("KELB:" + name + ":pw\n")) {
        return false;
    }
    if (!waitFor([&]() { return TcpHub::ping(QStringLiteral("127.0.0.1"), port, QString::fromLatin1(name)); }, 5000)) {
        return false;
    }
    pair.tool = std::make_unique<Raw>(from, port);
    return pair.tool->ok() && pair.tool->send("KELBTOOL:" + name + ":pw\n");
}

// Median microseconds of tool->board->tool with a keep-alive frame each way.
double roundTripUs(const Pair &pair, int rounds)
{
    const QByteArray keepAlive = QByteArray::fromHex("02011ef3ff03");
    char buf[6];
    std::vector<double> us;
    us.reserve(size_t(rounds));
    for (int i = 0; i < rounds; i++) {
        const auto t0 = Clock::now();
        if (!pair.tool->send(keepAlive) || !pair.board->receive(buf, 6) || !pair.board->send(keepAlive)
            || !pair.tool->receive(buf, 6)) {
            return -1;
        }
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    return benchMedian(us);
}

// MB/s from tool to board; the tool sends at most mbPerSecond, or as fast
// as the hub takes its bytes when that is 0.
double throughputMBs(const Pair &pair, double mbPerSecond = 0)
{
    // As many bytes as take about a second at the pace asked for, and about
    // a fifth of one at the hub's full rate: trials of a twentieth measured
    // the machine's scheduling of the threads at either end as much as the
    // hub, their figures alone moving by a third from one to the next.
    const qint64 kTotal = mbPerSecond > 0 ? qMax<qint64>(16 << 20, qint64(mbPerSecond) << 20) : qint64(384) << 20;
    std::vector<double> runs;
    for (int run = 0; run < 1; run++) {
        std::thread sender([&]() {
            const QByteArray chunk(64 * 1024, 'v');
            const auto t0 = Clock::now();
            for (qint64 sent = 0; sent < kTotal; sent += chunk.size()) {
                while (mbPerSecond > 0
                       && double(sent)
                           > std::chrono::duration<double>(Clock::now() - t0).count() * mbPerSecond * (1 << 20)) {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
                if (!pair.tool->send(chunk)) {
                    return;
                }
            }
        });
        std::vector<char> buf(256 * 1024);
        const auto t0 = Clock::now();
        qint64 got = 0;
        while (got < kTotal) {
            const ssize_t n = ::recv(pair.board->fd(), buf.data(), buf.size(), 0);
            if (n <= 0) {
                break;
            }
            got += n;
        }
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        sender.join();
        if (got < kTotal) {
            return -1;
        }
        runs.push_back(double(kTotal) / (1 << 20) / s);
    }
    return benchMedian(runs);
}

// A pair whose tool, while it is on, sends one byte over and over at a
// steady rate in writes of a set size, and whose board takes whatever comes.
class Neighbour
{
public:
    Neighbour(Pair pair, char byte)
        : mPair(std::move(pair))
    {
        mSender = std::thread([this, byte]() {
            const QByteArray whole(64 * 1024, byte);
            auto t0 = Clock::now();
            qint64 sent = 0;
            while (!mStop) {
                if (!mOn) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    t0 = Clock::now();
                    sent = 0;
                    continue;
                }
                const double due = std::chrono::duration<double>(Clock::now() - t0).count() * mRate * (1 << 20);
                if (mRate > 0 && double(sent) > due) {
                    std::this_thread::sleep_for(std::chrono::microseconds(1000));
                    continue;
                }
                const QByteArray chunk = whole.left(mWrite);
                if (!mPair.tool->send(chunk)) {
                    return;
                }
                sent += chunk.size();
            }
        });
        mReader = std::thread([this]() {
            std::vector<char> buf(256 * 1024);
            ssize_t n = 0;
            while ((n = ::recv(mPair.board->fd(), buf.data(), buf.size(), 0)) > 0) {
                mReceived += n;
            }
        });
    }
    // A rate of 0: as fast as the server takes its bytes.
    void setOn(bool on, double mbPerSecond = 0, int writeBytes = 64 * 1024)
    {
        mRate = mbPerSecond;
        mWrite = writeBytes;
        mOn = on;
        // What it sent settles in before, or drains after.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // Bytes its board has taken so far.
    qint64 received() const { return mReceived; }
    ~Neighbour()
    {
        mStop = true;
        mSender.join();
        ::shutdown(mPair.board->fd(), SHUT_RDWR);
        mReader.join();
    }

private:
    Pair mPair;
    std::atomic<bool> mStop{false};
    std::atomic<bool> mOn{false};
    std::atomic<double> mRate{0};
    std::atomic<int> mWrite{64 * 1024};
    std::atomic<qint64> mReceived{0};
    std::thread mSender;
    std::thread mReader;
};

bool enoughDescriptors(rlim_t wanted)
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < wanted && limit.rlim_max >= wanted) {
        limit.rlim_cur = wanted;
        setrlimit(RLIMIT_NOFILE, &limit);
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur >= wanted;
}

// Starts the hub process and logs the measured pair in; says why not where
// either fails.
bool startWithMeasuredPair(HubProcess &hub, Pair &measured)
{
    if (!hub.start()) {
        std::printf("  skipped: the hub process did not start\n");
        return false;
    }
    if (!logIn(measured, "127.0.0.2", hub.port(), "measured")) {
        std::printf("  skipped: the measured pair could not log in\n");
        return false;
    }
    return true;
}

#ifdef FW_RELAY_PATH
// The plain one-thread epoll relay of this folder, in a fresh process on a
// port found free just before.
class RelayProcess
{
public:
    bool start()
    {
        for (int attempt = 0; attempt < 5; attempt++) {
            mPort = portFreeJustNow();
            mProcess.start(QStringLiteral(FW_RELAY_PATH), {QString::number(mPort)});
            if (mProcess.waitForReadyRead(5000) && mProcess.readLine().startsWith("listening")) {
                return true;
            }
            stop();
        }
        return false;
    }
    void stop()
    {
        if (mProcess.state() != QProcess::NotRunning) {
            mProcess.kill();
            mProcess.waitForFinished(5000);
        }
    }
    ~RelayProcess() { stop(); }
    int port() const { return mPort; }

private:
    QProcess mProcess;
    int mPort = 0;
};

// "median (lowest-highest)" of a row's runs.
QByteArray medianAndSpread(const std::vector<double> &runs)
{
    if (runs.empty()) {
        return "-";
    }
    const auto [low, high] = std::minmax_element(runs.begin(), runs.end());
    return QByteArray::number(benchMedian(runs), 'f', 0) + " (" + QByteArray::number(*low, 'f', 0) + "-"
        + QByteArray::number(*high, 'f', 0) + ")";
}

// A measured pair sending as fast as it can, alone and beside a neighbour,
// through the hub process and through the plain one-thread epoll relay in
// the same set-up: each server has a measured pair and neighbours of its
// own, and the runs take the two in turn, so that what else loads the
// machine weighs on both alike.
void fairness()
{
    std::printf("\nHub process against a plain one-thread epoll relay of 64 KiB reads: a measured pair as fast as "
                "it can, alone and beside a neighbour\n");
    HubProcess hub;
    Pair hubMeasured;
    if (!startWithMeasuredPair(hub, hubMeasured)) {
        return;
    }
    RelayProcess relay;
    if (!relay.start()) {
        std::printf("  skipped: the relay did not start\n");
        return;
    }
    // The relay joins connections in the order it accepts them.
    const auto plainPair = [&relay](Pair &pair) {
        pair.board = std::make_unique<Raw>("127.0.0.1", relay.port());
        pair.tool = std::make_unique<Raw>("127.0.0.1", relay.port());
        return pair.board->ok() && pair.tool->ok();
    };
    Pair relayMeasured;
    if (!plainPair(relayMeasured)) {
        std::printf("  skipped: could not connect to the relay\n");
        return;
    }
    const struct
    {
        const char *name;
        char byte;
        const char *uuid;
    } kinds[] = {{"ordinary bytes", 'x', "plain"}, {"0x03 bytes", '\x03', "starts"}};
    std::vector<std::unique_ptr<Neighbour>> neighbours[2];
    for (const auto &k : kinds) {
        Pair atHub;
        Pair atRelay;
        if (!logIn(atHub, "127.0.0.3", hub.port(), k.uuid) || !plainPair(atRelay)) {
            std::printf("  skipped: the neighbours could not connect\n");
            return;
        }
        neighbours[0].push_back(std::make_unique<Neighbour>(std::move(atHub), k.byte));
        neighbours[1].push_back(std::make_unique<Neighbour>(std::move(atRelay), k.byte));
    }
    const Pair *measured[2] = {&hubMeasured, &relayMeasured};

    struct Condition
    {
        int neighbour;
        // MB/s; 0 as fast as the server takes its bytes.
        double rate;
        int write;
    };
    std::vector<Condition> conditions{{-1, 0, 0}};
    for (const double rate : {16.0, 64.0}) {
        for (const int write : {16 * 1024, 64 * 1024}) {
            for (const int n : {0, 1}) {
                conditions.push_back({n, rate, write});
            }
        }
    }
    conditions.push_back({0, 0, 64 * 1024});
    conditions.push_back({1, 0, 64 * 1024});

    for (const Pair *pair : measured) {
        (void)roundTripUs(*pair, 200);
        (void)throughputMBs(*pair);
    }
    constexpr int kRuns = 5;
    // [server][condition]: 0 the hub, 1 the relay.
    std::vector<std::vector<double>> mbs[2];
    std::vector<std::vector<double>> us[2];
    // What the neighbour moved meanwhile: the two together tell whether the
    // server's work went to either.
    std::vector<std::vector<double>> beside[2];
    for (int server = 0; server < 2; server++) {
        mbs[server].resize(conditions.size());
        us[server].resize(conditions.size());
        beside[server].resize(conditions.size());
    }
    for (int run = 0; run < kRuns; run++) {
        for (size_t c = 0; c < conditions.size(); c++) {
            for (int server = 0; server < 2; server++) {
                Neighbour *n = conditions[c].neighbour >= 0
                    ? neighbours[server].at(size_t(conditions[c].neighbour)).get()
                    : nullptr;
                if (n) {
                    n->setOn(true, conditions[c].rate, conditions[c].write);
                }
                const qint64 before = n ? n->received() : 0;
                const auto t0 = Clock::now();
                mbs[server][c].push_back(throughputMBs(*measured[server]));
                const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
                beside[server][c].push_back(n ? double(n->received() - before) / (1 << 20) / seconds : 0);
                us[server][c].push_back(roundTripUs(*measured[server], 1000));
                if (n) {
                    n->setOn(false);
                }
            }
        }
    }

    std::printf("  %-52s %18s %18s %8s %8s %8s %14s %14s %8s %9s %9s\n", "", "hub MB/s", "relay MB/s", "hub", "relay",
                "hub", "hub rt us", "relay rt us", "hub rt", "its MB/s", "its MB/s");
    std::printf("  %-52s %18s %18s %8s %8s %8s %14s %14s %8s %9s %9s\n", "", "median (low-high)", "median (low-high)",
                "/ alone", "/ alone", "/ relay", "median (lo-hi)", "median (lo-hi)", "/ relay", "at hub", "at relay");
    QStringList missed;
    const double hubAlone = benchMedian(mbs[0][0]);
    const double relayAlone = benchMedian(mbs[1][0]);
    for (size_t c = 0; c < conditions.size(); c++) {
        const Condition &k = conditions[c];
        QByteArray name = "alone (reference)";
        if (k.neighbour >= 0) {
            name = "beside " + (k.rate > 0 ? QByteArray::number(k.rate) + " MB/s" : QByteArray("full speed")) + ", "
                + QByteArray::number(k.write / 1024) + " KiB writes of " + kinds[k.neighbour].name;
        }
        const double h = benchMedian(mbs[0][c]);
        const double r = benchMedian(mbs[1][c]);
        const double rt = benchMedian(us[0][c]) / benchMedian(us[1][c]);
        std::printf("  %-52s %18s %18s %8.2f %8.2f %8.2f %14s %14s %8.2f %9.0f %9.0f\n", name.constData(),
                    medianAndSpread(mbs[0][c]).constData(), medianAndSpread(mbs[1][c]).constData(), h / hubAlone,
                    r / relayAlone, h / r, medianAndSpread(us[0][c]).constData(), medianAndSpread(us[1][c]).constData(),
                    rt, benchMedian(beside[0][c]), benchMedian(beside[1][c]));
        // A small exchange beside a neighbour waits for no more of its work
        // than through the relay, give or take half.
        if (rt > 1.5) {
            missed << QString::fromLatin1(name) + QStringLiteral(" (round trip)");
        }
        if (k.neighbour < 0 && h / r < 0.9) {
            missed << QString::fromLatin1(name);
        } else if (k.neighbour >= 0 && k.rate > 0 && h / hubAlone < 0.8) {
            missed << QString::fromLatin1(name);
        } else if (k.neighbour >= 0 && k.rate == 0 && h < r) {
            missed << QString::fromLatin1(name);
        }
    }
    std::printf("  (medians of %d runs each; aims: alone, hub / relay >= 0.9; beside 16 and 64 MB/s, hub / alone >= "
                "0.8; beside full speed, hub / relay >= 1.0; round trip in every row, hub / relay <= 1.5)\n",
                kRuns);
    std::printf("  aims missed: %s\n", missed.isEmpty() ? "none" : qPrintable(missed.join(QStringLiteral("; "))));
}
#endif

void idleBoards()
{
    std::printf("\nHub process: tool->board->tool round trip with idle boards logged in\n");
    const std::vector<int> counts{20, 200, 1500};
    if (!enoughDescriptors(rlim_t(counts.back()) + 256)) {
        std::printf("  skipped: this system lets a process open fewer than %d descriptors\n", counts.back() + 256);
        return;
    }
    HubProcess hub;
    Pair measured;
    if (!startWithMeasuredPair(hub, measured)) {
        return;
    }
    (void)roundTripUs(measured, 200);
    std::vector<std::unique_ptr<Raw>> idle;
    double reference = -1;
    qint64 rssAtReference = -1;
    std::printf("  %8s %14s %10s %12s\n", "boards", "round trip us", "ratio", "hub RSS kB");
    for (const int count : counts) {
        while (int(idle.size()) < count) {
            const int i = int(idle.size());
            const QByteArray from = "127.10." + QByteArray::number(i / 250) + "." + QByteArray::number(1 + i % 250);
            idle.push_back(std::make_unique<Raw>(from.constData(), hub.port()));
            if (!idle.back()->ok() || !idle.back()->send("KELB:idle" + QByteArray::number(i) + ":pw\n")) {
                std::printf("  stopped: board %d could not connect\n", i);
                return;
            }
            // No more at once than the hub's listen queue holds.
            if (i % 25 == 24) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        const QString last = QStringLiteral("idle%1").arg(count - 1);
        if (!waitFor([&]() { return TcpHub::ping(QStringLiteral("127.0.0.1"), hub.port(), last); }, 20000)) {
            std::printf("  stopped: the hub did not log in %d boards\n", count);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const double us = roundTripUs(measured, 3000);
        const qint64 rss = hub.rssKb();
        if (reference < 0) {
            reference = us;
            rssAtReference = rss;
        }
        std::printf("  %8d %14.1f %10.2f %12lld\n", count, us, us / reference, static_cast<long long>(rss));
    }
    const int added = counts.back() - counts.front();
    std::printf("  round trip at %d boards / at %d: %.2f (aim <= 1.5)\n", counts.back(), counts.front(),
                roundTripUs(measured, 3000) / reference);
    std::printf("  hub memory per board: %.2f kB (aim <= 10)\n", double(hub.rssKb() - rssAtReference) / added);
}

}
#endif

BENCHMARK(BM_FrameWatch)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectPair)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();
BENCHMARK(BM_ThroughHub)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();
BENCHMARK(BM_ThroughRelay)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

int main(int argc, char **argv)
{
    return runBenchmarksWithApp(argc, argv, []() {
#ifdef FW_TOOL_PATH
#ifdef FW_RELAY_PATH
        service::fairness();
#endif
        service::idleBoards();
#endif
    });
}
