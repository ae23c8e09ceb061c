/*
 * Carries a whole command-line run: it checks the given files, connects to a board, runs the asked
 * jobs in a fixed order and ends the event loop with an exit code. The job objects share the
 * connection, the options and mExitCode by reference. A failed job does not stop the ones after
 * it, and a later failure may overwrite an earlier code. Replies arrive as signals, so the waits
 * turn the event loop, and objects may change or vanish during them.
 */
#include "clijob.h"

#include "boardqueries.h"
#include "clibackups.h"
#include "clicard.h"
#include "cliconffile.h"
#include "clicrash.h"
#include "clihub.h"
#include "cliinsights.h"
#include "clioptions.h"
#include "cliprinters.h"
#include "cliscripts.h"
#include "clisounds.h"
#include "cliterminal.h"
#include "cliupload.h"
#include "cliwritestep.h"
#include "codeloader.h"
#include "codeloaderstore.h"
#include "commands.h"
#include "configlimits.h"
#include "configparams.h"
#include "conversions.h"
#include "eventwaits.h"
#include "hubdevicelookup.h"
#include "kelbinterface.h"
#include "replywait.h"
#include "signalwait.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

namespace {

// Shared by the whole process and null until setCameraBench() is called, which must happen before
// run() for the camera option to work.
CliJob::CameraBench gCameraBench = nullptr;

// This one is in seconds, unlike the other waits, because the messages print it. Code that
// compares it with a timer multiplies by 1000.
constexpr int kDescriptionWaitS = 20;
constexpr int kReplyTimeoutMs = 4000;
// A configuration read is asked again, as every other read is, when its
// reply stopped for longer than the link's gap and was given up.
constexpr int kConfigAsks = 3;
constexpr int kExitNoHubDevice = -25;
constexpr int kExitHubNotReached = -26;

}

CliJob::CliJob(KelbInterface &kelb, const CliOptions &opts)
    : mKelb(kelb)
    , mOpts(opts)
{
}

void CliJob::setCameraBench(CameraBench bench)
{
    gCameraBench = bench;
}

QString CliJob::fwParamsLine(const FW_RX_PARAMS &p)
{
    // A negative major version stands for "nothing received" and gives an empty line.
    if (p.major < 0) {
        return QString();
    }
    // The minor number is padded to two digits: major 6 and minor 5 give "FW: V6.05", which cannot
    // be mistaken for 6.50.
    QString line = QStringLiteral("FW: V%1.%2").arg(p.major).arg(p.minor, 2, 10, QLatin1Char('0'));
    if (!p.fwName.isEmpty()) {
        line += QStringLiteral(" (") + p.fwName + QStringLiteral(")");
    }
    if (!p.hw.isEmpty()) {
        line += QStringLiteral(", Hw: ") + p.hw;
    }
    const QString uuid = Conversions::uuid2Str(p.uuid, true);
    if (!uuid.isEmpty()) {
        line += QStringLiteral(", UUID: ") + uuid;
    }
    line += QStringLiteral(", isTestFw: %1").arg(p.isTestFw);
    line += QStringLiteral(", hwType: ") + p.hwTypeStr();
    // The cast prints the checksum as an unsigned number; a value with its top bit set would
    // otherwise show as negative.
    line += QStringLiteral(", hwConfCrc: %1").arg(quint32(p.hwConfCrc));
    return line;
}

