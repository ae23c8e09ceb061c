#include "codeloader.h"

#include "askuser.h"
#include "boardqueries.h"
#include "boardsession.h"
#include "commands.h"
#include "fileutil.h"
#include "packagefile.h"
#include "regularfile.h"
#include "replywait.h"
#include "scriptpacking.h"
#include "signalwait.h"
#include "storedimage.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMap>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>

namespace {

constexpr int kEraseWaitMs = 8000;
constexpr int kWriteWaitMs = 1000;
constexpr int kStreamWaitMs = 4000;
constexpr int kReadWaitMs = 1500;
constexpr int kWriteTries = 5;
constexpr int kReadTries = 5;
constexpr int kFirstReadLen = 10;
// No import is larger than the largest image it could be packed into.
constexpr qint64 kMaxImportFile = CodeLoader::kOtherCodeLimit;

const char kArchiveHint[] = "If you are importing from a package downloaded from the package store, you might need "
                            "to update the package archive. That can be done from the KELB Packages page.";

// A relative path that stays below the folder it is joined to: no parent
// steps, no absolute or drive paths, no backslashes.
bool isContainedRelative(const QString &path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\'))
        || path.contains(QLatin1Char(':')) || QDir::isAbsolutePath(path)) {
        return false;
    }
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString &part : parts) {
        if (part == QLatin1String("..")) {
            return false;
        }
    }
    return true;
}

bool isInside(const QString &canonicalRoot, const QString &canonicalDir)
{
    return !canonicalRoot.isEmpty() && !canonicalDir.isEmpty()
        && (canonicalDir == canonicalRoot || canonicalDir.startsWith(canonicalRoot + QLatin1Char('/')));
}

QString canonicalFolder(const QString &folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) : canonical;
}

// A script from anywhere may name any absolute path: it must not pack the
// system's live files or this program's keys, pairings and credentials into
// an image that leaves the machine. Links are resolved first.
bool isForbiddenImport(const QString &filePath)
{
    const QString path = QFileInfo(filePath).canonicalFilePath();
    if (path.isEmpty()) {
        return false;
    }
    for (const char *system : {"/proc", "/sys", "/dev"}) {
        if (isInside(QLatin1String(system), path)) {
            return true;
        }
    }
    const QString settingsFolder = QFileInfo(QSettings().fileName()).absolutePath();
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (isInside(canonicalFolder(settingsFolder), path) || isInside(canonicalFolder(config), path)) {
        return true;
    }
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return isInside(canonicalFolder(data), path) && path.endsWith(QLatin1String(".key"));
}

// Whether the file's folder, as far as it exists, resolves to root or below
// it, so that creating the rest does not follow a link out of root.
bool folderStaysInside(const QString &root, const QString &path)
{
    QString dir = QFileInfo(path).absolutePath();
    while (!QFileInfo::exists(dir)) {
        const QString up = QFileInfo(dir).absolutePath();
        if (up == dir) {
            return false;
        }
        dir = up;
    }
    return isInside(QFileInfo(root).canonicalFilePath(), QFileInfo(dir).canonicalFilePath());
}

// Whether path, once its folder exists, lies inside root with no link on
// the way: the canonical folder must be root or below it, and the file
// itself must not be a link.
bool staysInside(const QString &root, const QString &path)
{
    return isInside(QFileInfo(root).canonicalFilePath(), QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath())
        && !QFileInfo(path).isSymLink();
}

} // namespace

bool CodeLoader::lispErase(int size)
{
    if (!mKelb) {
        return false;
    }
    Busy busy(this);
    if (busy.refused()) {
        return refuseBusy(tr("Erase LispBM"));
    }
    return eraseCode(size);
}

