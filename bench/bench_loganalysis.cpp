// Opening a one-hour 10 Hz realtime log (36,000 rows, positions in columns 48
// to 55, written by make_rtlog.py) in the log engine, two ways.
//
// BM_OpenRealtimeLog, warm: the model in this process opens the log and
// computes its statistics rows and ride figures, next to the plain python3
// reference doing the same with the same rules ("speedup" = reference time /
// engine time). "engine_x_file" is the memory the model keeps for the log
// (rows, selection, track, row times) over the file size; "load_peak_MB" is
// the load's peak resident growth.
//
// BM_ColdOpen, as a user opens a log: a fresh process of the log engine
// (loganalysis_open, Qt Core only) opens the log as the model does and
// computes the statistics table, timed whole, against a fresh
// python3 doing what a user would write for the same 14 statistics, a plain
// csv.reader with float() on every cell (loganalysis_csv.py; "x_csv", checked
// to give the same values), and a fresh python3 reading it with pandas and
// taking min, max and mean of every column ("x_pandas", when pandas is
// installed). The three run alternately, five times; the figures are medians.
// "peak_x_file" is the fresh process's peak resident growth during the open
// over the file size.
// Run:
//   build/bench/bench_loganalysis --benchmark_counters_tabular=true
#include "benchmain.h"
#include "benchmedian.h"
#include "loganalysismodel.h"
#include "procstatus.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <malloc.h>

namespace {

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) {
        f.write("5");
    }
}

bool runProgram(const QString &program, const QStringList &args, QByteArray *out = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        return false;
    }
    if (out) {
        *out = p.readAllStandardOutput();
    }
    return true;
}

// The system's own python3 where there is one, as a user of the system runs
// it (and where its pandas package lives); else the first on the path.
bool runPython(const QStringList &args, QByteArray *out = nullptr)
{
    static const QString python = QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable()
        ? QStringLiteral("/usr/bin/python3")
        : QStringLiteral("python3");
    return runProgram(python, args, out);
}

// Writes the one-hour log into dir; its path, or empty when python3 failed.
QString makeLog(const QTemporaryDir &dir, qint64 rows)
{
    const QString log = dir.filePath(QStringLiteral("ride.csv"));
    if (!runPython(
            {QStringLiteral(FW_BENCH_DIR "/make_rtlog.py"), log, QStringLiteral("--rows"), QString::number(rows)})) {
        return QString();
    }
    return log;
}

void BM_OpenRealtimeLog(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString log = makeLog(dir, state.range(0));
    if (log.isEmpty()) {
        state.SkipWithError("make_rtlog.py failed (is python3 installed?)");
        return;
    }
    const double fileBytes = double(QFileInfo(log).size());

    double engineNs = 0;
    double referenceNs = 0;
    double engineBytes = 0;
    double peakKb = 0;
    for (auto _ : state) {
        LogAnalysisModel model;
        const size_t before = heapInUse();
        const qint64 rssBefore = benchstatus::statusKb("VmRSS");
        resetPeak();
        QElapsedTimer t;
        t.start();
        if (!model.openFile(log)) {
            state.SkipWithError("the model did not open the log");
            return;
        }
        benchmark::DoNotOptimize(model.statRows());
        benchmark::DoNotOptimize(model.rideStats());
        engineNs += double(t.nsecsElapsed());
        peakKb = double(benchstatus::statusKb("VmHWM") - rssBefore);
        engineBytes = double(heapInUse()) - double(before);
        if (model.sampleCount() != state.range(0)) {
            state.SkipWithError("rows lost");
            return;
        }

        t.restart();
        if (!runPython({QStringLiteral(FW_BENCH_DIR "/loganalysis_reference.py"), log})) {
            state.SkipWithError("the reference failed");
            return;
        }
        referenceNs += double(t.nsecsElapsed());
    }
    state.counters["speedup"] = referenceNs / engineNs;
    state.counters["file_MB"] = fileBytes / 1e6;
    state.counters["engine_x_file"] = engineBytes / fileBytes;
    state.counters["load_peak_MB"] = peakKb / 1000.0;
}

// The statistics table as "name: value" lines, from the JSON the processes print.
QStringList statLines(const QJsonArray &rows)
{
    QStringList out;
    for (const QJsonValue &row : rows) {
        out << row.toArray().at(0).toString() + QStringLiteral(": ") + row.toArray().at(1).toString();
    }
    return out;
}

void BM_ColdOpen(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString log = makeLog(dir, state.range(0));
    if (log.isEmpty()) {
        state.SkipWithError("make_rtlog.py failed (is python3 installed?)");
        return;
    }
    const double fileBytes = double(QFileInfo(log).size());
    const bool havePandas = runPython({QStringLiteral("-c"), QStringLiteral("import pandas")});
    std::vector<double> engineMs;
    std::vector<double> csvMs;
    std::vector<double> pandasMs;
    double peakKb = 0;
    for (auto _ : state) {
        QByteArray engineOut;
        QElapsedTimer t;
        t.start();
        if (!runProgram(QStringLiteral(FW_OPEN_PATH), {log}, &engineOut)) {
            state.SkipWithError("the engine's process failed");
            return;
        }
        engineMs.push_back(double(t.nsecsElapsed()) / 1e6);

        QByteArray csvOut;
        t.restart();
        if (!runPython({QStringLiteral(FW_BENCH_DIR "/loganalysis_csv.py"), log}, &csvOut)) {
            state.SkipWithError("the csv reference failed");
            return;
        }
        csvMs.push_back(double(t.nsecsElapsed()) / 1e6);

        if (havePandas) {
            t.restart();
            if (!runPython({QStringLiteral(FW_BENCH_DIR "/loganalysis_pandas.py"), log})) {
                state.SkipWithError("the pandas reference failed");
                return;
            }
            pandasMs.push_back(double(t.nsecsElapsed()) / 1e6);
        }

        const QJsonObject engine = QJsonDocument::fromJson(engineOut).object();
        const QJsonObject csv = QJsonDocument::fromJson(csvOut).object();
        const QStringList engineStats = engine.value(QStringLiteral("stats")).toVariant().toStringList();
        if (engine.value(QStringLiteral("rows")).toInt() != csv.value(QStringLiteral("rows")).toInt()
            || engineStats != statLines(csv.value(QStringLiteral("stats")).toArray()) || engineStats.size() != 14) {
            state.SkipWithError("the engine and the csv reference disagree");
            return;
        }
        peakKb = std::max(peakKb, engine.value(QStringLiteral("peakKb")).toDouble());
    }
    state.counters["engine_ms"] = benchMedian(engineMs);
    state.counters["csv_ms"] = benchMedian(csvMs);
    state.counters["x_csv"] = benchMedian(csvMs) / benchMedian(engineMs);
    if (havePandas) {
        state.counters["pandas_ms"] = benchMedian(pandasMs);
        state.counters["x_pandas"] = benchMedian(pandasMs) / benchMedian(engineMs);
    }
    state.counters["file_MB"] = fileBytes / 1e6;
    state.counters["peak_x_file"] = peakKb * 1024.0 / fileBytes;
}

} // namespace

BENCHMARK(BM_OpenRealtimeLog)->Arg(36000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ColdOpen)->Arg(36000)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    return runBenchmarksWithApp(argc, argv);
}
