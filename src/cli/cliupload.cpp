/*
 * Uploads a bootloader or a firmware image and follows the board through its restart. The firmware
 * job checks the file before it touches the board, may reboot the board so that its settings can
 * be trusted as stored, uploads, and then reopens the link until the board reports on its
 * settings. After that it judges which build is running and has the settings and scripts put back
 * or checked. The board's UUID, read before the upload, ties these steps together: it tells the
 * same board on another serial port or CAN id from a different one. The last failure written to
 * the exit code is what the caller sees.
 */
#include "cliupload.h"

#include "boardqueries.h"
#include "clioptions.h"
#include "cliprinters.h"
#include "commands.h"
#include "crashelfindex.h"
#include "eventwaits.h"
#include "fwhelper.h"
#include "hexfile.h"
#include "kelbinterface.h"
#include "replywait.h"
#include "signalwait.h"
#include "terminaltext.h"
#include "waitscale.h"

#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMap>
#include <QtCore/QVariantMap>

#include <cstdio>
#include <functional>

namespace {

constexpr int kVersionWaitMs = 4000;
// One step of the waits for a board that restarts; the steps are counted, so
// a shorter step (tests) keeps their order.
constexpr int kCycleMs = 1000;
constexpr int kRebootPauseMs = 500;
// Not shortened: a request repeated within the protocol object's own
// one-second time-out is not sent again.
constexpr int kSettingsWaitMs = 4000;
// A packed image may carry its 6-byte header on top of the largest image;
// anything longer is refused by the upload, so no more is read.
constexpr qint64 kMaxFileRead = FwHelper::kMaxFirmwareFileSize + 6 + 1;

// On failure out is left as it was, so a caller's empty parameters stay empty and an empty UUID
// can stand for "not known".
bool readVersion(KelbInterface &kelb, FW_RX_PARAMS &out, int timeoutMs)
{
    FW_RX_PARAMS p;
    if (!BoardQueries::getFwVersionBlocking(&kelb, &p, WaitScale::ms(timeoutMs))) {
        return false;
    }
    out = p;
    return true;
}

// The condition is asked before each pause, so one that already holds costs no time. The outcome
// is not returned: callers look at their condition again. 50 times 100 ms is 5 s, unless the scale
// shortens it.
void pollFor(const std::function<bool()> &done, int times, int pauseMs)
{
    for (int i = 0; i < times && !done(); i++) {
        EventWaits::sleepWithEventLoop(WaitScale::ms(pauseMs));
    }
}

void warnSettingsNotRead()
{
    qWarning().noquote()
        << "Could not read the board's settings after the update, so nothing was restored and they may be "
           "its defaults. The snapshot is kept: write a backup with --setMcConf and --setAppConf, and put "
           "the script back with --restoreScript.";
}

}

// The serial port starts as the one from the options and changes when reconnectBoard finds the
// board under another name.
CliUpload::CliUpload(KelbInterface &kelb, const CliOptions &opts, int &exitCode, bool byAutoconnect)
    : mKelb(kelb)
    , mOpts(opts)
    , mExitCode(exitCode)
    , mByAutoconnect(byAutoconnect)
    , mSerialPort(opts.kelbPort)
{
}

// Only the last suffix is replaced: /a/fw.v2.bin gives /a/fw.v2.elf.
QString CliUpload::elfPathFor(const QString &firmwarePath)
{
    const QFileInfo info(firmwarePath);
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".elf");
}

// The hash is looked for with its closing zero byte, as a C string is stored, so "ab12" does not
// match an image that holds "ab12cd". An empty hash would match at the first zero byte and is
// refused.
bool CliUpload::imageHasBuild(const QByteArray &image, const QString &hash)
{
    if (hash.isEmpty()) {
        return false;
    }
    return image.contains(hash.toLatin1() + QByteArray(1, '\0'));
}

// The minor number is padded to two digits: major 6 and minor 5 give "6.05".
QString CliUpload::fwText(const FW_RX_PARAMS &params)
{
    return QStringLiteral("%1.%2").arg(params.major).arg(params.minor, 2, 10, QLatin1Char('0'));
}

