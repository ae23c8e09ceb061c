// Bytes per second from the hub client through the relay to the scripted hub
// board over TLS, against the same relay pair carrying plain bytes, in one
// run. Everything runs in this process on Qt's event loop.
// Run:
//   build/bench/bench_hubclient --benchmark_counters_tabular=true
// and read the ratio TLS / plain (bytes_per_second).
#include "benchmain.h"
#include "hubboard.h"
#include "hubclient.h"
#include "hubidentity.h"
#include "relaykeys.h"
#include "tcprelay.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QEventLoop>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace {

constexpr qsizetype kBytesPerIteration = 4 << 20;
constexpr int kChunk = 16 * 1024;
constexpr int kStallMs = 30000;

int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool spinUntil(const std::function<bool()> &done)
{
    return waitFor(done, kStallMs, QEventLoop::AllEvents, 5);
}

void BM_RelayPlain(benchmark::State &state)
{
    TcpRelay relay;
    const int port = freePort();
    relay.start(port);
    const QByteArray secret(32, 's');
    const QByteArray token = hubRelayToken(secret);
    QTcpSocket a;
    QTcpSocket b;
    a.connectToHost(QHostAddress::LocalHost, quint16(port));
    b.connectToHost(QHostAddress::LocalHost, quint16(port));
    a.waitForConnected(5000);
    b.waitForConnected(5000);
    a.write(hubRelayRequest(token, hubToolSide(secret)));
    b.write(hubRelayRequest(token, HubBoard::boardSide()));
    spinUntil([&]() { return a.bytesAvailable() >= 3 && b.bytesAvailable() >= 3; });
    a.read(3);
    b.read(3);
    const QByteArray chunk(kChunk, 'x');
    for (auto _ : state) {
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
                state.SkipWithError("stalled");
                return;
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * kBytesPerIteration);
}

void BM_HubClientTls(benchmark::State &state)
{
    TcpRelay relay;
    const int port = freePort();
    relay.start(port);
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
    const QByteArray chunk(kChunk, 'x');
    for (auto _ : state) {
        const qint64 start = board.plainCount;
        qsizetype sent = 0;
        QDeadlineTimer deadline(kStallMs);
        while (board.plainCount - start < kBytesPerIteration) {
            if (sent < kBytesPerIteration) {
                client.writeData(chunk);
                sent += kChunk;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            if (deadline.hasExpired()) {
                state.SkipWithError("stalled");
                return;
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * kBytesPerIteration);
}

}

BENCHMARK(BM_RelayPlain)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();
BENCHMARK(BM_HubClientTls)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

int main(int argc, char **argv)
{
    return runBenchmarksWithApp(argc, argv);
}
