#include "tcplink.h"

#include <QtCore/QTimer>
#include <QtNetwork/QTcpSocket>

#include <sys/ioctl.h>

TcpLink::TcpLink(QObject *parent)
    : Link(parent)
    , mSocket(new QTcpSocket(this))
{
    connect(mSocket, &QTcpSocket::readyRead, this, &TcpLink::drain);
    connect(mSocket, &QTcpSocket::bytesWritten, this, &Link::bytesWritten);
    connect(mSocket, &QTcpSocket::connected, this, [this]() {
        mSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Frames in the kernel cannot be taken back: with its default room a
        // board that falls behind would have seconds of a bridge client's
        // requests queued there after the client left.
        mSocket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, int(kKernelSendBuffer));
        mConnected = true;
        emit opened();
    });
    connect(mSocket, &QTcpSocket::disconnected, this, [this]() {
        mConnected = false;
        if (!mClosing) {
            emit closed();
        }
    });
    connect(mSocket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        switch (error) {
        case QAbstractSocket::HostNotFoundError:
            mFailure = ConnectAdvice::Cause::HostNotFound;
            break;
        case QAbstractSocket::ConnectionRefusedError:
            mFailure = ConnectAdvice::Cause::Refused;
            break;
        case QAbstractSocket::NetworkError:
        case QAbstractSocket::SocketTimeoutError:
            mFailure = mConnected ? ConnectAdvice::Cause::Other : ConnectAdvice::Cause::Unreachable;
            break;
        default:
            mFailure = ConnectAdvice::Cause::Other;
            break;
        }
        emit errorOccurred(mSocket->errorString());
        mSocket->close();
        emit closed();
    });
}

void TcpLink::open(const QHostAddress &host, int port, const QString &description)
{
    mDescription = description;
    mSocket->abort();
    // A name that did not resolve comes as no address; the socket would
    // only say that the address is not valid.
    if (host.isNull()) {
        const int attempt = ++mAttempt;
        QTimer::singleShot(0, this, [this, attempt]() {
            if (attempt == mAttempt && !mConnected) {
                mFailure = ConnectAdvice::Cause::HostNotFound;
                emit errorOccurred(tr("Host not found"));
                emit closed();
            }
        });
        return;
    }
    ++mAttempt;
    mFailure = ConnectAdvice::Cause::None;
    mSocket->connectToHost(host, quint16(port), QIODevice::ReadWrite);
}

bool TcpLink::isOpen() const
{
    return mConnected;
}

bool TcpLink::isOpening() const
{
    return !mConnected && mSocket->state() != QAbstractSocket::UnconnectedState;
}

void TcpLink::write(const QByteArray &data)
{
    if (mConnected && mSocket->isOpen()) {
        mSocket->write(data);
        mSocket->flush();
    }
}

qint64 TcpLink::bytesToWrite() const
{
    return mSocket->bytesToWrite();
}

void TcpLink::drain()
{
    while (mSocket->bytesAvailable() > 0) {
        emit dataReceived(mSocket->readAll());
    }
}

void TcpLink::pullWaiting()
{
    // Reads what the kernel holds, telling it as any read is told; asked
    // only when it holds some, as a wait that finds nothing is an error.
    int waiting = 0;
    if (mSocket->state() == QAbstractSocket::ConnectedState
        && ::ioctl(int(mSocket->socketDescriptor()), FIONREAD, &waiting) == 0 && waiting > 0) {
        mSocket->waitForReadyRead(0);
    }
    drain();
}

void TcpLink::close()
{
    ++mAttempt;
    mClosing = true;
    mSocket->abort();
    mSocket->close();
    mClosing = false;
    mConnected = false;
}

QString TcpLink::description() const
{
    return mDescription;
}