bool CodeLoader::eraseCode(int size, bool quiet)
{
    if (!mKelb->isPortConnected()) {
        if (!quiet) {
            dialog(tr("Erase old code"), tr("Not Connected"));
        }
        return false;
    }

    // An erase that makes room for an upload keeps what it takes off, so
    // that an upload that fails midway does not leave the board without
    // its script.
    mEarlier = Earlier::None;
    mEarlierScript.clear();
    mEraseHeldBack = false;
    if (size > kRemoveEraseSize && !quiet) {
        QByteArray earlier;
        mEarlierTarget = uploadTargetKey();
        if (readStoredScript(&earlier)) {
            mEarlier = Earlier::Kept;
            mEarlierScript = earlier;
        } else if (!mKelb->isPortConnected()) {
            // Nothing is erased over a closed link; waiting out the erase's
            // own time would only tell the same later.
            mEarlier = Earlier::None;
            dialog(tr("Erase LispBM"),
                   tr("The connection closed while the board's script was read; nothing was "
                      "erased"));
            return false;
        } else {
            mEarlier = Earlier::Unread;
        }
        if (!mEarlierHanded
            && !handEarlier(mEarlier == Earlier::Kept ? &mEarlierScript : nullptr, false, mBeforeEraseQml)) {
            mEarlier = Earlier::None;
            mEarlierScript.clear();
            mEraseHeldBack = true;
            return false;
        }
    }

    Commands *cmds = mKelb->commands();
    int res = -10;
    bool closed = false;
    for (int attempt = 0; attempt < 2 && res == -10 && !closed; attempt++) {
        closed = ReplyWait::waitFor(
                     mKelb, &Commands::lispEraseCodeRx, kEraseWaitMs,
                     [&res](bool ok) {
                         res = ok ? 1 : -1;
                         return true;
                     },
                     [cmds, size]() { cmds->lispEraseCode(size); })
            == ReplyWait::Result::LinkClosed;
    }

    if (res == 1) {
        return true;
    }
    if (!quiet) {
        const QString msg = closed ? tr("The connection closed before the board confirmed the erase")
            : res == -1            ? tr("Erasing LispBM Code failed")
            : res == -10           ? tr("Erase timed out")
                                   : tr("Unknown failure");
        dialog(tr("Erase LispBM"), msg);
    }
    return false;
}

bool CodeLoader::readStoredScript(QByteArray *script)
{
    return readStoredArea(false, script);
}

bool CodeLoader::readStoredArea(bool qml, QByteArray *bytes)
{
    Commands *cmds = mKelb->commands();
    const auto received = qml ? &Commands::qmluiAppRx : &Commands::lispReadCodeRx;
    const qint64 limit = qml ? kQmlLimit : kOtherCodeLimit;
    QByteArray buffer;
    qint64 total = -1;
    const auto collector
        = connect(cmds, received, this, [&buffer, &total, limit](int lenQml, int ofsQml, QByteArray data) {
              total = lenQml;
              if (ofsQml == buffer.size() && lenQml > 0 && lenQml <= limit) {
                  buffer.append(data.left(qsizetype(lenQml) - buffer.size()));
              }
          });
    // Fewer tries than a read the user asked for: a board that does not
    // answer holds the upload back only briefly.
    auto readPart = [this, cmds, received, qml](int len, int offset, int tries) {
        for (int attempt = 0; attempt < tries; attempt++) {
            const ReplyWait::Result got = ReplyWait::wait(mKelb, received, kReadWaitMs, [cmds, len, offset, qml]() {
                if (qml) {
                    cmds->qmlUiAppGet(len, offset);
                } else {
                    cmds->lispReadCode(len, offset);
                }
            });
            if (got != ReplyWait::Result::NoReply) {
                return got == ReplyWait::Result::Arrived;
            }
        }
        return false;
    };
    // The length alone first: a board serves no part that reaches past the
    // end of a short script.
    bool ok = readPart(0, 0, 2) && total >= 0 && total <= limit;
    while (ok && buffer.size() < total) {
        const qsizetype before = buffer.size();
        ok = readPart(int(qMin<qint64>(total - buffer.size(), kReadChunk)), int(buffer.size()), kReadTries)
            && buffer.size() > before;
    }
    disconnect(collector);
    if (!ok || buffer.size() != qMax<qint64>(total, 0)) {
        return false;
    }
    *bytes = buffer;
    return true;
}

bool CodeLoader::readBoardScript(QByteArray *script)
{
    return readBoardArea(false, script);
}

bool CodeLoader::readBoardQml(QByteArray *qml)
{
    return readBoardArea(true, qml);
}

