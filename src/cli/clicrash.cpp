/*
 * Fetches crash records from the board and prints them or saves them to files: collected reports,
 * the stored crash report and the core dumps. Each job makes blocking calls through the session's
 * command object and writes a code to the shared exit code on failure, while success leaves that
 * code untouched. Having nothing stored counts as a normal result, apart from a request that
 * failed. Build ids, fingerprints and other text from the board are made printable before they are
 * shown and pass through safeNamePart before they enter a file name.
 */
#include "clicrash.h"

#include "boardsession.h"
#include "clioptions.h"
#include "commands.h"
#include "crashelfindex.h"
#include "sealedreport.h"
#include "terminaltext.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QSaveFile>

#include <cstdio>

namespace {

// A code has a meaning only together with the job that ran: the read job of CliCard also uses -52
// and -53.
constexpr int kExitCollected = -60;
constexpr int kExitCrashReport = -56;
constexpr int kExitListDumps = -55;
constexpr int kExitSaveDump = -52;
constexpr int kExitEraseDump = -53;
constexpr int kDecoderStartMs = 3000;
constexpr int kDecoderRunMs = 120000;

// QSaveFile writes to a temporary file and puts it in place on commit. When the open, the
// full-length write or the commit fails, the result is false and a file already at that path keeps
// its old content.
bool writeWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// Pads with zeros to eight digits, so 0x1f becomes "0000001f" and register values line up.
QString hex8(quint32 v)
{
    return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0'));
}

}

CliCrash::CliCrash(BoardSession &kelb, const CliOptions &opts, int &exitCode)
    : mKelb(kelb)
    , mOpts(opts)
    , mExitCode(exitCode)
{
}

