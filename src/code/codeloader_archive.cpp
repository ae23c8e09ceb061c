/*
 * Locates, downloads and lists the package archive, a Qt resource file kept in the application
 * data folder. downloadPackageArchive gets the address from packageArchiveUrl and passes it to
 * downloadPackageArchiveFrom, which has the file fetched and keeps the reason of a failure.
 * reloadPackageArchive reads only what the resource system already holds, so the archive must be
 * registered before its packages can be listed.
 */
#include "codeloader.h"

#include "boardsession.h"
#include "resourcebundledownload.h"
#include "terminalnotes.h"
#include "updatecheck.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QResource>
#include <QtCore/QStandardPaths>

#include <algorithm>

namespace {

const QString kArchiveRoot = QStringLiteral("://kelb_packages");
const QString kArchiveSource = QStringLiteral("packages/kelb_pkg_all.rcc");

// Creates the folder as well, so that a first download has a place to write to.
QString appDataFolder()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(dir);
    return dir;
}

} // namespace

QString CodeLoader::packageArchivePath()
{
    // Must name the same file that downloadPackageArchiveFrom writes; otherwise
    // registerPackageArchive would not find a finished download.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/kelb_pkg_all.rcc");
}

QUrl CodeLoader::packageArchiveUrl() const
{
    // With a connection the release server and channel are its choice (with
    // the edge fallback); without one, the built-in base alone, which the
    // environment does not override.
    if (mKelb && mHooks.releaseDownloadUrl) {
        return QUrl(mHooks.releaseDownloadUrl(kArchiveSource));
    }
    QString base = UpdateCheck::defaultReleasesBaseUrl();
    if (base.isEmpty()) {
        return QUrl();
    }
    // A base ending in "/stable" gives an address ending in "/stable/packages/kelb_pkg_all.rcc";
    // without the added slash the two parts would run together.
    if (!base.endsWith(QLatin1Char('/'))) {
        base += QLatin1Char('/');
    }
    return QUrl(base + kArchiveSource);
}

bool CodeLoader::packageArchiveLoaded()
{
    // Looks for the package folder among the registered resources, not for the file on disk: an
    // archive that is downloaded but not registered counts as not loaded.
    return QDir(kArchiveRoot).exists();
}

QVariantList CodeLoader::reloadPackageArchive()
{
    QList<KelbPackage> packages;
    if (!QDir(kArchiveRoot).exists()) {
        if (QFileInfo::exists(packageArchivePath())) {
            qWarning().noquote() << "The package archive" << packageArchivePath()
                                 << "could not be read; download it again to list its packages.";
        } else {
            qWarning().noquote() << "Could not load package archive resource. Please update the archive in order to "
                                    "use KELB packages.";
        }
        return QVariantList();
    }
    // Two levels are read: the folders under the root and the files directly inside each. Anything
    // deeper is not visited.
    const QFileInfoList folders = QDir(kArchiveRoot).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo &folder : folders) {
        const QFileInfoList files = QDir(folder.absoluteFilePath()).entryInfoList(QDir::Files);
        for (const QFileInfo &file : files) {
            const QString path = file.absoluteFilePath();
            if (!path.toLower().endsWith(QStringLiteral(".kelbpkg"))) {
                continue;
            }
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) {
                continue;
            }
            KelbPackage pkg = unpackKelbPackage(f.readAll());
            // Set after unpacking, so the path decides and not the package file: one beginning
            // with "://kelb_packages/lib_" marks a library.
            pkg.isLibrary = path.startsWith(kArchiveRoot + QStringLiteral("/lib_"));
            packages.append(pkg);
        }
    }
    // Case does not count, so "alpha" comes before "Beta"; packages whose names differ only in
    // case keep the order in which they were read.
    std::stable_sort(packages.begin(), packages.end(),
                     [](const KelbPackage &a, const KelbPackage &b) { return a.name.toLower() < b.name.toLower(); });
    QVariantList out;
    for (const KelbPackage &pkg : std::as_const(packages)) {
        out.append(QVariant::fromValue(pkg));
    }
    return out;
}

bool CodeLoader::downloadPackageArchive()
{
    const QUrl url = packageArchiveUrl();
    // Covers a missing built-in base as well as a hook that returned an empty address.
    if (url.isEmpty()) {
        mLastDownloadFailure = QStringLiteral("no release server is configured");
        if (qEnvironmentVariableIsSet("KT_RELEASES_BASE_URL")) {
            // Without a board the archive comes from the built-in server only;
            // whoever set the variable would otherwise wonder why it is ignored.
            mLastDownloadFailure += QStringLiteral(
                " in this build, and KT_RELEASES_BASE_URL applies to this download only with a board connected "
                "(the package pages of the windows fetch it through the connection)");
        }
        // The caller tells the user; a window that fetches on its own at
        // start keeps an offline failure to the debug log.
        qCDebug(lcDeveloper).noquote() << "Package archive not downloaded:" << mLastDownloadFailure;
        return false;
    }
    return downloadPackageArchiveFrom(url);
}

bool CodeLoader::downloadPackageArchiveFrom(const QUrl &url)
{
    const QString path = QDir(appDataFolder()).filePath(QStringLiteral("kelb_pkg_all.rcc"));
    bool registered = false;
    const QString failure = ResourceBundleDownload::fetch(
        url, path, [this](qint64 received, qint64 total) { emit downloadProgress(received, total); }, &registered,
        kMaxArchive);
    // Stored on success too, where the empty text clears the reason left by an earlier attempt.
    mLastDownloadFailure = failure;
    if (!failure.isEmpty()) {
        qCDebug(lcDeveloper).noquote() << "Package archive not downloaded from" << url.toString() << ":" << failure;
        return false;
    }
    qCDebug(lcDeveloper).noquote() << "Package archive downloaded to" << path << QFileInfo(path).size() << "bytes,"
                                   << (registered ? "registered" : "not registered");
    // True means the file was fetched; whether it was also registered goes only to the log, so
    // callers that need its packages can ask packageArchiveLoaded.
    return true;
}
