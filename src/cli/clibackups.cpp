/*
 * Saves a connected board's script and packages to files and writes kept copies back. Each job
 * prints what happened and on failure sets mExitCode: -27 when the board stops answering during a
 * read, -28 when a file cannot be written, -29 when there is nothing fit to restore and -30 when a
 * write to the board did not finish. Success, and a board with nothing to save, leave the code as
 * it was. The two restores find and check their data before they open a CliWriteStep and touch the
 * board.
 */
#include "clibackups.h"

#include "atomicfile.h"
#include "boardbackup.h"
#include "boardrestore.h"
#include "boardsession.h"
#include "clioptions.h"
#include "cliscriptkeeper.h"
#include "cliwritestep.h"
#include "codeloaderstore.h"
#include "configmigration.h"
#include "conversions.h"
#include "regularfile.h"
#include "updatebackup.h"

#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>

namespace {

// No board holds more code than this; a larger file is not a backup of one
// and is not read into memory.
constexpr qint64 kMaxRestoreFile = 16 * 1024 * 1024;

} // namespace

CliBackups::CliBackups(BoardSession &kelb, const CliOptions &opts, int &exitCode)
    : mKelb(kelb)
    , mOpts(opts)
    , mExitCode(exitCode)
{
}

bool CliBackups::save(const QString &path, const QByteArray &data)
{
    // A failed or short write leaves a file of the same name as it was.
    AtomicFile file(path);
    if (!file.open() || !file.write(data) || !file.commit()) {
        qWarning().noquote() << "Could not write" << path;
        if (!file.reason().isEmpty()) {
            qWarning().noquote() << file.reason();
        }
        mExitCode = -28;
        return false;
    }
    return true;
}

void CliBackups::downloadScriptJob()
{
    bool ok = false;
    const QByteArray script = readBoardScript(&mKelb, &ok);
    // Tested before the size: an empty script means "none stored" only when the read succeeded.
    if (!ok) {
        qWarning().noquote() << "The board stopped answering while its script was read.";
        mExitCode = -27;
        return;
    }
    if (script.isEmpty()) {
        qDebug().noquote() << "No script is stored on the board; nothing written.";
        return;
    }
    if (save(mOpts.downloadLisp, script)) {
        qDebug().noquote() << "Saved" << script.size() << "bytes of script to" << mOpts.downloadLisp;
    }
}

void CliBackups::backupPackagesJob()
{
    bool ok = false;
    CodeLoaderStore codeStore(&mKelb);
    const QByteArray data = readBoardCodeForBackup(&mKelb, &codeStore, &ok);
    if (!ok) {
        qWarning().noquote() << "The board stopped answering while its packages were read.";
        mExitCode = -27;
        return;
    }
    if (data.isEmpty()) {
        qDebug().noquote() << "No package or script is stored on the board; nothing written.";
        return;
    }
    if (!save(mOpts.backupPkgs, data)) {
        return;
    }
    QList<SavedPackage> packages;
    // The file is already written; parsing only picks the words for the message. Data that is no
    // package bundle is named as the script.
    const QString what
        = parsePackageBundle(data, packages) ? savedPackageNames(packages) : QStringLiteral("the script");
    qDebug().noquote() << QStringLiteral("Saved %1 (%2 bytes) to %3").arg(what).arg(data.size()).arg(mOpts.backupPkgs);
}

void CliBackups::restorePackagesJob()
{
    // A FIFO or device is refused before it is opened.
    QByteArray data;
    // The answer of read is not looked at: data left empty counts as the failure, so an empty file
    // also ends with -29.
    RegularFile::read(mOpts.restorePkgs, kMaxRestoreFile, &data, nullptr);
    if (data.isEmpty()) {
        qWarning().noquote() << "Could not read" << mOpts.restorePkgs;
        mExitCode = -29;
        return;
    }

    QString report;
    CodeLoaderStore codeStore(&mKelb);
    CliWriteStep step(QStringLiteral("the restore of the packages"), CliWriteStep::Finish);
    step.cutLeaves(QStringLiteral("The board may hold part of the packages: restore them again."));
    const bool ok = restoreUpdateBackup(&mKelb, &codeStore, data, nullptr, &report);
    // Printed before the step ends, since the closing message points to the lines above.
    qDebug().noquote() << report;
    if (!ok) {
        mExitCode = -30;
    }
    step.endIfStopped(ok ? QStringLiteral("The packages were put back whole.")
                         : QStringLiteral("The restore did not finish; the board holds what the lines above say."));
}

