#include "cameratcplink.h"

#include <QtCore/QCoreApplication>
#include <QtNetwork/QTcpSocket>

CameraTcpLink::CameraTcpLink(const QString &host, int port, QObject *parent)
    : CameraLink(parent)
    , mHost(host)
    , mPort(quint16(port))
    , mSocket(new QTcpSocket(this))
{
    connect(mSocket, &QTcpSocket::connected, this, [this]() {
        mIsUp = true;
        mSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        emit opened();
    });
    connect(mSocket, &QTcpSocket::readyRead, this, [this]() { emit received(mSocket->readAll()); });
    connect(mSocket, &QTcpSocket::disconnected, this, [this]() {
        reportClosed(QCoreApplication::translate("CameraTcpLink", "The camera board closed the connection."));
    });
    connect(mSocket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        const QString why = mIsUp
            ? QCoreApplication::translate("CameraTcpLink", "The camera board closed the connection.")
            : QCoreApplication::translate("CameraTcpLink", "Could not reach the camera at %1: %2")
                  .arg(mHost, mSocket->errorString());
        reportClosed(why);
    });
}

CameraTcpLink::~CameraTcpLink()
{
    mSocket->disconnect(this);
    mSocket->abort();
}

void CameraTcpLink::open()
{
    mIsUp = false;
    mCloseReported = false;
    mSocket->abort();
    mInOpen = true;
    mSocket->connectToHost(mHost, mPort, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    mInOpen = false;
}

void CameraTcpLink::close()
{
    mIsUp = false;
    mCloseReported = true;
    // Whatever is still queued (the stop request) leaves before the socket
    // goes, even when the link is deleted soon after.
    mSocket->flush();
    mSocket->disconnectFromHost();
}

void CameraTcpLink::send(const QByteArray &bytes)
{
    if (mIsUp) {
        mSocket->write(bytes);
    }
}

void CameraTcpLink::reportClosed(const QString &why)
{
    if (mCloseReported) {
        return;
    }
    mIsUp = false;
    mCloseReported = true;
    if (mInOpen) {
        // The caller of open is still setting up: it hears of the failure on
        // the next turn of the event loop.
        QMetaObject::invokeMethod(
            this, [this, why]() { emit closed(why); }, Qt::QueuedConnection);
        return;
    }
    emit closed(why);
}
