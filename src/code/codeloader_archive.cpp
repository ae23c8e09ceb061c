#include "codeloader.h"

#include "boardsession.h"
#include "netrequests.h"
#include "signalwait.h"
#include "updatecheck.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QResource>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryFile>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include <algorithm>
#include <cstdio>

namespace {

const QString kArchiveRoot = QStringLiteral("://kelb_packages");
const QString kArchiveSource = QStringLiteral("packages/kelb_pkg_all.rcc");

QString appDataFolder()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(dir);
    return dir;
}

// Whether Qt takes the file as a resource bundle; the check registers it
// under its own (temporary) name only for as long as it takes.
bool registrable(const QString &path)
{
    if (!QResource::registerResource(path)) {
        return false;
    }
    QResource::unregisterResource(path);
    return true;
}

} // namespace

QString CodeLoader::packageArchivePath()
{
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
    if (!base.endsWith(QLatin1Char('/'))) {
        base += QLatin1Char('/');
    }
    return QUrl(base + kArchiveSource);
}

QVariantList CodeLoader::reloadPackageArchive()
{
    QList<KelbPackage> packages;
    if (!QDir(kArchiveRoot).exists()) {
        qWarning().noquote() << "No package archive is loaded: download it to list its packages.";
        return QVariantList();
    }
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
            pkg.isLibrary = path.startsWith(kArchiveRoot + QStringLiteral("/lib_"));
            packages.append(pkg);
        }
    }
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
    if (url.isEmpty()) {
        qWarning().noquote() << "downloadPackageArchive: no release server is configured";
        return false;
    }
    return downloadPackageArchiveFrom(url);
}

bool CodeLoader::downloadPackageArchiveFrom(const QUrl &url)
{
    const QString path = QDir(appDataFolder()).filePath(QStringLiteral("kelb_pkg_all.rcc"));

    // The download goes to a file of its own beside the archive: the
    // registered archive is mapped, and writing into it would pull pages out
    // from under every reader of the old packages.
    QTemporaryFile part(path + QStringLiteral(".XXXXXX"));
    if (!part.open()) {
        return false;
    }

    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(NetRequests::makeNetworkRequest(url));
    qint64 written = 0;
    bool writeFailed = false;
    bool tooLarge = false;
    auto drain = [&]() {
        if (!reply->isOpen()) {
            return;
        }
        const QByteArray bytes = reply->readAll();
        if (writeFailed || tooLarge || bytes.isEmpty()) {
            return;
        }
        if (written + bytes.size() > kMaxArchive) {
            tooLarge = true;
            reply->abort();
            return;
        }
        if (part.write(bytes) != bytes.size()) {
            writeFailed = true;
            reply->abort();
            return;
        }
        written += bytes.size();
    };
    connect(reply, &QNetworkReply::downloadProgress, this, [&](qint64 received, qint64 total) {
        emit downloadProgress(received, total);
        drain();
    });
    while (!reply->isFinished()) {
        SignalWait::wait(reply, &QNetworkReply::finished, NetRequests::netStallMs());
    }
    drain();

    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    QString failure;
    if (tooLarge) {
        failure = QStringLiteral("larger than %1 bytes").arg(kMaxArchive);
    } else if (writeFailed) {
        failure = QStringLiteral("could not write %1").arg(part.fileName());
    } else if (reply->error() != QNetworkReply::NoError) {
        failure = reply->errorString();
    } else if (announced > 0 && written != announced) {
        failure = QStringLiteral("%1 of %2 bytes arrived").arg(written).arg(announced);
    }
    reply->abort();
    reply->deleteLater();

    if (failure.isEmpty() && !part.flush()) {
        failure = QStringLiteral("could not write %1").arg(part.fileName());
    }
    part.close();
    if (failure.isEmpty() && !registrable(part.fileName())) {
        failure = QStringLiteral("not a resource bundle");
    }
    if (!failure.isEmpty()) {
        qWarning().noquote() << "downloadPackageArchive:" << url.toString() << "failed:" << failure;
        return false;
    }

    // Renaming over the old file leaves its mapping whole; only the
    // registration moves to the new bundle.
    QResource::unregisterResource(path);
    if (std::rename(QFile::encodeName(part.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        qWarning().noquote() << "downloadPackageArchive: could not replace" << path;
        QResource::registerResource(path);
        return false;
    }
    part.setAutoRemove(false);
    const bool ok = QResource::registerResource(path);
    qWarning().noquote() << "package archive: downloaded to" << path << QFileInfo(path).size() << "bytes,"
                         << (ok ? "registered" : "not registered");
    return true;
}
