// The desktop window's message handler fed from four threads at once, against
// a bare format-and-write of the same lines from the same threads. Standard
// output goes to /dev/null, so the cost measured is the handler's own: the
// line format, the locked queue and the write. Reference: BM_BareWrite.
// Run:
//   build/bench/bench_consolehandler --benchmark_counters_tabular=true
#include "consolequeue.h"

#include <QtCore/QString>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int kThreads = 4;
constexpr int kPerThread = 2000;

QString messageOf(int i)
{
    return QStringLiteral("rpm %1 duty 0.456 current 12.34 temp 45.6 fault NONE").arg(i);
}

template <typename Emit> void runThreads(Emit emitOne)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &emitOne]() {
            for (int i = 0; i < kPerThread; ++i) {
                emitOne(t * kPerThread + i);
            }
        });
    }
    for (auto &th : threads) {
        th.join();
    }
}

void BM_BareWrite(benchmark::State &state)
{
    const QMessageLogContext context("bench_consolehandler.cpp", 42, "void emitOne()", "default");
    for (auto _ : state) {
        runThreads([&](int i) {
            const QByteArray line = ConsoleQueue::formatLine(QtDebugMsg, context, messageOf(i)).toLocal8Bit();
            std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
        });
    }
    state.SetItemsProcessed(state.iterations() * kThreads * kPerThread);
}
BENCHMARK(BM_BareWrite)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ConsoleHandler(benchmark::State &state)
{
    const QMessageLogContext context("bench_consolehandler.cpp", 42, "void emitOne()", "default");
    for (auto _ : state) {
        runThreads([&](int i) { ConsoleQueue::handler(QtDebugMsg, context, messageOf(i)); });
        // The window drains every 10 ms; one drain per round keeps the queue
        // cycling as it does there.
        benchmark::DoNotOptimize(ConsoleQueue::drain());
    }
    state.SetItemsProcessed(state.iterations() * kThreads * kPerThread);
}
BENCHMARK(BM_ConsoleHandler)->UseRealTime()->Unit(benchmark::kMillisecond);

}

int main(int argc, char **argv)
{
    if (!std::freopen("/dev/null", "w", stdout)) {
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
