// One realtime tick: a sample appended to full histories, the four time plots
// rebuilt and the visible one replotted offscreen, on the realtime page and
// on bare QCustomPlots given the same data calls. The page should stay within
// 1.25 times the bare plots with "plot_line_width" unset, and within 5 times
// at the preferences' default width of 4 ("x_bare": page tick over bare tick,
// both timed by the wall clock in this run; the bare plot is laid out to the
// size of the page's plot).
// Run:
//   QT_QPA_PLATFORM=offscreen build/bench/bench_rtdata --benchmark_counters_tabular=true
#include "datatypes.h"
#include "deferredplot.h"
#include "pagertdata.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <qcustomplot.h>

#include <benchmark/benchmark.h>

namespace {

MC_VALUES sample(int i)
{
    MC_VALUES v;
    v.temp_mos = 40 + (i % 17);
    v.temp_mos_1 = 41 + (i % 13);
    v.temp_mos_2 = 42 + (i % 11);
    v.temp_mos_3 = 43 + (i % 7);
    v.temp_motor = 50 + (i % 19);
    v.current_in = (i % 50) - 10;
    v.current_motor = (i % 70) - 20;
    v.duty_now = (i % 100) / 100.0;
    v.rpm = 1000 + (i % 300) * 10;
    v.id = (i % 9) - 4;
    v.iq = (i % 23) - 10;
    v.vd = (i % 5);
    v.vq = (i % 31);
    return v;
}

void setWidth(int w)
{
    QSettings s;
    if (w <= 0) {
        s.remove(QStringLiteral("plot_line_width"));
    } else {
        s.setValue(QStringLiteral("plot_line_width"), double(w));
    }
}

constexpr QSize kPageSize(1000, 700);

// Seconds per bare tick of the run, for the page's ratio.
double gBareTickS = 0;

// The size the page lays its current plot out to; the bare plot paints the
// same area, since filling and showing the buffers grow with it.
QSize pagePlotSize()
{
    static QSize size;
    if (size.isEmpty()) {
        PageRtData page;
        page.resize(kPageSize);
        page.show();
        QCoreApplication::processEvents();
        size = page.currentPlot()->size();
    }
    return size;
}

void BM_PageTick(benchmark::State &state)
{
    setWidth(int(state.range(0)));
    PageRtData page;
    page.resize(kPageSize);
    page.show();
    QCoreApplication::processEvents();
    int i = 0;
    for (; i < 500; ++i) {
        QMetaObject::invokeMethod(&page, "valuesReceived", Q_ARG(MC_VALUES, sample(i)), Q_ARG(unsigned int, 0u));
    }
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        QMetaObject::invokeMethod(&page, "valuesReceived", Q_ARG(MC_VALUES, sample(i++)), Q_ARG(unsigned int, 0u));
        QMetaObject::invokeMethod(&page, "timerSlot");
        page.currentPlot()->replot(QCustomPlot::rpImmediateRefresh);
    }
    const double tickS = double(timer.nsecsElapsed()) / 1e9 / double(state.iterations());
    state.counters["bare_ms"] = gBareTickS * 1e3;
    state.counters["x_bare"] = gBareTickS > 0 ? tickS / gBareTickS : 0.0;
}

// The same data calls on plain plots and graphs of the library.
void BM_BareTick(benchmark::State &state)
{
    setWidth(0);
    QWidget window;
    window.resize(kPageSize);
    auto *current = new QCustomPlot(&window);
    current->resize(pagePlotSize());
    QCustomPlot temp;
    QCustomPlot rpm;
    QCustomPlot foc;
    for (int g = 0; g < 3; ++g) {
        current->addGraph(current->xAxis, g == 2 ? current->yAxis2 : current->yAxis);
    }
    // Styled as the page styles its plots: labels, a second axis and a legend.
    current->xAxis->setLabel(QStringLiteral("Seconds (s)"));
    current->yAxis->setLabel(QStringLiteral("Ampere (A)"));
    current->yAxis2->setLabel(QStringLiteral("Duty Cycle"));
    current->yAxis2->setVisible(true);
    current->legend->setVisible(true);
    for (int g = 0; g < 3; ++g) {
        current->graph(g)->setName(QStringLiteral("Graph %1").arg(g));
    }
    rpm.addGraph();
    for (int g = 0; g < 4; ++g) {
        foc.addGraph();
    }
    window.show();
    QCoreApplication::processEvents();
    QVector<double> t;
    QVector<double> s[13];
    int i = 0;
    auto append = [&](int k) {
        const MC_VALUES v = sample(k);
        const double vals[13]
            = {v.temp_mos, v.temp_mos_1, v.temp_mos_2, v.temp_mos_3, v.temp_motor, v.current_in, v.current_motor,
               v.id,       v.iq,         v.duty_now,   v.rpm,        v.vd,         v.vq};
        for (int j = 0; j < 13; ++j) {
            s[j].append(vals[j]);
            if (s[j].size() > 500) {
                s[j].remove(0);
            }
        }
        t.append(t.isEmpty() ? 1.0 : t.last() + 0.02);
        if (t.size() > 500) {
            t.remove(0);
        }
    };
    for (; i < 500; ++i) {
        append(i);
    }
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        append(i++);
        current->graph(0)->setData(t, s[5]);
        current->graph(1)->setData(t, s[6]);
        current->graph(2)->setData(t, s[9]);
        temp.clearGraphs();
        for (int g = 0; g < 5; ++g) {
            temp.addGraph()->setData(t, s[g]);
        }
        rpm.graph(0)->setData(t, s[10]);
        for (int g = 0; g < 4; ++g) {
            foc.graph(g)->setData(t, s[7 + (g == 1 ? 1 : g == 2 ? 4 : g == 3 ? 5 : 0)]);
        }
        for (QCustomPlot *p : {current, &temp, &rpm, &foc}) {
            p->rescaleAxes();
        }
        current->replot(QCustomPlot::rpImmediateRefresh);
    }
    gBareTickS = double(timer.nsecsElapsed()) / 1e9 / double(state.iterations());
}

}

BENCHMARK(BM_BareTick)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PageTick)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond)->MinTime(1.0);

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
    QCoreApplication::setOrganizationName(QStringLiteral("Fernwick"));
    QCoreApplication::setApplicationName(QStringLiteral("Fernwick Tool Bench"));
    QTemporaryDir settingsDir;
    if (!settingsDir.isValid()) {
        return 1;
    }
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