// Must be called while the application's event loop is running, since QCoreApplication::exit() has
// no effect before the loop starts. The order of the jobs below is part of the behaviour: options
// combined in one call act on what the earlier jobs left on the board.
void CliJob::run()
{
    if (!mOpts.uploadFirmware.isEmpty()) {
        const QString problem = CliUpload::firmwareFileProblem(mOpts.uploadFirmware);
        // The size is looked at only when the file has no other problem. An empty problem text
        // inside this branch therefore means "too large", which is how the message below is
        // chosen.
        if (!problem.isEmpty() || CliUpload::firmwareFileTooLarge(mOpts.uploadFirmware)) {
            qWarning().noquote() << (problem.isEmpty()
                                         ? CliUpload::firmwareTooLargeMessage(QFileInfo(mOpts.uploadFirmware).size())
                                         : CliUpload::firmwareFileMessage(mOpts.uploadFirmware, problem));
            mExitCode = -21;
            QCoreApplication::exit(mExitCode);
            return;
        }
    }

    if (!mOpts.installPkg.isEmpty()) {
        // The package is read here only to find problems; pkg is dropped at the end of the block
        // and installJob() starts from the options again.
        KelbPackage pkg;
        if (const QString problem = CliScripts::packageFileProblem(mOpts.installPkg, &pkg); !problem.isEmpty()) {
            qCritical().noquote() << problem;
            mExitCode = -21;
            QCoreApplication::exit(mExitCode);
            return;
        }
    }

    // A file that cannot be used is told before the board is reached.
    for (const auto &[path, option] : {std::pair{mOpts.setMcConf, QStringLiteral("--setMcConf")},
                                       std::pair{mOpts.setAppConf, QStringLiteral("--setAppConf")},
                                       std::pair{mOpts.setCustomConf, QStringLiteral("--setCustomConf")}}) {
        if (path.isEmpty()) {
            continue;
        }
        if (const QString problem = CliConfFile::problem(path, option); !problem.isEmpty()) {
            qWarning().noquote() << problem;
            mExitCode = -3;
            QCoreApplication::exit(mExitCode);
            return;
        }
    }

    // From here a signal lets a write to the board finish or be undone.
    CliWriteStep::watch();

    bool byAutoconnect = false;
    // Each way of connecting says in one line why it could not.
    const int connectCode = connectBoard(&byAutoconnect);
    // Lifts any hold on failure messages that connectBoard() may have left, whichever way it
    // returned, so that the jobs' own failures are printed.
    CliPrinters::holdFailures(false);
    if (connectCode != 0) {
        mExitCode = connectCode;
        // Every exit after watch() except the app data bridge tells CliWriteStep the final code
        // first. The returns further up happen before watch() and need no such call.
        CliWriteStep::jobEnded(mExitCode);
        QCoreApplication::exit(mExitCode);
        return;
    }

    qDebug().noquote() << "Connected";
    EventWaits::sleepWithEventLoop(100);
    setUpCanForwarding(byAutoconnect);

    CodeLoader loader;
    loader.setKelb(&mKelb);
    CliScripts scripts(mKelb, loader, mOpts, mExitCode);
    // Erasing comes before installing and uploading, so a run that asks for both removes the old
    // script first and keeps the new one.
    if (mOpts.eraseLisp) {
        scripts.eraseJob();
    }
    if (!mOpts.installPkg.isEmpty()) {
        scripts.installJob();
    }
    if (mOpts.removePkgAsked) {
        scripts.removeJob();
    }
    if (mOpts.listPkgs) {
        scripts.listJob();
    }
    if (!mOpts.uploadLisp.isEmpty()) {
        scripts.uploadJob();
    }

    CliCard card(mKelb, mOpts, mExitCode);
    if (!mOpts.listSdCard.isEmpty()) {
        card.listJob();
    }
    if (!mOpts.readSdCardPath.isEmpty()) {
        card.readJob();
    }
    if (!mOpts.writeSdCardLocal.isEmpty()) {
        card.writeJob();
    }

    const bool configAsked = mOpts.mcConf() || mOpts.appConf() || mOpts.customConf();
    // The version query and the insights job wait for the descriptions too, although only the
    // configuration jobs depend on the result. If the wait fails, the configuration jobs are
    // skipped and the exit code is -1, but the insights and the query are still tried.
    if (configAsked || mOpts.queryDeviceFwParams || mOpts.tuningInsights) {
        if (waitForDescriptions()) {
            if (mOpts.mcConf()) {
                configJob(true);
            }
            if (mOpts.appConf()) {
                configJob(false);
            }
            if (mOpts.customConf()) {
                customConfigJob();
            }
        }
    }
    // Runs after the configuration jobs, so a configuration written in the same call is already in
    // place when the insights are gathered.
    if (mOpts.tuningInsights) {
        CliInsights insights(mKelb, mOpts, mExitCode);
        insights.run();
    }

    CliHub hub(mKelb, mOpts, mExitCode);
    if (!mOpts.hubPair.isEmpty()) {
        hub.pairJob();
    }
    if (!mOpts.hubInvite.isEmpty()) {
        hub.inviteJob();
    }

    // Downloads and backups come before the restores. A run that asks for both saves what the
    // board holds before a restore changes it.
    CliBackups backups(mKelb, mOpts, mExitCode);
    if (!mOpts.downloadLisp.isEmpty()) {
        backups.downloadScriptJob();
    }
    if (!mOpts.backupPkgs.isEmpty()) {
        backups.backupPackagesJob();
    }
    if (!mOpts.restorePkgs.isEmpty()) {
        backups.restorePackagesJob();
    }
    if (mOpts.restoreScript) {
        backups.restoreScriptJob();
    }

    CliSounds sounds(mKelb, mOpts, mExitCode);
    if (!mOpts.playRtttl.isEmpty() || !mOpts.playMidi.isEmpty()) {
        sounds.tuneJob();
    }
    if (mOpts.audioStatus) {
        sounds.audioStatusJob();
    }
    if (!mOpts.playAudio.isEmpty()) {
        sounds.audioJob();
    }
    if (mOpts.toneStop) {
        sounds.toneStopJob();
    }

    if (!mOpts.replCmd.isEmpty()) {
        scripts.replJob();
    }
    CliTerminal terminal(mKelb, mOpts, mExitCode);
    if (mOpts.netStatus) {
        terminal.netStatusJob();
    }
    if (!mOpts.cameraBench.isEmpty()) {
        // Without a registered bench the option is reported as an error, and the remaining jobs
        // still run.
        if (gCameraBench) {
            gCameraBench(mKelb, mOpts, mExitCode);
        } else {
            qCritical().noquote() << QStringLiteral("The camera bench is not part of this build.");
            mExitCode = kExitNoCameraBench;
        }
    }
    if (mOpts.canScan > 0) {
        terminal.canScanJob();
    }
    if (!mOpts.terminalCmd.isEmpty()) {
        terminal.terminalJob();
    }

    CliCrash crash(mKelb, mOpts, mExitCode);
    if (!mOpts.saveSealedReports.isEmpty()) {
        crash.sealedReportsJob();
    }
    if (mOpts.crashReport) {
        crash.crashReportJob();
    }
    // One job serves both options, so it is called once even when listing and saving all are asked
    // together.
    if (mOpts.listCrashDumps || !mOpts.saveCrashDumpAll.isEmpty()) {
        crash.listDumpsJob();
    }
    if (!mOpts.saveCrashDump.isEmpty()) {
        crash.saveDumpJob();
    }
    // Comes after the jobs that save dumps, so one call can save a dump and then erase it. Moving
    // it up would lose the dump.
    if (mOpts.eraseCrashDump) {
        crash.eraseDumpJob();
    }

    if (mOpts.reboot) {
        rebootJob();
    }
    if (mOpts.queryDeviceFwParams) {
        queryJob();
    }

    CliUpload upload(mKelb, mOpts, mExitCode, byAutoconnect);
    // A flash image cut off midway leaves the board unable to start it:
    // these finish whatever comes.
    if (mOpts.uploadBootloaderBuiltin) {
        CliWriteStep step(QStringLiteral("the bootloader upload"), CliWriteStep::Finish);
        step.cutLeaves(QStringLiteral("The board may hold part of the bootloader: upload it again."));
        upload.bootloaderJob();
        step.endIfStopped(QStringLiteral("The lines above say how it went."));
    }
    if (!mOpts.uploadFirmware.isEmpty()) {
        CliWriteStep step(QStringLiteral("the firmware upload"), CliWriteStep::Finish);
        step.cutLeaves(QStringLiteral("The board may hold part of the new firmware: upload it again before the board "
                                      "restarts."));
        upload.firmwareJob();
        step.endIfStopped(QStringLiteral("The lines above say what the board runs and holds now."));
    }

    // Returns without ending the event loop, because the bridge works on signals that arrive after
    // run() is over. The process then ends through the lost-link handler, with -1 rather than
    // mExitCode.
    if (mOpts.bridgeAppData) {
        bridgeAppData();
        return;
    }
    CliWriteStep::jobEnded(mExitCode);
    QCoreApplication::exit(mExitCode);
}

