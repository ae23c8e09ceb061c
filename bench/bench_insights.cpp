// The log half of gathering a tuning-insights payload: read a CSV log of this
// machine, count its rows, keep the rows the row limit picks and build the
// log block, against a bare line-by-line read of the same file in the same
// run (what any reader of the file pays at least).
//
// Figures: the time of each, their ratio (aim: log half / bare read ≤ 3), and
// the peak resident memory each run added (aim: the same for 100k and 1M rows,
// as only the picked rows are held).
// Run:
//   build/bench/bench_insights --benchmark_counters_tabular=true
// FW_BENCH_INSIGHTS_ROWS replaces the 1,000,000 rows of the large log.
#include "benchmain.h"
#include "datatypes.h"
#include "insightsgather.h"
#include "insightspayload.h"
#include "procstatus.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QMap>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kColumns = 80;
constexpr int kMaxRows = 200;

QTemporaryDir *gDir = nullptr;
QMap<qint64, double> gRatio;
QMap<qint64, double> gPeakKb;
QMap<qint64, double> gBarePeakKb;

// Resets the peak resident size, so the next reading is this step's own.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) {
        f.write("5");
    }
}

// A realtime log with 80 columns, a third of them allowlisted.
QString logFile(qint64 rows)
{
    const QString path = gDir->filePath(QStringLiteral("log-%1.csv").arg(rows));
    if (QFile::exists(path)) {
        return path;
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        return QString();
    }
    const QStringList &allowed = insightsLogColumnAllowlist();
    QStringList header;
    for (int c = 0; c < kColumns; c++) {
        const QString key
            = c % 3 == 0 && c / 3 < allowed.size() ? allowed.at(c / 3) : QStringLiteral("other_%1").arg(c);
        header.append(QStringLiteral("%1:%1:u:2:0:0").arg(key));
    }
    f.write(header.join(QLatin1Char(';')).toUtf8() + '\n');
    QByteArray line;
    for (qint64 r = 0; r < rows; r++) {
        line.clear();
        for (int c = 0; c < kColumns; c++) {
            line.append(QByteArray::number((r + c) % 1000));
            line.append(c + 1 < kColumns ? ';' : '\n');
        }
        f.write(line);
    }
    return path;
}

qint64 rowsOf(const benchmark::State &state)
{
    return state.range(0) > 0 ? state.range(0) : qEnvironmentVariableIntValue("FW_BENCH_INSIGHTS_ROWS");
}

void BM_LogHalfOfGathering(benchmark::State &state)
{
    const qint64 rows = rowsOf(state) > 0 ? rowsOf(state) : 1000000;
    const QString path = logFile(rows);
    if (path.isEmpty()) {
        state.SkipWithError("could not write the log");
        return;
    }
    double gatherNs = 0;
    double bareNs = 0;
    double peakKb = 0;
    double barePeakKb = 0;
    for (auto _ : state) {
        resetPeak();
        double before = double(benchstatus::statusKb("VmHWM"));
        QElapsedTimer t;
        t.start();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("could not open the log");
            return;
        }
        char buffer[4096];
        qint64 lines = 0;
        while (file.readLine(buffer, sizeof buffer) > 0) {
            lines++;
        }
        benchmark::DoNotOptimize(lines);
        bareNs += double(t.nsecsElapsed());
        barePeakKb = std::max(barePeakKb, double(benchstatus::statusKb("VmHWM")) - before);

        resetPeak();
        before = double(benchstatus::statusKb("VmHWM"));
        t.restart();
        InsightsGather gather(nullptr);
        InsightsGather::LogSource source;
        source.path = path;
        source.maxRows = kMaxRows;
        InsightsGather::Log log;
        QString error;
        if (!gather.readLog(source, &log, &error)) {
            state.SkipWithError("the log could not be read");
            return;
        }
        const QJsonObject payload
            = buildInsightsPayload({}, {}, MC_VALUES(), log.header, log.rows, kMaxRows, QString(), log.rowsTotal);
        benchmark::DoNotOptimize(payload);
        gatherNs += double(t.nsecsElapsed());
        peakKb = std::max(peakKb, double(benchstatus::statusKb("VmHWM")) - before);
        if (log.rowsTotal != rows || log.rows.size() != std::min<qint64>(rows, kMaxRows)) {
            state.SkipWithError("rows lost");
            return;
        }
    }
    state.counters["ratio"] = gatherNs / bareNs;
    state.counters["gather_ms"] = gatherNs / 1e6 / double(state.iterations());
    state.counters["bare_ms"] = bareNs / 1e6 / double(state.iterations());
    state.counters["peak_kB"] = peakKb;
    state.counters["bare_peak_kB"] = barePeakKb;
    gRatio[rows] = gatherNs / bareNs;
    gPeakKb[rows] = peakKb;
    gBarePeakKb[rows] = barePeakKb;
}

} // namespace

BENCHMARK(BM_LogHalfOfGathering)->Arg(100000)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    gDir = &dir;
    return runBenchmarksWithApp(argc, argv, []() {
        for (auto it = gRatio.cbegin(); it != gRatio.cend(); ++it) {
            std::printf("%lld rows x %d columns: log half %.2f x the bare line read (aim <= 3); peak memory added "
                        "%.0f kB (bare read %.0f kB)\n",
                        static_cast<long long>(it.key()), kColumns, it.value(), gPeakKb.value(it.key()),
                        gBarePeakKb.value(it.key()));
        }
    });
}
