// What running a board's interface in an engine and scene of its own costs,
// beside the same QML run as the program's own code in the window's engine
// (how board code ran before it had its own): the time to create and remove
// it, and CPU per second of a 50 Hz stream of realtime values it shows.
// The example is the Meters script, four gauges fed by valuesReceived.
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

    std::vector<double> ownMs;
    std::vector<double> boardMs;
    for (int i = 0; i < 15; ++i) {
        QElapsedTimer t;
        t.start();
        delete makeOwn();
        ownMs.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        delete makeBoard();
        boardMs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const double ownLoad = benchMedian(ownMs);
    const double boardLoad = benchMedian(boardMs);
    std::printf("create and remove, median of 15: own code in the window's engine %.2f ms, board code in its own "
                "engine and scene %.2f ms, ratio %.2f\n",
                ownLoad, boardLoad, boardLoad / ownLoad);

    double ownCpu = 0;
    {
        std::unique_ptr<QObject> o(makeOwn());
        ownCpu = cpuPerSecondAt50Hz([&]() { kelb.commands()->processPacket(reply); }, runMs);
    }
    double boardCpu = 0;
    {
        std::unique_ptr<QObject> o(makeBoard());
        boardCpu = cpuPerSecondAt50Hz([&]() { emit kelb.packetReceived(reply); }, runMs);
    }
    std::printf("50 Hz values shown, CPU per second: own code %.1f ms, board code %.1f ms, ratio %.2f\n", ownCpu,
                boardCpu, boardCpu / ownCpu);
    return 0;
}
