// The console view under a flood: 256-line batches written by one flush into
// a document held at its 262144-character cap, against appending the same
// lines one by one with QTextEdit::append. Both widgets are shown offscreen.
// Run:
//   QT_QPA_PLATFORM=offscreen build/bench/bench_console --benchmark_counters_tabular=true
#include "ktextbrowser.h"

#include <QtCore/QStandardPaths>
#include <QtGui/QTextDocument>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTextEdit>

#include <benchmark/benchmark.h>

namespace {

constexpr int kBatch = 256;

QString lineOf(int i)
{
    return QStringLiteral("%1 rpm 12345.6 duty 0.456 current 12.34 temp 45.6 fault NONE\n")
        .arg(i, 8, 10, QLatin1Char('0'));
}

void fillToCap(KTextBrowser &view)
{
    int n = 0;
    while (view.document()->characterCount() < KTextBrowser::kMaxDocumentChars) {
        for (int i = 0; i < kBatch; ++i) {
            view.appendQueued(lineOf(n++));
        }
        view.flushNow();
    }
}

void BM_ConsoleFlush(benchmark::State &state)
{
    KTextBrowser view;
    view.setMaxLines(1000000); // the character cap alone bounds the document
    view.resize(800, 600);
    view.show();
    fillToCap(view);
    int n = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            view.appendQueued(lineOf(n++));
        }
        view.flushNow();
        QCoreApplication::processEvents();
    }
    state.counters["doc_chars"] = view.document()->characterCount();
    state.counters["lines"] = benchmark::Counter(double(state.iterations()) * kBatch, benchmark::Counter::kIsRate);
    if (view.document()->characterCount() > KTextBrowser::kMaxDocumentChars) {
        state.SkipWithError("document grew past its cap");
    }
}

void BM_TextEditAppend(benchmark::State &state)
{
    QTextEdit view;
    view.setReadOnly(true);
    view.resize(800, 600);
    view.show();
    int n = 0;
    while (view.document()->characterCount() < KTextBrowser::kMaxDocumentChars) {
        view.append(lineOf(n++).chopped(1));
    }
    // Hold the same number of lines as the console keeps at its cap.
    view.document()->setMaximumBlockCount(view.document()->blockCount());
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            view.append(lineOf(n++).chopped(1));
        }
        QCoreApplication::processEvents();
    }
    state.counters["doc_chars"] = view.document()->characterCount();
    state.counters["lines"] = benchmark::Counter(double(state.iterations()) * kBatch, benchmark::Counter::kIsRate);
}

}

BENCHMARK(BM_ConsoleFlush)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_TextEditAppend)->Unit(benchmark::kMillisecond)->MinTime(1.0);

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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
