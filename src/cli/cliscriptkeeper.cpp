#include "cliscriptkeeper.h"

#include "boardsession.h"
#include "conversions.h"
#include "fileutil.h"
#include "regularfile.h"
#include "storedimage.h"
#include "updatebackup.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

namespace {

constexpr qint64 kMaxMarkBytes = 4096;
// No board holds more code than this; a larger copy is not one of ours.
constexpr qint64 kMaxKeptCode = 16 * 1024 * 1024;

const QByteArray kQmlLine("qml ");
// A later job took over a cut job's copy and left its QML interface: what the
// board shows there is the cut job's remnant, never a finished write.
const QByteArray kQmlOwedLine("qml owed");
const QByteArray kPackageLine("package ");
// The job erased a script it could not read first: nothing was kept.
const QByteArray kUnkeptLine("unkept");

QByteArray digest(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QList<QByteArray> markLines(const QString &path)
{
    QByteArray bytes;
    if (!RegularFile::read(path, kMaxMarkBytes, &bytes, nullptr)) {
        return {};
    }
    QList<QByteArray> lines = bytes.split('\n');
    for (QByteArray &line : lines) {
        line = line.trimmed();
    }
    return lines;
}

// The board serves an image without its flags word; the mark names the forms
// it may be seen in, so that either is recognised.
bool named(const QList<QByteArray> &lines, const QByteArray &prefix, const QByteArray &held)
{
    const QByteArray seen = prefix + digest(held);
    for (const QByteArray &line : lines) {
        if (line == seen) {
            return true;
        }
    }
    return false;
}

} // namespace

CliScriptKeeper::CliScriptKeeper(BoardSession &kelb, const QByteArray &script)
    : mKelb(kelb)
    , mWriting(script)
{
}

CliScriptKeeper::CliScriptKeeper(BoardSession &kelb, const KelbPackage &pkg)
    : mKelb(kelb)
    , mWriting(pkg.lispData)
    , mReplacesQml(true)
    , mWritingQml(pkg.qmlFile.isEmpty() ? QByteArray()
                                        : StoredImage::frame(StoredImage::qmlImage(CodeLoader::qmlCompress(pkg.qmlFile),
                                                                                   pkg.qmlIsFullscreen)))
    , mPackage(CodeLoader::pkgBoardName(pkg))
{
}

QString CliScriptKeeper::boardName(BoardSession &kelb)
{
    return Conversions::uuid2Str(kelb.getLastFwRxParams().uuid, false);
}

QString CliScriptKeeper::unkeptFolder(BoardSession &kelb)
{
    // Apart from the copies, which --restoreScript and the firmware update
    // read: this folder holds none.
    const QString name = boardName(kelb);
    if (name.isEmpty()) {
        return QString();
    }
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/unkept-uploads/")
        + name;
}

QString CliScriptKeeper::markPath(const QString &folder)
{
    return folder + QStringLiteral("/upload-under-way.txt");
}

QString CliScriptKeeper::qmlPath(const QString &folder)
{
    return folder + QStringLiteral("/qml.bin");
}

QByteArray CliScriptKeeper::markFor(bool packages) const
{
    QByteArray mark;
    if (packages) {
        // The store keeps each part of a package as a stored image.
        mark = digest(mWriting.isEmpty() ? QByteArray() : StoredImage::frame(mWriting)) + '\n';
        mark += kPackageLine + mPackage.toUtf8().toHex() + '\n';
    } else {
        mark = digest(mWriting) + '\n' + digest(mWriting.mid(2)) + '\n';
    }
    if (mReplacesQml) {
        mark += kQmlLine + digest(mWritingQml) + '\n';
    }
    return mark;
}

CliScriptKeeper::Cut CliScriptKeeper::readCut(const QString &folder)
{
    Cut cut;
    cut.folder = folder;
    for (const QByteArray &line : markLines(markPath(folder))) {
        cut.qml = cut.qml || line.startsWith(kQmlLine);
        if (line.startsWith(kPackageLine)) {
            cut.package = QString::fromUtf8(QByteArray::fromHex(line.mid(kPackageLine.size())));
        }
        cut.unkept = cut.unkept || line == kUnkeptLine;
    }
    return cut;
}

CliScriptKeeper::Cut CliScriptKeeper::cut(BoardSession &kelb)
{
    // A later folder (a firmware update's copy, or one whose job was killed
    // before it marked it) does not make an earlier cut's copy less needed.
    for (const QString &folder : updateBackups(boardName(kelb))) {
        if (QFileInfo::exists(markPath(folder))) {
            return readCut(folder);
        }
    }
    if (const QString unkept = unkeptFolder(kelb); !unkept.isEmpty() && QFileInfo::exists(markPath(unkept))) {
        return readCut(unkept);
    }
    return Cut();
}

bool CliScriptKeeper::readKept(const QString &folder, Kept *kept)
{
    *kept = Kept();
    if (!RegularFile::read(folder + QStringLiteral("/script.bin"), kMaxKeptCode, &kept->script, nullptr)) {
        return false;
    }
    QList<SavedPackage> packages;
    kept->packages = parsePackageBundle(kept->script, packages);
    // An empty QML copy says the board held none: what the cut job wrote of
    // its own goes.
    kept->hasQml = !kept->packages && QFileInfo::exists(qmlPath(folder))
        && RegularFile::read(qmlPath(folder), CodeLoader::kQmlLimit, &kept->qml, nullptr);
    return !kept->script.isEmpty() || kept->hasQml;
}

void CliScriptKeeper::forgetCut(BoardSession &kelb)
{
    const QString folder = cut(kelb).folder;
    if (!folder.isEmpty()) {
        QFile::remove(markPath(folder));
    }
}

void CliScriptKeeper::tellIfCut(BoardSession &kelb, const Holds &holds)
{
    const Cut cut = CliScriptKeeper::cut(kelb);
    if (cut.folder.isEmpty()) {
        return;
    }
    const QList<QByteArray> lines = markLines(markPath(cut.folder));
    const bool scriptWhole = holds.script && named(lines, QByteArray(), *holds.script);
    const bool qmlWhole = !cut.qml || (holds.qml && named(lines, kQmlLine, *holds.qml));
    if (scriptWhole && qmlWhole) {
        // The job got to its end; only its last word was cut.
        QFile::remove(markPath(cut.folder));
        return;
    }
    const QString held = lines.contains(kQmlOwedLine) && scriptWhole
        ? QStringLiteral("the QML interface that a cut install left")
        : !holds.script ? QStringLiteral("a script that cannot be read")
        : !scriptWhole
        ? (holds.script->isEmpty() ? QStringLiteral("no script")
                                   : QStringLiteral("another script than the one the upload was writing"))
        : !holds.qml           ? QStringLiteral("a QML interface that cannot be read")
        : holds.qml->isEmpty() ? QStringLiteral("no QML interface")
                               : QStringLiteral("another QML interface than the one the upload was writing");
    if (cut.unkept) {
        qWarning().noquote()
            << QStringLiteral("An upload to this board was cut before it finished: the board holds %1. Its earlier "
                              "script could not be read before the erase, so it was not kept and cannot be put back.")
                   .arg(held);
        return;
    }
    qWarning().noquote()
        << QStringLiteral("An upload to this board was cut before it finished: the board holds %1. ").arg(held)
            + keptText(cut.folder);
}

QString CliScriptKeeper::keptText(const QString &folder)
{
    Kept kept;
    readKept(folder, &kept);
    const QString what = kept.packages ? QStringLiteral("The packages it held before are kept in %1; --restoreScript "
                                                        "puts them back.")
        : !kept.qml.isEmpty()
        ? QStringLiteral("The script and QML interface it held before are kept in %1; --restoreScript "
                         "puts them back.")
        : QStringLiteral("The script it held before is kept in %1; --restoreScript puts it back.");
    return what.arg(folder);
}

void CliScriptKeeper::tellKept() const
{
    // A job that failed with the board not whole: the copy is named now,
    // not only at the next run.
    if (mFolder.isEmpty() || readCut(mFolder).unkept) {
        return;
    }
    Kept kept;
    if (readKept(mFolder, &kept)) {
        qWarning().noquote() << keptText(mFolder);
    }
}

bool CliScriptKeeper::beforeErase(const CodeLoader::EarlierCode &earlier)
{
    const Cut cut = CliScriptKeeper::cut(mKelb);
    if (!cut.folder.isEmpty()) {
        Holds holds{earlier.code, earlier.qml};
        SavedPackage held;
        QList<SavedPackage> packages;
        if (earlier.packages && !cut.package.isEmpty() && earlier.code) {
            // On a board with a package table the cut job's own package is
            // what shows how far it got.
            parsePackageBundle(*earlier.code, packages);
            for (const SavedPackage &p : std::as_const(packages)) {
                if (p.name == cut.package) {
                    held = p;
                }
            }
            holds = Holds{&held.code, &held.qml};
        }
        tellIfCut(mKelb, holds);
    }
    QByteArray mark = markFor(earlier.packages);
    const bool keepQml = mReplacesQml && !earlier.packages && earlier.qml;
    if (const Cut taken = CliScriptKeeper::cut(mKelb); !taken.folder.isEmpty()) {
        // The copy of the cut job is the one worth putting back; what the
        // board holds now is a remnant of it. This job marks it as its own,
        // and adds the QML where the cut one left it alone. A QML interface
        // the cut job replaced and this one leaves is still owed: its line
        // stays in the mark, and the mark stays after this job.
        mFolder = taken.folder;
        if (taken.unkept) {
            // No copy was kept then; what the board holds now is the cut
            // job's remnant, and the mark goes once this job is whole.
            if (!earlier.code) {
                warnUnread(earlier.packages);
            }
            return FileUtil::writeFileAtomic(markPath(mFolder), mark + kUnkeptLine + '\n');
        }
        mOwesCutQml = taken.qml && !mReplacesQml;
        if (mOwesCutQml) {
            mark += kQmlOwedLine + '\n';
        }
        Kept kept;
        readKept(mFolder, &kept);
        if (keepQml && !kept.packages && !kept.hasQml
            && (!FileUtil::writeFileAtomic(qmlPath(mFolder), *earlier.qml) || !sealUpdateBackup(mFolder))) {
            return false;
        }
        return FileUtil::writeFileAtomic(markPath(mFolder), mark);
    }
    if (!earlier.code) {
        // Said before the erase, so that the user can stop it: a failed or
        // cut job cannot put back what was never read. A cut is told at the
        // next run all the same.
        warnUnread(earlier.packages);
        return markUnkept(mark + kUnkeptLine + '\n');
    }
    const bool hasCode = !earlier.code->isEmpty();
    if (!hasCode && !(keepQml && !earlier.qml->isEmpty())) {
        // Nothing to keep: a cut job leaves a board as empty as it found it.
        return true;
    }
    mFolder = writeUpdateBackup(boardName(mKelb), hasCode ? *earlier.code : QByteArray(), nullptr);
    mOwnFolder = !mFolder.isEmpty();
    if (mFolder.isEmpty()
        || (keepQml && (!FileUtil::writeFileAtomic(qmlPath(mFolder), *earlier.qml) || !sealUpdateBackup(mFolder)))
        || !FileUtil::writeFileAtomic(markPath(mFolder), mark)) {
        qWarning().noquote() << "Could not keep the board's script on disk before the erase.";
        if (mOwnFolder) {
            QDir(mFolder).removeRecursively();
        }
        mFolder.clear();
        mOwnFolder = false;
        return false;
    }
    return true;
}

void CliScriptKeeper::warnUnread(bool packages) const
{
    const QString job = mReplacesQml ? QStringLiteral("Package install") : QStringLiteral("LispBM upload");
    qWarning().noquote() << (packages ? QStringLiteral("%1: could not read the board's packages first; what it "
                                                       "replaces is not kept and cannot be put back.")
                                      : QStringLiteral("%1: could not read the board's script first; it is erased "
                                                       "without a copy and cannot be put back."))
                                .arg(job);
}

bool CliScriptKeeper::markUnkept(const QByteArray &mark)
{
    const QString folder = unkeptFolder(mKelb);
    if (folder.isEmpty() || !QDir().mkpath(folder) || !FileUtil::writeFileAtomic(markPath(folder), mark)) {
        qWarning().noquote() << "Could not mark on disk that the board's script is erased without a copy.";
        return false;
    }
    mFolder = folder;
    mOwnFolder = true;
    return true;
}

void CliScriptKeeper::done()
{
    if (mFolder.isEmpty()) {
        return;
    }
    // A copy of its own has done its work once the board is whole again;
    // left, every upload would add a folder, and the newest one would stand
    // in front of the copy a firmware update kept for --restoreScript. A cut
    // job's copy that this one took over keeps what that job found.
    if (mOwnFolder) {
        QDir(mFolder).removeRecursively();
    } else if (!mOwesCutQml) {
        QFile::remove(markPath(mFolder));
    }
    mFolder.clear();
    mOwnFolder = false;
}
