// The LispBM page's statistics reply with 1,000 bindings, shown offscreen:
// the first reply into an empty table is the reference, and a second
// identical reply (the usual case while polling a script that sits still)
// should cost at most half of it. Prints both figures and their ratio from
// one run.
// Run:
//   QT_QPA_PLATFORM=offscreen build/bench/bench_pagelisp
#include "benchmain.h"
#include "boardsession.h"
#include "commands.h"
#include "pagelisp.h"
#include "testsession.h"

#include <QtCore/QElapsedTimer>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

LISP_STATS benchLispStats()
{
    LISP_STATS stats;
    stats.cpu_use = 12.5;
    stats.heap_use = 40;
    stats.mem_use = 30;
    for (int i = 0; i < 1000; ++i) {
        stats.number_bindings.append(qMakePair(QStringLiteral("binding-%1").arg(i), i * 0.25));
    }
    return stats;
}

void BM_SecondReply(benchmark::State &state)
{
    const auto kelb = testsession::make();
    PageLisp page;
    page.setKelb(kelb.get());
    page.show();
    const LISP_STATS stats = benchLispStats();
    emit kelb->commands()->lispStatsRx(stats);
    for (auto _ : state) {
        emit kelb->commands()->lispStatsRx(stats);
    }
}

} // namespace

BENCHMARK(BM_SecondReply)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    return runBenchmarksWithApp<QApplication>(argc, argv, []() {
        const auto kelb = testsession::make();
        const LISP_STATS stats = benchLispStats();
        const int rounds = 20;
        qint64 first = 0;
        qint64 second = 0;
        for (int i = 0; i < rounds; ++i) {
            PageLisp page;
            page.setKelb(kelb.get());
            page.resize(1255, 733);
            page.show();
            QCoreApplication::processEvents();
            QElapsedTimer t;
            t.start();
            emit kelb->commands()->lispStatsRx(stats);
            first += t.nsecsElapsed();
            t.restart();
            emit kelb->commands()->lispStatsRx(stats);
            second += t.nsecsElapsed();
        }
        const double firstUs = double(first) / 1000.0 / rounds;
        const double secondUs = double(second) / 1000.0 / rounds;
        std::printf("reference (first reply, 1000 bindings): %.1f us, second identical reply: %.1f us, ratio %.2f "
                    "(aim <= 0.5)\n",
                    firstUs, secondUs, secondUs / firstUs);
    });
}
