// The TCP bridge (--tcpServer) under a flood: one client writes valid requests
// as fast as the bridge takes them and never reads an answer, then leaves, and
// another client asks for the firmware version. The bridge is the real program
// serving the simulated controller on a pseudo-terminal, each in a process of
// its own, so the bridge's memory is its own resident set (VmRSS).
//
// Figures: the bridge's resident set before, at most during, and after the
// flood; the round-trip time of a firmware-version request with no flood, of
// the first request after the flooder left, and of the ones after it; and the
// two after-flood times as ratios against the idle one (-1: no answer within
// two minutes, the bridge is wedged). The bridge serves one client at a time
// and keeps the flooder until it has read what the flooder sent before it
// left (only then is its leaving seen): a client that comes meanwhile is
// closed, and connects again, as a user's program would; the first figure
// after the flood counts from its first try.
//
// BM_BridgeRate: round trips a second with 1 and with 16 requests
// outstanding, through the bridge and through socat serving the same
// pseudo-terminal (socat TCP-LISTEN:p,bind=127.0.0.1,nodelay FILE:PTY,raw,echo=0),
// in seven pairs of one-second runs whose order turns each pair: the
// medians of both rates and of the pairs' ratios, with the ratios' spread.
// Run:
//   build/bench/bench_bridge --benchmark_counters_tabular=true
//   FW_BENCH_FLOOD_S=60 build/bench/bench_bridge     (a longer flood)
#include "benchmain.h"
#include "benchmedian.h"
#include "commands.h"
#include "packet.h"
#include "testports.h"
#include "toolrun.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtNetwork/QTcpSocket>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>

namespace {

constexpr int kDefaultFloodSeconds = 10;
constexpr int kRoundTrips = 20;
// How much the flooder keeps queued in its own socket: enough that the bridge
// never waits for it.
constexpr qint64 kFloodAhead = 1 << 20;
constexpr int kFloodBlockFrames = 8192;
// A bridge that is wedged answers after this, or not at all.
constexpr int kAnswerTimeoutMs = 120000;
constexpr int kRssSampleMs = 200;

QByteArray frameOf(const QByteArray &payload)
{
    Packet p;
    QByteArray out;
    QObject::connect(&p, &Packet::dataToSend, [&](QByteArray &f) { out = f; });
    p.sendPacket(payload);
    return out;
}

// Resident set of a process in kB; -1 when it cannot be read.
double residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toDouble();
        }
    }
    return -1;
}

// The bridge serving the board on pty, started on a port of its own once it
// has the board (it says "Connected").
bool startBridge(testports::ChildServer &bridge, const QProcessEnvironment &env, const QString &pty)
{
    bridge.process().setStandardOutputFile(QProcess::nullDevice());
    return bridge.start(
        env, QStringLiteral(FW_TOOL_PATH),
        [&](int port) {
            return QStringList{QStringLiteral("--tcpServer"), QString::number(port), QStringLiteral("--kelbPort"), pty};
        },
        QStringLiteral("Connected"));
}

// A bridge client that asks for the firmware version and times the answer.
// Answers to anybody else's requests that still come through are skipped.
class Asker
{
public:
    bool connectTo(quint16 port, int timeoutMs)
    {
        if (!mWired) {
            mWired = true;
            QObject::connect(&mSocket, &QTcpSocket::readyRead, [this]() { mRx.processData(mSocket.readAll()); });
            QObject::connect(&mRx, &Packet::packetReceived, [this](QByteArray &payload) {
                if (!payload.isEmpty() && quint8(payload.at(0)) == COMM_GET_FW_VERSION) {
                    mAnswers++;
                }
            });
        }
        mRx.resetState();
        mSocket.connectToHost(QHostAddress::LocalHost, port);
        if (!waitFor([this]() { return mSocket.state() == QAbstractSocket::ConnectedState; }, timeoutMs)) {
            return false;
        }
        mSocket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        return true;
    }

    // Round-trip time in microseconds; -1 when no answer came in time.
    double roundTrip(int timeoutMs)
    {
        const int before = mAnswers;
        QElapsedTimer timer;
        timer.start();
        mSocket.write(frameOf(QByteArray(1, char(COMM_GET_FW_VERSION))));
        if (!waitFor([&]() { return mAnswers > before; }, timeoutMs)) {
            return -1;
        }
        return double(timer.nsecsElapsed()) / 1000.0;
    }

