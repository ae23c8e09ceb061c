/*
 * Sets up a loader's session and hooks, guards it against overlapping operations, registers the
 * downloaded package archive and opens package files. The session comes from setKelb, which also
 * picks the hooks unless setHooks was called, and user messages go out through that session. The
 * busy and abort flags belong to one loader, while the archive attempt and the hook finder are
 * shared by the process. The format conversions are plain forwards that keep no state here.
 */
#include "codeloader.h"

#include "boardsession.h"
#include "packagefile.h"
#include "pkgstoreformat.h"
#include "scriptpacking.h"
#include "storedimage.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QResource>
#include <QtCore/QStandardPaths>

namespace {

// Only the first loader of a process registers the downloaded archive.
bool gArchiveTried = false;

} // namespace

CodeLoader::CodeLoader(QObject *parent)
    : QObject(parent)
{
    // The attempt counts even when it fails: later loaders do not retry, and
    // loadPackageArchiveResource can still register the archive.
    if (gArchiveTried) {
        return;
    }
    gArchiveTried = true;
    // Most runs never use packages, so registering the archive says nothing
    // here: a missing or unreadable archive is told when packages are listed.
    registerPackageArchive();
}

CodeLoader::HooksFor &CodeLoader::qmlHooksFor()
{
    // Empty until assigned through the returned reference; test it before use, since calling an
    // empty std::function throws.
    static HooksFor hooksFor;
    return hooksFor;
}

PackageQmlSource CodeLoader::packageQmlSource(BoardSession *session)
{
    PackageQmlSource source;
    if (!session) {
        return source;
    }
    // The source may outlive the session: the QPointer turns null when the session is destroyed,
    // and reads then give empty data. The other two functions are static conversions and need no
    // session.
    QPointer<BoardSession> k(session);
    source.decodePkgInfo = [](const QByteArray &reply) { return decodePkgInfo(reply); };
    source.readPkgQml = [k](const QString &name) {
        if (!k) {
            return QByteArray();
        }
        CodeLoader loader;
        loader.setKelb(k);
        return loader.pkgReadData(PkgStoreFormat::KindQml, name);
    };
    source.qmlFromPkgData = [](const QByteArray &blob) { return qmlFromPkgData(blob); };
    return source;
}

void CodeLoader::setHooks(const Hooks &hooks)
{
    mHooks = hooks;
    // Set even for empty hooks, so setKelb leaves them alone from here on.
    mOwnHooks = true;
}

void CodeLoader::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
    if (!mOwnHooks) {
        // Without a session or a registered finder the hooks are cleared, so those of the previous
        // session do not stay in use.
        mHooks = kelb && qmlHooksFor() ? qmlHooksFor()(kelb) : Hooks();
    }
}

// mRefused takes the old flag before the body sets it: the first holder sees false, a nested one
// true.
CodeLoader::Busy::Busy(CodeLoader *loader)
    : mLoader(loader)
    , mRefused(loader->mBusy)
{
    loader->mBusy = true;
}

CodeLoader::Busy::~Busy()
{
    // A refused holder must not clear the flag, or a third operation could start while the first
    // still runs.
    if (!mRefused) {
        mLoader->mBusy = false;
    }
}

void CodeLoader::dialog(const QString &title, const QString &message)
{
    if (mKelb) {
        mKelb->emitMessageDialog(title, message, false, false);
    }
}

bool CodeLoader::refuseBusy(const QString &title)
{
    // Two transfers interleaving their chunks would write a mix of both.
    dialog(title, tr("Another transfer is still running on this loader."));
    // Always false, so a refused caller can return this as its own result.
    return false;
}

bool CodeLoader::registerPackageArchive()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(dir);
    const QString path = packageArchivePath();
    if (!QFileInfo::exists(path)) {
        return false;
    }
    // Drops an earlier registration of the same path, which would otherwise stay beside the new
    // one. The first time there is nothing to drop, and the result is ignored.
    QResource::unregisterResource(path);
    return QResource::registerResource(path);
}

bool CodeLoader::loadPackageArchiveResource()
{
    const bool ok = registerPackageArchive();
    const QFileInfo info(packageArchivePath());
    // Only a file that exists but does not register is warned about; a missing one just gives
    // false.
    if (info.exists() && !ok) {
        qWarning().noquote() << "The package archive" << info.filePath()
                             << QStringLiteral("(%1 bytes) could not be read; download it again.").arg(info.size());
    }
    return ok;
}

void CodeLoader::abortDownloadUpload()
{
    // Only marks the request and returns. During an install mAbort stays untouched and the pending
    // flag records the wish instead.
    if (mInstalling) {
        mInstallCancelPending = true;
    } else {
        mAbort = true;
    }
}

QString CodeLoader::lispReduce(QString code)
{
    return ScriptPacking::reduce(code);
}

bool CodeLoader::lispParseImport(QString line, QString &path, QString &name, bool &invalid)
{
    return ScriptPacking::parseImport(line, path, name, invalid);
}

QString CodeLoader::lispUnpackImports(const QByteArray &image, QList<LispImport> *imports)
{
    return ScriptPacking::unpackImports(image, imports);
}

QByteArray CodeLoader::qmlCompress(QString qml)
{
    return StoredImage::compressQml(qml);
}

KelbPackage CodeLoader::unpackKelbPackage(QByteArray data)
{
    return PackageFile::unpack(data);
}

QByteArray CodeLoader::packKelbPackage(KelbPackage pkg)
{
    return PackageFile::pack(pkg);
}

QVariantMap CodeLoader::decodePkgInfo(const QByteArray &reply)
{
    return PkgStoreFormat::decodeInfo(reply);
}

QByteArray CodeLoader::unwrapStoredImage(const QByteArray &stored)
{
    return StoredImage::unwrap(stored);
}

QString CodeLoader::qmlFromPkgData(const QByteArray &stored, bool *fullscreen)
{
    return StoredImage::qmlText(stored, fullscreen);
}

QString CodeLoader::pkgBoardName(const KelbPackage &pkg)
{
    return PkgStoreFormat::boardName(pkg);
}

QByteArray CodeLoader::utf8Cut(const QString &text, int limit)
{
    return PkgStoreFormat::utf8Cut(text, limit);
}

KelbPackage CodeLoader::unpackKelbPackageFromPath(QString path)
{
    if (path.startsWith(QStringLiteral("file:/"))) {
        path.remove(0, 6);
    }

    QFile file(path);
    // A package file holds at most what its inflated payload may; a larger
    // one is not read into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > PackageFile::kMaxPayload) {
        dialog(tr("Unpack KELB Package"), tr("Could not open package file for reading."));
        return KelbPackage();
    }
    const KelbPackage pkg = unpackKelbPackage(file.readAll());
    // The package is returned either way, so callers have to look at loadOk.
    if (!pkg.loadOk) {
        dialog(tr("Unpack KELB Package"), tr("Invalid package file."));
    }
    return pkg;
}
