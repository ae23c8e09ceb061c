#include "climodes.h"

#include "clijob.h"
#include "clioptions.h"
#include "cliprinters.h"
#include "cliwritestep.h"
#include "commands.h"
#include "configparams.h"
#include "connectiondefinitions.h"
#include "definitionsets.h"
#include "hubdevicelookup.h"
#include "kelbinterface.h"
#include "signalwait.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>

#include <cstdio>
#include <memory>

// What the modes print of the connection manager's own reports.
void connectStatusPrinter(KelbInterface &kelb, bool dropSerialErrors)
{
    QObject::connect(&kelb, &KelbInterface::statusMessage, &kelb, [dropSerialErrors](QString msg, bool isGood) {
        CliPrinters::status(msg, isGood, dropSerialErrors);
    });
}

// A port named on the command line is opened even when the system's list
// does not show it (a pseudo-terminal, a port behind a symbolic link that
// the list resolves differently): the user chose it explicitly.
void listNamedPort(KelbInterface &kelb, const QString &named)
{
    if (named.isEmpty()) {
        return;
    }
    kelb.setSerialPortLister([named]() {
        QList<SerialPortLister::Port> ports = SerialPortLister::systemPorts();
        for (const SerialPortLister::Port &port : ports) {
            if (port.systemLocation == named) {
                return ports;
            }
        }
        if (QFileInfo(named).exists()) {
            SerialPortLister::Port port;
            port.portName = QFileInfo(named).fileName();
            port.systemLocation = named;
            ports.append(port);
        }
        return ports;
    });
}

namespace {

// A failed start of the bridge server ends the process with this code, so
// that a script or service manager sees the failure.
constexpr int kExitTcpServerNotStarted = 1;
// As the command-line job ends when no paired device matches.
constexpr int kExitNoPairedDevice = -25;
// How long one attempt of the connection timer waits for a TCP link to open.
constexpr int kTcpConnectWaitMs = 5000;
// The relay and the TLS handshake behind it.
constexpr int kHubConnectWaitMs = 30000;

}

void loadHeadlessDefinitions(KelbInterface &kelb)
{
    kelb.fwConfig()->loadParamsXml(DefinitionSets::configPath(QStringLiteral("fw.xml")));
    ConnectionDefinitions::loadLatest(&kelb);
}

int runCliJobProcess(int &argc, char **argv, const CliOptions &opts, const HostHooksInstaller &installHooks)
{
    QCoreApplication app(argc, argv);
    auto kelb = std::make_unique<KelbInterface>();
    if (installHooks) {
        installHooks(kelb.get());
    }
    kelb->setBlockFwSwap(true);
    kelb->setSkipCustomConfigs(opts.getCustomConf.isEmpty() && opts.setCustomConf.isEmpty() && !opts.restoreAfterUpdate
                               && opts.hubPair.isEmpty());
    // A headless run has nobody to answer the update notice; the setting is
    // stored, so later runs of the program stay quiet too.
    kelb->setShowFwUpdateAvailable(false);
    kelb->setSkipTestNotice(true);
    loadHeadlessDefinitions(*kelb);
    listNamedPort(*kelb, opts.kelbPort);

    if (opts.bridgeAppData) {
        QObject::connect(kelb->commands(), &Commands::customAppDataReceived, kelb.get(),
                         [](QByteArray data) { CliPrinters::appData(stdout, data); });
    }
    connectStatusPrinter(*kelb, !opts.uploadFirmware.isEmpty());
    QObject::connect(kelb.get(), &KelbInterface::messageDialog, kelb.get(),
                     [](QString title, QString msg, bool isGood, bool) { CliPrinters::dialog(title, msg, isGood); });
    QObject::connect(kelb->commands(), &Commands::fileProgress, kelb.get(),
                     [](qint32, qint32, double percentage, double bytesPerSec) {
                         CliPrinters::transferProgress(stderr, percentage, bytesPerSec);
                     });
    auto lastPercent = std::make_shared<double>(0.0);
    QObject::connect(kelb.get(), &KelbInterface::fwUploadStatus, kelb.get(),
                     [lastPercent](QString status, double progress, bool isOngoing) {
                         CliPrinters::uploadStatus(stderr, *lastPercent, status, progress, isOngoing);
                     });

    CliJob job(*kelb, opts);
    QTimer::singleShot(10, kelb.get(), [&job]() { job.run(); });
    const int code = app.exec();
    kelb.reset();
    CliWriteStep::processEnding();
    return code;
}

