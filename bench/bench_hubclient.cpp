// Bytes per second from the hub client through the relay to the scripted hub
// board over TLS, against the same relay pair carrying plain bytes, in one
// run. Everything runs in this process on Qt's event loop, and both sides are
// pumped alike: a chunk goes out whenever fewer than kInFlight bytes are on
// their way, the receiver counts in its own read handler, and the loop waits
// for the next event instead of stepping in fixed slices. The plain pair's
// sockets send at once (no delay for acknowledgements), as the relay's own do,
// so it moves bytes as fast as the relay forwards them.
// Run:
//   build/bench/bench_hubclient --benchmark_counters_tabular=true
// and read time_vs_plain (TLS time over the plain pair's for the same bytes).
#include "benchmain.h"
#include "hubboard.h"
#include "hubclient.h"
#include "hubidentity.h"
#include "relaykeys.h"
#include "tcprelay.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpSocket>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

constexpr qsizetype kBytesPerIteration = 4 << 20;
constexpr int kChunk = 16 * 1024;
constexpr int kStallMs = 30000;
constexpr qsizetype kInFlight = 4 * kChunk;

// The plain pair's milliseconds per iteration, for the TLS side's ratio.
double sPlainMs = 0;

bool spinUntil(const std::function<bool()> &done)
{
    return waitFor(done, kStallMs, QEventLoop::AllEvents, 5);
}

// Sends kBytesPerIteration through write while received() lags by less than
// kInFlight; false when the bytes stop arriving.
bool pump(const std::function<void(const QByteArray &)> &write, const std::function<qint64()> &received)
{
    const QByteArray chunk(kChunk, 'x');
    const qint64 start = received();
    qsizetype sent = 0;
    QDeadlineTimer deadline(kStallMs);
    // Wakes the wait now and then, so a stall ends at its deadline.
    QTimer tick;
    tick.start(100);
    while (received() - start < kBytesPerIteration) {
        while (sent < kBytesPerIteration && sent - (received() - start) < kInFlight) {
            write(chunk);
            sent += kChunk;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (deadline.hasExpired()) {
            return false;
        }
    }
    return true;
}

void BM_RelayPlain(benchmark::State &state)
{
    TcpRelay relay;
    if (!relay.start(QHostAddress::LocalHost, 0)) {
        state.SkipWithError("the relay does not listen");
        return;
    }
    const int port = relay.serverPort();
    const QByteArray secret(32, 's');
    const QByteArray token = hubRelayToken(secret);
    QTcpSocket a;
    QTcpSocket b;
    a.connectToHost(QHostAddress::LocalHost, quint16(port));
    b.connectToHost(QHostAddress::LocalHost, quint16(port));
    a.waitForConnected(5000);
    b.waitForConnected(5000);
    // As the relay sets its own sockets: without it each write waits for the
    // peer's delayed acknowledgement and the pair idles most of the time.
    a.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    b.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    a.write(hubRelayRequest(token, hubToolSide(secret)));
    b.write(hubRelayRequest(token, HubBoard::boardSide()));
    spinUntil([&]() { return a.bytesAvailable() >= 3 && b.bytesAvailable() >= 3; });
    a.read(3);
    b.read(3);
    qint64 got = 0;
    QObject::connect(&b, &QTcpSocket::readyRead, &b, [&]() { got += b.readAll().size(); });
    got += b.readAll().size();
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state) {
        if (!pump([&](const QByteArray &chunk) { a.write(chunk); }, [&]() { return got; })) {
            state.SkipWithError("stalled");
            return;
        }
    }
    sPlainMs = double(clock.nsecsElapsed()) / 1e6 / double(std::max<int64_t>(1, state.iterations()));
    state.SetBytesProcessed(state.iterations() * kBytesPerIteration);
}

void BM_HubClientTls(benchmark::State &state)
{
    TcpRelay relay;
    if (!relay.start(QHostAddress::LocalHost, 0)) {
        state.SkipWithError("the relay does not listen");
        return;
    }
    const int port = relay.serverPort();
    HubIdentity identity;
    if (!identity.load()) {
        state.SkipWithError("no identity");
        return;
    }
    HubBoard board;
    board.keepPlain = false;
    board.feedSimulator = false;
    board.tools.append({false, identity.certPem.chopped(1)});
    board.joinRelay(QStringLiteral("127.0.0.1"), quint16(port));
    HubClient client;
    bool up = false;
    QObject::connect(&client, &HubClient::connected, [&up]() { up = true; });
    client.connectToDevice(QStringLiteral("127.0.0.1"), port, board.secret, board.certPem, &identity);
    if (!spinUntil([&]() { return up; })) {
        state.SkipWithError("no link");
        return;
    }
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state) {
        if (!pump([&](const QByteArray &chunk) { client.writeData(chunk); }, [&]() { return board.plainCount; })) {
            state.SkipWithError("stalled");
            return;
        }
    }
    const double tlsMs = double(clock.nsecsElapsed()) / 1e6 / double(std::max<int64_t>(1, state.iterations()));
    state.SetBytesProcessed(state.iterations() * kBytesPerIteration);
    if (sPlainMs > 0 && tlsMs > 0) {
        // Above 1: TLS moves bytes slower than the plain pair by that factor.
        state.counters["time_vs_plain"] = tlsMs / sPlainMs;
    }
}

}

BENCHMARK(BM_RelayPlain)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();
BENCHMARK(BM_HubClientTls)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

int main(int argc, char **argv)
{
    return runBenchmarksWithApp(argc, argv);
}
