#include "udpserversimple.h"

#include <QtNetwork/QNetworkDatagram>
#include <QtNetwork/QUdpSocket>

namespace {

bool isUdpPortNumber(int port)
{
    return port >= 0 && port <= 65535;
}

}

UdpServerSimple::UdpServerSimple(QObject *parent)
    : QObject(parent)
    , mSocket(new QUdpSocket(this))
    , mPacket(new Packet(this))
{
    connect(mPacket, &Packet::dataToSend, this, &UdpServerSimple::dataToSend);
    connect(mSocket, &QUdpSocket::readyRead, this, &UdpServerSimple::udpInputDataAvailable);
}

bool UdpServerSimple::startServer(int port, QHostAddress addr)
{
    mSocket->close();
    mPacket->resetState();
    if (!isUdpPortNumber(port)) {
        return false;
    }
    return mSocket->bind(addr, quint16(port));
}

bool UdpServerSimple::startServerBroadcast(int port)
{
    mSocket->close();
    mPacket->resetState();
    if (!isUdpPortNumber(port)) {
        return false;
    }
    return mSocket->bind(QHostAddress::Any, quint16(port), QAbstractSocket::ShareAddress);
}

void UdpServerSimple::stopServer()
{
    emit connectionChanged(false, mLastSender.isNull() ? QString() : mLastSender.toString());
    mSocket->close();
    mLastSender.clear();
    mLastSenderPort = 0;
}

bool UdpServerSimple::sendData(const QByteArray &data)
{
    if (mLastSender.isNull()) {
        return false;
    }
    return mSocket->writeDatagram(data, mLastSender, mLastSenderPort) == data.size();
}

bool UdpServerSimple::isClientConnected()
{
    return !mLastSender.isNull();
}

QString UdpServerSimple::getConnectedClientIp()
{
    if (mLastSender.isNull()) {
        return QString();
    }
    return QString("%1:%2").arg(mLastSender.toString()).arg(mLastSenderPort);
}

bool UdpServerSimple::isServerRunning()
{
    return mSocket->state() == QAbstractSocket::BoundState;
}

Packet *UdpServerSimple::packet()
{
    return mPacket;
}

void UdpServerSimple::setUsePacket(bool usePacket)
{
    mUsePacket = usePacket;
}

QString UdpServerSimple::errorString()
{
    return mSocket->errorString();
}

void UdpServerSimple::udpInputDataAvailable()
{
    while (mSocket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = mSocket->receiveDatagram();
        if (!datagram.isValid()) {
            break;
        }
        // A new sender takes the link over; the half frame of the one
        // before is not the start of its request.
        const bool newSender = !datagram.senderAddress().isEqual(mLastSender, QHostAddress::StrictConversion)
            || quint16(datagram.senderPort()) != mLastSenderPort;
        if (newSender) {
            mPacket->resetState();
        }
        mLastSender = datagram.senderAddress();
        mLastSenderPort = quint16(datagram.senderPort());
        const QByteArray payload = datagram.data();
        emit dataRx(payload);
        if (mUsePacket) {
            mPacket->processData(payload);
        }
    }
}

void UdpServerSimple::dataToSend(QByteArray &data)
{
    if (!mLastSender.isNull()) {
        mSocket->writeDatagram(data, mLastSender, mLastSenderPort);
    }
}
