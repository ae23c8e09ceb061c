// One repaint of the log screen's default panels on a 1,000,000-row log,
// 1080 px wide, offscreen on the software renderer: the page's repaint and
// the frame that paints it, beside the envelope calls that repaint makes,
// timed alone in the same run. Aims: painting adds at most the envelope
// calls' own time (ratio <= 2), and a repaint fits the page's 30 ms
// coalescing window. Two spans: the whole log and a tenth of it.
// Run:
//   QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software build/bench/bench_mobile_logcharts
#include "benchmedian.h"
#include "loganalysismodel.h"
#include "qmlui.h"
#include "registerqmltypes.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlApplicationEngine>
#include <QtQuick/QQuickWindow>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kRows = 1000000;
constexpr int kWidth = 1080;
constexpr int kAxis = 54;
constexpr int kRuns = 7;

// A ride of kRows samples at 20 Hz with the fields a realtime log charts by
// default.
QByteArray rideLog()
{
    QByteArray text = "t_day:Time:s:3:0:1;kmh_kelb:Speed:km/h:2;erpm:ERPM::0;duty:Duty:%:1;"
                      "setup_curr_motor:Current Motors:A:2;setup_curr_battery:Current Battery:A:2;"
                      "setup_power:Power:W:0;v_in:Input Voltage:V:2;t_mosfet:Temp MOSFET:C:1;"
                      "t_motor:Temp Motor:C:1;soc:Battery Level:%:1\n";
    text.reserve(qsizetype(kRows) * 72);
    char line[256];
    for (int r = 0; r < kRows; ++r) {
        const double t = r * 0.05;
        const double s = std::sin(t * 0.01);
        const int n = std::snprintf(line, sizeof(line), "%.3f;%.2f;%d;%.1f;%.2f;%.2f;%d;%.2f;%.1f;%.1f;%.1f\n",
                                    1000.0 + t, 25.0 + 15.0 * s, int(9000 + 6000 * s), 40.0 + 30.0 * s, 20.0 + 25.0 * s,
                                    10.0 + 12.0 * s, int(500 + 600 * s), 50.0 - 0.00001 * r, 35.0 + 0.00002 * r,
                                    40.0 + 0.00003 * r, 100.0 - 0.00009 * r);
        text.append(line, n);
    }
    return text;
}

// The envelope calls one repaint makes: every charted field at the charts'
// width over the span, and the range bar's field over the whole log.
double envelopeMs(LogAnalysisModel *model, const QVariantList &panels, double t0, double t1)
{
    QElapsedTimer timer;
    timer.start();
    int firstField = -1;
    for (const QVariant &p : panels) {
        for (const QVariant &f : p.toMap().value(QStringLiteral("fields")).toList()) {
            if (firstField < 0) {
                firstField = f.toInt();
            }
            const QVariantMap env = model->envelope(f.toInt(), t0, t1, kWidth - kAxis);
            Q_UNUSED(env)
        }
    }
    const QVariantMap bar = model->envelope(firstField, model->timeMin(), model->timeMax(), kWidth - 8);
    Q_UNUSED(bar)
    return double(timer.nsecsElapsed()) / 1e6;
}

int chartPaints(QObject *page)
{
    QVariant n;
    QMetaObject::invokeMethod(page, "chartPaints", Q_RETURN_ARG(QVariant, n));
    return n.toInt();
}

// The page's repaint until every chart has painted, frames included.
double repaintMs(QObject *page, QQuickWindow *window, int charts)
{
    const int before = chartPaints(page);
    QElapsedTimer timer;
    timer.start();
    QMetaObject::invokeMethod(page, "repaintNow");
    while (chartPaints(page) < before + charts && timer.elapsed() < 10000) {
        const QImage frame = window->grabWindow();
        Q_UNUSED(frame)
        if (chartPaints(page) < before + charts) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

double frameMs(QQuickWindow *window)
{
    QElapsedTimer timer;
    timer.start();
    const QImage frame = window->grabWindow();
    Q_UNUSED(frame)
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QUICK_BACKEND", "software");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QStandardPaths::setTestModeEnabled(true);
    // The map and the board view draw through widgets that are never shown.
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Fernwick"));
    QCoreApplication::setApplicationName(QStringLiteral("Fernwick Tool Bench"));
    QTemporaryDir store;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, store.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, store.path());

    registerQmlTypes();
    QmlUi::registerInterfaceSingletons();

    // Tall enough that every chart counts as near the visible part.
    QQmlApplicationEngine engine;
    engine.loadData(QStringLiteral("import QtQuick\nimport QtQuick.Window\nimport \"qrc:/mobile\"\n"
                                   "Window { width: %1; height: 2600; visible: true\n"
                                   "  property alias page: p\n  LogAnalysis { id: p; anchors.fill: parent } }\n")
                        .arg(kWidth)
                        .toUtf8(),
                    QUrl(QStringLiteral("qrc:/mobile/bench_logcharts.qml")));
    if (engine.rootObjects().isEmpty()) {
        std::fprintf(stderr, "the log screen did not load\n");
        return 1;
    }
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    QObject *page = window->property("page").value<QObject *>();
    auto *model = page->property("model").value<LogAnalysisModel *>();
    if (!model) {
        std::fprintf(stderr, "no log model\n");
        return 1;
    }

    QElapsedTimer load;
    load.start();
    if (!model->openData(QStringLiteral("bench ride"), rideLog())) {
        std::fprintf(stderr, "the log did not load: %s\n", qPrintable(model->error()));
        return 1;
    }
    const QVariantList panels = model->panels();
    int fields = 0;
    for (const QVariant &p : panels) {
        fields += int(p.toMap().value(QStringLiteral("fields")).toList().size());
    }
    std::printf("log: %d rows, %d panels, %d charted fields, loaded in %.1f s; %d px wide\n", model->sampleCount(),
                int(panels.size()), fields, double(load.elapsed()) / 1000.0, kWidth);
    window->grabWindow();

    struct Span
    {
        const char *name;
        double share;
    };
    const Span spans[] = {{"whole log", 1.0}, {"a tenth", 0.1}};
    std::printf("%-10s %12s %12s %12s %8s %s\n", "span", "envelope ms", "repaint ms", "frame ms", "ratio",
                "aims: ratio <= 2, repaint <= 30 ms");
    for (const Span &s : spans) {
        const double t0 = model->timeMin() + (model->timeMax() - model->timeMin()) * (1.0 - s.share) / 2.0;
        const double t1 = t0 + (model->timeMax() - model->timeMin()) * s.share;
        QMetaObject::invokeMethod(page, "clampView", Q_ARG(QVariant, t0), Q_ARG(QVariant, t1));
        const double v0 = page->property("viewT0").toDouble();
        const double v1 = page->property("viewT1").toDouble();
        repaintMs(page, window, int(panels.size()));
        QList<double> env;
        QList<double> rep;
        QList<double> frame;
        for (int i = 0; i < kRuns; ++i) {
            env << envelopeMs(model, panels, v0, v1);
            rep << repaintMs(page, window, int(panels.size()));
            frame << frameMs(window);
        }
        const double e = benchMedian(env);
        const double r = benchMedian(rep);
        std::printf("%-10s %12.1f %12.1f %12.1f %8.2f %s, %s\n", s.name, e, r, benchMedian(frame), r / e,
                    r <= 2.0 * e ? "painting aim met" : "painting aim missed",
                    r <= 30.0 ? "30 ms aim met" : "30 ms aim missed");
    }
    return 0;
}
