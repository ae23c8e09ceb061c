#include "tcpserversimple.h"

#include "signalwait.h"

#include <QtCore/QDebug>
#include <QtNetwork/QHostInfo>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

namespace {

bool isPortNumber(int port)
{
    return port >= 0 && port <= 65535;
}

// The login is one text line split by colons: a line break would end it early
// and hand the rest to the hub as link bytes, a colon in the id would shift the
// password into the id.
bool isHubLoginField(const QString &text, bool allowColon)
{
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) {
        return false;
    }
    return allowColon || !text.contains(QLatin1Char(':'));
}

}

TcpServerSimple::TcpServerSimple(QObject *parent)
    : QObject(parent)
    , mServer(new QTcpServer(this))
    , mPacket(new Packet(this))
{
    connect(mPacket, &Packet::dataToSend, this, &TcpServerSimple::dataToSend);
    connect(mServer, &QTcpServer::newConnection, this, &TcpServerSimple::newTcpConnection);
}

bool TcpServerSimple::startServer(int port, QHostAddress addr)
{
    mLastPort = port;
    if (!isPortNumber(port)) {
        return false;
    }
    return mServer->listen(addr, quint16(port));
}

bool TcpServerSimple::connectToHub(QString server, int port, QString id, QString pass)
{
    if (!isPortNumber(port) || !isHubLoginField(id, false) || !isHubLoginField(pass, true)) {
        qWarning() << "Invalid hub login";
        return false;
    }

    QHostAddress host(server);
    if (host.isNull()) {
        const QList<QHostAddress> found = QHostInfo::fromName(server).addresses();
        if (!found.isEmpty()) {
            host = found.first();
        }
    }

    stopServer();

    mClient = new QTcpSocket(this);
    QTcpSocket *socket = mClient;

    const bool connected = SignalWait::wait(socket, &QTcpSocket::connected, kHubConnectTimeoutMs, [&]() {
        socket->connectToHost(host, quint16(port), QIODevice::ReadWrite);
    });

    // Something run by the nested loop may have stopped the server meanwhile.
    if (connected && mClient == socket) {
        socket->write(QString("KELB:%1:%2\n").arg(id, pass).toLocal8Bit());
        attachClient();
        emit connectionChanged(true, mClient->peerAddress().toString());
        // Bytes that came with the connect were not announced to us.
        tcpInputDataAvailable();
        return true;
    }

    qWarning() << "Connection timed out";
    if (mClient == socket) {
        stopServer();
    }
    return false;
}

void TcpServerSimple::stopServer()
{
    mServer->close();
    if (mClient) {
        const QString address = mClient->peerAddress().toString();
        QTcpSocket *client = detachClient();
        emit connectionChanged(false, address);
        client->close();
        // This may run inside one of the socket's own signals.
        client->deleteLater();
    }
}

bool TcpServerSimple::sendData(const QByteArray &data)
{
    if (!mClient) {
        return false;
    }
    mClient->write(data);
    return true;
}

QString TcpServerSimple::errorString()
{
    return mServer->errorString();
}

bool TcpServerSimple::isClientConnected()
{
    return mClient != nullptr;
}

QString TcpServerSimple::getConnectedClientIp()
{
    if (!mClient || mClient->peerAddress().isNull()) {
        return QString();
    }
    return mClient->peerAddress().toString();
}

bool TcpServerSimple::isServerRunning()
{
    return mServer->isListening();
}

Packet *TcpServerSimple::packet()
{
    return mPacket;
}

void TcpServerSimple::setUsePacket(bool usePacket)
{
    mUsePacket = usePacket;
}

int TcpServerSimple::lastPort()
{
    return mLastPort;
}

void TcpServerSimple::newTcpConnection()
{
    while (QTcpSocket *socket = mServer->nextPendingConnection()) {
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        if (mClient) {
            socket->close();
            delete socket;
            continue;
        }
        mClient = socket;
        attachClient();
        emit connectionChanged(true, mClient->peerAddress().toString());
    }
}

void TcpServerSimple::tcpInputDisconnected()
{
    if (!mClient) {
        return;
    }
    const QString address = mClient->peerAddress().toString();
    QTcpSocket *client = detachClient();
    emit connectionChanged(false, address);
    client->deleteLater();
}

void TcpServerSimple::tcpInputDataAvailable()
{
    // A listener of dataRx may stop the server, so the client is looked at
    // again on every round.
    while (mClient && mClient->bytesAvailable() > 0) {
        const QByteArray data = mClient->readAll();
        emit dataRx(data);
        if (mUsePacket) {
            mPacket->processData(data);
        }
    }
}

void TcpServerSimple::tcpInputError(QAbstractSocket::SocketError socketError)
{
    qDebug() << "TCP client error:" << socketError;
    if (!mClient) {
        return;
    }
    mClient->abort();
    // A socket that was already down when it reported the error does not
    // signal its disconnect again.
    if (mClient && mClient->state() == QAbstractSocket::UnconnectedState) {
        tcpInputDisconnected();
    }
}

void TcpServerSimple::dataToSend(QByteArray &data)
{
    if (mClient) {
        mClient->write(data);
    }
}

void TcpServerSimple::attachClient()
{
    connect(mClient, &QTcpSocket::readyRead, this, &TcpServerSimple::tcpInputDataAvailable);
    connect(mClient, &QTcpSocket::disconnected, this, &TcpServerSimple::tcpInputDisconnected);
    connect(mClient, &QTcpSocket::errorOccurred, this, &TcpServerSimple::tcpInputError);
}

QTcpSocket *TcpServerSimple::detachClient()
{
    QTcpSocket *client = mClient;
    mClient = nullptr;
    disconnect(client, nullptr, this, nullptr);
    return client;
}
