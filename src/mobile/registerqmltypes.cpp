#include "registerqmltypes.h"

#include "announceddevices.h"
#include "audioqml.h"
#include "bledevice.h"
#include "camerafeed.h"
#include "camerahublink.h"
#include "cameraview.h"
#include "codeloader.h"
#include "commands.h"
#include "configparam.h"
#include "configparams.h"
#include "datatypes.h"
#include "esp32flash.h"
#include "fwhelper.h"
#include "hwinputs.h"
#include "kelbif2type.h"
#include "kelbinterface.h"
#include "loganalysismodel.h"
#include "logreader.h"
#include "logwriter.h"
#include "mapitemtypes.h"
#include "motordata.h"
#include "motordetect.h"
#include "qmlsettings.h"
#include "simplegaugebarpainter.h"
#include "simplehudpainter.h"
#include "simplescales.h"
#include "simplesparkpainter.h"
#include "speedooverlay.h"
#include "tcphub.h"
#include "tcpserversimple.h"
#include "throttlecheck.h"
#include "udpserversimple.h"
#include "userentry.h"
#include "utility.h"
#include "utility2type.h"

#include <QtCore/QMetaType>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtQml/qqml.h>

namespace {

// A type keeps the one id it may already have.
template <typename T> void registerValueType()
{
    qRegisterMetaType<T>();
}

} // namespace

void registerPageQmlTypes()
{
    MapItemTypes::registerQmlTypes();
    MotorDetect::registerQmlType();
    ThrottleCheck::registerQmlType();
    HwInputs::registerQmlType();
}

void registerQmlTypes()
{
    static bool done = false;
    if (done) {
        return;
    }
    done = true;

    qmlRegisterModule("QtQuick.Dialogs", 1, 3);
    // The module that forwards to the compatibility effects declares no
    // types of its own, so its version is made known here.
    qmlRegisterModule("QtGraphicalEffects", 1, 0);
    QmlSettings::registerQmlType();
    // QML makes and is handed the one Bluetooth object, which loads Qt
    // Bluetooth only when a scan or a connect needs it.
    qmlRegisterType<BleDevice>("Holmer.kelb.bleuart", 1, 0, "BleUart");
    qRegisterMetaType<BleDevice *>("BleDevice*");
    qmlRegisterType<Commands>("Holmer.kelb.commands", 1, 0, "Commands");
    qmlRegisterType<ConfigParams>("Holmer.kelb.configparams", 1, 0, "ConfigParams");
    FwHelper::registerQmlType();
    // The log screen shows the recording under way: the model reads its
    // samples from the connection that records them.
    LogAnalysisModel::registerQmlType([](BoardSession *session) {
        LogAnalysisModel::Hooks hooks;
        if (auto *kelb = qobject_cast<KelbInterface *>(session)) {
            const QPointer<KelbInterface> guard(kelb);
            hooks.rtLogData = [guard]() { return guard ? guard->getRtLogData() : QList<LOG_DATA>(); };
        }
        return hooks;
    });
    // Tone player, audio player, Vorarir sounds and the MP3 decoder.
    AudioQml::registerTypes();
    Esp32Flash::registerQmlType();
    qmlRegisterType<TcpServerSimple>("Holmer.kelb.tcpserversimple", 1, 0, "TcpServerSimple");
    qmlRegisterType<UdpServerSimple>("Holmer.kelb.udpserversimple", 1, 0, "UdpServerSimple");
    qmlRegisterType<AnnouncedDevices>("Holmer.kelb.announceddevices", 1, 0, "AnnouncedDevices");
    qmlRegisterType<LogWriter>("Holmer.kelb.logwriter", 1, 0, "LogWriter");
    qmlRegisterType<LogReader>("Holmer.kelb.logreader", 1, 0, "LogReader");
    qmlRegisterType<TcpHub>("Holmer.kelb.tcphub", 1, 0, "TcpHub");
    qmlRegisterType<UserEntry>("Holmer.kelb.userentry", 1, 0, "UserEntry");
    // Archives and profiles come from the connection's release server and
    // channel, as they do on the desktop.
    CodeLoader::registerQmlType([](BoardSession *session) {
        CodeLoader::Hooks hooks;
        if (auto *kelb = qobject_cast<KelbInterface *>(session)) {
            const QPointer<KelbInterface> guard(kelb);
            hooks.releaseDownloadUrl
                = [guard](const QString &path) { return guard ? guard->releaseDownloadUrl(path) : QString(); };
        }
        return hooks;
    });
    registerPageQmlTypes();
    SpeedoOverlay::registerQmlType();
    qmlRegisterType<CameraFeed>("Holmer.kelb.camerafeed", 1, 0, "CameraFeed");
    qmlRegisterType<CameraView>("Holmer.kelb.camerafeed", 1, 0, "CameraView");
    CameraFeed::setLinkFactory(&makeCameraHubLink);
    qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/mobile/simple/SimpleTheme.qml")), "Holmer.kelb.simpletheme", 1,
                             0, "SimpleTheme");
    qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/mobile/simple/SimpleTrip.qml")), "Holmer.kelb.simpletrip", 1, 0,
                             "SimpleTrip");
    SimpleScales::registerQmlType();
    SimpleSparkPainter::registerQmlType();
    SimpleHudPainter::registerQmlType();
    SimpleGaugeBarPainter::registerQmlType();

    registerValueType<KSerialInfo_t>();
    registerValueType<MCCONF_TEMP>();
    registerValueType<MC_VALUES>();
    registerValueType<BMS_VALUES>();
    registerValueType<FW_RX_PARAMS>();
    registerValueType<PSW_STATUS>();
    registerValueType<IO_BOARD_VALUES>();
    registerValueType<MotorData>();
    registerValueType<ENCODER_DETECT_RES>();
    registerValueType<FILE_LIST_ENTRY>();
    registerValueType<KelbPackage>();
    registerValueType<TCP_HUB_DEVICE>();
    registerValueType<ConfigParam>();
    registerValueType<GNSS_DATA>();
    registerValueType<MiniMp3Dec>();

    qmlRegisterType<KelbIf2Type>("Holmer.kelb.kelbinterface", 1, 0, "KelbIf2");
    qmlRegisterType<Utility2Type>("Holmer.kelb.utility", 1, 0, "Utility2");
}