bool CodeLoader::readBoardArea(bool qml, QByteArray *bytes)
{
    if (!mKelb || !mKelb->isPortConnected()) {
        return false;
    }
    Busy busy(this);
    if (busy.refused()) {
        return false;
    }
    return qml ? readStoredQml(bytes) : readStoredScript(bytes);
}

bool CodeLoader::readStoredQml(QByteArray *qml)
{
    const FW_RX_PARAMS target = uploadTarget();
    // A board that reports no interface holds none; it is not asked.
    if (!target.hasQmlApp) {
        qml->clear();
        return true;
    }
    QByteArray compressed;
    if (!readStoredArea(true, &compressed)) {
        return false;
    }
    // The board serves the interface without the word that says whether it
    // is full screen; the firmware record tells that word.
    *qml = compressed.isEmpty() ? QByteArray()
                                : StoredImage::frame(StoredImage::qmlImage(compressed, target.qmlAppFullscreen));
    return true;
}

bool CodeLoader::handEarlier(const QByteArray *code, bool packages, bool withQml)
{
    if (!mBeforeErase) {
        return true;
    }
    QByteArray qml;
    EarlierCode earlier;
    earlier.code = code;
    earlier.packages = packages;
    if (withQml && readStoredQml(&qml)) {
        earlier.qml = &qml;
    }
    return mBeforeErase(earlier);
}

QString CodeLoader::uploadTargetKey()
{
    const Commands *cmds = mKelb->commands();
    return QStringLiteral("%1:%2:%3")
        .arg(QString::fromLatin1(mKelb->getLastFwRxParams().uuid.toHex()))
        .arg(cmds->getSendCan())
        .arg(cmds->getSendCan() ? cmds->getCanSendId() : -1);
}

bool CodeLoader::putEarlierScriptBack(QString *text)
{
    // Another board now (CAN forwarding switched, another board connected):
    // the earlier script is not that board's, and the one it came from is
    // not reached.
    const bool moved = mEarlier != Earlier::None && mEarlierTarget != uploadTargetKey();
    const Earlier earlier = moved ? Earlier::None : mEarlier;
    const QByteArray script = mEarlierScript;
    mEarlier = Earlier::None;
    mEarlierScript.clear();
    // Whatever cut the upload may have left the decoder inside a frame that
    // never ends; the put-back's replies are read from their first byte.
    mKelb->restartDecoder();
    switch (earlier) {
    case Earlier::None:
        if (moved) {
            *text = tr("Nothing was put back: the upload's target changed, so the board it began on may have no "
                       "working script now.");
        } else {
            text->clear();
        }
        return false;
    case Earlier::Unread:
        *text = tr("The board's earlier script could not be read before the erase, so it cannot be put back: the "
                   "board has no working script now.");
        return false;
    case Earlier::Kept:
        break;
    }
    if (script.isEmpty()) {
        // Nothing to put back; what was written of the new one goes.
        if (eraseCode(kRemoveEraseSize, true)) {
            *text = tr("The board had no script before and has none now.");
            return true;
        }
        *text = tr("The board had no script before; part of the new one is left on it.");
        return false;
    }
    // The board serves the script without the flags word of its image; a
    // LispBM script's is 0.
    const QByteArray image = QByteArray(2, '\0') + script;
    if (eraseCode(int(image.size()) + 100, true) && writeChunks(StoredImage::frame(image), false, true)) {
        mKelb->commands()->lispSetRunning(true);
        *text = tr("The board's earlier script was put back.");
        return true;
    }
    *text = tr("The board's earlier script could not be put back either: the board has no working script now.");
    return false;
}

