// Throughput of the frame decoder, the checksums and the reply dispatcher. Run:
//   build/bench/bench_protocol --benchmark_counters_tabular=true
#include "benchmain.h"
#include "commands.h"
#include "crc32c.h"
#include "packet.h"

#include <QtCore/QElapsedTimer>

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

// The stream cut as a link would deliver it.
QList<QByteArray> splitStream(const QByteArray &stream, int chunk)
{
    QList<QByteArray> chunks;
    for (qsizetype i = 0; i < stream.size(); i += chunk) {
        chunks.append(stream.mid(i, chunk));
    }
    return chunks;
}

void BM_ProcessData(benchmark::State &state)
{
    const int payloadLen = int(state.range(0));
    const int chunk = int(state.range(1));
    const QByteArray stream = makeStream(payloadLen, 1 << 20);
    const QList<QByteArray> chunks = splitStream(stream, chunk);

    Packet p;
    qint64 packets = 0;
    QObject::connect(&p, &Packet::packetsReceived, [&](const QList<QByteArray> &got) { packets += got.size(); });

    for (auto _ : state) {
        for (const QByteArray &c : chunks) {
            p.processData(c);
        }
    }

    state.SetBytesProcessed(state.iterations() * stream.size());
    state.counters["packets"] = benchmark::Counter(double(packets), benchmark::Counter::kIsRate);
}

