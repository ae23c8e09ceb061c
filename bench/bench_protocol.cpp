// Throughput of the frame decoder and the checksums. Run:
//   build/bench/bench_protocol --benchmark_counters_tabular=true
#include "crc32c.h"
#include "packet.h"

#include <benchmark/benchmark.h>

namespace {

QByteArray makeStream(int payloadLen, qsizetype minBytes)
{
    QByteArray payload(payloadLen, 0);
    for (int i = 0; i < payloadLen; i++) {
        payload[i] = char(i * 13 + 5);
    }

    Packet p;
    QByteArray frame;
    QObject::connect(&p, &Packet::dataToSend, [&](QByteArray &f) { frame = f; });
    p.sendPacket(payload);

    QByteArray stream;
    while (stream.size() < minBytes) {
        stream.append(frame);
    }
    return stream;
}

void BM_ProcessData(benchmark::State &state)
{
    const int payloadLen = int(state.range(0));
    const int chunk = int(state.range(1));
    const QByteArray stream = makeStream(payloadLen, 1 << 20);

    QList<QByteArray> chunks;
    for (qsizetype i = 0; i < stream.size(); i += chunk) {
        chunks.append(stream.mid(i, chunk));
    }

    Packet p;
    qint64 packets = 0;
    QObject::connect(&p, &Packet::packetReceived, [&](QByteArray &) { packets++; });

    for (auto _ : state) {
        for (const QByteArray &c : chunks) {
            p.processData(c);
        }
    }

    state.SetBytesProcessed(state.iterations() * stream.size());
    state.counters["packets"] = benchmark::Counter(double(packets), benchmark::Counter::kIsRate);
}

void BM_Crc16(benchmark::State &state)
{
    const QByteArray data(int(state.range(0)), 'x');
    for (auto _ : state) {
        benchmark::DoNotOptimize(Packet::crc16(reinterpret_cast<const unsigned char *>(data.constData()), uint(data.size())));
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}

void BM_Crc32c(benchmark::State &state)
{
    const QByteArray data(int(state.range(0)), 'x');
    for (auto _ : state) {
        benchmark::DoNotOptimize(Crc32c::compute(data.constData(), uint32_t(data.size())));
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}

}

BENCHMARK(BM_ProcessData)
    ->ArgNames({"payload", "chunk"})
    ->ArgsProduct({{10, 500, 10000}, {1, 64, 4096}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc16)->Arg(500)->Arg(10000);
BENCHMARK(BM_Crc32c)->Arg(500)->Arg(10000);

BENCHMARK_MAIN();