bool CodeLoader::lispUpload(QByteArray image)
{
    if (!mKelb) {
        return false;
    }
    Busy busy(this);
    if (busy.refused()) {
        return refuseBusy(tr("Upload Code"));
    }
    mLastPutBack.clear();
    mLastPutBackWhole = false;

    if (!areasHold(image, QByteArray())) {
        // Refused before a byte was written; an erase before it still took
        // the script off.
        QString after;
        mLastPutBackWhole = putEarlierScriptBack(&after);
        mLastPutBack = after;
        if (!after.isEmpty()) {
            dialog(tr("Upload Code"), after);
        }
        return false;
    }
    if (writeChunks(StoredImage::frame(image), false, true)) {
        mEarlier = Earlier::None;
        mEarlierScript.clear();
        return true;
    }
    // Aborted by the user, or failed: either way the board now holds part
    // of this image, which the script the erase took off replaces. A
    // cancel that leaves the board as it was needs no word.
    const bool aborted = mAbort;
    QString after;
    const bool asBefore = putEarlierScriptBack(&after);
    mLastPutBack = after;
    mLastPutBackWhole = asBefore;
    if (!aborted) {
        dialog(tr("Upload Code"), after.isEmpty() ? tr("Write failed") : tr("Write failed. %1").arg(after));
    } else if (!after.isEmpty() && !asBefore) {
        dialog(tr("Upload Code"), tr("Upload cancelled. %1").arg(after));
    }
    return false;
}

bool CodeLoader::lispImageFits(const QByteArray &image)
{
    return mKelb && areasHold(image, QByteArray());
}

bool CodeLoader::qmlImageFits(const QByteArray &compressedQml)
{
    return mKelb && areasHold(QByteArray(), compressedQml);
}

bool CodeLoader::areasHold(const QByteArray &image, const QByteArray &compressedQml)
{
    if (!image.isEmpty()) {
        const qsizetype limit = uploadTarget().hwType == HW_TYPE_KELB ? kKelbCodeLimit : kOtherCodeLimit;
        if (StoredImage::frame(image).size() > limit) {
            dialog(tr("Upload Code"), tr("Not enough space"));
            return false;
        }
    }
    if (!compressedQml.isEmpty()
        && StoredImage::frame(StoredImage::qmlImage(compressedQml, false)).size() > kQmlLimit) {
        dialog(tr("Upload Qml"), tr("Not enough space"));
        return false;
    }
    return true;
}

FW_RX_PARAMS CodeLoader::uploadTarget()
{
    FW_RX_PARAMS target = mKelb->getLastFwRxParams();
    if (mKelb->commands()->getSendCan()) {
        FW_RX_PARAMS forwarded;
        if (BoardQueries::getFwVersionBlocking(mKelb, &forwarded, 4000) && !forwarded.hw.isEmpty()) {
            target = forwarded;
        }
    }
    return target;
}

bool CodeLoader::writeChunks(const QByteArray &framed, bool qml, bool quiet)
{
    Commands *cmds = mKelb->commands();
    mAbort = false;
    const qint64 total = framed.size();
    qint64 offset = 0;
    bool failed = false;

    while (offset < total && !mAbort) {
        const QByteArray chunk = framed.mid(qsizetype(offset), kChunk);
        const uint at = uint(offset);
        int res = -10;
        for (int attempt = 0; attempt < kWriteTries && res < 0; attempt++) {
            res = -10;
            // A late reply to an earlier chunk carries that chunk's offset;
            // taken for this one, it would leave this chunk unwritten.
            auto accept = [&res, at](bool ok, uint replyOffset) {
                if (replyOffset != at) {
                    return false;
                }
                res = ok ? 1 : -1;
                return true;
            };
            // On a slow link the chunk itself takes a while to go out; asked
            // again meanwhile, every copy would queue up behind it.
            const int waitMs = kWriteWaitMs + ReplyWait::sendingMs(chunk.size());
            const ReplyWait::Result got = qml
                ? ReplyWait::waitFor(mKelb, &Commands::writeQmluiResReceived, waitMs, accept,
                                     [cmds, chunk, at]() { cmds->qmlUiWrite(chunk, at); })
                : ReplyWait::waitFor(mKelb, &Commands::lispWriteCodeRx, waitMs, accept,
                                     [cmds, chunk, at]() { cmds->lispWriteCode(chunk, at); });
            if (got == ReplyWait::Result::LinkClosed) {
                break;
            }
        }
        if (res < 0) {
            if (!quiet) {
                dialog(qml ? tr("Upload Qml") : tr("Upload Code"), qml ? tr("Qml write failed") : tr("Write failed"));
            }
            failed = true;
            break;
        }

        if (qml) {
            emit qmlUploadProgress(offset, total);
        } else {
            emit lispUploadProgress(offset, total);
        }
        offset += chunk.size();
    }

    if (qml) {
        emit qmlUploadProgress(total, total);
    } else {
        emit lispUploadProgress(total, total);
    }
    return !failed && !mAbort && offset == total;
}

