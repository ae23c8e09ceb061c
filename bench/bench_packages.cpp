// Package checks: the global names of an 8 MB script next to a 128 KB one
// ("scale" = 8 MB time / 128 KB time, for 64 times the bytes), and 100
// compatibility checks in one kept check process next to 100 in fresh ones
// ("kept" = kept time / fresh time).
// Run:
//   QT_QPA_PLATFORM=offscreen build/bench/bench_packages --benchmark_counters_tabular=true
#include "codeloader.h"
#include "compatcheck.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QGuiApplication>

#include <benchmark/benchmark.h>

namespace {

// Top-level defines, nested forms, strings and comments, repeated to size.
QByteArray scriptOf(int size)
{
    const QByteArray unit = "(defun f-%1 (x) (let ((y \"(def no 1)\")) (+ x 1))) ; (def no 2)\n"
                            "(def v-%1 (list 1 2 3))\n";
    QByteArray out(2, '\0');
    int n = 0;
    while (out.size() < size) {
        out += QByteArray(unit).replace("%1", QByteArray::number(n++ % 4096));
    }
    out.truncate(size);
    return out;
}

void BM_GlobalNamesScaling(benchmark::State &state)
{
    const QByteArray small = scriptOf(128 * 1024);
    const QByteArray large = scriptOf(8 * 1024 * 1024);
    double smallSum = 0;
    double largeSum = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(CodeLoader::lispGlobalNames(small));
        smallSum += double(t.nsecsElapsed());
        t.restart();
        benchmark::DoNotOptimize(CodeLoader::lispGlobalNames(large));
        largeSum += double(t.nsecsElapsed());
    }
    state.counters["scale"] = largeSum / smallSum;
}

void BM_CompatKeptVsFresh(benchmark::State &state)
{
    KelbPackage pkg;
    pkg.name = QStringLiteral("bench");
    pkg.pkgDescQml = QStringLiteral("import QtQuick\nItem { function isCompatible(fw) { return fw.hw === \"x\" } }");
    FW_RX_PARAMS rxp;
    double keptSum = 0;
    double freshSum = 0;
    for (auto _ : state) {
        CodeLoader loader;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 100; i++) {
            benchmark::DoNotOptimize(loader.shouldShowPackageFromRxpReuseEngine(pkg, rxp));
        }
        keptSum += double(t.nsecsElapsed());
        t.restart();
        for (int i = 0; i < 100; i++) {
            benchmark::DoNotOptimize(CodeLoader::shouldShowPackageFromRxp(pkg, rxp));
        }
        freshSum += double(t.nsecsElapsed());
    }
    state.counters["kept"] = keptSum / freshSum;
}

} // namespace

BENCHMARK(BM_GlobalNamesScaling)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompatKeptVsFresh)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    }
    QGuiApplication app(argc, argv);
    CompatCheck::setProgram(QStringLiteral(FW_TOOL_PATH));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
