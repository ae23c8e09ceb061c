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
    static bool downloadUrlEventloop(QString path, QString dest);
};