bool CodeLoader::lispUploadString(QString codeStr, QString editorPath, bool reduceLisp)
{
    // Its imports are read from local files and go to the board.
    if (editorPath.isEmpty()) {
        editorPath = QDir::currentPath();
    }
    const QByteArray image = lispPackImports(codeStr, editorPath, reduceLisp);
    if (image.isEmpty()) {
        return false;
    }
    return lispUpload(image);
}

bool CodeLoader::lispUploadFromPath(QString path, bool reduceLisp)
{
    QByteArray bytes;
    if (!mKelb || !RegularFile::read(path, kMaxImportFile, &bytes, nullptr)) {
        return false;
    }
    const QString editorPath = QFileInfo(path).canonicalPath();
    const QString text = QString::fromUtf8(bytes);

    const QByteArray image = lispPackImports(text, editorPath, reduceLisp);
    if (image.isEmpty()) {
        return false;
    }

    {
        Busy busy(this);
        if (busy.refused()) {
            return refuseBusy(tr("Erase LispBM"));
        }
        if (!areasHold(image, QByteArray()) || !eraseCode(int(image.size()) + 100)) {
            return false;
        }
    }
    return lispUpload(image);
}

bool CodeLoader::lispStreamString(QString str, signed char mode)
{
    return lispStream(str.toUtf8(), mode);
}

bool CodeLoader::lispStream(QByteArray data, signed char mode)
{
    if (!mKelb) {
        return false;
    }
    if (!mKelb->isPortConnected()) {
        dialog(tr("Stream code"), tr("Not Connected"));
        return false;
    }
    Busy busy(this);
    if (busy.refused()) {
        return refuseBusy(tr("Stream Code"));
    }

    Commands *cmds = mKelb->commands();
    const uint totLen = uint(data.size());
    qsizetype offset = 0;
    while (offset < data.size()) {
        const QByteArray chunk = data.mid(offset, kChunk);
        const uint at = uint(offset);
        int res = -10;
        ReplyWait::waitFor(
            mKelb, &Commands::lispStreamCodeRx, kStreamWaitMs + ReplyWait::sendingMs(chunk.size()),
            [&res](uint, short result) {
                res = result;
                return true;
            },
            [cmds, chunk, at, totLen, mode]() { cmds->lispStreamCode(chunk, at, totLen, mode); });
        if (res != 0) {
            dialog(tr("Stream Code"), tr("Stream failed. Result: %1").arg(res));
            return false;
        }
        offset += chunk.size();
    }
    return true;
}

QVariantMap CodeLoader::lispReadWithPath()
{
    QString path = QStringLiteral("From KELB");
    const QString code = lispRead(nullptr, path);
    QVariantMap map;
    map.insert(QStringLiteral("path"), path);
    map.insert(QStringLiteral("code"), code);
    return map;
}