// The CRC alone over the bytes and chunks BM_ProcessData sees: the floor the
// decoder is measured against.
void BM_Crc16Stream(benchmark::State &state)
{
    const int payloadLen = int(state.range(0));
    const int chunk = int(state.range(1));
    const QByteArray stream = makeStream(payloadLen, 1 << 20);
    const QList<QByteArray> chunks = splitStream(stream, chunk);

    for (auto _ : state) {
        for (const QByteArray &c : chunks) {
            benchmark::DoNotOptimize(
                Packet::crc16(reinterpret_cast<const unsigned char *>(c.constData()), uint(c.size())));
        }
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
}

// A receiver of one payload, out of line as the servers' and the simulated
// controller's handlers are; what they then do with it is theirs, not the
// decoder's.
[[gnu::noinline]] void benchTakePayload(const QByteArray &payload, qint64 *count)
{
    benchmark::DoNotOptimize(payload.constData());
    ++*count;
}

// Decoding against the CRC pass over the same chunks, timed alternately in
// one run: time_vs_crc is the decoder's time over the CRC's. "batch" 1 takes
// the payloads a read at a time as one list, as the connection object does;
// 0 takes the same list and hands each payload on in turn, as the servers
// and the simulated controller do; 2 takes each payload through a signal of
// its own (packetReceived), which only test fixtures still use.
void BM_FramesAgainstCrc(benchmark::State &state)
{
    const int payloadLen = int(state.range(0));
    const int batch = int(state.range(1));
    const QByteArray stream = makeStream(payloadLen, 1 << 20);
    const QList<QByteArray> chunks = splitStream(stream, 4096);

    Packet p;
    qint64 packets = 0;
    if (batch == 1) {
        QObject::connect(&p, &Packet::packetsReceived, [&](const QList<QByteArray> &got) { packets += got.size(); });
    } else if (batch == 0) {
        QObject::connect(&p, &Packet::packetsReceived, [&](const QList<QByteArray> &got) {
            for (const QByteArray &payload : got) {
                benchTakePayload(payload, &packets);
            }
        });
    } else {
        QObject::connect(&p, &Packet::packetReceived,
                         [&](QByteArray &payload) { benchTakePayload(payload, &packets); });
    }
    QElapsedTimer clock;
    qint64 decodeNs = 0;
    qint64 crcNs = 0;
    for (auto _ : state) {
        clock.start();
        for (const QByteArray &c : chunks) {
            p.processData(c);
        }
        decodeNs += clock.nsecsElapsed();
        clock.start();
        for (const QByteArray &c : chunks) {
            benchmark::DoNotOptimize(
                Packet::crc16(reinterpret_cast<const unsigned char *>(c.constData()), uint(c.size())));
        }
        crcNs += clock.nsecsElapsed();
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
    state.counters["decode_us"] = double(decodeNs) / 1e3 / double(state.iterations());
    state.counters["crc_us"] = double(crcNs) / 1e3 / double(state.iterations());
    state.counters["time_vs_crc"] = crcNs > 0 ? double(decodeNs) / double(crcNs) : 0;
    state.counters["packets"] = double(packets) / double(state.iterations());
}

void BM_Crc16(benchmark::State &state)
{
    const QByteArray data(int(state.range(0)), 'x');
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            Packet::crc16(reinterpret_cast<const unsigned char *>(data.constData()), uint(data.size())));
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

// One reply through Commands::processPacket: the id lookup and the decode,
// with nothing connected to the signals.
void BM_Dispatch(benchmark::State &state, QByteArray reply)
{
    Commands c;
    for (auto _ : state) {
        c.processPacket(reply);
    }
    state.SetItemsProcessed(state.iterations());
}

// A stream of replies of every family in turn.
void BM_DispatchMix(benchmark::State &state)
{
    const QList<QByteArray> replies = {
        QByteArray::fromHex("0201"),                    // firmware
        QByteArray::fromHex("42fffe"),                  // programmer
        QByteArray::fromHex("2502"),                    // motor
        QByteArray::fromHex("1a00989680"),              // detection
        QByteArray::fromHex("0d"),                      // configuration ack
        QByteArray(1, char(4)) + QByteArray(80, '\0'),  // values
        QByteArray::fromHex("21fff0bdc0"),              // input
        QByteArray::fromHex("15") + QByteArray("text"), // terminal
        QByteArray::fromHex("55800001230201020304"),    // CAN frame
        QByteArray::fromHex("28000010"),                // signal output
        QByteArray::fromHex("8501"),                    // scripts
        QByteArray::fromHex("a00301"),                  // hub provisioning
        QByteArray::fromHex("a6030102"),                // packages
        QByteArray::fromHex("8e0000018001"),            // files
        QByteArray::fromHex("a102fffb"),                // crash dumps
        QByteArray::fromHex("050102"),                  // no decoder
    };
    Commands c;
    for (auto _ : state) {
        for (const QByteArray &r : replies) {
            c.processPacket(r);
        }
    }
    state.SetItemsProcessed(state.iterations() * replies.size());
}

}

BENCHMARK_CAPTURE(BM_Dispatch, first_family, QByteArray::fromHex("0201"));
BENCHMARK_CAPTURE(BM_Dispatch, middle_family, QByteArray::fromHex("21fff0bdc0"));
BENCHMARK_CAPTURE(BM_Dispatch, last_family, QByteArray::fromHex("a102fffb"));
BENCHMARK_CAPTURE(BM_Dispatch, no_decoder, QByteArray::fromHex("050102"));
BENCHMARK_CAPTURE(BM_Dispatch, values, QByteArray(1, char(4)) + QByteArray(80, '\0'));
BENCHMARK(BM_DispatchMix);
BENCHMARK(BM_ProcessData)
    ->ArgNames({"payload", "chunk"})
    ->ArgsProduct({{10, 500, 10000}, {1, 64, 4096}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc16Stream)
    ->ArgNames({"payload", "chunk"})
    ->ArgsProduct({{500}, {1, 4096}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramesAgainstCrc)
    ->ArgNames({"payload", "batch"})
    ->ArgsProduct({{10, 500}, {1, 0, 2}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc16)->Arg(500)->Arg(10000);
BENCHMARK(BM_Crc32c)->Arg(500)->Arg(10000);

int main(int argc, char **argv)
{
    return runBenchmarksWithApp(argc, argv);
}