void CliJob::bridgeAppData()
{
    // The printer that main connected writes the app data. The process ends
    // with the link: bridging a closed link would run on forever, printing
    // nothing and telling nobody.
    auto linkLost = [this]() {
        qWarning().noquote() << "The connection is closed: no more app data to bridge.";
        QCoreApplication::exit(-1);
    };
    // The link may have closed during the jobs above. Its change signal has then already passed,
    // so the state is checked once before connecting to it.
    if (!mKelb.isPortConnected()) {
        linkLost();
        return;
    }
    QObject::connect(&mKelb, &KelbInterface::portConnectedChanged, &mKelb, [this, linkLost]() {
        // The signal tells of a change in either direction, so the handler acts only when the port
        // is now closed.
        if (!mKelb.isPortConnected()) {
            linkLost();
        }
    });
}

// Tries a single way of connecting, picked in this order: hub, TCP, serial port, automatic search.
// A way that fails does not fall through to the next, so a run never ends up on a board other than
// the one named. Returns 0 or the exit code for the process. The flag is true only for the
// automatic search, and is set even if that search then fails.
int CliJob::connectBoard(bool *byAutoconnect)
{
    *byAutoconnect = false;
    if (!mOpts.kelbHub.isEmpty()) {
        const QString fingerprint = resolveHubDevice(mKelb.hubPairedDevices(), mOpts.kelbHub);
        if (fingerprint.isEmpty()) {
            return kExitNoHubDevice;
        }
        qDebug().noquote() << "Reaching" << mOpts.kelbHub << "through its relay";
        mKelb.connectHubRelay(fingerprint);
        // Up to 150 rounds of 100 ms, about 15 s. An open port is not enough: the board must also
        // have told a firmware version with a major number of at least 1.
        for (int i = 0; i < 150; i++) {
            EventWaits::sleepWithEventLoop(100);
            if (mKelb.isPortConnected() && mKelb.getLastFwRxParams().major >= 1) {
                return 0;
            }
        }
        qWarning().noquote() << "Could not connect through the hub; the reason is above.";
        return kExitHubNotReached;
    }
    if (!mOpts.kelbTcpHost.isEmpty()) {
        const QString target = QStringLiteral("%1:%2").arg(mOpts.kelbTcpHost).arg(mOpts.kelbTcpPort);
        qDebug().noquote() << QStringLiteral("Connecting to %1").arg(target);
        // A refused or unreachable host is known as soon as the link says so;
        // only a silent board is waited for. The link's own report is told
        // once, in the sentence below.
        QString linkError;
        // Built with KelbInterface's translation so that it can match the reported text in the
        // language in use. The prefix is cut off below: "TCP Error: refused" leaves "refused".
        const QString tcpErrorPrefix = KelbInterface::tr("TCP Error") + QStringLiteral(": ");
        CliPrinters::holdFailures(true);
        // The lambda refers to linkError and tcpErrorPrefix on this stack frame, so both ways out
        // of the wait disconnect it.
        const QMetaObject::Connection watch
            = QObject::connect(&mKelb, &KelbInterface::statusMessage, &mKelb,
                               [&linkError, &tcpErrorPrefix](const QString &msg, bool isGood) {
                                   if (!isGood && msg.startsWith(tcpErrorPrefix)) {
                                       linkError = msg.mid(tcpErrorPrefix.size());
                                   }
                               });
        mKelb.connectTcp(mOpts.kelbTcpHost, mOpts.kelbTcpPort);
        // 80 rounds of 100 ms make the 8 s named in the message below; change them together. A
        // link error ends the wait at once.
        for (int i = 0; i < 80 && linkError.isEmpty(); i++) {
            EventWaits::sleepWithEventLoop(100);
            if (mKelb.isPortConnected() && mKelb.getLastFwRxParams().major >= 1) {
                QObject::disconnect(watch);
                return 0;
            }
        }
        QObject::disconnect(watch);
        CliPrinters::holdFailures(false);
        // An error on a port that is open after all is not the reason for the failure. That case
        // falls through to the message about a silent board.
        if (!linkError.isEmpty() && !mKelb.isPortConnected()) {
            const QString advice = mKelb.linkAdvice();
            qWarning().noquote() << QStringLiteral("Could not connect to %1: %2. %3")
                                        .arg(target, CliPrinters::printable(linkError),
                                             advice.isEmpty()
                                                 ? ConnectAdvice::text(ConnectAdvice::Cause::Other, mOpts.kelbTcpHost)
                                                 : advice);
            return -1;
        }
        qWarning().noquote() << QStringLiteral("Could not connect to %1: the board did not tell its firmware version "
                                               "within 8 s. %2")
                                    .arg(target,
                                         ConnectAdvice::text(ConnectAdvice::Cause::Silent, mOpts.kelbTcpHost,
                                                             mOpts.kelbTcpPort));
        return -1;
    }

    if (!mOpts.kelbPort.isEmpty()) {
        // A baud rate of zero or less means none was given, and the last one used is taken.
        const int baud = mOpts.kelbBaud > 0 ? mOpts.kelbBaud : mKelb.getLastSerialBaud();
        CliPrinters::holdFailures(true);
        const bool opened = mKelb.connectSerial(mOpts.kelbPort, baud);
        // The reason is picked up while failures are being held, so it can go into the one
        // sentence below instead of being printed by itself.
        const QString why = CliPrinters::heldFailure();
        CliPrinters::holdFailures(false);
        const QString advice = ConnectAdvice::text(ConnectAdvice::Cause::Serial, mOpts.kelbPort);
        if (!opened) {
            // When the reason already names the port, the sentence does not name it a second time.
            if (why.contains(mOpts.kelbPort)) {
                qWarning().noquote()
                    << QStringLiteral("Could not connect: %1. %2").arg(CliPrinters::printable(why), advice);
            } else {
                qWarning().noquote() << QStringLiteral("Could not connect to %1: %2. %3")
                                            .arg(CliPrinters::printable(mOpts.kelbPort),
                                                 why.isEmpty() ? QStringLiteral("the port could not be opened")
                                                               : CliPrinters::printable(why),
                                                 advice);
            }
            return -1;
        }
        // 50 rounds of 100 ms make the 5 s named in the message below. A port that closes in the
        // meantime ends the wait early.
        for (int i = 0; i < 50 && mKelb.isPortConnected(); i++) {
            if (mKelb.fwRx()) {
                return 0;
            }
            EventWaits::sleepWithEventLoop(100);
        }
        // The loop looks before it sleeps, so a version that arrives during the last 100 ms is
        // only seen by this check.
        if (mKelb.fwRx()) {
            return 0;
        }
        qWarning().noquote() << QStringLiteral("Could not connect to %1: the board did not tell its firmware version "
                                               "within 5 s. %2")
                                    .arg(CliPrinters::printable(mOpts.kelbPort), advice);
        return -1;
    }

    *byAutoconnect = true;
    // Without a connection option the job looks for a board on the serial
    // ports: said before the probes take their time, and at once when there
    // is no port to probe.
    const QString connectOptions
        = QStringLiteral("--kelbTcp host:port, --kelbPort <serial port> or --kelbHub <device>");
    QStringList ports;
    for (const QVariant &port : mKelb.listSerialPorts()) {
        ports << port.value<KSerialInfo_t>().systemPath;
    }
    // Entries without a path cannot be probed. Dropping them first also makes a list of nothing
    // but such entries count as having no port.
    ports.removeAll(QString());
    if (ports.isEmpty()) {
        qWarning().noquote() << QStringLiteral(
                                    "Could not connect: no connection option was given and there is no serial "
                                    "port to look for a board on. Connect with %1.")
                                    .arg(connectOptions);
        return -1;
    }
    qDebug().noquote() << QStringLiteral("No connection option given: looking for a board on %1")
                              .arg(ports.join(QStringLiteral(", ")));
    if (mKelb.autoconnect()) {
        return 0;
    }
    qWarning().noquote() << QStringLiteral("Could not connect: no board answered on %1. Connect with %2.")
                                .arg(ports.join(QStringLiteral(", ")), connectOptions);
    return -1;
}

