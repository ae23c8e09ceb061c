#pragma once

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkRequest>

// Network requests with the program's stall limit, and a blocking download.
class NetRequests
{
public:
    // The time a transfer may move no bytes at all (KT_NET_STALL_MS, default
    // 30000).
    static int netStallMs();
    static QNetworkRequest makeNetworkRequest(const QUrl &url);
    // False, with nothing written at dest, on any failure, and when maxBytes
    // is not negative and the body (announced or received) is larger.
    static bool downloadUrlEventloop(QString path, QString dest, qint64 maxBytes = -1);
};
