#include "udplink.h"

#include <QtNetwork/QNetworkDatagram>
#include <QtNetwork/QUdpSocket>

UdpLink::UdpLink(QObject *parent)
    : Link(parent)
    , mSocket(new QUdpSocket(this))
{
    connect(mSocket, &QUdpSocket::readyRead, this, &UdpLink::readDatagrams);
    connect(mSocket, &QUdpSocket::errorOccurred, this, [this]() {
        emit errorOccurred(mSocket->errorString());
        mSocket->close();
        mOpen = false;
        emit closed();
    });
}

void UdpLink::open(const QHostAddress &host, int port)
{
    mBoard = host;
    mBoardPort = port;
    mOpen = true;
    emit opened();
}

bool UdpLink::isOpen() const
{
    return mOpen;
}

void UdpLink::write(const QByteArray &data)
{
    if (mOpen) {
        mSocket->writeDatagram(data, mBoard, quint16(mBoardPort));
    }
}

void UdpLink::readDatagrams()
{
    while (mSocket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = mSocket->receiveDatagram();
        // Any other host that finds the local port is ignored.
        const bool fromBoard = datagram.senderAddress().isEqual(mBoard, QHostAddress::ConvertV4MappedToIPv4)
            && datagram.senderPort() == mBoardPort;
        if (mOpen && fromBoard) {
            emit dataReceived(datagram.data());
        }
    }
}

void UdpLink::pullWaiting()
{
    // The socket is asked for its datagrams without waiting for the event
    // loop to tell it.
    if (mOpen) {
        readDatagrams();
    }
}

void UdpLink::close()
{
    mSocket->close();
    mOpen = false;
}

QString UdpLink::description() const
{
    return QStringLiteral("%1:%2").arg(mBoard.isNull() ? QString() : mBoard.toString()).arg(mBoardPort);
}