// Settles whether later commands go through CAN. An ID of 0 or more turns forwarding on, so 0 is a
// real ID and a negative value means the option was not given. Without the option, forwarding is
// turned off, except after an automatic search, whose setting is kept as it stands.
void CliJob::setUpCanForwarding(bool byAutoconnect)
{
    Commands *cmds = mKelb.commands();
    if (mOpts.canFwd >= 0) {
        cmds->setSendCan(true, mOpts.canFwd);
        EventWaits::sleepWithEventLoop(100);
    } else if (!byAutoconnect) {
        cmds->setSendCan(false, 0);
    }

    if (!cmds->getSendCan()) {
        return;
    }
    qDebug().noquote() << "Sending to CAN ID" << cmds->getCanSendId();
    // Up to three tries of 2 s each, so a silent node costs about 6 s. A reply with an empty
    // hardware name does not count as an answer.
    for (int i = 0; i < 3; i++) {
        FW_RX_PARAMS params;
        if (BoardQueries::getFwVersionBlocking(&mKelb, &params, 2000) && !params.hw.isEmpty()) {
            return;
        }
    }
    // Not a failure: the jobs still go through CAN and may get their answers.
    qWarning().noquote() << "Could not read firmware version over CAN";
}

// Waits up to 20 s until the board's version and, if a custom configuration is asked for, its
// descriptions are loaded. Returns false and sets the exit code to -1 when they are not; the
// caller must then leave the configuration models alone.
bool CliJob::waitForDescriptions()
{
    QElapsedTimer timer;
    timer.start();
    // The custom descriptions matter only to the custom job: the connection
    // manager does not report them done when it was told to skip them.
    const bool needCustom = mOpts.customConf();
    auto ready = [this, needCustom]() {
        return mKelb.isPortConnected() && mKelb.fwRx() && (!needCustom || mKelb.customConfigRxDone());
    };
    while (mKelb.isPortConnected() && !ready() && timer.elapsed() < kDescriptionWaitS * 1000) {
        EventWaits::sleepWithEventLoop(50);
    }
    // The state is asked again instead of the timer, so descriptions that came in just at the
    // limit still count.
    if (ready()) {
        return true;
    }

    QString why;
    if (!mKelb.isPortConnected()) {
        why = QStringLiteral("the connection was lost");
    } else if (mKelb.fwRx()) {
        // With the port open and the version known, the custom descriptions are all that ready()
        // can still be missing.
        why = QStringLiteral("the device's configuration descriptions did not load");
    } else {
        why = QStringLiteral("no firmware version from the device");
    }
    qWarning().noquote() << QStringLiteral("Could not load config: %1 within %2 s").arg(why).arg(kDescriptionWaitS);
    mExitCode = -1;
    return false;
}