// One character outside ASCII letters, digits, "_" and "-" rejects the whole text: "../x" gives
// "unknown", not "x". No separator or dot from the board can therefore reach a path. Different
// rejected texts end up the same, so callers add a slot number or CAN id to the name.
QString CliCrash::safeNamePart(const QString &text)
{
    if (text.isEmpty()) {
        return QStringLiteral("unknown");
    }
    for (const QChar c : text) {
        const bool ok = (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || c == QLatin1Char('_') || c == QLatin1Char('-');
        if (!ok) {
            return QStringLiteral("unknown");
        }
    }
    return text;
}

void CliCrash::sealedReportsJob()
{
    Commands *cmds = mKelb.commands();
    bool answered = false;
    const QList<CRASH_COLLECTED_ENTRY> entries = cmds->crashCollectedList(&answered);
    // An unanswered request is told by this flag, not by the empty list, because an empty list is
    // also the good answer of a board that has collected nothing.
    if (!answered) {
        qWarning().noquote() << "No answer. Firmware without the collector does not know this packet.";
        mExitCode = kExitCollected;
        return;
    }
    if (entries.isEmpty()) {
        qDebug().noquote()
            << "Nothing collected. A controller with no crash to report is not stored, so this also means "
               "none has crashed.";
        return;
    }

    const QString dir = QDir(mOpts.saveSealedReports).absolutePath();
    // The result is not looked at here; a folder that could not be made shows up below as a failed
    // write for each report that was read.
    QDir().mkpath(dir);
    for (int i = 0; i < entries.size(); i++) {
        const CRASH_COLLECTED_ENTRY &e = entries.at(i);
        qDebug().noquote() << QStringLiteral("[%1] CAN %2, %3 bytes %4, collected at %5 s, fingerprint %6")
                                  .arg(i)
                                  .arg(e.can_id)
                                  .arg(e.size)
                                  .arg(e.sealed ? QStringLiteral("sealed") : QStringLiteral("IN CLEAR"))
                                  .arg(e.collected_at_s)
                                  .arg(TerminalText::printable(e.fingerprint));
        bool ok = false;
        // The position in the list just fetched is also the index to read by. A report that cannot
        // be read or written marks the run as failed, and the loop goes on to the next one.
        const QByteArray report = cmds->crashCollectedRead(i, &ok);
        if (!ok || report.isEmpty()) {
            qWarning().noquote() << "  could not read it";
            mExitCode = kExitCollected;
            continue;
        }
        const QString path
            = QStringLiteral("%1/crash_can%2_%3.sealed").arg(dir).arg(e.can_id).arg(safeNamePart(e.fingerprint));
        if (!writeWhole(path, report)) {
            qWarning().noquote() << "  could not write" << path;
            mExitCode = kExitCollected;
            continue;
        }
        qDebug().noquote() << QStringLiteral("  wrote %1").arg(path);
        QString reason;
        // The file already holds the report as it was received. Opening it only tells the user
        // whether the key fits: the opened bytes are not saved, and a report that stays sealed is
        // no failure.
        const QByteArray opened = unsealCrashReport(report, &reason);
        if (!opened.isEmpty()) {
            qDebug().noquote() << QStringLiteral("  opened %1 bytes with the owner key").arg(opened.size());
        } else {
            qDebug().noquote() << QStringLiteral("  still sealed: %1").arg(reason);
        }
    }
}

void CliCrash::crashReportJob()
{
    bool answered = false;
    const CRASH_REPORT r = mKelb.commands()->crashReportBlocking(&answered);
    if (!answered) {
        qWarning().noquote()
            << "No answer to the crash report request. Firmware without COMM_GET_CRASH_REPORT does not "
               "answer it at all.";
        mExitCode = kExitCrashReport;
        return;
    }
    if (!r.stored) {
        qDebug().noquote() << "No crash report stored. The struct lives in noinit RAM, so a power cycle wipes it.";
        return;
    }
    // The board supplies the build id and the halt reason.
    auto line = [](const QString &text) { qDebug().noquote() << TerminalText::printable(text); };
    line(QStringLiteral("boots since wiped : %1").arg(r.boots));
    line(QStringLiteral("reset flags       : 0x%1").arg(hex8(r.reset_flags)));
    line(QStringLiteral("crash streak      : %1").arg(r.crash_streak));
    line(QStringLiteral("supply dips       : %1 (last at %2 s uptime)").arg(r.supply_dips).arg(r.last_dip_s));
    // The counters above are printed either way, since they mean something without a crash too;
    // only the boot number needs a recorded one.
    if (r.crash_type != 0) {
        line(QStringLiteral("crashed on boot   : %1").arg(r.crash_boot));
    } else {
        line(QStringLiteral("No crash recorded."));
    }
    if (!r.build_id.isEmpty()) {
        line(QStringLiteral("build id         : %1").arg(r.build_id));
        const QString elf = CrashElfIndex::find(r.build_id);
        if (!elf.isEmpty()) {
            line(QStringLiteral("symbols           : %1").arg(elf));
        } else {
            line(QStringLiteral("  symbols not indexed; add them with --indexCrashElf <firmware.elf>"));
        }
    }
    if (r.crash_type == 1) {
        line(QStringLiteral("halt reason       : %1").arg(r.halt_reason));
    }
    if (r.has_regs) {
        line(QStringLiteral("pc 0x%1  lr 0x%2  psr 0x%3").arg(hex8(r.pc), hex8(r.lr), hex8(r.psr)));
        line(QStringLiteral("cfsr 0x%1 hfsr 0x%2 mmfar 0x%3 bfar 0x%4")
                 .arg(hex8(r.cfsr), hex8(r.hfsr), hex8(r.mmfar), hex8(r.bfar)));
        line(QStringLiteral("r0 0x%1 r1 0x%2 r2 0x%3 r3 0x%4 r12 0x%5")
                 .arg(hex8(r.r0), hex8(r.r1), hex8(r.r2), hex8(r.r3), hex8(r.r12)));
        // Looked up again because the earlier result is local to its own block, and because
        // registers can be present without a build id, in which case there is nothing to look up.
        const QString elf = r.build_id.isEmpty() ? QString() : CrashElfIndex::find(r.build_id);
        if (!elf.isEmpty()) {
            // The three values go into one arg() call, which replaces them in a single pass: a
            // "%2" inside the ELF path is not taken for a placeholder.
            line(QStringLiteral("Resolve with: arm-none-eabi-addr2line -f -C -e %1 0x%2 0x%3")
                     .arg(elf, hex8(r.pc), hex8(r.lr)));
        } else {
            line(QStringLiteral("Resolve pc and lr with addr2line against the matching firmware .elf."));
        }
    }
}

// Lists the dumps and, when a folder was named, also saves them. A listing that fails ends the job
// before a dump is read.
void CliCrash::listDumpsJob()
{
    Commands *cmds = mKelb.commands();
    int slotCount = 0;
    QList<int> sizes;
    QStringList hashes;
    const int res = cmds->crashDumpBlockList(&slotCount, &sizes, &hashes);
    if (res == -1) {
        qWarning().noquote() << "No answer listing the crash dumps.";
        mExitCode = kExitListDumps;
        return;
    }
    if (res == 258) {
        qWarning().noquote() << "This firmware does not keep older crash dumps; only the live one is available.";
        mExitCode = kExitListDumps;
        return;
    }
    if (res != 0) {
        qWarning().noquote() << "Could not list the crash dumps, res" << res;
        mExitCode = kExitListDumps;
        return;
    }

    int liveRes = 0;
    QString liveHash;
    // Slot 0 is the live dump, which the list does not include; the listed ones start at slot 1,
    // so slot k has its size at index k - 1. The live dump is read whole just to show its size,
    // and the same bytes are used again when saving.
    const QByteArray live = cmds->crashDumpBlockRead(&liveRes, &liveHash, 0);
    qDebug().noquote() << QStringLiteral("ring: %1 of %2 slots used").arg(sizes.size()).arg(slotCount);
    if (!live.isEmpty()) {
        qDebug().noquote()
            << QStringLiteral("  [0] live: %1 bytes, build %2").arg(live.size()).arg(TerminalText::printable(liveHash));
    } else {
        qDebug().noquote() << QStringLiteral("  [0] live: none (res %1)").arg(liveRes);
    }
    for (int k = 1; k <= sizes.size(); k++) {
        // The list of hashes may be shorter than the list of sizes, so the index is checked and a
        // missing build is shown as empty.
        qDebug().noquote() << QStringLiteral("  [%1] %2 bytes, build %3")
                                  .arg(k)
                                  .arg(sizes.at(k - 1))
                                  .arg(TerminalText::printable(k - 1 < hashes.size() ? hashes.at(k - 1) : QString()));
    }

    if (mOpts.saveCrashDumpAll.isEmpty()) {
        return;
    }
    const QString dir = QDir(mOpts.saveCrashDumpAll).absolutePath();
    QDir().mkpath(dir);
    // Runs up to and including sizes.size() because slot 0 comes on top of the listed ones: two
    // listed dumps mean slots 0, 1 and 2.
    for (int i = 0; i <= sizes.size(); i++) {
        QByteArray dump;
        QString hash;
        if (i == 0) {
            dump = live;
            hash = liveHash;
        } else {
            QString readHash;
            dump = cmds->crashDumpBlockRead(nullptr, &readHash, i);
            // The hash from the listing goes first, so the file name matches the build printed
            // above; the one that came with the read fills in where the listing has none.
            hash = i - 1 < hashes.size() ? hashes.at(i - 1) : readHash;
        }
        if (dump.isEmpty()) {
            continue;
        }
        // The slot number keeps names apart when several dumps come from the same build or have a
        // hash that was rejected.
        const QString path = QStringLiteral("%1/crash_%2_%3.bin").arg(dir).arg(i).arg(safeNamePart(hash));
        if (!writeWhole(path, dump)) {
            qWarning().noquote() << "Could not write" << path;
            mExitCode = kExitListDumps;
            continue;
        }
        qDebug().noquote() << "Wrote" << dump.size() << "bytes to" << path;
    }
}

void CliCrash::saveDumpJob()
{
    int res = 0;
    QString hash;
    const QByteArray dump = mKelb.commands()->crashDumpBlockRead(&res, &hash, 0);
    // An empty dump is explained by res. Code 261 means that nothing is stored and leaves the exit
    // code alone; 262 and the remaining codes count as failures.
    if (dump.isEmpty()) {
        if (res == 262) {
            qWarning().noquote()
                << "This firmware was built without core dumps. A board that cannot fit them opts out in "
                   "sdkconfig.board.<board>.";
            mExitCode = kExitSaveDump;
        } else if (res == 261) {
            qDebug().noquote() << "No crash dump stored. The board has not crashed since the partition was erased.";
        } else {
            qWarning().noquote() << "Could not read the crash dump, res" << res;
            mExitCode = kExitSaveDump;
        }
        return;
    }
    const QString path = mOpts.saveCrashDump;
    if (!writeWhole(path, dump)) {
        qWarning().noquote() << "Could not write" << path;
        mExitCode = kExitSaveDump;
        return;
    }
    qDebug().noquote() << "Wrote" << dump.size() << "bytes of crash dump to" << path;

    // The dump is on disk by now, so decoding is an extra: a build that is not indexed or a
    // decoder that does not run leaves the exit code as it is. The hash of the crashed build is
    // the key to its ELF file.
    const QString elf = hash.isEmpty() ? QString() : CrashElfIndex::find(hash);
    if (elf.isEmpty()) {
        if (!hash.isEmpty()) {
            qDebug().noquote() << "Crashed build" << TerminalText::printable(hash)
                               << "is not in the ELF index. Add it with --indexCrashElf "
                                  "<kelb_vorarir.elf>.";
        }
        qDebug().noquote() << "Decode it with: esp-coredump info_corefile --core-format raw --core" << path
                           << "<kelb_vorarir.elf>";
        return;
    }

    qDebug().noquote() << "Symbols:" << elf;
    QProcess decoder;
    // The arguments go to the program as a list without a shell, so paths with spaces need no
    // quotes.
    decoder.start(QStringLiteral("esp-coredump"),
                  {QStringLiteral("info_corefile"), QStringLiteral("--core-format"), QStringLiteral("raw"),
                   QStringLiteral("--core"), path, elf});
    if (!decoder.waitForStarted(kDecoderStartMs)) {
        qDebug().noquote() << "esp-coredump is not on PATH. Run:";
        qDebug().noquote() << "  esp-coredump info_corefile --core-format raw --core" << path << elf;
        return;
    }
    // A decoder still running after 120 s is killed. The second wait gives it up to 5 s to end, so
    // that the QProcess is not destroyed while its process runs; whatever it had printed by then
    // is still shown below.
    if (!decoder.waitForFinished(kDecoderRunMs)) {
        decoder.kill();
        decoder.waitForFinished(5000);
    }
    // The output is passed on as raw bytes, each stream to its own counterpart, so redirecting
    // standard output captures the decoded dump without the decoder's complaints.
    const QByteArray out = decoder.readAllStandardOutput();
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::fflush(stdout);
    const QByteArray err = decoder.readAllStandardError();
    if (!err.isEmpty()) {
        std::fwrite(err.constData(), 1, size_t(err.size()), stderr);
        std::fflush(stderr);
    }
}

// Zero is the only success; other results are printed as they came and set the exit code.
void CliCrash::eraseDumpJob()
{
    const int res = mKelb.commands()->crashDumpBlockErase();
    if (res == 0) {
        qDebug().noquote() << "Erased the stored crash dump.";
    } else {
        qWarning().noquote() << "Could not erase the crash dump, res" << res;
        mExitCode = kExitEraseDump;
    }
}