QString CliUpload::buildHashFromPrint(const QString &print, const QString &current)
{
    // A later "Git Hash" line wins: the firmware may print a placeholder
    // before the real one.
    QString hash = current;
    const QStringList lines = print.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString found = buildHashFromLine(line);
        if (!found.isEmpty()) {
            hash = found;
        }
    }
    return hash;
}

// A search needs the UUID, as otherwise a found board could not be told from another. The searched
// flag keeps it to one search for each wait; firmwareJob clears the flag before the wait that
// follows the upload.
bool CliUpload::searchesOtherPorts(bool reopened, bool byAutoconnect, bool haveUuid, bool canFwd, bool searched)
{
    // Autoconnect has already tried every port that looks like a board.
    return !reopened && !byAutoconnect && haveUuid && !canFwd && !searched;
}

// Takes what follows the first colon, without blanks around it: "Git Hash: 1a2b3c" gives "1a2b3c".
// The line must begin with the words exactly; other lines give an empty string.
QString CliUpload::buildHashFromLine(const QString &line)
{
    if (!line.startsWith(QStringLiteral("Git Hash"))) {
        return QString();
    }
    const int colon = line.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        return QString();
    }
    return line.mid(colon + 1).trimmed();
}

// Picks the included bootloader by the version reply and uploads it. Having no file for the board,
// being unable to open it and a failed upload each have their own exit code.
void CliUpload::bootloaderJob()
{
    FW_RX_PARAMS params;
    // A board that does not answer counts as a motor controller without a
    // hardware name.
    readVersion(mKelb, params, kVersionWaitMs);

    const QString path = FwHelper::builtinBootloaderPath(params);
    if (params.hwType == HW_TYPE_KELB) {
        qDebug().noquote() << QStringLiteral("Bootloader for %1: %2").arg(TerminalText::printable(params.hw), path);
    }
    if (path.isEmpty()) {
        qWarning().noquote() << "No included bootloader found.";
        mExitCode = -30;
        return;
    }

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "Could not open bootloader file for reading.";
        mExitCode = -21;
        return;
    }
    QByteArray image = file.readAll();
    file.close();

    qDebug().noquote() << "Erasing old bootloader...";
    if (mKelb.fwUpload(image, true, false, false, true)) {
        fprintf(stderr, "\r\n");
        fflush(stderr);
        qDebug().noquote() << "Bootloader upload OK!";
    } else {
        qWarning().noquote() << "Bootloader upload failed.";
        mExitCode = -20;
    }
}

// The order matters: a FIFO or a directory is turned away by its type before the open, which could
// block on a FIFO. The open here is a trial, and the file is closed again on return.
QString CliUpload::firmwareFileProblem(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        return QStringLiteral("No such file or directory");
    }
    if (!info.isFile()) {
        return QStringLiteral("it is not a regular file");
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return file.errorString();
    }
    return QString();
}

QString CliUpload::firmwareTooLargeMessage(qint64 size)
{
    // The cap is one byte more than a file may hold, so the limit named in the message is the cap
    // less one.
    return QStringLiteral("The selected file is too large to be a firmware: it is %1 bytes, more than the %2 bytes "
                          "a firmware file may hold. Nothing was uploaded; check that it is the board's firmware.")
        .arg(size)
        .arg(kMaxFileRead - 1);
}

// Uses the same bound as the read in firmwareJob, so both give the same verdict: a file of the
// largest image plus 6 bytes passes, one byte more does not.
bool CliUpload::firmwareFileTooLarge(const QString &path)
{
    return QFileInfo(path).size() >= kMaxFileRead;
}

QString CliUpload::firmwareFileMessage(const QString &path, const QString &problem)
{
    return QStringLiteral("Could not open firmware file %1 for reading: %2.").arg(path, problem);
}