int runTcpServerProcess(int &argc, char **argv, const CliOptions &opts, const HostHooksInstaller &installHooks)
{
    QCoreApplication app(argc, argv);
    auto kelb = std::make_unique<KelbInterface>();
    if (installHooks) {
        installHooks(kelb.get());
    }
    loadHeadlessDefinitions(*kelb);
    listNamedPort(*kelb, opts.kelbPort);
    connectStatusPrinter(*kelb, false);

    // The paired board is looked up once: serving some other board when the
    // name matches none would be worse than not starting.
    QString hubFingerprint;
    if (!opts.kelbHub.isEmpty()) {
        hubFingerprint = resolveHubDevice(kelb->hubPairedDevices(), opts.kelbHub);
        if (hubFingerprint.isEmpty()) {
            return kExitNoPairedDevice;
        }
    }

    const bool autoconn = opts.autoconnect();
    QTimer connTimer;
    connTimer.setInterval(1000);
    const auto tryConnect = [&]() {
        if (kelb->isPortConnected()) {
            return;
        }
        bool ok = false;
        if (autoconn) {
            ok = kelb->autoconnect();
        } else if (!hubFingerprint.isEmpty()) {
            ok = SignalWait::waitFor(
                     kelb.get(), &KelbInterface::portConnectedChanged, kHubConnectWaitMs,
                     [&kelb]() { return kelb->isPortConnected(); }, [&]() { kelb->connectHubRelay(hubFingerprint); })
                || kelb->isPortConnected();
            if (!ok) {
                kelb->disconnectPort();
            }
        } else if (!opts.kelbTcpHost.isEmpty()) {
            // The TCP link opens asynchronously; the board named is the one
            // served, never a serial port found on the way.
            ok = SignalWait::waitFor(
                     kelb.get(), &KelbInterface::portConnectedChanged, kTcpConnectWaitMs,
                     [&kelb]() { return kelb->isPortConnected(); },
                     [&]() { kelb->connectTcp(opts.kelbTcpHost, opts.kelbTcpPort); })
                || kelb->isPortConnected();
            if (!ok) {
                kelb->disconnectPort();
            }
        } else {
            const int baud = opts.kelbBaud > 0 ? opts.kelbBaud : kelb->getLastSerialBaud();
            ok = kelb->connectSerial(opts.kelbPort, baud);
        }
        if (ok) {
            qDebug().noquote() << "Connected";
        } else {
            qDebug().noquote() << "Could not connect";
            if (!opts.retryConn) {
                QCoreApplication::quit();
            }
        }
    };
    QObject::connect(&connTimer, &QTimer::timeout, kelb.get(), tryConnect);

    const int port = opts.tcpPort;
    QTimer::singleShot(10, kelb.get(), [&]() {
        if (kelb->tcpServerStart(port)) {
            connTimer.start();
            // The first try at once: what a client sends meanwhile waits for
            // the link, and the sooner it opens the less waits.
            QTimer::singleShot(0, kelb.get(), tryConnect);
        } else {
            qCritical().noquote() << "Could not start TCP server on port" << port;
            QCoreApplication::exit(kExitTcpServerNotStarted);
        }
    });

    const int code = app.exec();
    connTimer.stop();
    kelb.reset();
    return code;
}
