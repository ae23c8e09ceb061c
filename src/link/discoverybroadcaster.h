#pragma once

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtNetwork/QHostAddress>

class QUdpSocket;

// Announces a running TCP bridge server to the local network with one
// datagram "<hw>::<address>::<port>" (local 8-bit text, no terminator) sent to
// 255.255.255.255, UDP port 65109, from a socket of its own.
//
// The owner decides when (1000 ms timer, TCP bridge server running, a link
// open) and calls:
//   announce(lastFwRxParams.hw, PlatformServices::getNetworkAddresses(),
//            tcpServer->lastPort())
// which sends nothing while the address list is empty. setDestination()
// points it elsewhere (tests use loopback).
class DiscoveryBroadcaster : public QObject
{
    Q_OBJECT

public:
    explicit DiscoveryBroadcaster(QObject *parent = nullptr);

    static QByteArray payload(const QString &hw, const QString &address, int port);

    // Returns whether the whole datagram went out.
    bool announce(const QString &hw, const QStringList &addresses, int port);

    void setDestination(const QHostAddress &address, quint16 port);
    QHostAddress destination() const;
    quint16 destinationPort() const;

    static constexpr quint16 kDiscoveryPort = 65109;

private:
    QUdpSocket *mSocket = nullptr;
    QHostAddress mDestination = QHostAddress(QHostAddress::Broadcast);
    quint16 mDestinationPort = kDiscoveryPort;
};