// Runs in a fixed order: file checks, optional reboot, version before, upload, wait for the
// return, version after, settings. Each return before the upload leaves the old firmware in place.
// Without --restoreAfterUpdate and without a saved script the job ends after the upload, and the
// build is not checked.
void CliUpload::firmwareJob()
{
    const QString path = mOpts.uploadFirmware;
    if (path.isEmpty()) {
        return;
    }
    mPortsSearched = false;

    // A FIFO would hold the open, a device would never end.
    QFile file(path);
    const QString problem = firmwareFileProblem(path);
    if (!problem.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        // The trial open may have succeeded and this one still fail; then the reason comes from
        // the file object.
        qWarning().noquote() << firmwareFileMessage(path, problem.isEmpty() ? file.errorString() : problem);
        mExitCode = -21;
        return;
    }
    // A file over the cap is refused, not cut to it: the cut image would be
    // a firmware the board never had.
    QByteArray image = file.read(kMaxFileRead);
    file.close();
    if (image.size() >= kMaxFileRead) {
        qWarning().noquote() << firmwareTooLargeMessage(QFileInfo(path).size());
        mExitCode = -21;
        return;
    }

    // Checked before anything reaches the board: a file refused here has
    // erased nothing.
    if (path.endsWith(QStringLiteral(".hex"), Qt::CaseInsensitive)) {
        // The file is parsed from its path again, and flattening puts the described bytes into the
        // image in place of the text. From here on the image holds what is to be uploaded.
        QMap<quint32, QByteArray> blocks;
        HexFile::Failure failure = HexFile::Failure::None;
        if (!HexFile::parseFile(path, blocks, &failure) && failure == HexFile::Failure::Overlap) {
            qWarning().noquote() << "The firmware file's Intel HEX records overlap: nothing was uploaded.";
            mExitCode = -21;
            return;
        }
        // Failures other than an overlap end up here. Flattening runs only when the parse reported
        // no failure, and a file that describes no bytes is refused as well.
        if (failure != HexFile::Failure::None || !FwHelper::flattenBlocks(blocks, image) || image.isEmpty()) {
            qWarning().noquote()
                << "The firmware file is not a valid Intel HEX file, or describes no bytes: nothing was "
                   "uploaded.";
            mExitCode = -21;
            return;
        }
    } else if (HexFile::looksLikeHexText(image)) {
        qWarning().noquote()
            << "The firmware file holds Intel HEX text: name it .hex to upload the bytes it describes. "
               "Nothing was uploaded.";
        mExitCode = -21;
        return;
    }

    Commands *cmds = mKelb.commands();
    const bool canFwd = mOpts.canFwd >= 0;

    // A board that cannot report its stored settings is rebooted first, so
    // that the snapshot taken before the update is what it has stored.
    if (mOpts.restoreAfterUpdate) {
        // Behind CAN the type is not asked and the wait is longer, 6 s instead of 2.5 s. On a
        // direct link only a HW_TYPE_KELB board is asked for its stored settings.
        bool check = true;
        int timeoutMs = 6000;
        if (!canFwd) {
            check = mKelb.getLastFwRxParams().hwType == HW_TYPE_KELB;
            timeoutMs = 2500;
        }
        if (check && mKelb.readMcconfStoredBlocking(WaitScale::ms(timeoutMs)) == 0) {
            if (mOpts.noRebootBeforeUpdate) {
                qWarning().noquote()
                    << "This firmware cannot report its stored settings, and --noRebootBeforeUpdate: what "
                       "it runs is restored and stored, including anything set without being stored.";
            } else if (!rebootBeforeUpdate()) {
                qWarning().noquote() << "The board did not come back from the reboot; it has not been updated.";
                mExitCode = -32;
                return;
            }
        }
    }

    if (canFwd) {
        // The version request goes to the forwarded board, and up to 3 s are given for its type to
        // arrive. Running out of time here or in the next poll does not end the job.
        cmds->getFwVersion();
        pollFor([this]() { return mKelb.getLastFwRxParams().hwType == HW_TYPE_KELB; }, 30, 100);
    }
    pollFor([this]() { return mKelb.fwRx(); }, 50, 100);

    // Stays empty when the board is not asked or does not answer. The empty UUID then switches off
    // the checks below that compare boards.
    FW_RX_PARAMS before;
    if (mOpts.restoreAfterUpdate || canFwd || mKelb.getLastFwRxParams().hwType == HW_TYPE_KELB) {
        readVersion(mKelb, before, kVersionWaitMs);
    }

    qDebug().noquote() << "Erasing firmware buffer...";
    // The upload may replace the image with its compressed form; the build
    // check looks for the hash in the bytes as read.
    const QByteArray fileBytes = image;
    if (!mKelb.fwUpload(image, false, false, false, true)) {
        // The reason is the upload's own line above; what to do next is
        // this one's.
        qWarning().noquote() << "Firmware upload failed.";
        qWarning().noquote() << (mKelb.isPortConnected()
                                     ? "The board still runs the firmware it had: check the link and that the image "
                                       "is for this board, then upload again."
                                     : "The board still runs the firmware it had: connect it again, then upload "
                                       "again.");
        mExitCode = -20;
        return;
    }
    fprintf(stderr, "\r\n");
    fflush(stderr);
    qDebug().noquote() << "Firmware upload OK: the board installs it as it restarts.";

    const bool compressed = mKelb.fwUploadCompressed();
    bool settingsNotRead = false;
    if (mOpts.restoreAfterUpdate && mKelb.fwUploadSnapshotCount() == 0) {
        qWarning().noquote()
            << "The board's settings were not read before the update, so nothing can be restored from them.";
        // Passed on to settingsCheck, which would otherwise take the absence of a restore offer as
        // a sign that the settings came back unchanged.
        settingsNotRead = true;
    }

    const QString elf = elfPathFor(path);
    // An ELF file beside the image is indexed when there is one. Its absence or an empty key
    // changes neither the upload nor the exit code.
    if (QFileInfo(elf).isFile()) {
        const QString key = CrashElfIndex::add(elf);
        if (!key.isEmpty()) {
            qDebug().noquote() << "Indexed symbols" << elf << "as" << key.left(16);
        }
    }

    if (!mOpts.restoreAfterUpdate) {
        if (!mKelb.fwUploadScriptSaved()) {
            return;
        }
        qDebug().noquote()
            << "The update erases the board's scripts and packages; they are put back once it is back (its "
               "settings only with --restoreAfterUpdate).";
    }

    // Wait for the board to restart and come back.
    bool migrationOffered = false;
    // This flag only ends the wait early. An offer is also handed on to settingsCheck, where it
    // decides between restoring and merely reading the settings.
    bool migrationUnchanged = false;
    bool sameBoardAnswered = false;
    const QByteArray beforeUuid = before.uuid;
    const auto offeredHook = QObject::connect(&mKelb, &KelbInterface::configMigrationOffered, &mKelb,
                                              [&migrationOffered]() { migrationOffered = true; });
    const auto unchangedHook = QObject::connect(&mKelb, &KelbInterface::configMigrationUnchanged, &mKelb,
                                                [&migrationUnchanged]() { migrationUnchanged = true; });
    const auto sameBoardHook = QObject::connect(cmds, &Commands::fwVersionReceived, &mKelb,
                                                [&sameBoardAnswered, beforeUuid](FW_RX_PARAMS p) {
                                                    if (!p.uuid.isEmpty() && p.uuid == beforeUuid) {
                                                        sameBoardAnswered = true;
                                                    }
                                                });
    // A copy, because the options cannot be changed: findBoardOnBus writes the new id here, and
    // later reconnects forward to it.
    int canId = mOpts.canFwd;

    qDebug().noquote() << "Waiting for the board to come back...";
    // The link is closed on purpose, so that the loop below starts from a closed port and opens it
    // anew.
    mKelb.disconnectPort();
    // The reboot before the update may have used up the one port search; this wait gets its own.
    mPortsSearched = false;

    // At most 90 steps of one second, plus the time spent in reconnecting and scanning. Running
    // out is no error by itself: the checks after the loop judge what state the board is in.
    for (int cycle = 0; cycle < 90 && !migrationOffered && !migrationUnchanged; cycle++) {
        EventWaits::sleepWithEventLoop(WaitScale::ms(kCycleMs));
        if (!mKelb.isPortConnected()) {
            if (cycle % 3 == 2) {
                // Tried in every third step: 2, 5, 8 and so on. Early on the UUID is withheld,
                // which keeps the search of other ports off and gives the usual port time to
                // return; step 32 is the first try that may search.
                reconnectBoard(cycle >= 30 ? beforeUuid : QByteArray());
                if (canFwd) {
                    pollFor([this]() { return mKelb.isPortConnected(); }, 50, 100);
                    if (mKelb.isPortConnected()) {
                        // Forwarding is set again before the version is asked, so that the request
                        // goes to the board on the bus.
                        cmds->setSendCan(true, canId);
                        cmds->getFwVersion();
                    }
                }
            }
        }
        // The bus is searched at steps 20, 30, 40 and so on, and only while the board with the old
        // UUID has not answered. A board that comes back under its own id is thus not looked for
        // elsewhere.
        if (mKelb.isPortConnected() && canFwd && !sameBoardAnswered && cycle >= 20 && cycle % 10 == 0
            && !beforeUuid.isEmpty()) {
            findBoardOnBus(beforeUuid, canId);
        }
    }
    // The three handlers write to locals of this method and must be disconnected before it
    // returns.
    QObject::disconnect(offeredHook);
    QObject::disconnect(unchangedHook);
    QObject::disconnect(sameBoardHook);

    // Which build the board runs now.
    const QString hint = compressed
        ? QStringLiteral(" The image was sent compressed, which an old bootloader cannot unpack: update the "
                         "bootloader (--uploadBootloaderBuiltin) and upload again.")
        : QString();
    bool verdictFailed = false;
    FW_RX_PARAMS after;
    // The board counts as back only if it answers and, where a UUID was known, carries the same
    // one. Otherwise no verdict on the build is given, and settingsCheck still runs.
    const bool back = mKelb.isPortConnected() && readVersion(mKelb, after, 3000)
        && (beforeUuid.isEmpty() || after.uuid == beforeUuid);
    if (back) {
        const QString hash = after.hwType == HW_TYPE_KELB ? readBuildHash() : QString();
        const QString fw = fwText(after);
        // The build hash is the strongest evidence and is judged first. Version numbers are
        // compared only when the board gave no hash, since two builds may share a version.
        if (!hash.isEmpty() && imageHasBuild(fileBytes, hash)) {
            qDebug().noquote() << QStringLiteral("The board runs the uploaded build (%1, firmware %2).").arg(hash, fw);
        } else if (!hash.isEmpty()) {
            qWarning().noquote() << QStringLiteral("The board still runs build %1 (firmware %2), which is not the "
                                                   "uploaded image: the update did not install.%3")
                                        .arg(hash, fw, hint);
            verdictFailed = true;
        } else if (after.major < 6 && compressed) {
            // Without a hash, a major version below 6 after a compressed upload, such as 5.03, is
            // taken as the old firmware still running.
            qWarning().noquote() << QStringLiteral("The board came back on firmware %1, and the uploaded image is "
                                                   "newer than that can be: the update did not install.%2")
                                        .arg(fw, hint);
            verdictFailed = true;
        } else if (after.major == before.major && after.minor == before.minor && after.fwName == before.fwName) {
            // The same version and name prove nothing either way, so this is only reported and the
            // exit code stays as it is.
            qDebug().noquote() << QStringLiteral("The board reports firmware %1, as before, and no build hash: "
                                                 "whether it runs the new image is not known.")
                                      .arg(fw);
        } else {
            qDebug().noquote() << QStringLiteral("The board now reports firmware %1.").arg(fw);
        }
    }

    settingsCheck(migrationOffered, settingsNotRead, verdictFailed);

    // Looked at after settingsCheck, because the id in use may be the one from the options again
    // by then. The message names the id now in use.
    if (canFwd && canId != mOpts.canFwd && cmds->getCanSendId() != mOpts.canFwd) {
        qWarning().noquote() << QStringLiteral("The board is at CAN id %1 now, not %2: --canFwd %1 reaches it.")
                                    .arg(cmds->getCanSendId())
                                    .arg(mOpts.canFwd);
        // A moved id gives way to a failure already recorded, while a failed verdict, below,
        // replaces whatever was recorded.
        if (mExitCode == 0) {
            mExitCode = -34;
        }
    }
    if (verdictFailed) {
        mExitCode = -33;
    }
}