    // Until the bridge takes this client: a refused one is closed at once.
    // Microseconds from the first try to the first answer, -1 when none came.
    double firstRoundTripServed(quint16 port, int timeoutMs)
    {
        QElapsedTimer total;
        total.start();
        while (total.elapsed() < timeoutMs) {
            if (mSocket.state() != QAbstractSocket::ConnectedState) {
                mSocket.abort();
                if (!connectTo(port, 5000)) {
                    return -1;
                }
            }
            const int before = mAnswers;
            mSocket.write(frameOf(QByteArray(1, char(COMM_GET_FW_VERSION))));
            waitFor([&]() { return mAnswers > before || mSocket.state() != QAbstractSocket::ConnectedState; },
                    int(std::max<qint64>(1, timeoutMs - total.elapsed())));
            if (mAnswers > before) {
                return double(total.nsecsElapsed()) / 1000.0;
            }
            waitFor([]() { return false; }, 20);
        }
        return -1;
    }

    // Answers a second with `outstanding` requests always under way.
    double rate(int outstanding, int seconds)
    {
        const QByteArray request = frameOf(QByteArray(1, char(COMM_GET_FW_VERSION)));
        int sent = 0;
        const int start = mAnswers;
        for (; sent < outstanding; sent++) {
            mSocket.write(request);
        }
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < qint64(seconds) * 1000) {
            const int answered = mAnswers - start;
            while (sent - answered < outstanding) {
                mSocket.write(request);
                sent++;
            }
            if (!waitFor([&]() { return mAnswers - start > answered; }, 5000)) {
                return -1;
            }
        }
        return double(mAnswers - start) / (double(timer.nsecsElapsed()) / 1e9);
    }

    bool isConnected() const { return mSocket.state() == QAbstractSocket::ConnectedState; }

    double medianRoundTrip(int count)
    {
        QList<double> times;
        for (int i = 0; i < count; i++) {
            const double t = roundTrip(kAnswerTimeoutMs);
            if (t < 0) {
                return -1;
            }
            times.append(t);
        }
        std::sort(times.begin(), times.end());
        return times.at(times.size() / 2);
    }

private:
    QTcpSocket mSocket;
    Packet mRx;
    int mAnswers = 0;
    bool mWired = false;
};