QString CodeLoader::lispRead(QWidget *parent, QString &lispPath)
{
    if (!mKelb) {
        return QString();
    }
    if (!mKelb->isPortConnected()) {
        dialog(tr("Read code"), tr("Not Connected"));
        return QString();
    }
    Busy busy(this);
    if (busy.refused()) {
        refuseBusy(tr("Get LispBM"));
        return QString();
    }

    Commands *cmds = mKelb->commands();
    QByteArray buffer;
    qint64 total = 0;
    // Only a part that continues the buffer is kept: a repeat adds nothing
    // and a part past a gap would shift every later byte.
    const auto collector
        = connect(cmds, &Commands::lispReadCodeRx, this, [&buffer, &total](int lenQml, int ofsQml, QByteArray data) {
              total = lenQml;
              if (ofsQml == buffer.size() && lenQml > 0 && lenQml <= kOtherCodeLimit) {
                  buffer.append(data.left(qsizetype(lenQml) - buffer.size()));
              }
          });
    auto readPart = [this, cmds](int len, int offset) {
        for (int attempt = 0; attempt < kReadTries; attempt++) {
            const ReplyWait::Result got = ReplyWait::wait(mKelb, &Commands::lispReadCodeRx, kReadWaitMs,
                                                          [cmds, len, offset]() { cmds->lispReadCode(len, offset); });
            if (got != ReplyWait::Result::NoReply) {
                return got == ReplyWait::Result::Arrived;
            }
        }
        return false;
    };

    mAbort = false;
    const QString failTitle = tr("Get LispBM");
    const QString failText = tr("Could not read LispBM code");
    if (!readPart(kFirstReadLen, 0)) {
        disconnect(collector);
        dialog(failTitle, failText);
        return QString();
    }
    // A board may announce any length; no script is larger than the
    // largest code area.
    if (total < 0 || total > kOtherCodeLimit) {
        disconnect(collector);
        dialog(failTitle, failText);
        return QString();
    }

    while (buffer.size() < total && !mAbort) {
        const qsizetype before = buffer.size();
        const bool ok = readPart(int(qMin<qint64>(total - buffer.size(), kReadChunk)), int(buffer.size()));
        emit lispUploadProgress(buffer.size(), total);
        if (!ok || buffer.size() == before) {
            break;
        }
    }
    disconnect(collector);

    if (mAbort) {
        return QString();
    }
    if (buffer.size() != total) {
        dialog(failTitle, failText);
        return QString();
    }

    QList<LispImport> imports;
    const QString code = lispUnpackImports(buffer, &imports);
    if (!imports.isEmpty() && !saveImports(parent, code, imports, lispPath)) {
        return QString();
    }
    return code;
}

bool CodeLoader::saveImports(QWidget *parent, const QString &code, const QList<LispImport> &imports, QString &lispPath)
{
    const bool save
        = AskUser::current()->question(parent, AskUser::Icon::Warning, tr("Imports"),
                                       tr("%1 imports found. Do you want to save them as files?").arg(imports.size()),
                                       AskUser::Yes | AskUser::No)
        == AskUser::Yes;

    QMap<QString, QString> paths;
    const QStringList lines = code.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        QString path;
        QString name;
        bool invalid = false;
        if (lispParseImport(line, path, name, invalid) && !invalid) {
            paths.insert(name, path);
        }
    }

    if (!save) {
        return true;
    }
    const QString folder = AskUser::current()->folder(parent, tr("Choose Directory"));
    if (folder.isEmpty()) {
        return true;
    }

    const QString mainFile = folder + QStringLiteral("/From KELB.lbm");
    if (!QFileInfo::exists(mainFile) && !QFileInfo(mainFile).isSymLink()
        && FileUtil::writeFileAtomic(mainFile, code.toUtf8())) {
        lispPath = QFileInfo(mainFile).canonicalFilePath();
    }

    for (const LispImport &imp : imports) {
        // Names and paths come from the board: each must name a file below
        // the chosen folder.
        QString rel = imp.name + QStringLiteral(".bin");
        const QString tagPath = paths.value(imp.name);
        if (paths.contains(imp.name) && !tagPath.startsWith(QLatin1Char('/')) && !tagPath.startsWith(QLatin1Char('\\'))
            && !tagPath.startsWith(QStringLiteral("pkg::")) && !tagPath.startsWith(QStringLiteral("pkg@"))) {
            rel = tagPath;
        }
        if (imp.name.isEmpty() || !isContainedRelative(rel)) {
            qWarning().noquote()
                << QStringLiteral("Not saving import %1: its path leaves the chosen folder").arg(imp.name);
            continue;
        }

        const QString file = folder + QLatin1Char('/') + rel;
        if (!folderStaysInside(folder, file) || !QDir().mkpath(QFileInfo(file).absolutePath())
            || !staysInside(folder, file)) {
            qWarning().noquote()
                << QStringLiteral("Not saving import %1: its path leaves the chosen folder").arg(imp.name);
            continue;
        }
        if (QFileInfo::exists(file)
            && AskUser::current()->question(parent, AskUser::Icon::Question, tr("Replace File"),
                                            tr("File %1 exists. Do you want to replace it?").arg(imp.name),
                                            AskUser::Yes | AskUser::No, AskUser::NoButton, Qt::PlainText)
                != AskUser::Yes) {
            continue;
        }
        if (!FileUtil::writeFileAtomic(file, imp.data)) {
            AskUser::current()->question(parent, AskUser::Icon::Critical, tr("Save Import"),
                                         tr("Could not open\n") + file + tr("\nfor writing"), AskUser::Ok, AskUser::Ok,
                                         Qt::PlainText);
            return false;
        }
    }
    return true;
}