// Writes to the connected board even when a UUID is given: the UUID only chooses whose snapshot is
// read. Sources are tried in order: the copy kept from a cut upload, the script in the
// ConfigMigration store, then the latest update backup. The first is skipped when a UUID is given,
// because it is looked up by the connected board.
void CliBackups::restoreScriptJob()
{
    ConfigMigration store;
    store.setRootDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                     + QStringLiteral("/config_migration"));
    const QString name = !mOpts.restoreScriptUuid.isEmpty()
        ? mOpts.restoreScriptUuid
        : Conversions::uuid2Str(mKelb.getLastFwRxParams().uuid, false);

    QByteArray script;
    QMap<int, qint32> settings;
    bool hasSettings = false;
    // A copy that a cut upload left is newer than any update's snapshot.
    CliScriptKeeper::Kept kept;
    QString cut = mOpts.restoreScriptUuid.isEmpty() ? CliScriptKeeper::cut(mKelb).folder : QString();
    // A kept copy that cannot be read is passed over for the other sources. With cut empty,
    // nothing below erases the board beforehand or forgets that copy.
    if (!cut.isEmpty() && !CliScriptKeeper::readKept(cut, &kept)) {
        cut.clear();
    }
    QString folder = cut;
    if (!cut.isEmpty()) {
        script = kept.script;
    } else if (!store.storedScript(name, script, settings, hasSettings)) {
        folder = latestUpdateBackup(name);
        if (folder.isEmpty() || !readUpdateBackup(folder, script, settings, hasSettings)) {
            qWarning().noquote() << "No script snapshot for" << name;
            if (mOpts.restoreScriptUuid.isEmpty() && CliScriptKeeper::cut(mKelb).unkept) {
                qWarning().noquote() << "An upload to this board was cut after it erased a script it could not read "
                                        "first: that script was not kept.";
            }
            mExitCode = -29;
            return;
        }
    }
    // folder is empty when the script came from storedScript, and this check is then skipped.
    if (!folder.isEmpty()) {
        // A copy damaged on disk would be written as it is and taken for the
        // board's own: it is checked first.
        bool unsealed = false;
        // An empty text means no damage was found. The check stands before the erase below, so a
        // copy found damaged does not cost the board what it holds.
        if (const QString damage = updateBackupDamage(folder, &unsealed); !damage.isEmpty()) {
            qWarning().noquote()
                << QStringLiteral("The kept copy in %1 is damaged: %2; nothing was written.").arg(folder, damage);
            mExitCode = -29;
            return;
        }
        qDebug().noquote() << "Using the copy in" << folder;
        if (unsealed) {
            qDebug().noquote() << "It was kept before copies carried checksums: it is put back as it is.";
        }
    }

    QString report;
    CodeLoaderStore codeStore(&mKelb);
    CliWriteStep step(QStringLiteral("the restore of the script"), CliWriteStep::Finish);
    step.cutLeaves(QStringLiteral("The board may hold part of the script: restore it again."));
    // What the board holds after a cut upload is that upload's remnant, not
    // someone's newer work: it goes, so that the kept copy takes its place.
    const bool qmlToo = kept.packages || kept.hasQml;
    // The code area goes first; if that fails, the interface area is left alone. A script of 5000
    // bytes asks for 5100 to be erased. Where packages were kept without an interface, the
    // interface area is still cleared.
    if (!cut.isEmpty()
        && (!codeStore.eraseArea(PackageArea::Code, int(script.size()) + 100)
            || (qmlToo && !codeStore.eraseArea(PackageArea::Qml, int(CodeLoader::kQmlLimit))))) {
        qWarning().noquote() << "Could not erase what the cut upload left on the board.";
        mExitCode = -30;
        step.endIfStopped(QStringLiteral("The board holds what the cut upload left."));
        return;
    }
    // Comes before the script, so a failed upload here leaves the script unwritten and the kept
    // copy in place for another try.
    if (kept.hasQml && !kept.qml.isEmpty()) {
        if (!codeStore.uploadQml(kept.qml)) {
            qWarning().noquote() << "Could not put the board's QML interface back.";
            mExitCode = -30;
            step.endIfStopped(QStringLiteral("The restore did not finish; the board holds what the lines above say."));
            return;
        }
        qDebug().noquote() << "Put the QML interface back" << QStringLiteral("(%1 bytes)").arg(kept.qml.size());
    }
    // A board that held only an interface had no script to put back.
    const bool ok = script.isEmpty()
        || restoreUpdateBackup(&mKelb, &codeStore, script, hasSettings ? &settings : nullptr, &report);
    if (!report.isEmpty()) {
        qDebug().noquote() << report;
    }
    if (!ok) {
        mExitCode = -30;
    }
    // The kept copy is forgotten only once its contents are back on the board. After a failure it
    // remains, and the next run can use it again.
    if (ok && !cut.isEmpty()) {
        CliScriptKeeper::forgetCut(mKelb);
    }
    step.endIfStopped(ok ? QStringLiteral("The script was put back whole.")
                         : QStringLiteral("The restore did not finish; the board holds what the lines above say."));
}
