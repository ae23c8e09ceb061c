#include "tcpserversimple.h"

#include "signalwait.h"

#include <QtCore/QDebug>
#include <QtCore/QTimer>
#include <QtNetwork/QHostInfo>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#ifdef Q_OS_UNIX
#include <poll.h>
#include <sys/socket.h>
#endif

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
    , mHangupTimer(new QTimer(this))
{
    connect(mPacket, &Packet::dataToSend, this, &TcpServerSimple::dataToSend);
    connect(mServer, &QTcpServer::newConnection, this, &TcpServerSimple::newTcpConnection);
    mHangupTimer->setInterval(kHangupCheckMs);
    connect(mHangupTimer, &QTimer::timeout, this, [this]() {
        if (mClient && mWaiting) {
            checkOnWaiting();
        } else if (mClient && !mayRead() && clientHungUp()) {
            dropHungUpClient();
        }
    });
}

bool TcpServerSimple::startServer(int port, QHostAddress addr)
{
    mLastPort = port;
    if (!isPortNumber(port)) {
        return false;
    }
    return mServer->listen(addr, quint16(port));
}

bool TcpServerSimple::startServerLoopback(int port)
{
    return startServer(port, QHostAddress(QHostAddress::LocalHost));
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
        mPacket->resetState();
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
    dropWaiting();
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

void TcpServerSimple::setInputHeld(bool held)
{
    if (held == mInputHeld) {
        return;
    }
    mInputHeld = held;
    if (held) {
        updateHangupWatch();
    } else {
        scheduleRead();
    }
}

bool TcpServerSimple::isInputHeld() const
{
    return mInputHeld;
}

void TcpServerSimple::gatherAnswers()
{
    mGathering = true;
}

void TcpServerSimple::flushClient()
{
    if (mGathering) {
        mGathering = false;
        QByteArray answers;
        answers.swap(mGathered);
        if (mClient && !answers.isEmpty()) {
            writeToClient(answers);
        }
    }
    if (mClient) {
        mClient->flush();
    }
}

qint64 TcpServerSimple::clientBytesToWrite() const
{
    return mClient ? mClient->bytesToWrite() : 0;
}

void TcpServerSimple::newTcpConnection()
{
    while (QTcpSocket *socket = mServer->nextPendingConnection()) {
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // A client that left while it was not read from may not have been
        // noticed yet; it does not keep the newcomer out.
        if (mClient && clientHungUp()) {
            dropHungUpClient();
        }
        if (mClient && !mWaiting && clientMayHaveLeft()) {
            mWaiting = socket;
            mQuietChecks = 0;
            connect(socket, &QTcpSocket::disconnected, this, [this, socket]() {
                if (mWaiting == socket) {
                    dropWaiting();
                }
            });
            if (!mayRead()) {
                readAhead();
            }
            updateHangupWatch();
            continue;
        }
        if (mClient) {
            socket->close();
            delete socket;
            continue;
        }
        mClient = socket;
        attachClient();
        mPacket->resetState();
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
    // A listener may have stopped the server meanwhile, which let the
    // newcomer go too.
    if (mWaiting && !mClient) {
        promoteWaiting();
    }
}

void TcpServerSimple::tcpInputDataAvailable()
{
    // A listener of dataRx may stop the server, and one of the decoder's
    // may hold the input, so both are looked at again on every round.
    while (mClient && mayRead() && clientBytesWaiting() > 0) {
        const QByteArray data = takeClientBytes();
        emit dataRx(data);
        if (mUsePacket) {
            mPacket->processData(data);
        }
    }
    if (mClient && mWaiting && !mayRead()) {
        readAhead();
    }
    updateHangupWatch();
}

QByteArray TcpServerSimple::takeClientBytes()
{
    if (mReadAheadAt < mReadAhead.size()) {
        const QByteArray data = mReadAhead.mid(mReadAheadAt, kReadChunk);
        mReadAheadAt += data.size();
        if (mReadAheadAt >= mReadAhead.size()) {
            mReadAhead.clear();
            mReadAheadAt = 0;
        }
        return data;
    }
    const QByteArray data = mClient->read(kReadChunk);
    if (!data.isEmpty()) {
        mQuietChecks = 0;
    }
    return data;
}

qint64 TcpServerSimple::clientBytesWaiting() const
{
    return (mReadAhead.size() - mReadAheadAt) + mClient->bytesAvailable();
}

void TcpServerSimple::readAhead()
{
    if (mReadAheadAt > 0) {
        mReadAhead.remove(0, mReadAheadAt);
        mReadAheadAt = 0;
    }
    while (mClient->bytesAvailable() > 0 && mReadAhead.size() - mReadAheadAt < kReadAheadLimit) {
        const QByteArray data
            = mClient->read(qMin<qint64>(kClientReadBuffer, kReadAheadLimit - (mReadAhead.size() - mReadAheadAt)));
        if (data.isEmpty()) {
            break;
        }
        mReadAhead += data;
        mQuietChecks = 0;
    }
}

void TcpServerSimple::checkOnWaiting()
{
    if (!mayRead()) {
        readAhead();
    }
    if (clientHungUp() || mClient->state() != QAbstractSocket::ConnectedState) {
        // Gone: the newcomer takes its place.
        dropHungUpClient();
        return;
    }
    // The client sends on, or has been quiet for a while without leaving:
    // it is there still, and the first client keeps the server.
    if (mReadAhead.size() - mReadAheadAt >= kReadAheadLimit || ++mQuietChecks >= kQuietChecks) {
        dropWaiting();
        updateHangupWatch();
    }
}

void TcpServerSimple::promoteWaiting()
{
    QTcpSocket *socket = mWaiting;
    mWaiting = nullptr;
    disconnect(socket, nullptr, this, nullptr);
    if (socket->state() != QAbstractSocket::ConnectedState) {
        socket->deleteLater();
        return;
    }
    mClient = socket;
    attachClient();
    mPacket->resetState();
    emit connectionChanged(true, mClient->peerAddress().toString());
    // What it sent while it waited was not announced to us.
    scheduleRead();
}

void TcpServerSimple::dropWaiting()
{
    if (!mWaiting) {
        return;
    }
    QTcpSocket *socket = mWaiting;
    mWaiting = nullptr;
    disconnect(socket, nullptr, this, nullptr);
    socket->close();
    // This may run inside one of the socket's own signals.
    socket->deleteLater();
}

void TcpServerSimple::tcpInputError(QAbstractSocket::SocketError socketError)
{
    // The socket's own sentence, not the name of its enumeration value.
    const auto *reporter = qobject_cast<QAbstractSocket *>(sender());
    qDebug().noquote() << "TCP client error:"
                       << (reporter ? reporter->errorString() : QStringLiteral("error %1").arg(int(socketError)));
    if (!mClient) {
        return;
    }
    QTcpSocket *client = mClient;
    client->abort();
    // A socket that was already down when it reported the error does not
    // signal its disconnect again.
    if (mClient == client && client->state() == QAbstractSocket::UnconnectedState) {
        tcpInputDisconnected();
    }
}

void TcpServerSimple::dataToSend(QByteArray &data)
{
    // Whole frames only, so what the client does read still decodes.
    if (!mClient || mClient->bytesToWrite() + mGathered.size() >= kClientWriteLimit) {
        return;
    }
    if (mGathering) {
        mGathered += data;
        return;
    }
    writeToClient(data);
}

void TcpServerSimple::writeToClient(const QByteArray &data)
{
#ifdef Q_OS_UNIX
    // With nothing waiting, straight to the socket: through the socket's
    // buffer each answer would arm and disarm its write watch, more wake-ups
    // of the event loop for every answer.
    if (mClient->bytesToWrite() == 0 && mClient->state() == QAbstractSocket::ConnectedState
        && mClient->socketDescriptor() >= 0) {
        const ssize_t done = ::send(int(mClient->socketDescriptor()), data.constData(), size_t(data.size()),
                                    MSG_DONTWAIT | MSG_NOSIGNAL);
        if (done == data.size()) {
            return;
        }
        if (done > 0) {
            mClient->write(data.mid(done));
            return;
        }
    }
#endif
    mClient->write(data);
}

void TcpServerSimple::attachClient()
{
    // The kernel's share is bounded too: bytes a client leaves behind when
    // it closes are read before its close is seen.
    mClient->setReadBufferSize(kClientReadBuffer);
    mClient->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, int(kClientReadBuffer));
    connect(mClient, &QTcpSocket::readyRead, this, &TcpServerSimple::tcpInputDataAvailable);
    // A client catching up on its answers may be read from again.
    connect(mClient, &QTcpSocket::bytesWritten, this, [this]() {
        if (mClient && clientBytesWaiting() > 0 && mayRead()) {
            scheduleRead();
        }
    });
    connect(mClient, &QTcpSocket::disconnected, this, &TcpServerSimple::tcpInputDisconnected);
    connect(mClient, &QTcpSocket::errorOccurred, this, &TcpServerSimple::tcpInputError);
}

QTcpSocket *TcpServerSimple::detachClient()
{
    QTcpSocket *client = mClient;
    mClient = nullptr;
    // Answers gathered for it are nobody's now, and what it sent is for no
    // board any more.
    mGathered.clear();
    mReadAhead.clear();
    mReadAheadAt = 0;
    disconnect(client, nullptr, this, nullptr);
    mHangupTimer->stop();
    return client;
}

bool TcpServerSimple::mayRead() const
{
    return !mInputHeld && mClient->bytesToWrite() < kClientBehindBytes;
}

void TcpServerSimple::scheduleRead()
{
    // Not at once: this runs inside the holder's or the socket's own code.
    if (mReadScheduled) {
        return;
    }
    mReadScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this]() {
            mReadScheduled = false;
            tcpInputDataAvailable();
        },
        Qt::QueuedConnection);
}

