// What running a board's interface in a process of its own costs, beside the
// same QML run in the program's process and window (as board code ran before
// it had its process): the time to its first picture after consent, CPU per
// second (program and process together) of a 50 Hz stream of realtime values
// it shows, the time from a click to the picture that shows it, and the
// process' peak memory. The example is the Meters script, four gauges fed by
// valuesReceived.
// Run:
//   QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software build/bench/bench_boardcode
#include "benchcpu.h"
#include "benchmedian.h"
#include "boardcodeview.h"
#include "boardqmlgate.h"
#include "commands.h"
#include "kelbinterface.h"
#include "qmlui.h"
#include "registerqmltypes.h"
#include "simreply.h"
#include "virtualkelb.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

int main(int argc, char **argv)
{
    qputenv("QT_QUICK_BACKEND", "software");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    QTemporaryDir store;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, store.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, store.path());
    registerQmlTypes();
    QmlUi::registerInterfaceSingletons();
    const int runMs = qEnvironmentVariableIsSet("FW_BENCH_MS") ? qEnvironmentVariableIntValue("FW_BENCH_MS") : 3000;

    QFile example(QStringLiteral(FW_EXAMPLES_DIR "/Meters.qml"));
    if (!example.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no example\n");
        return 1;
    }
    const QString text = QString::fromUtf8(example.readAll());
    const QByteArray reply = [] {
        VirtualKelb sim;
        return simReply(sim, QByteArray(1, char(COMM_GET_VALUES)));
    }();

    KelbInterface kelb;
    BoardQmlGate gate(&kelb);
    gate.grantByOption();
    QQuickWindow window;
    window.resize(500, 600);
    window.show();
    QQmlEngine own;
    own.rootContext()->setContextProperty(QStringLiteral("KelbIf"), &kelb);

    auto makeOwn = [&]() -> QObject * {
        QQmlComponent c(&own);
        c.setData(text.toUtf8(), QUrl(QStringLiteral("qrc:/mobile/myCode.qml")));
        QObject *o = c.create();
        if (auto *item = qobject_cast<QQuickItem *>(o)) {
            item->setParentItem(window.contentItem());
            item->setSize(window.contentItem()->size());
        }
        return o;
    };
    auto makeBoard = [&]() -> QObject * { return gate.create(text, window.contentItem()); };

    BoardCodeView::setProgram(QStringLiteral(FW_TOOL_PATH));
    auto waitFrame = [](BoardCodeView *view, int before) {
        QElapsedTimer t;
        t.start();
        while (view->framesShown() <= before && view->stopReason().isEmpty() && t.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 1);
        }
    };
    auto childCpuMs = [](qint64 pid) {
        QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!f.open(QIODevice::ReadOnly)) {
            return 0.0;
        }
        const QByteArray all = f.readAll();
        const QList<QByteArray> fields = all.mid(all.lastIndexOf(')') + 2).split(' ');
        return fields.size() < 13
            ? 0.0
            : double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
    };
    auto peakKiB = [](qint64 pid) {
        QFile f(QStringLiteral("/proc/%1/status").arg(pid));
        if (!f.open(QIODevice::ReadOnly)) {
            return qint64(0);
        }
        for (const QByteArray &line : f.readAll().split('\n')) {
            if (line.startsWith("VmHWM:")) {
                return line.mid(6).trimmed().split(' ').first().toLongLong();
            }
        }
        return qint64(0);
    };

    // First picture: in the program's process once drawn; from a process of
    // its own once its picture is shown.
    std::vector<double> ownMs;
    std::vector<double> boardMs;
    for (int i = 0; i < 7; ++i) {
        QElapsedTimer t;
        t.start();
        std::unique_ptr<QObject> o(makeOwn());
        (void)window.grabWindow();
        ownMs.push_back(double(t.nsecsElapsed()) / 1e6);
        o.reset();
        t.restart();
        std::unique_ptr<QObject> b(makeBoard());
        waitFrame(qobject_cast<BoardCodeView *>(b.get()), 0);
        boardMs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const double ownLoad = benchMedian(ownMs);
    const double boardLoad = benchMedian(boardMs);
    std::printf("first picture after consent, median of 7: in the program's process %.1f ms, in a process of its "
                "own %.1f ms, ratio %.2f\n",
                ownLoad, boardLoad, boardLoad / ownLoad);

    double ownCpu = 0;
    {
        std::unique_ptr<QObject> o(makeOwn());
        ownCpu = cpuPerSecondAt50Hz(
            [&]() {
                kelb.commands()->processPacket(reply);
                (void)0;
            },
            runMs);
    }
    double boardCpu = 0;
    qint64 peak = 0;
    {
        std::unique_ptr<QObject> o(makeBoard());
        auto *view = qobject_cast<BoardCodeView *>(o.get());
        waitFrame(view, 0);
        const qint64 pid = view->processId();
        const double child0 = childCpuMs(pid);
        QElapsedTimer wall;
        wall.start();
        const double parent = cpuPerSecondAt50Hz([&]() { emit kelb.packetReceived(reply); }, runMs);
        boardCpu = parent + (childCpuMs(pid) - child0) * 1000.0 / double(wall.elapsed());
        peak = peakKiB(pid);
    }
    std::printf("50 Hz values shown, CPU per second: in the program's process %.1f ms, program and its process "
                "%.1f ms, ratio %.2f\n",
                ownCpu, boardCpu, boardCpu / ownCpu);
    std::printf("peak memory of the process with the Meters example: %.1f MiB\n", double(peak) / 1024.0);

    // A click to the picture that shows it.
    {
        std::unique_ptr<QObject> o(gate.create(QStringLiteral("import QtQuick\nRectangle { anchors.fill: parent;"
                                                              " color: area.pressed ? 'red' : 'blue'\n"
                                                              " MouseArea { id: area; anchors.fill: parent } }"),
                                               window.contentItem()));
        auto *view = qobject_cast<BoardCodeView *>(o.get());
        waitFrame(view, 0);
        QCoreApplication::processEvents();
        std::vector<double> latency;
        for (int i = 0; i < 20; ++i) {
            const int before = view->framesShown();
            QElapsedTimer t;
            t.start();
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 50), QPointF(50, 50), QPointF(50, 50),
                              (i % 2) ? Qt::NoButton : Qt::LeftButton, (i % 2) ? Qt::NoButton : Qt::LeftButton,
                              Qt::NoModifier);
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(50, 50), QPointF(50, 50), QPointF(50, 50),
                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(view, (i % 2) ? &release : &press);
            waitFrame(view, before);
            latency.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        std::printf("a click to the picture that shows it, median of 20: %.1f ms (a frame of the process is at "
                    "most every 16 ms)\n",
                    benchMedian(latency));
    }
    return 0;
}