// Returns true once a HW_TYPE_KELB board answers after the reboot, with the old UUID if that was
// known. It makes 40 passes at most; on false the caller gives up before the upload.
bool CliUpload::rebootBeforeUpdate()
{
    qDebug().noquote()
        << "This firmware cannot report its stored settings: rebooting the board first, so that what it runs "
           "is what it has stored (--noRebootBeforeUpdate not to).";
    Commands *cmds = mKelb.commands();
    const bool canFwd = mOpts.canFwd >= 0;

    FW_RX_PARAMS first;
    QByteArray uuid;
    if (readVersion(mKelb, first, kVersionWaitMs)) {
        uuid = first.uuid;
    }
    cmds->reboot();
    EventWaits::sleepWithEventLoop(WaitScale::ms(kRebootPauseMs));

    for (int cycle = 0; cycle < 40; cycle++) {
        EventWaits::sleepWithEventLoop(WaitScale::ms(kCycleMs));
        if (!mKelb.isPortConnected()) {
            if (cycle % 3 != 2) {
                continue;
            }
            // A closed port is retried in every third pass. The UUID is handed over from pass 20
            // on, which is itself a retry pass, as 20 leaves 2 when divided by 3.
            reconnectBoard(cycle >= 20 ? uuid : QByteArray());
            pollFor([this]() { return mKelb.isPortConnected(); }, 50, 100);
            if (!mKelb.isPortConnected()) {
                continue;
            }
        }
        if (canFwd) {
            // Set before the version is asked, so that the answer comes from the board behind the
            // link and not from the one on the port.
            cmds->setSendCan(true, mOpts.canFwd);
        }
        // In the first two passes an answer could still come from before the restart, so none is
        // asked for.
        if (cycle < 2) {
            continue;
        }
        FW_RX_PARAMS now;
        if (readVersion(mKelb, now, kVersionWaitMs) && now.hwType == HW_TYPE_KELB
            && (uuid.isEmpty() || now.uuid == uuid)) {
            return true;
        }
    }
    return false;
}

