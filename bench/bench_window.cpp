// Starting the desktop window as `fernwick-tool --screenshot FILE` does, in a
// fresh process with fresh settings, against a bare QMainWindow program (this
// one, run with --bare-window) that keeps the same waits: half a second after
// showing, then 300 ms, then the window is grabbed and saved as PNG.
// "x_wall" is the tool's wall time over the bare program's, "x_memory" its
// peak resident set over the bare program's.
// Run:
//   build/bench/bench_window --benchmark_counters_tabular=true
#include "benchmain.h"
#include "childrun.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using benchchild::ChildRun;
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
        QDeadlineTimer wait(300);
        while (!wait.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, int(wait.remainingTime()));
        }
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
    double toolS = 0;
    double bareS = 0;
    double toolKb = 0;
    double bareKb = 0;
    for (auto _ : state) {
        const ChildRun tool = runChild(FW_TOOL_PATH, {"--screenshot", home + "/tool.png"}, env);
        const ChildRun bare = runChild(self, {"--bare-window", home + "/bare.png"}, env);
        if (!tool.ok || !bare.ok || !QFile::exists(dir.filePath(QStringLiteral("tool.png")))) {
            state.SkipWithError("a window program failed");
            return;
        }
        toolS += tool.seconds;
        bareS += bare.seconds;
        toolKb = std::max(toolKb, tool.maxRssKb);
        bareKb = std::max(bareKb, bare.maxRssKb);
    }
    const double n = double(state.iterations());
    state.counters["tool_s"] = toolS / n;
    state.counters["bare_s"] = bareS / n;
    state.counters["x_wall"] = toolS / bareS;
    state.counters["tool_MB"] = toolKb / 1024.0;
    state.counters["bare_MB"] = bareKb / 1024.0;
    state.counters["x_memory"] = toolKb / bareKb;
}

}

BENCHMARK(BM_WindowStart)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--bare-window") == 0) {
        return bareWindow(argc, argv);
    }
    return runBenchmarksWithApp(argc, argv);
}