void BM_BridgeFlood(benchmark::State &state)
{
    QTemporaryDir dir;
    if (!dir.isValid()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const QProcessEnvironment env = toolrun::environment(dir);

    const int floodSeconds = qEnvironmentVariableIsSet("FW_BENCH_FLOOD_S")
        ? qEnvironmentVariableIntValue("FW_BENCH_FLOOD_S")
        : kDefaultFloodSeconds;

    toolrun::SimBoard board;
    if (!board.start(env, dir.filePath(QStringLiteral("sim")), false)) {
        state.SkipWithError("the simulated controller did not start");
        return;
    }
    testports::ChildServer bridge;
    if (!startBridge(bridge, env, board.pty())) {
        state.SkipWithError("the bridge did not start");
        return;
    }
    const quint16 port = quint16(bridge.port());
    const qint64 bridgePid = bridge.process().processId();

    for (auto _ : state) {
        // Idle: the bridge has connected to the board and answers.
        double idleRtt = -1;
        {
            Asker asker;
            bool up = false;
            for (int i = 0; i < 50 && !up; i++) {
                up = asker.connectTo(port, 200);
                if (!up) {
                    QThread::msleep(100);
                }
            }
            for (int i = 0; up && i < 20 && asker.roundTrip(1000) < 0; i++) {
            }
            idleRtt = up ? asker.medianRoundTrip(kRoundTrips) : -1;
        }
        if (idleRtt < 0) {
            state.SkipWithError("the bridge does not answer");
            break;
        }
        waitFor([]() { return false; }, 500);
        const double rssBefore = residentKb(bridgePid);

        // The flood: valid value requests, answers never read.
        double rssMax = rssBefore;
        qint64 flooded = 0;
        {
            QTcpSocket flooder;
            flooder.connectToHost(QHostAddress::LocalHost, port);
            if (!waitFor([&]() { return flooder.state() == QAbstractSocket::ConnectedState; }, 5000)) {
                state.SkipWithError("the flooder could not connect");
                break;
            }
            const QByteArray block = frameOf(QByteArray(1, char(COMM_GET_VALUES))).repeated(kFloodBlockFrames);
            QElapsedTimer floodTime;
            floodTime.start();
            QElapsedTimer sample;
            sample.start();
            while (floodTime.elapsed() < qint64(floodSeconds) * 1000) {
                if (flooder.bytesToWrite() < kFloodAhead) {
                    flooder.write(block);
                    flooded += block.size();
                }
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                if (sample.elapsed() >= kRssSampleMs) {
                    sample.restart();
                    rssMax = std::max(rssMax, residentKb(bridgePid));
                }
            }
            flooded -= flooder.bytesToWrite();
            flooder.abort();
        }

        // Right after the flooder left.
        double firstRtt = -1;
        double afterRtt = -1;
        double settledRtt = -1;
        {
            Asker asker;
            firstRtt = asker.firstRoundTripServed(port, kAnswerTimeoutMs);
            if (firstRtt >= 0) {
                afterRtt = firstRtt < 0 ? -1 : asker.medianRoundTrip(kRoundTrips);
                waitFor([]() { return false; }, 1000);
                settledRtt = firstRtt < 0 ? -1 : asker.medianRoundTrip(kRoundTrips);
            }
        }
        const double rssAfter = residentKb(bridgePid);

        state.counters["flood_s"] = floodSeconds;
        state.counters["flood_MB_taken"] = double(flooded) / 1e6;
        state.counters["rss_before_kB"] = rssBefore;
        state.counters["rss_flood_max_kB"] = rssMax;
        state.counters["rss_after_kB"] = rssAfter;
        state.counters["rtt_idle_us"] = idleRtt;
        state.counters["rtt_first_after_us"] = firstRtt;
        state.counters["rtt_after_us"] = afterRtt;
        state.counters["rtt_settled_us"] = settledRtt;
        state.counters["first_after_vs_idle"] = firstRtt < 0 ? -1 : firstRtt / idleRtt;
        state.counters["after_vs_idle"] = afterRtt < 0 ? -1 : afterRtt / idleRtt;
    }
}

// A client served by whatever listens on port, once it answers.
bool connectServed(Asker &asker, quint16 port)
{
    for (int i = 0; i < 100; i++) {
        if (asker.connectTo(port, 200) && asker.roundTrip(1000) >= 0) {
            return true;
        }
        QThread::msleep(100);
    }
    return false;
}

// Pairs of short runs, the order turned each pair: on a shared machine one
// long run each says more about what else ran then than about the bridge.
constexpr int kRateSeconds = 1;
constexpr int kRatePairs = 7;

void BM_BridgeRate(benchmark::State &state)
{
    const int outstanding = int(state.range(0));
    QTemporaryDir dir;
    if (!dir.isValid()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const QProcessEnvironment env = toolrun::environment(dir);
    toolrun::SimBoard board;
    if (!board.start(env, dir.filePath(QStringLiteral("sim")), false)) {
        state.SkipWithError("the simulated controller did not start");
        return;
    }
    const QString pty = board.pty();

    // The rate through a server that started; -1 when it did not start or
    // does not answer.
    auto measure = [&](testports::ChildServer &server, bool started) {
        double r = -1;
        if (started) {
            Asker asker;
            if (connectServed(asker, quint16(server.port()))) {
                r = asker.rate(outstanding, kRateSeconds);
            }
        }
        server.stop();
        return r;
    };
    auto throughBridge = [&]() {
        testports::ChildServer server;
        return measure(server, startBridge(server, env, pty));
    };
    // socat says at its second level of detail when it listens.
    auto throughSocat = [&]() {
        testports::ChildServer server;
        const bool up = server.start(
            env, QStringLiteral("socat"),
            [&](int port) {
                return QStringList{QStringLiteral("-d"), QStringLiteral("-d"),
                                   QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,nodelay,reuseaddr").arg(port),
                                   QStringLiteral("FILE:%1,raw,echo=0").arg(pty)};
            },
            QStringLiteral("listening on"));
        return measure(server, up);
    };

    for (auto _ : state) {
        QList<double> bridges;
        QList<double> socats;
        QList<double> ratios;
        for (int pair = 0; pair < kRatePairs; ++pair) {
            double bridge = -1;
            double socat = -1;
            if (pair % 2 == 0) {
                bridge = throughBridge();
                socat = throughSocat();
            } else {
                socat = throughSocat();
                bridge = throughBridge();
            }
            if (bridge < 0) {
                break;
            }
            bridges << bridge;
            socats << socat;
            if (socat > 0) {
                ratios << bridge / socat;
            }
        }
        if (bridges.size() < kRatePairs) {
            state.SkipWithError("the bridge does not answer");
            break;
        }
        state.counters["outstanding"] = outstanding;
        state.counters["bridge_per_s"] = benchMedian(bridges);
        state.counters["socat_per_s"] = benchMedian(socats);
        // The median of the pairs' ratios, and their spread.
        state.counters["bridge_vs_socat"] = benchMedian(ratios);
        state.counters["ratio_min"] = ratios.isEmpty() ? -1 : *std::min_element(ratios.begin(), ratios.end());
        state.counters["ratio_max"] = ratios.isEmpty() ? -1 : *std::max_element(ratios.begin(), ratios.end());
    }
}

}

BENCHMARK(BM_BridgeFlood)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_BridgeRate)->Arg(1)->Arg(16)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    return runBenchmarksWithApp(argc, argv);
}
