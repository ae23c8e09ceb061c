// One realtime sample recorded on the experiments page, shown offscreen with
// the plot tab in front, into a recording of an hour (90,000 samples at the
// default 40 ms) against the same into 1,000 samples, with the redraw the
// page makes once a frame counted in: 25 samples a second at the default
// interval, so each sample carries its share of the frame's redraw. A sample
// should cost at most twice as much at the hour: the graphs take the new
// point and draw what the plot's width can show. Prints both figures, their
// ratio and the cost of one redraw at each size, from one run.
// Run:
//   QT_QPA_PLATFORM=offscreen build/bench/bench_experiments
#include "benchmain.h"
#include "datatypes.h"
#include "deferredplot.h"
#include "experimentsweep.h"
#include "pageexperiments.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTabWidget>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

MC_VALUES benchExpValues(qint64 i)
{
    MC_VALUES v;
    v.current_in = 10.0 + std::sin(double(i) / 50.0);
    v.v_in = 48.0 - double(i % 100) / 100.0;
    v.current_motor = 20.0 + std::cos(double(i) / 40.0);
    v.rpm = 10000.0 + double(i % 500);
    v.temp_mos = 40.0 + double(i % 30) / 10.0;
    v.temp_motor = 50.0;
    v.duty_now = 0.4;
    return v;
}

// A page recording a current sweep, its table filled to rows samples taken
// 40 ms apart, shown and drawn once.
struct BenchExpPage
{
    PageExperiments page;
    qint64 nowMs = 0;
    qint64 next = 0;

    explicit BenchExpPage(qint64 rows)
    {
        page.resize(1280, 800);
        page.findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(1);
        page.show();
        ExperimentSweep *sweep = page.sweep();
        sweep->sampleTimer()->stop();
        sweep->setClock([this] { return nowMs; });
        sweep->runCurrent();
        for (next = 0; next < rows; ++next) {
            sweep->samples().append(double(next) * 0.04, benchExpValues(next));
        }
        nowMs = next * 40;
        page.updatePlot(false);
        waitFor([this] { return !page.plot()->redrawPending(); }, 2000, QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
    }

    void sample()
    {
        nowMs += 40;
        page.sweep()->valuesReceived(benchExpValues(next++), 0);
        QCoreApplication::processEvents();
    }

    // A sample with its share of the redraws: the page redraws at most once
    // a frame, so one in every samplesPerRedraw samples redraws here.
    void sampleWithRedraw(int index, int samplesPerRedraw)
    {
        sample();
        if (index % samplesPerRedraw == 0) {
            page.plot()->replot();
        }
    }
};

// A frame of the page is 40 ms or more, one sample's time at the default
// interval: each sample redraws once at most.
constexpr int kBenchExpSamplesPerRedraw = 1;

// Microseconds per sample over a warm loop.
double benchExpPerSample(qint64 rows, int samples)
{
    BenchExpPage b(rows);
    for (int i = 0; i < samples / 10; ++i) {
        b.sample();
    }
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < samples; ++i) {
        b.sampleWithRedraw(i, kBenchExpSamplesPerRedraw);
    }
    return double(t.nsecsElapsed()) / 1000.0 / samples;
}

double benchExpReplotMs(qint64 rows)
{
    BenchExpPage b(rows);
    QElapsedTimer t;
    t.start();
    const int rounds = 10;
    for (int i = 0; i < rounds; ++i) {
        b.page.plot()->replot();
    }
    return double(t.nsecsElapsed()) / 1e6 / rounds;
}

void BM_SampleInto(benchmark::State &state)
{
    BenchExpPage b(state.range(0));
    int i = 0;
    for (auto _ : state) {
        b.sampleWithRedraw(i++, kBenchExpSamplesPerRedraw);
    }
}

} // namespace

BENCHMARK(BM_SampleInto)->Arg(1000)->Arg(90000)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    return runBenchmarksWithApp<QApplication>(argc, argv, []() {
        const int samples = 3000;
        const double small = benchExpPerSample(1000, samples);
        const double hour = benchExpPerSample(90000, samples);
        std::printf("reference (one sample and its redraw into 1,000): %.2f us, the same into 90,000: %.2f us, "
                    "ratio %.2f (aim <= 2)\n",
                    small, hour, hour / small);
        std::printf("one redraw of the plot: %.2f ms at 1,000 samples, %.2f ms at 10,000, %.2f ms at 90,000 (at most "
                    "one a frame)\n",
                    benchExpReplotMs(1000), benchExpReplotMs(10000), benchExpReplotMs(90000));
    });
}
