/*
 * Fetches a bundle into a temporary file beside its target and swaps it in once it has passed the
 * checks. While fetch waits in an event loop, drain moves arriving bytes from the reply to the
 * file, and the flags it sets are turned into the failure text afterwards. From there the order
 * matters: flush and close, trial registration, unregister the old bundle, rename, register the
 * new one.
 */
#include "resourcebundledownload.h"

#include "netrequests.h"
#include "signalwait.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QResource>
#include <QtCore/QTemporaryFile>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include <cstdio>

bool ResourceBundleDownload::registrable(const QString &path)
{
    // Registering makes Qt read the file's header, so a file that is no bundle is turned down
    // here.
    if (!QResource::registerResource(path)) {
        return false;
    }
    QResource::unregisterResource(path);
    return true;
}

QString ResourceBundleDownload::fetch(const QUrl &url, const QString &path, const Progress &progress, bool *registered,
                                      qint64 maxBytes)
{
    bool dummy = false;
    bool &inService = registered ? *registered : dummy;
    inService = false;
    QDir().mkpath(QFileInfo(path).absolutePath());

    // A file of its own beside the target: the registered bundle is mapped,
    // and writing into it would pull pages out from under its readers.
    QTemporaryFile part(path + QStringLiteral(".XXXXXX"));
    if (!part.open()) {
        return QStringLiteral("could not create a file beside %1").arg(path);
    }

    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(NetRequests::makeNetworkRequest(url));
    qint64 written = 0;
    bool writeFailed = false;
    bool tooLarge = false;
    // Runs on each progress report and once more after the wait, for bytes that came in since the
    // last report.
    auto drain = [&]() {
        if (!reply->isOpen()) {
            return;
        }
        const QByteArray bytes = reply->readAll();
        if (writeFailed || tooLarge || bytes.isEmpty()) {
            return;
        }
        // Checked before writing, so the file never passes the cap: with maxBytes 1000 and 900
        // written, 100 more bytes are taken and 101 abort the transfer.
        if (written + bytes.size() > maxBytes) {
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
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64 total) {
        if (progress) {
            progress(received, total);
        }
        drain();
    });
    // The request's transfer time-out cuts a stalled transfer.
    if (!reply->isFinished()) {
        SignalWait::wait(reply, &QNetworkReply::finished, SignalWait::kNoTimeout);
    }
    drain();

    // A missing length header reads as 0, which skips the length check below.
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    // The flags are asked before the reply's error, since abort sets an error of its own that
    // would hide the real reason.
    QString failure;
    if (!reply->isFinished()) {
        failure = QStringLiteral("the transfer was interrupted");
    } else if (tooLarge) {
        failure = QStringLiteral("larger than %1 bytes").arg(maxBytes);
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
        return failure;
    }

    // Renaming over the old file leaves its mapping whole; only the
    // registration moves to the new bundle.
    QResource::unregisterResource(path);
    // Replaces an existing target in one step, which QFile::rename would refuse to do. On failure
    // the old file is still there and is registered again.
    if (std::rename(QFile::encodeName(part.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        QResource::registerResource(path);
        return QStringLiteral("could not replace %1").arg(path);
    }
    part.setAutoRemove(false);
    // An empty result with registered false means the file was replaced but is not in service.
    inService = QResource::registerResource(path);
    return QString();
}
