#include "discoverybroadcaster.h"

#include <QtNetwork/QUdpSocket>

DiscoveryBroadcaster::DiscoveryBroadcaster(QObject *parent)
    : QObject(parent)
    , mSocket(new QUdpSocket(this))
{
}

QByteArray DiscoveryBroadcaster::payload(const QString &hw, const QString &address, int port)
{
    return QString("%1::%2::%3").arg(hw, address).arg(port).toLocal8Bit();
}

bool DiscoveryBroadcaster::announce(const QString &hw, const QStringList &addresses, int port)
{
    if (addresses.isEmpty()) {
        return false;
    }
    const QByteArray datagram = payload(hw, addresses.first(), port);
    return mSocket->writeDatagram(datagram, mDestination, mDestinationPort) == datagram.size();
}

void DiscoveryBroadcaster::setDestination(const QHostAddress &address, quint16 port)
{
    mDestination = address;
    mDestinationPort = port;
}

QHostAddress DiscoveryBroadcaster::destination() const
{
    return mDestination;
}

quint16 DiscoveryBroadcaster::destinationPort() const
{
    return mDestinationPort;
}
