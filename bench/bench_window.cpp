// Starting the desktop window as `fernwick-tool --screenshot FILE` does, in a
// fresh process with fresh settings, against a bare QMainWindow program (this
// one, run with --bare-window) that keeps the same waits: half a second after
// showing, then 300 ms, then the window is grabbed and saved as PNG.
// "x_wall" is the tool's wall time over the bare program's, "x_cpu" its CPU
// time (user and system) over the bare program's, "x_memory" its peak
// resident set over the bare program's (aims: 1.3, 4 and 2.5). The two run
// alternately, five times each; the figures are medians.
// Run:
//   build/bench/bench_window --benchmark_counters_tabular=true
#include "benchmain.h"
#include "childrun.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using benchchild::ChildRun;
using benchchild::medianOf;
using benchchild::runChild;

// The bare program's side: the same waits as the tool's screenshot, nothing else.
int bareWindow(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.show();
    const QString file = QString::fromLocal8Bit(argv[2]);
    int code = 1;
    QTimer::singleShot(500, &window, [&]() {
        // Slept in an event loop, as the tool waits: processEvents returns at
        // once when nothing is pending, and a loop of it would only spin.
        QEventLoop wait;
        QTimer::singleShot(300, &wait, &QEventLoop::quit);
        wait.exec();
        code = window.grab().save(file, "PNG") ? 0 : 1;
        QCoreApplication::quit();
    });
    app.exec();
    return code;
}

void BM_WindowStart(benchmark::State &state)
{
    QTemporaryDir dir;
    const QByteArray home = QFile::encodeName(dir.path());
    const QList<QByteArray> env = {"QT_QPA_PLATFORM=offscreen",           "HOME=" + home,
                                   "XDG_CONFIG_HOME=" + home + "/config", "XDG_DATA_HOME=" + home + "/data",
                                   "XDG_CACHE_HOME=" + home + "/cache",   "XDG_RUNTIME_DIR=" + home};
    const QByteArray self = QFile::encodeName(QCoreApplication::applicationFilePath());
    {
        // A user's window starts with the introduction done: on fresh
        // settings a --screenshot run ends without a picture.
        QSettings seed(dir.filePath(QStringLiteral("config/Fernwick/Fernwick Tool.conf")), QSettings::IniFormat);
        seed.setValue(QStringLiteral("intro_done"), true);
        seed.setValue(QStringLiteral("introVersion"), 1);
        seed.sync();
    }
    std::vector<ChildRun> tools;
    std::vector<ChildRun> bares;
    for (auto _ : state) {
        tools.push_back(runChild(FW_TOOL_PATH, {"--screenshot", home + "/tool.png"}, env));
        bares.push_back(runChild(self, {"--bare-window", home + "/bare.png"}, env));
        if (!tools.back().ok || !bares.back().ok || !QFile::exists(dir.filePath(QStringLiteral("tool.png")))) {
            state.SkipWithError("a window program failed");
            return;
        }
    }
    state.counters["tool_s"] = medianOf(tools, &ChildRun::seconds);
    state.counters["bare_s"] = medianOf(bares, &ChildRun::seconds);
    state.counters["x_wall"] = medianOf(tools, &ChildRun::seconds) / medianOf(bares, &ChildRun::seconds);
    state.counters["tool_cpu_s"] = medianOf(tools, &ChildRun::cpuSeconds);
    state.counters["bare_cpu_s"] = medianOf(bares, &ChildRun::cpuSeconds);
    state.counters["x_cpu"] = medianOf(tools, &ChildRun::cpuSeconds) / medianOf(bares, &ChildRun::cpuSeconds);
    state.counters["tool_MB"] = medianOf(tools, &ChildRun::maxRssKb) / 1024.0;
    state.counters["bare_MB"] = medianOf(bares, &ChildRun::maxRssKb) / 1024.0;
    state.counters["x_memory"] = medianOf(tools, &ChildRun::maxRssKb) / medianOf(bares, &ChildRun::maxRssKb);
}

}

BENCHMARK(BM_WindowStart)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--bare-window") == 0) {
        return bareWindow(argc, argv);
    }
    return runBenchmarksWithApp(argc, argv);
}