// Returns true when the write must not happen, after listing the offending values and setting the
// exit code to -3. The file's values stay in the model; only the board is spared.
bool CliJob::refuseOutsideLimits(const ConfigParams &conf, const QString &path)
{
    const QStringList outside = ConfigLimits::outside(conf);
    if (outside.isEmpty()) {
        return false;
    }
    qWarning().noquote() << QStringLiteral("Not written: values in %1 lie outside their definition's limits").arg(path);
    for (const QString &line : outside) {
        qWarning().noquote() << line;
    }
    mExitCode = -3;
    return true;
}

// Reads the configuration, then either writes the file to the board or saves the model to a file.
// A set path takes precedence: every branch under it returns, so a get path given for the same
// configuration is not served in that run.
void CliJob::configJob(bool isMc)
{
    ConfigParams *conf = isMc ? mKelb.mcConfig() : mKelb.appConfig();
    const QString name = isMc ? QStringLiteral("MCConfiguration") : QStringLiteral("APPConfiguration");
    const QString setPath = isMc ? mOpts.setMcConf : mOpts.setAppConf;
    const QString getPath = isMc ? mOpts.getMcConf : mOpts.getAppConf;

    // The reply lands in the model that the file is then loaded into or
    // saved from, so a set starts from what the board holds.
    if (!readConfig(isMc)) {
        qWarning().noquote() << QStringLiteral("Could not load config: %1")
                                    .arg(mKelb.isPortConnected()
                                             ? QStringLiteral("the device did not answer (asked %1 times, %2 s each)")
                                                   .arg(kConfigAsks)
                                                   .arg(kReplyTimeoutMs / 1000)
                                             : QStringLiteral("the connection was lost"));
        mExitCode = -2;
        return;
    }

    if (!setPath.isEmpty()) {
        // A copy of what the board held, taken before loadXml() changes the model in place. It is
        // needed later to tell an untouched board from a half-known one.
        ConfigParams earlier;
        earlier = *conf;
        if (!conf->loadXml(setPath, name)) {
            qWarning().noquote() << "Could not load XML from" << setPath;
            mExitCode = -3;
            return;
        }
        if (refuseOutsideLimits(*conf, setPath)) {
            return;
        }
        // Nobody is there to answer the window's question: such a motor
        // configuration is refused, the board keeps what it had.
        if (const QString issue = isMc ? ConfigLimits::currentCheck(*conf) : QString(); !issue.isEmpty()) {
            qWarning().noquote() << QStringLiteral("Not written: %1").arg(issue);
            mExitCode = -3;
            return;
        }
        CliWriteStep step(isMc ? QStringLiteral("the motor configuration write")
                               : QStringLiteral("the app configuration write"),
                          CliWriteStep::Finish);
        step.cutLeaves(QStringLiteral("The board holds its earlier configuration or the one from %1: read it back "
                                      "to see which.")
                           .arg(setPath));
        // A second copy, of what is about to be sent. Reading back overwrites the model with the
        // board's values, so the model itself cannot serve for that comparison.
        ConfigParams sent;
        sent = *conf;
        Commands *cmds = mKelb.commands();
        // The write goes out before the wait for ackReceived begins. Nothing that turns the event
        // loop may be put between them, or the confirmation could arrive unheard.
        if (isMc) {
            cmds->setMcconf(false);
        } else {
            cmds->setAppConf();
        }
        // The configuration itself takes a while to go out on a slow link.
        if (ReplyWait::wait(&mKelb, &Commands::ackReceived, kReplyTimeoutMs + ReplyWait::sendingMs(conf))
            == ReplyWait::Result::Arrived) {
            qDebug().noquote() << "Wrote XML from" << setPath;
            step.endIfStopped(
                QStringLiteral("The board confirmed it: it holds the configuration from %1.").arg(setPath));
            return;
        }
        // A confirmation lost on the way says nothing of the write itself:
        // what the board holds now does.
        const QString holds = judgeUnconfirmedWrite(isMc, earlier, sent, setPath);
        step.endIfStopped(holds);
        return;
    }

    // Reached only without a set path. The model holds the values readConfig() has just received.
    if (conf->saveXml(getPath, name)) {
        qDebug().noquote() << "Saved XML to" << getPath;
    } else {
        qWarning().noquote() << "Could not save XML";
        mExitCode = -3;
    }
}

