#include "peeraddress.h"

#include <QtNetwork/QHostAddress>

QString normalisedPeerAddress(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4) {
        return QHostAddress(v4).toString();
    }
    QHostAddress copy(address);
    copy.setScopeId(QString());
    return copy.toString();
}
