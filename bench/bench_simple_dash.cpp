// The riding dash at 10 values a second: CPU per second of the "large" shape
// at 1920 x 1080 with the "graph wall" look, drawn offscreen by the software
// renderer, against the same values taken by a hidden dash (what the figures
// alone cost). All run in this process, one after the other; the same drawn
// dash with calm mode off shows what the calm fades add.
#include "benchmain.h"
#include "qmlui.h"
#include "registerqmltypes.h"
#include "utility.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtQuick/QSGRendererInterface>

#include <sys/resource.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kSimpleDashSeconds = 6;

double simpleDashCpuSeconds()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec)
        + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// Lets the event loop run as the program's own does: sleeping between events,
// so the CPU counted is what the dash costs.
void simpleDashIdle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

const char *const kSimpleDashQml = R"QML(
import QtQuick
import "qrc:/mobile/simple"
import "qrc:/mobile/simple/DashLayout.js" as DashLayout

Item {
    id: root
    property bool drawn: true
    property real t: 0
    width: 1920
    height: 1080
    SimpleDash {
        id: dash
        objectName: "dash"
        anchors.fill: parent
        visible: root.drawn
        autoDemo: false
        layoutOverride: DashLayout.candidates("large", dash.widgetsFor(12))[2].layout
    }
    // One reading as the controller sends it, from the demo ride's loop.
    function feed() {
        t = (Math.round(t * 10) + 1) % 600 / 10
        dash.showValues(dash.demoRide.at(t), false)
    }
}
)QML";

struct SimpleDashRun
{
    double coreShare = 0;
    double framesPerSecond = 0;
};

struct SimpleDashFigures
{
    SimpleDashRun drawn;
    SimpleDashRun hidden;
    SimpleDashRun calmOff;
};

SimpleDashFigures &simpleDashFigures()
{
    static SimpleDashFigures figures;
    return figures;
}

// CPU seconds per wall second while the dash takes 10 values a second, and
// the frames the window drew meanwhile.
SimpleDashRun runSimpleDash(bool drawn, bool calm)
{
    static Utility utility;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.rootContext()->setContextProperty(QStringLiteral("Utility"), &utility);
    QQmlComponent component(&engine);
    component.setData(kSimpleDashQml, QUrl(QStringLiteral("qrc:/bench/SimpleDashBench.qml")));
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return {-1, 0};
    }
    root->setProperty("drawn", drawn);
    // Calm mode is a stored choice: put back what was there.
    QObject *dash = root->findChild<QObject *>(QStringLiteral("dash"));
    if (!dash) {
        return {-1, 0};
    }
    const QVariant calmWas = dash->property("calm");
    dash->setProperty("calm", calm);
    QQuickWindow window;
    root->setParentItem(window.contentItem());
    window.resize(1920, 1080);
    window.show();

    QTimer values;
    values.setInterval(100);
    QQuickItem *item = root.get();
    QObject::connect(&values, &QTimer::timeout, item, [item]() { QMetaObject::invokeMethod(item, "feed"); });
    // A second of warm-up fills the graphs' histories part way.
    values.start();
    simpleDashIdle(1000);

    int frames = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&frames]() { ++frames; });
    const double cpuBefore = simpleDashCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    simpleDashIdle(kSimpleDashSeconds * 1000);
    const double cpu = simpleDashCpuSeconds() - cpuBefore;
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    values.stop();
    dash->setProperty("calm", calmWas);
    root.reset();
    return {cpu / seconds, frames / seconds};
}

void BM_SimpleDashDrawn(benchmark::State &state)
{
    for (auto _ : state) {
        simpleDashFigures().drawn = runSimpleDash(true, true);
        state.SetIterationTime(kSimpleDashSeconds);
    }
    state.counters["core_share"] = simpleDashFigures().drawn.coreShare;
}
BENCHMARK(BM_SimpleDashDrawn)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_SimpleDashHidden(benchmark::State &state)
{
    for (auto _ : state) {
        simpleDashFigures().hidden = runSimpleDash(false, true);
        state.SetIterationTime(kSimpleDashSeconds);
    }
    state.counters["core_share"] = simpleDashFigures().hidden.coreShare;
}
BENCHMARK(BM_SimpleDashHidden)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_SimpleDashCalmOff(benchmark::State &state)
{
    for (auto _ : state) {
        simpleDashFigures().calmOff = runSimpleDash(true, false);
        state.SetIterationTime(kSimpleDashSeconds);
    }
    state.counters["core_share"] = simpleDashFigures().calmOff.coreShare;
}
BENCHMARK(BM_SimpleDashCalmOff)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    registerQmlTypes();
    QmlUi::registerInterfaceSingletons();
    return runBenchmarksWithApp<QGuiApplication>(argc, argv, []() {
        const SimpleDashFigures &f = simpleDashFigures();
        std::printf("simple dash, large shape, graph wall, 10 values/s, software renderer offscreen:\n"
                    "  drawn     %.3f of one core, %.1f frames/s (aim: at most 0.25)\n"
                    "  hidden    %.3f of one core, %.1f frames/s (reference: the same values, nothing drawn)\n"
                    "  ratio     %.2f\n"
                    "  calm off  %.3f of one core, %.1f frames/s (drawn, without the calm fades)\n",
                    f.drawn.coreShare, f.drawn.framesPerSecond, f.hidden.coreShare, f.hidden.framesPerSecond,
                    f.hidden.coreShare > 0 ? f.drawn.coreShare / f.hidden.coreShare : 0.0, f.calmOff.coreShare,
                    f.calmOff.framesPerSecond);
    });
}
