/*
 * Runs the home-automation bridge as a console process. prepareHaBridge only turns the options
 * into bridge settings, or into an error with an exit code, so a bad command line ends the run
 * before the application object exists. runHaBridgeProcess then finds the paired device, ties the
 * bridge's start and stop to the event loop and returns the loop's exit code.
 */
#include "habridgemode.h"

#include "hosthooks.h"
#include "hubdevicelookup.h"
#include "kelbinterface.h"
#include "regularfile.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QTimer>

#include <memory>

namespace {

constexpr qint64 kMaxPasswordFile = 64 * 1024;

} // namespace

HaBridgeSetup prepareHaBridge(const CliOptions &opts)
{
    HaBridgeSetup s;
    if (opts.kelbHub.isEmpty() || opts.mqttHost.isEmpty()) {
        s.error = QStringLiteral("--haBridge needs --kelbHub [device] and --mqttHost [host]");
        s.exitCode = 1;
        return s;
    }
    // The environment is read first; a password file, when named, is read into the same variable
    // afterwards.
    QByteArray password = qgetenv("FERNWICK_MQTT_PASSWORD");
    if (!opts.mqttPasswordFile.isEmpty()) {
        // A password file is one line; a device or FIFO is never read.
        QString why;
        if (!RegularFile::read(opts.mqttPasswordFile, kMaxPasswordFile, &password, &why)) {
            s.error = QStringLiteral("Could not read \"%1\"").arg(opts.mqttPasswordFile);
            // A reason that begins with the path has it cut off, because the path is already
            // quoted: for the path "pw", mid(3) drops the first three characters.
            if (!why.startsWith(QLatin1String("Could not"))) {
                s.error += QStringLiteral(": ") + why.mid(opts.mqttPasswordFile.size() + 1);
            }
            s.exitCode = 1;
            return s;
        }
        // "abc\r\n" becomes "abc"; spaces at the end stay part of the password.
        while (password.endsWith('\n') || password.endsWith('\r'))
            password.chop(1);
    }
    if (!password.isEmpty() && opts.mqttUser.isEmpty())
        s.warning = QStringLiteral("A broker password without --mqttUser is not sent (MQTT 3.1.1)");

    HaBridge::Options &o = s.options;
    o.deviceId = opts.haId;
    o.deviceName = opts.haName;
    o.canId = opts.canFwd;
    o.intervalSec = opts.haInterval;
    o.mqttHost = opts.mqttHost;
    // An unset port follows the transport: 8883 with TLS, 1883 without.
    o.mqttPort = opts.mqttPort > 0 ? opts.mqttPort : (opts.mqttTls ? 8883 : 1883);
    o.mqttUser = opts.mqttUser;
    o.mqttPassword = password;
    o.mqttTls = opts.mqttTls;
    o.mqttCaFile = opts.mqttCa;
    return s;
}

int runHaBridgeProcess(int &argc, char **argv, const CliOptions &opts)
{
    const HaBridgeSetup setup = prepareHaBridge(opts);
    if (setup.exitCode != 0) {
        qCritical().noquote() << setup.error;
        return setup.exitCode;
    }
    if (!setup.warning.isEmpty())
        qWarning().noquote() << setup.warning;

    QCoreApplication app(argc, argv);
    auto kelb = std::make_unique<KelbInterface>();
    installHostHooks(kelb.get());

    // The lookup prints the paired names on standard error when none matches.
    const QString fingerprint = resolveHubDevice(kelb->hubPairedDevices(), opts.kelbHub);
    if (fingerprint.isEmpty()) {
        return kExitNoPairing;
    }

    KelbInterface *k = kelb.get();
    auto bridge = std::make_unique<HaBridge>(
        k, [k, fingerprint] { k->connectHubRelay(fingerprint); }, setup.options);
    QTimer::singleShot(0, bridge.get(), &HaBridge::start);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, bridge.get(), &HaBridge::stop);
    const int code = app.exec();
    // The bridge's connect callback holds the raw pointer k, so the bridge has to go before kelb
    // does.
    bridge.reset();
    return code;
}
