// The CAN analyzer's frame list: one frame listed into a table kept at 100
// rows and into the full 4000-row table, autoscroll on, the page shown. The
// full table should cost at most twice the small one per frame.
// Run:
//   QT_QPA_PLATFORM=offscreen build/bench/bench_cananalyzer --benchmark_counters_tabular=true
#include "pagecananalyzer.h"

#include <QtCore/QStandardPaths>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QTableWidget>

#include <benchmark/benchmark.h>

namespace {

void listFrame(PageCanAnalyzer &page, uint id)
{
    QMetaObject::invokeMethod(&page, "canFrameRx",
                              Q_ARG(QByteArray, QByteArrayLiteral("\x01\x02\x03\x04\x05\x06\x07\x08")), Q_ARG(uint, id),
                              Q_ARG(bool, true));
}

void BM_FrameIntoTable(benchmark::State &state)
{
    const int rows = int(state.range(0));
    PageCanAnalyzer page;
    page.resize(900, 700);
    page.show();
    auto *table = page.findChild<QTableWidget *>(QStringLiteral("msgTable"));
    if (!page.findChild<QCheckBox *>(QStringLiteral("autoScrollBox"))->isChecked()) {
        state.SkipWithError("autoscroll off");
        return;
    }
    for (int i = 0; i < rows; ++i) {
        listFrame(page, uint(i));
    }
    QCoreApplication::processEvents();
    uint id = 0;
    for (auto _ : state) {
        // Below the page's own limit the oldest row goes as the limit would
        // take it, so both sizes do the same work per frame.
        if (rows < PageCanAnalyzer::kMaxRows) {
            table->removeRow(0);
        }
        listFrame(page, ++id);
    }
    QCoreApplication::processEvents();
    state.counters["rows"] = table->rowCount();
}

}

BENCHMARK(BM_FrameIntoTable)->Arg(100)->Arg(PageCanAnalyzer::kMaxRows)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
