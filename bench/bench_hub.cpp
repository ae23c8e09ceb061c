// Bytes per second through the TCP hub and through a joined relay pair,
// against a direct loopback socket pair in the same run. The servers run in
// this process on Qt's event loop, as they do in the program.
// Run:
//   build/bench/bench_hub --benchmark_counters_tabular=true
// and read the ratios: hub / direct and relay / direct (bytes_per_second).
#include "benchmain.h"
#include "relaykeys.h"
#include "tcphub.h"
#include "tcprelay.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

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

BENCHMARK(BM_DirectPair)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();
BENCHMARK(BM_ThroughHub)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();
BENCHMARK(BM_ThroughRelay)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

int main(int argc, char **argv)
{
    return runBenchmarksWithApp(argc, argv);
}
