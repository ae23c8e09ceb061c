// Opening a one-hour 10 Hz realtime log (36,000 rows, positions in columns 48
// to 55, written by make_rtlog.py) in the log analysis model, then its
// statistics rows and ride figures, next to the plain python3 reference doing
// the same with the same rules ("speedup" = reference time / engine time).
// "engine_x_file" is the memory the model keeps for the log (rows, selection,
// track, row times) over the file size, without the samples the connection
// object keeps; "load_peak_MB" is the whole load's peak resident growth.
// Run:
//   build/bench/bench_loganalysis --benchmark_counters_tabular=true
#include "benchmain.h"
#include "kelbinterface.h"
#include "loganalysismodel.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <malloc.h>

namespace {

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// Resident set figures of this process in kB ("VmHWM", "VmRSS").
qint64 statusKb(const QByteArray &key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key + ':')) {
            return line.mid(key.size() + 1).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) {
        f.write("5");
    }
}

bool runPython(const QStringList &args, QByteArray *out = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("python3"), args);
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        return false;
    }
    if (out) {
        *out = p.readAllStandardOutput();
    }
    return true;
}

void BM_OpenRealtimeLog(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("ride.csv"));
    if (!runPython({QStringLiteral(FW_BENCH_DIR "/make_rtlog.py"), log, QStringLiteral("--rows"),
                    QString::number(state.range(0))})) {
        state.SkipWithError("make_rtlog.py failed (is python3 installed?)");
        return;
    }
    const double fileBytes = double(QFileInfo(log).size());

    KelbInterface kelb;
    kelb.setSkipTestNotice(true);
    double engineNs = 0;
    double referenceNs = 0;
    double engineBytes = 0;
    double peakKb = 0;
    for (auto _ : state) {
        LogAnalysisModel model;
        model.setKelb(&kelb,
                      {[&kelb](const QByteArray &text) { return kelb.loadRtLogFile(text); },
                       [&kelb] { return kelb.getRtLogData(); }});
        kelb.loadRtLogFile(QByteArray()); // start from nothing held
        const size_t before = heapInUse();
        const qint64 rssBefore = statusKb("VmRSS");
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
        peakKb = double(statusKb("VmHWM") - rssBefore);
        kelb.loadRtLogFile(QByteArray());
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

} // namespace

BENCHMARK(BM_OpenRealtimeLog)->Arg(36000)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char **argv)
{
    return runBenchmarksWithApp(argc, argv);
}
