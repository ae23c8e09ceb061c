// Script transfer and packing: the upload of a 128 KB script to a scripted
// board's code area over loopback TCP, next to the same number of bare
// 384-byte write round trips on the same link ("ratio" = bare time / upload
// time, so 1 means the upload adds nothing to the round trips), and import
// packing of an 8 MB import next to a 128 KB one ("scale" = 8 MB time /
// 128 KB time, for 64 times the bytes).
// Run:
//   build/bench/bench_code --benchmark_counters_tabular=true
#include "benchmain.h"
#include "codeloader.h"
#include "commands.h"
#include "fakeboard.h"
#include "fakecodestore.h"
#include "fakeflash.h"
#include "signalwait.h"
#include "testsession.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// The largest stored script a Kelb board takes.
constexpr int kFramedSize = 131066;

QByteArray randomBytes(int size, quint32 seed)
{
    QByteArray out(size, '\0');
    QRandomGenerator rng(seed);
    for (char &c : out) {
        c = char(rng.bounded(256));
    }
    return out;
}

void BM_LispUpload(benchmark::State &state)
{
    FakeBoard board;
    FakeFlash flash(&board);
    FakeCodeStore store(&board);
    flash.setUuid(QByteArray());
    if (!board.listen()) {
        state.SkipWithError("the board did not listen");
        return;
    }
    const auto kelb = testsession::connected(board.port(), {}, 5000);
    if (!kelb) {
        state.SkipWithError("the link did not come up");
        return;
    }
    CodeLoader loader;
    loader.setKelb(kelb.get());
    Commands *cmds = kelb->commands();

    QByteArray image = randomBytes(kFramedSize - 6, 3);
    image[0] = 0;
    image[1] = 0;
    const int chunks = (kFramedSize + CodeLoader::kChunk - 1) / CodeLoader::kChunk;
    const QByteArray chunk(CodeLoader::kChunk, 'b');

    double bareSum = 0;
    double uploadSum = 0;
    for (auto _ : state) {
        // Upload first, then the bare round trips, so neither gains from
        // coming second.
        QElapsedTimer clock;
        clock.start();
        if (!loader.lispUpload(image)) {
            state.SkipWithError("the upload failed");
            return;
        }
        const double upload = double(clock.nsecsElapsed()) / 1e9;

        clock.start();
        for (int i = 0; i < chunks; i++) {
            const uint at = uint(i * CodeLoader::kChunk);
            if (!SignalWait::wait(cmds, &Commands::lispWriteCodeRx, 1000,
                                  [cmds, chunk, at]() { cmds->lispWriteCode(chunk, at); })) {
                state.SkipWithError("a bare round trip was lost");
                return;
            }
        }
        const double bare = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(upload);
        bareSum += bare;
        uploadSum += upload;
    }
    state.SetBytesProcessed(state.iterations() * kFramedSize);
    state.counters["ratio"] = bareSum / uploadSum;
}

void BM_PackScaling(benchmark::State &state)
{
    QTemporaryDir dir;
    const int small = 128 * 1024;
    // As close to 8 MB as an image for a board can be.
    const int large = 8 * 1024 * 1024 - 4096;
    for (const int size : {small, large}) {
        QFile f(dir.filePath(QStringLiteral("i%1.bin").arg(size)));
        if (!f.open(QIODevice::WriteOnly) || f.write(randomBytes(size, 7)) != size) {
            state.SkipWithError("cannot write the import");
            return;
        }
    }
    CodeLoader loader;
    auto script = [](int size) { return QStringLiteral("(import \"i%1.bin\" 'data)\n(def x 1)\n").arg(size); };

    double smallSum = 0;
    double largeSum = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const QByteArray a = loader.lispPackImports(script(small), dir.path(), false);
        smallSum += double(clock.nsecsElapsed());
        clock.start();
        const QByteArray b = loader.lispPackImports(script(large), dir.path(), false);
        largeSum += double(clock.nsecsElapsed());
        if (a.size() <= small || b.size() <= large) {
            state.SkipWithError("packing failed");
            return;
        }
        benchmark::DoNotOptimize(b.constData());
    }
    state.counters["scale"] = largeSum / smallSum;
    state.counters["small_ms"] = smallSum / 1e6 / double(state.iterations());
    state.counters["large_ms"] = largeSum / 1e6 / double(state.iterations());
}

} // namespace

BENCHMARK(BM_LispUpload)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackScaling)->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return runBenchmarksWithApp(argc, argv);
}