// Makes one attempt to open the link again and reports nothing; callers ask isPortConnected. An
// empty UUID limits it to the usual way, by TCP, autoconnect or the known serial port.
void CliUpload::reconnectBoard(const QByteArray &uuid)
{
    if (!mOpts.kelbTcpHost.isEmpty()) {
        // The TCP link reports its outcome later, through the poll of the
        // caller; there is no other port to look on.
        mKelb.connectTcp(mOpts.kelbTcpHost, mOpts.kelbTcpPort);
        return;
    }

    const int baud = mOpts.kelbBaud > 0 ? mOpts.kelbBaud : mKelb.getLastSerialBaud();
    bool ok = false;
    QString oldPort = mSerialPort;
    if (mByAutoconnect) {
        // Read before autoconnect, which may open a different port.
        oldPort = mKelb.getLastSerialPort();
        ok = mKelb.autoconnect();
    } else {
        ok = mKelb.connectSerial(mSerialPort, baud);
    }
    if (!searchesOtherPorts(ok, mByAutoconnect, !uuid.isEmpty(), mOpts.canFwd >= 0, mPortsSearched)) {
        return;
    }
    // Set before the search begins, so a search that finds nothing is not repeated during the same
    // wait.
    mPortsSearched = true;

    const QVariantList ports = mKelb.listSerialPorts();
    for (const QVariant &v : ports) {
        const KSerialInfo_t info = v.value<KSerialInfo_t>();
        // Considers only ports that look like a board, and skips the one that has just failed to
        // open.
        if (!(info.isKelb || info.isEsp) || info.systemPath == oldPort) {
            continue;
        }
        if (!mKelb.connectSerial(info.systemPath, baud)) {
            continue;
        }
        FW_RX_PARAMS p;
        // A port is kept only if the board on it has the wanted UUID. Another board is
        // disconnected again, or the caller would take the open port for the board it waits for.
        if (readVersion(mKelb, p, 1500) && p.uuid == uuid) {
            qWarning().noquote() << QStringLiteral("The board came back as %1, not %2: going on there. A "
                                                   "/dev/serial/by-id/ path for --kelbPort follows it.")
                                        .arg(info.systemPath, oldPort);
            // Remembered, so that the next reconnect opens this port directly.
            mSerialPort = info.systemPath;
            return;
        }
        mKelb.disconnectPort();
    }
}

