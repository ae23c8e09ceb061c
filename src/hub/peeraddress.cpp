/*
 * Turns a peer's address into a text key by clearing the bits below a chosen prefix length.
 */
#include "peeraddress.h"

#include <QtNetwork/QHostAddress>

QString normalisedPeerAddress(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4) {
        return QHostAddress(v4).toString();
    }
    Q_IPV6ADDR bytes = address.toIPv6Address();
    // Bytes 8 to 15 are the lower 64 bits.
    for (int i = 8; i < 16; i++) {
        bytes[i] = 0;
    }
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

QString peerNetworkPrefix(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4) {
        // The mask clears the last octet, so 77 becomes 0.
        return QHostAddress(v4 & 0xffffff00u).toString() + QStringLiteral("/24");
    }
    Q_IPV6ADDR bytes = address.toIPv6Address();
    for (int i = 6; i < 16; i++) {
        bytes[i] = 0;
    }
    return QHostAddress(bytes).toString() + QStringLiteral("/48");
}