// Asks up to three times with 4 s each, so a silent board takes about 12 s. True means that the
// values are in the model.
bool CliJob::readConfig(bool isMc)
{
    Commands *cmds = mKelb.commands();
    for (int ask = 0; ask < kConfigAsks; ask++) {
        const auto send = [cmds, isMc]() {
            if (isMc) {
                cmds->getMcconf();
            } else {
                cmds->getAppConf();
            }
        };
        const ReplyWait::Result got = isMc
            ? ReplyWait::wait(&mKelb, &Commands::mcConfigReadFromDevice, kReplyTimeoutMs, send)
            : ReplyWait::wait(&mKelb, &Commands::appConfigReadFromDevice, kReplyTimeoutMs, send);
        // Only a missing reply is worth another ask. Any other result ends the loop at once, as
        // success if the reply arrived and as failure if not.
        if (got != ReplyWait::Result::NoReply) {
            return got == ReplyWait::Result::Arrived;
        }
    }
    return false;
}

// Decides what an unconfirmed write did by reading the board again and comparing. Say a value was
// 40 and the file has 50: reading 50 means the write took and leaves the exit code alone, 40 means
// it did not, and 45 matches neither; the last two give -4. The returned sentence is for the write
// step's closing line.
QString CliJob::judgeUnconfirmedWrite(bool isMc, const ConfigParams &earlier, const ConfigParams &sent,
                                      const QString &path)
{
    ConfigParams *conf = isMc ? mKelb.mcConfig() : mKelb.appConfig();
    if (!readConfig(isMc)) {
        const QString holds = QStringLiteral("it holds its earlier configuration or the one from %1").arg(path);
        qWarning().noquote() << QStringLiteral("Could not write config: the board did not confirm the write, nor "
                                               "answer when read back: %1.")
                                    .arg(holds);
        mExitCode = -4;
        return QStringLiteral("The board did not confirm it: %1.").arg(holds);
    }
    // The sent values are compared first. If the file equals what the board already held, both
    // comparisons would match, and the write counts as done.
    if (conf->differingParams(sent).isEmpty()) {
        qDebug().noquote() << QStringLiteral("The board did not confirm the write, but read back it holds the "
                                             "configuration from %1: the write took.")
                                  .arg(path);
        qDebug().noquote() << "Wrote XML from" << path;
        return QStringLiteral("Read back, it holds the configuration from %1.").arg(path);
    }
    const QString holds = conf->differingParams(earlier).isEmpty()
        ? QStringLiteral("read back, it still holds its earlier configuration")
        : QStringLiteral("read back, it holds neither its earlier configuration nor the one from %1").arg(path);
    qWarning().noquote()
        << QStringLiteral("Could not write config: the board did not confirm the write, and %1.").arg(holds);
    mExitCode = -4;
    return QStringLiteral("The board did not confirm it: %1.").arg(holds);
}

