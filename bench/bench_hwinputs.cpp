// The inputs page's refresh with 16 IO nodes (80 table rows), shown
// offscreen, against building the model's six maps alone, the least any view
// of the same readings must do. The refresh should stay within twice the
// maps. Prints both figures and their ratio from one run.
// Run:
//   QT_QPA_PLATFORM=offscreen build/bench/bench_hwinputs
#include "benchmain.h"
#include "hwinputs.h"
#include "pagehwinputs.h"

#include <QtCore/QElapsedTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTableWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>

namespace {

QString benchHwNodeIds()
{
    QStringList ids;
    for (int i = 0; i < 16; ++i) {
        ids << QString::number(10 + i);
    }
    return ids.join(QLatin1Char(' '));
}

void benchHwBuildMaps(HwInputs &in)
{
    benchmark::DoNotOptimize(in.adc());
    benchmark::DoNotOptimize(in.ppm());
    benchmark::DoNotOptimize(in.safety());
    benchmark::DoNotOptimize(in.hall());
    benchmark::DoNotOptimize(in.encoder());
    benchmark::DoNotOptimize(in.nodes());
}

void BM_Maps(benchmark::State &state)
{
    HwInputs in;
    in.setNodeIds(benchHwNodeIds());
    for (auto _ : state) {
        benchHwBuildMaps(in);
    }
}

void BM_Refresh(benchmark::State &state)
{
    PageHwInputs page;
    page.inputs()->setNodeIds(benchHwNodeIds());
    page.resize(1100, 900);
    page.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        page.refresh();
    }
}

// One warm loop against the other, in the same run.
double benchHwMicros(const std::function<void()> &job, int rounds)
{
    for (int i = 0; i < rounds / 10; ++i) {
        job();
    }
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < rounds; ++i) {
        job();
    }
    return double(t.nsecsElapsed()) / 1000.0 / rounds;
}

} // namespace

BENCHMARK(BM_Maps)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Refresh)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    return runBenchmarksWithApp<QApplication>(argc, argv, []() {
        PageHwInputs page;
        page.inputs()->setNodeIds(benchHwNodeIds());
        page.resize(1100, 900);
        page.show();
        QCoreApplication::processEvents();
        HwInputs &in = *page.inputs();
        const int rounds = 2000;
        const double maps = benchHwMicros([&]() { benchHwBuildMaps(in); }, rounds);
        const double refresh = benchHwMicros([&]() { page.refresh(); }, rounds);
        std::printf(
            "reference (six maps alone): %.1f us, refresh with 16 nodes (%d rows): %.1f us, ratio %.2f (aim <= 2)\n",
            maps, page.findChild<QTableWidget *>(QStringLiteral("nodeTable"))->rowCount(), refresh, refresh / maps);
    });
}