void TcpServerSimple::updateHangupWatch()
{
    if (mClient && (!mayRead() || mWaiting)) {
        if (!mHangupTimer->isActive()) {
            mHangupTimer->start();
        }
    } else {
        mHangupTimer->stop();
    }
}

bool TcpServerSimple::clientMayHaveLeft() const
{
    // A client read from with nothing on its way would have shown its end
    // already; one not read from, or with bytes still coming, may have it
    // behind them.
    if (!mayRead() || clientBytesWaiting() > 0) {
        return true;
    }
#ifdef Q_OS_UNIX
    const qintptr fd = mClient->socketDescriptor();
    if (fd >= 0) {
        pollfd probe{int(fd), POLLIN, 0};
        return ::poll(&probe, 1, 0) > 0;
    }
#endif
    return false;
}

bool TcpServerSimple::clientHungUp() const
{
#ifdef Q_OS_UNIX
    const qintptr fd = mClient->socketDescriptor();
    if (fd < 0) {
        return false;
    }
#ifdef POLLRDHUP
    // The peer's end of stream shows here even with its bytes still unread.
    pollfd probe{int(fd), POLLRDHUP, 0};
#else
    pollfd probe{int(fd), 0, 0};
#endif
    if (::poll(&probe, 1, 0) <= 0) {
        return false;
    }
#ifdef POLLRDHUP
    return (probe.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
#else
    return (probe.revents & (POLLHUP | POLLERR)) != 0;
#endif
#else
    return false;
#endif
}

void TcpServerSimple::dropHungUpClient()
{
    qDebug() << "TCP client left with its input unread";
    // Its unread bytes were meant for a link that is gone. The abort may
    // report the disconnect itself, and a waiting newcomer take its place.
    QTcpSocket *client = mClient;
    client->abort();
    if (mClient == client) {
        tcpInputDisconnected();
    }
}
