// The realtime log: the connection object's row writer (one formatted row and
// one flush per sample) next to writing and flushing the same lines to a plain
// QFile ("ratio" = writer time / plain time), and reading 100,000 rows back
// with loadRtLogFile next to only splitting the same text at line feeds and
// semicolons ("ratio" = reader time / split time).
// Run:
//   build/bench/bench_ridelog --benchmark_counters_tabular=true
#include "benchmain.h"
#include "commands.h"
#include "kelbinterface.h"
#include "rtlogformat.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

namespace {

// Shared by both sides of BM_RowWriter and by its "rows" counter, so the ratio compares equal
// numbers of lines.
constexpr int kRowsPerRound = 1000;

// Varies a few fields with i so that rows differ: i = 13 gives v_in 48.33, current_motor 29.45,
// rpm 12358 and tachometer 123469.
MC_VALUES sampleValues(int i)
{
    MC_VALUES v;
    v.v_in = 48.3 + (i % 10) * 0.01;
    v.temp_mos = 41.2;
    v.temp_motor = 55.9;
    v.current_motor = 23.45 + (i % 7);
    v.current_in = 12.34;
    v.rpm = 12345 + i % 100;
    v.duty_now = 0.456;
    v.amp_hours = 1.2345;
    v.watt_hours = 59.12;
    v.tachometer = 123456 + i;
    v.tachometer_abs = 123456 + i;
    return v;
}

QByteArray logText(int rows)
{
    QByteArray text = RtLogFormat::header().toUtf8();
    const QDateTime start(QDate(2026, 5, 1), QTime(10, 0, 0));
    for (int i = 0; i < rows; ++i) {
        // Samples lie 100 ms apart, so 100,000 rows span 10,000 s. The product is an int and would
        // overflow above about 21 million rows.
        const QDateTime t = start.addMSecs(i * 100);
        text += RtLogFormat::row(sampleValues(i), t, SETUP_VALUES(), t, IMU_VALUES(), t).toUtf8();
    }
    return text;
}

void BM_RowWriter(benchmark::State &state)
{
    // Declared before kelb and plain, so it is destroyed after them and the folder outlasts both
    // open files.
    QTemporaryDir dir;
    KelbInterface kelb;
    kelb.setSkipTestNotice(true);
    if (!kelb.openRtLogFile(dir.path(), QStringLiteral("bench-"))) {
        state.SkipWithError("could not open the log");
        return;
    }
    // Formatted ahead of the timing: the plain side then pays only for write and flush, while
    // formatting counts towards the writer.
    QList<QByteArray> lines;
    for (int i = 0; i < kRowsPerRound; ++i) {
        const QDateTime t = QDateTime::currentDateTime();
        lines << RtLogFormat::row(sampleValues(i), t, SETUP_VALUES(), t, IMU_VALUES(), t).toUtf8();
    }
    QFile plain(dir.filePath(QStringLiteral("plain.csv")));
    if (!plain.open(QIODevice::WriteOnly)) {
        state.SkipWithError("could not open the plain file");
        return;
    }

    double writerNs = 0;
    double plainNs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < kRowsPerRound; ++i) {
            // Directly connected slots run inside the emit, so their work falls within the
            // measured time. Building the sample is timed as well.
            emit kelb.commands()->valuesReceived(sampleValues(i), 0xffffffff);
        }
        writerNs += double(t.nsecsElapsed());
        t.restart();
        for (const QByteArray &line : std::as_const(lines)) {
            plain.write(line);
            plain.flush();
        }
        plainNs += double(t.nsecsElapsed());
    }
    kelb.closeRtLogFile();
    state.counters["ratio"] = writerNs / plainNs;
    // The rate uses the time of the whole loop, plain writes included, so it is lower than the
    // writer's own rate.
    state.counters["rows"]
        = benchmark::Counter(double(state.iterations()) * kRowsPerRound, benchmark::Counter::kIsRate);
}

void BM_LoadRtLog(benchmark::State &state)
{
    const QByteArray text = logText(int(state.range(0)));
    KelbInterface kelb;
    kelb.setSkipTestNotice(true);
    double readerNs = 0;
    double splitNs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        kelb.loadRtLogFile(text);
        readerNs += double(t.nsecsElapsed());
        // The header must not count as a row, and each load must replace the previous one: if rows
        // were appended, the second pass would find 200,000 and stop here.
        if (kelb.getRtLogData().size() != state.range(0)) {
            state.SkipWithError("rows lost");
            return;
        }
        t.restart();
        qsizetype cells = 0;
        for (const QByteArray &line : text.split('\n')) {
            cells += line.split(';').size();
        }
        // Keeps the cell count in use, so the compiler can't drop the splitting being timed.
        benchmark::DoNotOptimize(cells);
        splitNs += double(t.nsecsElapsed());
    }
    state.counters["ratio"] = readerNs / splitNs;
    state.counters["MB"] = double(text.size()) / 1e6;
}

} // namespace

BENCHMARK(BM_RowWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadRtLog)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    return runBenchmarksWithApp(argc, argv);
}