// Works like configJob() for the custom configuration, with one difference: an unconfirmed write
// is not read back, so it ends with -4 and a message that leaves both outcomes open.
void CliJob::customConfigJob()
{
    QString reason;
    ConfigParams *conf = readCustomConfigBlocking(&reason);
    if (!conf) {
        qWarning().noquote() << "Could not load config:" << reason;
        mExitCode = -2;
        return;
    }

    const QString name = QStringLiteral("CustomConfiguration");
    if (!mOpts.setCustomConf.isEmpty()) {
        if (!conf->loadXml(mOpts.setCustomConf, name)) {
            qWarning().noquote() << "Could not load XML from" << mOpts.setCustomConf;
            mExitCode = -3;
            return;
        }
        if (refuseOutsideLimits(*conf, mOpts.setCustomConf)) {
            return;
        }
        Commands *cmds = mKelb.commands();
        CliWriteStep step(QStringLiteral("the custom configuration write"), CliWriteStep::Finish);
        step.cutLeaves(QStringLiteral("The board holds its earlier configuration or the one from %1: read it back "
                                      "to see which.")
                           .arg(mOpts.setCustomConf));
        // The sending is handed to wait() as a callback, and the time allowed grows with the size
        // of the configuration through sendingMs().
        if (ReplyWait::wait(&mKelb, &Commands::customConfigAckReceived, kReplyTimeoutMs + ReplyWait::sendingMs(conf),
                            [cmds, conf]() { cmds->customConfigSet(0, conf); })
            == ReplyWait::Result::Arrived) {
            qDebug().noquote() << "Wrote XML from" << mOpts.setCustomConf;
            step.endIfStopped(
                QStringLiteral("The board confirmed it: it holds the configuration from %1.").arg(mOpts.setCustomConf));
        } else {
            qWarning().noquote() << "Could not write config";
            mExitCode = -4;
            step.endIfStopped(QStringLiteral("The board did not confirm it: it holds its earlier configuration or "
                                             "the one from %1.")
                                  .arg(mOpts.setCustomConf));
        }
        // A set ends here whatever its outcome, so the get path below is served only when no set
        // was asked for.
        return;
    }

    if (conf->saveXml(mOpts.getCustomConf, name)) {
        qDebug().noquote() << "Saved XML to" << mOpts.getCustomConf;
    } else {
        qWarning().noquote() << "Could not save XML";
        mExitCode = -3;
    }
}

