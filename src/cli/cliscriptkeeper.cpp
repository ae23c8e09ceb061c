#include "cliscriptkeeper.h"

#include "boardsession.h"
#include "conversions.h"
#include "fileutil.h"
#include "regularfile.h"
#include "updatebackup.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace {

constexpr qint64 kMaxMarkBytes = 4096;

QByteArray digest(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray readMark(const QString &path)
{
    QByteArray bytes;
    return RegularFile::read(path, kMaxMarkBytes, &bytes, nullptr) ? bytes : QByteArray();
}

}

CliScriptKeeper::CliScriptKeeper(BoardSession &kelb, const QByteArray &writing)
    : mKelb(kelb)
    , mWriting(writing)
{
}

QString CliScriptKeeper::boardName(BoardSession &kelb)
{
    return Conversions::uuid2Str(kelb.getLastFwRxParams().uuid, false);
}

QString CliScriptKeeper::markPath(const QString &folder)
{
    return folder + QStringLiteral("/upload-under-way.txt");
}

bool CliScriptKeeper::servedAs(const QByteArray &boardScript, const QByteArray &markText)
{
    // The board serves an image without its flags word; the mark names both
    // forms, so that either is recognised.
    const QList<QByteArray> forms = markText.trimmed().split('\n');
    const QByteArray served = digest(boardScript);
    for (const QByteArray &form : forms) {
        if (form.trimmed() == served) {
            return true;
        }
    }
    return false;
}

QString CliScriptKeeper::cutCopy(BoardSession &kelb)
{
    const QString folder = latestUpdateBackup(boardName(kelb));
    return !folder.isEmpty() && QFileInfo::exists(markPath(folder)) ? folder : QString();
}

void CliScriptKeeper::forgetCut(BoardSession &kelb)
{
    const QString folder = cutCopy(kelb);
    if (!folder.isEmpty()) {
        QFile::remove(markPath(folder));
    }
}

void CliScriptKeeper::tellIfCut(BoardSession &kelb, const QByteArray &boardScript, bool readable)
{
    const QString folder = cutCopy(kelb);
    if (folder.isEmpty()) {
        return;
    }
    if (readable && servedAs(boardScript, readMark(markPath(folder)))) {
        // The upload got to its end; only its last word was cut.
        QFile::remove(markPath(folder));
        return;
    }
    const QString holds = !readable ? QStringLiteral("a script that cannot be read")
        : boardScript.isEmpty()     ? QStringLiteral("no script")
                                    : QStringLiteral("another script than the one the upload was writing");
    qWarning().noquote() << QStringLiteral("An upload to this board was cut before it finished: the board holds %1. "
                                           "The script it held before is kept in %2; --restoreScript puts it back.")
                                .arg(holds, folder);
}

bool CliScriptKeeper::beforeErase(const QByteArray *boardScript)
{
    tellIfCut(mKelb, boardScript ? *boardScript : QByteArray(), boardScript != nullptr);
    const QByteArray mark = digest(mWriting) + '\n' + digest(mWriting.mid(2)) + '\n';
    if (const QString cut = cutCopy(mKelb); !cut.isEmpty()) {
        // The copy of the cut upload is the one worth putting back; what the
        // board holds now is a remnant of it. This upload marks it as its own.
        mFolder = cut;
        return FileUtil::writeFileAtomic(markPath(mFolder), mark);
    }
    if (!boardScript || boardScript->isEmpty()) {
        // Nothing to keep: a cut upload leaves a board as empty as it found it.
        return true;
    }
    mFolder = writeUpdateBackup(boardName(mKelb), *boardScript, nullptr);
    if (mFolder.isEmpty() || !FileUtil::writeFileAtomic(markPath(mFolder), mark)) {
        qWarning().noquote() << "Could not keep the board's script on disk before the erase.";
        mFolder.clear();
        return false;
    }
    return true;
}

void CliScriptKeeper::done()
{
    if (!mFolder.isEmpty()) {
        QFile::remove(markPath(mFolder));
        mFolder.clear();
    }
}
