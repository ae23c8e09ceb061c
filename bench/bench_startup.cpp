// Headless start-up as a user meets it, each run a fresh process with fresh
// settings: `fernwick-tool --version` against a bare QCoreApplication program
// (bench_startup_bare, which only prints one line), and
// `fernwick-tool --getMcConf` against the simulated controller, held against
// the same bare program's memory. Each side runs three times; the counters
// give the minimum and the median of the three, the ratios ("x_") are of the
// medians (and of the minima, "_min"), and "libs" counts the shared objects
// the dynamic loader opened (LD_DEBUG=files), libraries loaded on demand
// included. Each run is started by bench_measure, a small process of its own,
// so its memory is its own and not counted from this process's.
// Run:
//   build/bench/bench_startup --benchmark_counters_tabular=true
#include "benchmain.h"
#include "childrun.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

using benchchild::ChildRun;
using benchchild::runChild;

constexpr int kRuns = 3;

// The shared objects one run opened, as the dynamic loader reports them.
int loadedLibraries(const QByteArray &program, const QList<QByteArray> &args, QList<QByteArray> env, const QString &dir)
{
    const QString log = dir + QStringLiteral("/ld.log");
    env.append("LD_DEBUG=files");
    if (!runChild(program, args, env, QFile::encodeName(log)).ok) {
        return -1;
    }
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    static const QRegularExpression opened(QStringLiteral("\\bfile=(\\S+) \\[0\\];  (needed|dynamically loaded)"));
    QSet<QString> names;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = opened.match(line);
        if (m.hasMatch()) {
            names.insert(m.captured(1).section(QLatin1Char('/'), -1));
        }
    }
    return int(names.size());
}

struct Figures
{
    double minS = 0;
    double medianS = 0;
    double minKb = 0;
    double medianKb = 0;
};

Figures figuresOf(std::vector<ChildRun> runs)
{
    Figures f;
    std::sort(runs.begin(), runs.end(), [](const ChildRun &a, const ChildRun &b) { return a.seconds < b.seconds; });
    f.minS = runs.front().seconds;
    f.medianS = runs[runs.size() / 2].seconds;
    std::sort(runs.begin(), runs.end(), [](const ChildRun &a, const ChildRun &b) { return a.maxRssKb < b.maxRssKb; });
    f.minKb = runs.front().maxRssKb;
    f.medianKb = runs[runs.size() / 2].maxRssKb;
    return f;
}

// A fresh home for each benchmark: settings, data and cache of their own.
QList<QByteArray> freshHome(const QTemporaryDir &dir)
{
    const QByteArray home = QFile::encodeName(dir.path());
    return {"QT_QPA_PLATFORM=offscreen",           "HOME=" + home,
            "XDG_CONFIG_HOME=" + home + "/config", "XDG_DATA_HOME=" + home + "/data",
            "XDG_CACHE_HOME=" + home + "/cache",   "XDG_RUNTIME_DIR=" + home};
}

// The bare program three times: the reference of both benchmarks.
bool runBare(const QList<QByteArray> &env, Figures *bare)
{
    std::vector<ChildRun> runs;
    for (int i = 0; i < kRuns; ++i) {
        runs.push_back(runChild(FW_BARE_PATH, {"--version"}, env));
        if (!runs.back().ok) {
            return false;
        }
    }
    *bare = figuresOf(runs);
    return true;
}

void report(benchmark::State &state, const Figures &tool, const Figures &bare, int toolLibs, int bareLibs)
{
    state.counters["tool_ms"] = tool.medianS * 1e3;
    state.counters["tool_ms_min"] = tool.minS * 1e3;
    state.counters["bare_ms"] = bare.medianS * 1e3;
    state.counters["bare_ms_min"] = bare.minS * 1e3;
    state.counters["x_wall"] = tool.medianS / bare.medianS;
    state.counters["x_wall_min"] = tool.minS / bare.minS;
    state.counters["tool_MB"] = tool.medianKb / 1024.0;
    state.counters["tool_MB_min"] = tool.minKb / 1024.0;
    state.counters["bare_MB"] = bare.medianKb / 1024.0;
    state.counters["bare_MB_min"] = bare.minKb / 1024.0;
    state.counters["x_memory"] = tool.medianKb / bare.medianKb;
    state.counters["x_memory_min"] = tool.minKb / bare.minKb;
    state.counters["tool_libs"] = toolLibs;
    state.counters["bare_libs"] = bareLibs;
}

void BM_Version(benchmark::State &state)
{
    QTemporaryDir dir;
    const QList<QByteArray> env = freshHome(dir);
    for (auto _ : state) {
        std::vector<ChildRun> runs;
        Figures bare;
        // Alternating, so that a busy moment of the machine falls on both.
        for (int i = 0; i < kRuns; ++i) {
            runs.push_back(runChild(FW_TOOL_PATH, {"--version"}, env));
            if (!runs.back().ok) {
                state.SkipWithError("fernwick-tool --version failed");
                return;
            }
        }
        if (!runBare(env, &bare)) {
            state.SkipWithError("the bare program failed");
            return;
        }
        report(state, figuresOf(runs), bare, loadedLibraries(FW_TOOL_PATH, {"--version"}, env, dir.path()),
               loadedLibraries(FW_BARE_PATH, {"--version"}, env, dir.path()));
    }
}

void BM_GetMcConf(benchmark::State &state)
{
    QTemporaryDir dir;
    const QList<QByteArray> env = freshHome(dir);
    QProcess peer;
    peer.start(QStringLiteral(FW_SIM_PEER_PATH), {"--no-pty", "--data-dir", dir.filePath(QStringLiteral("sim"))});
    int port = 0;
    while (peer.waitForStarted() && port == 0 && peer.waitForReadyRead(10000)) {
        while (peer.canReadLine()) {
            const QByteArray line = peer.readLine().trimmed();
            if (line.startsWith("PORT ")) {
                port = line.mid(5).toInt();
            }
        }
    }
    if (port == 0) {
        state.SkipWithError("the simulated controller did not start");
        return;
    }
    const QByteArray conf = QFile::encodeName(dir.filePath(QStringLiteral("mc.xml")));
    const QList<QByteArray> args = {"--kelbTcp", "127.0.0.1:" + QByteArray::number(port), "--getMcConf", conf};
    for (auto _ : state) {
        std::vector<ChildRun> runs;
        for (int i = 0; i < kRuns; ++i) {
            QFile::remove(QFile::decodeName(conf));
            runs.push_back(runChild(FW_TOOL_PATH, args, env));
            if (!runs.back().ok || !QFile::exists(QFile::decodeName(conf))) {
                state.SkipWithError("fernwick-tool --getMcConf failed");
                return;
            }
        }
        Figures bare;
        if (!runBare(env, &bare)) {
            state.SkipWithError("the bare program failed");
            return;
        }
        report(state, figuresOf(runs), bare, loadedLibraries(FW_TOOL_PATH, args, env, dir.path()),
               loadedLibraries(FW_BARE_PATH, {"--version"}, env, dir.path()));
    }
    peer.terminate();
    peer.waitForFinished();
}

} // namespace

BENCHMARK(BM_Version)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GetMcConf)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    return runBenchmarksWithApp(argc, argv);
}
