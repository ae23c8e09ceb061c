// CPU spent per second of a 50 Hz realtime stream on each realtime page of
// the mobile interface, offscreen on the software renderer, beside the same
// replies decoded with no page at all in the same run. The replies are the
// simulated controller's own. Aim: each page at most a quarter of one core
// (250 ms of CPU per second).
// Run:
//   QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software build/bench/bench_mobile_rt
#include "apptheme.h"
#include "benchcpu.h"
#include "commands.h"
#include "kelbinterface.h"
#include "qmlui.h"
#include "registerqmltypes.h"
#include "simreply.h"
#include "virtualkelb.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtQml/QQmlApplicationEngine>
#include <QtQml/QQmlContext>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <ctime>
#include <memory>

namespace {

struct Stream
{
    const char *page;
    const char *component;
    QList<QByteArray> requests;
};

// Feeds the replies at 50 Hz for a while and returns CPU ms per second.
double cpuPerSecond(Commands *commands, const QList<QByteArray> &replies, int ms)
{
    return cpuPerSecondAt50Hz(
        [commands, &replies]() {
            for (const QByteArray &r : replies) {
                commands->processPacket(r);
            }
        },
        ms);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QUICK_BACKEND", "software");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QStandardPaths::setTestModeEnabled(true);
    // Some pages reach widget code (the plot helpers), as in the program.
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Fernwick"));
    QCoreApplication::setApplicationName(QStringLiteral("Fernwick Tool"));
    QTemporaryDir store;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, store.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, store.path());
    const int runMs = qEnvironmentVariableIsSet("FW_BENCH_MS") ? qEnvironmentVariableIntValue("FW_BENCH_MS") : 3000;

    // The colours the program starts with: the pages look them up on every
    // repaint, as they do there.
    applyThemeColors(true);
    registerQmlTypes();
    QmlUi::registerInterfaceSingletons();

    VirtualKelb sim;
    auto request = [](quint8 id, QByteArray args = QByteArray()) { return QByteArray(1, char(id)) + args; };
    const QList<Stream> streams{
        {"gauges", "RtData", {request(COMM_GET_VALUES)}},
        {"speed dashboard",
         "RtDataSetup",
         {request(COMM_GET_VALUES_SETUP), request(COMM_GET_IMU_DATA, QByteArray::fromHex("0002"))}},
        {"IMU", "RtImuPage", {request(COMM_GET_IMU_DATA, QByteArray::fromHex("01ff"))}},
        {"statistics",
         "StatPage",
         {request(COMM_GET_VALUES_SETUP_SELECTIVE, QByteArray::fromHex("00007e00")),
          request(COMM_GET_STATS, QByteArray::fromHex("ffff"))}},
        {"big speed", "RtDataSpeed", {request(COMM_GET_VALUES_SETUP)}},
    };

    bool failed = false;
    std::printf("%-16s %14s %14s %8s %s\n", "page", "page ms/s", "decode ms/s", "ratio", "aim <= 250 ms/s");
    for (const Stream &s : streams) {
        QList<QByteArray> replies;
        for (const QByteArray &r : s.requests) {
            replies << simReply(sim, r);
        }
        QQmlApplicationEngine engine;
        // The window names the connection object, as the shell does, so
        // that it exists for a page that does not name it itself (the IMU
        // page gets its values from the shell).
        engine.loadData(QStringLiteral("import QtQuick\nimport QtQuick.Window\n"
                                       "import Holmer.kelb.kelbinterface 1.0\nimport \"qrc:/mobile\"\n"
                                       "Window { width: 500; height: 850; visible: true\n"
                                       "  property var kelb: KelbIf\n"
                                       "  property alias page: p\n  %1 { id: p; anchors.fill: parent } }\n")
                            .arg(QLatin1String(s.component))
                            .toUtf8(),
                        QUrl(QStringLiteral("qrc:/mobile/bench_window.qml")));
        KelbInterface *kelb = QmlUi::kelbInstance();
        if (engine.rootObjects().isEmpty() || !kelb) {
            std::fprintf(stderr, "%s did not load\n", s.component);
            failed = true;
            continue;
        }
        // The IMU page shows what the shell hands it.
        if (QLatin1String(s.component) == QLatin1String("RtImuPage")) {
            QObject *page = engine.rootObjects().first()->property("page").value<QObject *>();
            QObject::connect(kelb->commands(), &Commands::valuesImuReceived, page, [page](IMU_VALUES v, uint) {
                QMetaObject::invokeMethod(page, "updateImu", Q_ARG(QVariant, QVariant::fromValue(v)));
            });
        }
        cpuPerSecond(kelb->commands(), replies, 300);
        const double withPage = cpuPerSecond(kelb->commands(), replies, runMs);

        // The same decoding with no page listening.
        Commands bare;
        const double decodeOnly = cpuPerSecond(&bare, replies, runMs);
        std::printf("%-16s %14.1f %14.1f %8.1f %s\n", s.page, withPage, decodeOnly,
                    decodeOnly > 0 ? withPage / decodeOnly : 0.0, withPage <= 250.0 ? "met" : "missed");
    }
    return failed ? 1 : 0;
}