// Sends the terminal command up to twice and collects the printed lines for 1.5 s each time. An
// empty result means no usable hash, and the caller then falls back to version numbers.
QString CliUpload::readBuildHash()
{
    Commands *cmds = mKelb.commands();
    QString hash;
    const auto conn = QObject::connect(cmds, &Commands::printReceived, &mKelb,
                                       [&hash](QString str) { hash = buildHashFromPrint(str, hash); });
    for (int attempt = 0; attempt < 2 && hash.isEmpty(); attempt++) {
        cmds->sendTerminalCmd(QStringLiteral("fw_info"));
        pollFor([&hash]() { return !hash.isEmpty(); }, 15, 100);
    }
    QObject::disconnect(conn);
    // A placeholder is no build: passed on, it would not be found in the image and would be
    // reported as a failed update.
    if (hash == QLatin1String("undefined")) {
        return QString();
    }
    return hash;
}

// Asks the ids found on the bus for their UUID. On a match it moves the forwarding and changes
// canId to the new id; otherwise it returns false and leaves canId alone.
bool CliUpload::findBoardOnBus(const QByteArray &uuid, int &canId)
{
    const QList<int> ids = mKelb.scanCan();
    for (int id : ids) {
        if (id == canId) {
            continue;
        }
        FW_RX_PARAMS p;
        bool answered = false;
        // Up to four requests of 1.5 s, so a silent id can take 6 s before the next one is tried.
        for (int attempt = 0; attempt < 4 && !answered; attempt++) {
            answered = BoardQueries::getFwVersionBlockingCan(&mKelb, &p, id, 1500);
        }
        if (!answered || p.uuid != uuid) {
            continue;
        }
        qWarning().noquote() << QStringLiteral("The board came back at CAN id %1, not %2: the update reset its "
                                               "settings. Going on there.")
                                    .arg(id)
                                    .arg(canId);
        Commands *cmds = mKelb.commands();
        // The forwarding moves first, then the version is asked: the answer now comes from the
        // found board and tells firmwareJob that it is reached.
        cmds->setSendCan(true, id);
        cmds->getFwVersion();
        canId = id;
        return true;
    }
    return false;
}