// Brings the first custom configuration in, descriptions and values, and returns the connection
// manager's own object, which the caller must not delete. Every pass of the loop does one of three
// things: wait for the descriptions, ask for the values, or have the version and descriptions read
// again. On failure it returns null and puts the cause in reason.
ConfigParams *CliJob::readCustomConfigBlocking(QString *reason)
{
    constexpr int totalLimitMs = kDescriptionWaitS * 1000;
    QElapsedTimer total;
    total.start();
    int asks = 0;
    int rereads = 0;
    // The connection manager may drop its custom configurations during any
    // wait below.
    QPointer<ConfigParams> conf;

    while (mKelb.isPortConnected() && total.elapsed() < totalLimitMs) {
        if (!mKelb.fwRx() || !mKelb.customConfigRxDone()) {
            EventWaits::sleepWithEventLoop(50);
            continue;
        }

        // Fetched anew on every pass, because a reread may have replaced the object. The QPointer
        // turns null if the object is deleted during a wait, and the checks below rely on that.
        conf = mKelb.customConfig(0);
        if (conf) {
            bool arrived = false;
            // Refers to the local flag, so the connection is cut right after the wait, before
            // arrived goes out of scope.
            auto conn = QObject::connect(conf, &ConfigParams::updated, conf, [&arrived]() { arrived = true; });
            if (asks >= 1) {
                qDebug().noquote() << "No custom config from the device yet; asking again";
            }
            mKelb.commands()->customConfigGet(0, false);
            asks++;
            QElapsedTimer ask;
            // Normally an ask lasts 3 s and ends with the total limit: one sent at 19 s stops at
            // 20 s. While a reply is still coming in, both bounds give way to 3 s plus
            // kMaxArrivingMs for this ask, so the function can run past 20 s.
            ask.start();
            // Values still arriving are waited for rather than asked again.
            while (!arrived && conf && mKelb.isPortConnected()
                   && ((ask.elapsed() < 3000 && total.elapsed() < totalLimitMs)
                       || (mKelb.replyArriving() && ask.elapsed() < 3000 + ReplyWait::kMaxArrivingMs))) {
                EventWaits::sleepWithEventLoop(20);
            }
            QObject::disconnect(conn);
            if (arrived && conf) {
                return conf;
            }
            // Back to the loop's head, which checks the link and the total time before another ask
            // and picks up a new object if the old one is gone.
            continue;
        }

        // A count of zero is believed only after three rereads, since a board may report it before
        // it is ready. If the count is positive, the search goes on until the time limit.
        if (mKelb.getLastFwRxParams().customConfigNum < 1 && rereads >= 3) {
            break;
        }
        // The first reread happens at once and later ones are a second apart, which gives the
        // board time to get its description ready.
        if (rereads >= 1) {
            EventWaits::sleepWithEventLoop(1000);
        }
        qDebug().noquote() << QStringLiteral(
                                  "No custom config description yet (the device offers %1); reading it again")
                                  .arg(mKelb.getLastFwRxParams().customConfigNum);
        // Clearing the flag makes the next passes wait until the version and the descriptions are
        // reported as loaded again, before customConfig(0) is looked at.
        mKelb.setFwRx(false);
        EventWaits::sleepWithEventLoop(100);
        rereads++;
    }

    // The causes are tested from the link upwards, and each test assumes the ones before it did
    // not apply. A lost link has to come first, because it would also explain everything below it.
    if (!mKelb.isPortConnected()) {
        *reason = QStringLiteral("the connection was lost");
    } else if (!mKelb.fwRx() || !mKelb.customConfigRxDone()) {
        *reason = QStringLiteral("no firmware version or config descriptions from the device within %1 s")
                      .arg(kDescriptionWaitS);
    } else if (mKelb.customConfig(0)) {
        *reason = QStringLiteral("the device did not send its custom config values within %1 s (asked %2 times)")
                      .arg(kDescriptionWaitS)
                      .arg(asks);
    } else if (mKelb.getLastFwRxParams().customConfigNum < 1) {
        *reason = QStringLiteral("the device offers no custom config");
    } else {
        *reason = QStringLiteral("the device did not send its custom config description within %1 s")
                      .arg(kDescriptionWaitS);
    }
    return nullptr;
}

void CliJob::rebootJob()
{
    qDebug().noquote() << "Rebooting the device...";
    mKelb.commands()->reboot();
    // No reply is waited for. The half second lets the event loop send the command before the next
    // job runs or the process ends.
    EventWaits::sleepWithEventLoop(500);
}

void CliJob::queryJob()
{
    FW_RX_PARAMS params;
    // The result is not checked: if params still has a negative major version, fwParamsLine()
    // gives an empty line, and the exit code stays as it was.
    BoardQueries::getFwVersionBlocking(&mKelb, &params, kReplyTimeoutMs);
    qInfo().noquote() << fwParamsLine(params);
}
