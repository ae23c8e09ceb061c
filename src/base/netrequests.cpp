/*
 * Gives network requests a stall limit read from the environment, and downloads a URL to a file
 * while a local event loop holds the caller. The limit is read anew for each request, so a changed
 * variable counts from the next one.
 */
#include "netrequests.h"

#include "fileutil.h"

#include <QtCore/QEventLoop>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <climits>

namespace {

constexpr int kDefaultStallMs = 30000;

}

int NetRequests::netStallMs()
{
    const QByteArray text = qgetenv("KT_NET_STALL_MS");
    if (text.isEmpty()) {
        return kDefaultStallMs;
    }
    bool ok = false;
    // Base 0: "0x" is hexadecimal, a leading 0 octal, anything else decimal.
    const qlonglong value = text.trimmed().toLongLong(&ok, 0);
    // Zero would switch Qt's time-out off, and the setter takes an int. "0x10" gives 16, while "0"
    // gives 30000.
    if (!ok || value <= 0 || value > INT_MAX) {
        return kDefaultStallMs;
    }
    return int(value);
}

QNetworkRequest NetRequests::makeNetworkRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    // Qt's transfer time-out restarts whenever bytes move, which is exactly a
    // stall limit: a slow but live download is never cut off.
    request.setTransferTimeout(netStallMs());
    return request;
}

bool NetRequests::downloadUrlEventloop(QString path, QString dest, qint64 maxBytes)
{
    const QUrl url(path, QUrl::TolerantMode);
    if (!url.isValid()) {
        return false;
    }

    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(makeNetworkRequest(url));

    bool tooLarge = false;
    if (maxBytes >= 0) {
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64 total) {
            // total is -1 while the size is unknown; received alone decides then.
            if (received > maxBytes || total > maxBytes) {
                tooLarge = true;
                reply->abort();
            }
        });
    }
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) {
        // Other events are handled while this loop runs, so the caller's objects may change before
        // it returns.
        loop.exec();
    }

    bool ok = false;
    if (!tooLarge && reply->error() == QNetworkReply::NoError
        && (maxBytes < 0 || reply->bytesAvailable() <= maxBytes)) {
        ok = FileUtil::writeFileAtomic(dest, reply->readAll());
    }

    // Deleted while its parent, the manager, still lives, so it is not deleted twice.
    delete reply;
    return ok;
}