QByteArray CodeLoader::lispPackImports(QString codeStr, QString editorPath, bool reduceLisp)
{
    auto report = [this](const QString &msg) {
        if (mKelb) {
            dialog(tr("Append Imports"), msg);
        } else {
            qWarning().noquote() << tr("Append Imports") + QStringLiteral(":") << msg;
        }
        return QByteArray();
    };
    const QString hint = tr(kArchiveHint);

    const QByteArray text = (reduceLisp ? lispReduce(codeStr) : codeStr).toLocal8Bit();
    QList<LispImport> imports;

    const QStringList lines = codeStr.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); i++) {
        const qsizetype lineNo = i + 1;
        QString path;
        QString name;
        bool invalid = false;
        if (!lispParseImport(lines.at(i), path, name, invalid)) {
            continue;
        }
        if (invalid) {
            return report(tr("Line: %1: Invalid import tag.").arg(lineNo));
        }

        bool isPackage = false;
        QString tag;
        if (path.startsWith(QStringLiteral("pkg::"))) {
            path.remove(0, 5);
            const qsizetype at = path.indexOf(QLatin1Char('@'));
            if (at < 1) {
                return report(tr("Line: %1: Invalid import tag.").arg(lineNo));
            }
            tag = path.left(at);
            path.remove(0, at + 1);
            isPackage = true;
        } else if (path.startsWith(QStringLiteral("pkg@"))) {
            path.remove(0, 4);
            isPackage = true;
        }

        // Without a folder of its own a script's relative imports start
        // from the working folder, never from the file-system root.
        QString filePath = path;
        if (!editorPath.isEmpty() && QFileInfo::exists(editorPath + QLatin1Char('/') + path)) {
            filePath = editorPath + QLatin1Char('/') + path;
        } else if (!QFileInfo::exists(path)) {
            return report(tr("Line: %1: Imported file not found: %2. %3")
                              .arg(lineNo)
                              .arg(QFileInfo(path).absoluteFilePath(), hint));
        }

        if (isForbiddenImport(filePath)) {
            return report(tr("Line: %1: Imports from system or configuration folders are refused: %2")
                              .arg(lineNo)
                              .arg(QFileInfo(filePath).canonicalFilePath()));
        }
        // Only a regular file, and only up to the cap: "/dev/zero" or a FIFO
        // would otherwise be read for ever.
        QByteArray bytes;
        if (!RegularFile::read(filePath, kMaxImportFile, &bytes, nullptr)) {
            return report(tr("Line: %1: Imported file cannot be opened.").arg(lineNo));
        }

        QByteArray data;
        if (isPackage) {
            const KelbPackage pkg = unpackKelbPackage(bytes);
            QList<LispImport> entries;
            const QString script = lispUnpackImports(pkg.lispData, &entries);
            if (!tag.isEmpty()) {
                bool found = false;
                for (const LispImport &entry : std::as_const(entries)) {
                    if (entry.name == tag) {
                        data = entry.data;
                        found = true;
                        break;
                    }
                }
                if (!found) {
                    return report(tr("Tag %1 not found in package %2. %3").arg(tag, path, hint));
                }
            } else {
                data = script.toLocal8Bit();
            }
        } else {
            const QString abs = QFileInfo(filePath).absoluteFilePath();
            const bool lispFile = abs.endsWith(QStringLiteral(".lbm"), Qt::CaseInsensitive)
                || abs.endsWith(QStringLiteral(".lisp"), Qt::CaseInsensitive);
            data = reduceLisp && lispFile ? lispReduce(QString::fromUtf8(bytes)).toUtf8() : bytes;
        }
        imports.append({name, data});
    }

    // The table's count is a 16-bit field and a reader takes at most this
    // many; more would read back as a script without imports.
    if (imports.size() > ScriptPacking::kMaxImports) {
        return report(tr("Too many imports: %1 (at most %2).").arg(imports.size()).arg(ScriptPacking::kMaxImports));
    }
    return ScriptPacking::packImage(text, imports);
}