// Without an offer it reads the settings once to prove that the board can deliver them. With an
// offer it lists the differences, applies them and waits for the confirmations. With restoring
// switched off, settings that differ are only counted, and the script is still put back.
void CliUpload::settingsCheck(bool migrationOffered, bool settingsNotRead, bool verdictFailed)
{
    Commands *cmds = mKelb.commands();
    const HW_TYPE hwNow = mKelb.getLastFwRxParams().hwType;

    if (!migrationOffered) {
        if (!mKelb.isPortConnected()) {
            warnSettingsNotRead();
            mExitCode = -31;
            return;
        }
        // Settings still arriving on a slow link are waited for, not asked
        // again; a closed link ends the asking.
        ReplyWait::Result got = ReplyWait::Result::NoReply;
        // Repeated only after a wait without reply, at most three times 4 s. The type of board
        // decides which configuration is asked for.
        for (int attempt = 0; attempt < 3 && got == ReplyWait::Result::NoReply; attempt++) {
            got = hwNow == HW_TYPE_CUSTOM_MODULE ? ReplyWait::wait(&mKelb, &Commands::customConfigRx, kSettingsWaitMs,
                                                                   [cmds]() { cmds->customConfigGet(0, false); })
                                                 : ReplyWait::wait(&mKelb, &Commands::mcConfigReadFromDevice,
                                                                   kSettingsWaitMs, [cmds]() { cmds->getMcconf(); });
        }
        const bool read = got == ReplyWait::Result::Arrived;
        if (!read) {
            warnSettingsNotRead();
            mExitCode = -31;
            return;
        }
        // A reading alone does not show that the settings are the old ones: without a snapshot
        // there is nothing to compare with, hence the separate exit code.
        if (settingsNotRead) {
            qWarning().noquote() << "Whether the update changed its settings is not known: compare them with a backup "
                                    "(--getMcConf/--getAppConf).";
            mExitCode = -35;
        } else if (verdictFailed) {
            qDebug().noquote() << "The board kept its settings.";
        } else {
            qDebug().noquote() << "No restore was needed: the settings came back as they were.";
        }
        return;
    }

    const bool restore = mOpts.restoreAfterUpdate;
    int leftCount = 0;
    for (const QVariant &v : mKelb.configMigrationRows()) {
        const QVariantMap row = v.toMap();
        const QString name = row.value(QStringLiteral("name")).toString();
        const QString kind = row.value(QStringLiteral("kind")).toString();
        // Without restoring, only the script row is shown. With two rows of kind "changed" and a
        // script row, leftCount becomes 2 and one line is printed.
        if (!restore && name != QLatin1String("script")) {
            if (kind == QLatin1String("changed")) {
                leftCount++;
            }
            continue;
        }
        qDebug().noquote() << CliPrinters::migrationRow(row);
    }

    bool restoreVerified = false;
    bool restoreOk = false;
    bool scriptDone = false;
    bool scriptOk = false;
    const auto restoreHook = QObject::connect(&mKelb, &KelbInterface::configRestoreVerified, &mKelb,
                                              [&restoreVerified, &restoreOk](bool ok, QString, QStringList) {
                                                  restoreVerified = true;
                                                  restoreOk = ok;
                                              });
    const auto scriptHook = QObject::connect(&mKelb, &KelbInterface::scriptRestoreFinished, &mKelb,
                                             [&scriptDone, &scriptOk](bool ok, QString summary) {
                                                 scriptDone = true;
                                                 scriptOk = ok;
                                                 // The status line before it may have said it already.
                                                 if (!CliPrinters::justSaid(summary)) {
                                                     qDebug().noquote() << summary;
                                                 }
                                             });

    // These two flags decide which confirmations are awaited below. Waiting for one that is not
    // due would use up the whole time limit.
    bool hasScript = false;
    bool hasConfig = false;
    for (const QVariant &v : mKelb.configMigrationRows()) {
        const QVariantMap row = v.toMap();
        if (row.value(QStringLiteral("name")).toString() == QLatin1String("script")) {
            hasScript = true;
        }
        const QString config = row.value(QStringLiteral("config")).toString();
        if (config == QLatin1String("Motor") || config == QLatin1String("App")) {
            hasConfig = true;
        }
    }

    if (leftCount >= 1) {
        qWarning().noquote() << QStringLiteral("%1 setting(s) differ from before the update and were left as they "
                                               "are; --restoreAfterUpdate restores them.")
                                    .arg(leftCount);
    }

    // Nobody is there to answer the current check: the ask seam's headless
    // answer declines it, and nothing is written or dropped.
    const int restored = mKelb.configMigrationApply(!restore);
    if (restored < 0) {
        qWarning().noquote() << "Not written: the settings from before the update are kept, and offered again when the "
                                "board is next connected in a window.";
        QObject::disconnect(restoreHook);
        QObject::disconnect(scriptHook);
        mExitCode = -3;
        return;
    }
    // Waits up to 150 s for the settings to be read back, and not at all if none was restored or
    // none belongs to the motor or app configuration.
    pollFor([&]() { return !(restored > 0 && hasConfig && !restoreVerified); }, 1500, 100);
    QObject::disconnect(restoreHook);
    if (restore) {
        qDebug().noquote() << "Restored" << restored << "setting(s)";
    }
    // The scripts have their own limit of 180 s. Their handler stays connected until then, as the
    // result may arrive during either wait.
    pollFor([&]() { return !(hasScript && !scriptDone); }, 1800, 100);
    QObject::disconnect(scriptHook);

    if (hasScript) {
        if (!(scriptDone && scriptOk)) {
            qWarning().noquote() << "The scripts, packages or their settings were not all put back; a copy is in "
                                    "update-backups/, and --restoreScript puts it back.";
            mExitCode = -67;
        }
    } else if (restored < 1) {
        // Without a script and with no setting restored, the offer led to nothing, which counts as
        // a failure. With a script a count of 0 is acceptable.
        mExitCode = -22;
        return;
    }

    if (hasConfig && restored >= 1) {
        // No confirmation in time and a confirmation that reports a failure share an exit code,
        // which also replaces the one set for the scripts.
        if (!restoreVerified) {
            qWarning().noquote()
                << "The restore was not confirmed: the board's settings were not read back. Check them with "
                   "--getMcConf and --getAppConf, and write a backup with --setMcConf/--setAppConf.";
            mExitCode = -66;
        } else if (!restoreOk) {
            qWarning().noquote() << "To write a backup: --setMcConf/--setAppConf.";
            mExitCode = -66;
        }
    }
}
