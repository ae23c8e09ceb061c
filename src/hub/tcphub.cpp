#include "tcphub.h"
#include "qmltrust.h"

#include "acceptguard.h"
#include "datatypes.h"
#include "descriptorlimit.h"
#include "peeraddress.h"
#include "terminaltext.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDebug>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

namespace {

QString withoutSpaces(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace()) {
            out.append(c);
        }
    }
    return out;
}

}

TcpHub::TcpHub(QObject *parent)
    : QObject(parent)
    , mServer(new QTcpServer(this))
    , mGuard(new AcceptGuard(mServer, "hub"))
{
    connect(mServer, &QTcpServer::newConnection, this, &TcpHub::newTcpHubConnection);
}

TcpHub::~TcpHub()
{
    for (HubConn *conn : std::as_const(mBoards)) {
        conn->leaving = true;
    }
    const QList<QTcpSocket *> sockets = findChildren<QTcpSocket *>();
    for (QTcpSocket *socket : sockets) {
        socket->disconnect(this);
        socket->abort();
    }
    qDeleteAll(mBoards);
    mBoards.clear();
}

bool TcpHub::start(int port)
{
    return start(QHostAddress(QHostAddress::Any), port);
}

bool TcpHub::start(const QHostAddress &address, int port)
{
    if (!QmlTrust::allowed(this, "TCP hub")) {
        return false;
    }
    if (port < 0 || port > 65535) {
        return false;
    }
    if (!mServer->listen(address, quint16(port))) {
        return false;
    }
    mGuard->watch();
    DescriptorLimit::reserve(kMaxConnections);
    return true;
}

quint16 TcpHub::serverPort() const
{
    return mServer->isListening() ? mServer->serverPort() : 0;
}

void TcpHub::setIdleLimit(int idleMs, int reclaimAbove)
{
    mIdleLimitMs = idleMs;
    mIdleReclaimAbove = reclaimAbove;
}

bool TcpHub::ping(QString server, int port, QString uuid)
{
    TCP_HUB_DEVICE device;
    device.server = server;
    device.port = port;
    device.id = uuid;
    return device.ping();
}

void TcpHub::track(QTcpSocket *socket)
{
    mConnections++;
    countWhileAlive(socket);
    // Not tied to this hub's own connections, which are cut as the socket
    // changes hands.
    connect(socket, &QObject::destroyed, mGuard, &AcceptGuard::descriptorFreed);
}

void TcpHub::countWhileAlive(QTcpSocket *socket)
{
    connect(socket, &QObject::destroyed, this, [this]() { mConnections--; });
}

void TcpHub::newTcpHubConnection()
{
    while (mServer->hasPendingConnections()) {
        QTcpSocket *socket = mServer->nextPendingConnection();
        if (!socket) {
            return;
        }
        socket->setParent(this);
        track(socket);
        const QString address = normalisedPeerAddress(socket->peerAddress());
        if (mConnections > kMaxConnections) {
            refuse(socket, QStringLiteral("hub: refused a connection: it holds its most connections"));
            continue;
        }
        if (mPendingPerAddress.value(address) >= kMaxPendingPerAddress) {
            refuse(socket, QStringLiteral("hub: refused a connection: too many logins under way from its address"));
            continue;
        }
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
        socket->setReadBufferSize(kSocketBuffer);

        PendingLogin pending;
        pending.address = address;
        pending.timer = new QTimer(socket);
        pending.timer->setSingleShot(true);
        connect(pending.timer, &QTimer::timeout, socket,
                [this, socket]() { refuse(socket, QStringLiteral("Waiting for connect string timed out")); });
        pending.timer->start(kLoginTimeoutMs);
        mPending.insert(socket, pending);
        mPendingPerAddress[address]++;

        connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { readLogin(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket]() {
            if (mPending.contains(socket)) {
                refuse(socket);
            }
        });
        readLogin(socket);
    }
}

void TcpHub::endPending(QTcpSocket *socket)
{
    auto it = mPending.find(socket);
    if (it == mPending.end()) {
        return;
    }
    delete it->timer;
    const QString address = it->address;
    mPending.erase(it);
    if (--mPendingPerAddress[address] <= 0) {
        mPendingPerAddress.remove(address);
    }
    socket->disconnect(this);
    // The count of held connections still follows the socket's life.
    countWhileAlive(socket);
}

void TcpHub::refuse(QTcpSocket *socket, const QString &why)
{
    // One line per address and minute, so that a flood from one address
    // cannot flood the log too.
    if (!why.isEmpty() && mRefusals.allow(normalisedPeerAddress(socket->peerAddress()))) {
        qWarning().noquote() << why;
    }
    endPending(socket);
    socket->disconnect(this);
    countWhileAlive(socket);
    socket->close();
    socket->deleteLater();
}

void TcpHub::readLogin(QTcpSocket *socket)
{
    auto it = mPending.find(socket);
    if (it == mPending.end()) {
        return;
    }
    // One byte at a time, so that bytes after the newline stay for the peer
    // the connection is bridged to.
    char c = 0;
    while (socket->getChar(&c)) {
        if (c == '\n') {
            const QByteArray line = it->line;
            endPending(socket);
            handleLogin(socket, line);
            return;
        }
        it->line.append(c);
        if (it->line.size() > kMaxLoginLine) {
            refuse(socket, QStringLiteral("Connect string too long"));
            return;
        }
    }
}

void TcpHub::handleLogin(QTcpSocket *socket, const QByteArray &line)
{
    const QStringList tokens = QString::fromUtf8(line).split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (tokens.size() != 3) {
        // The line is the peer's and may hold a password: only its shape is
        // logged.
        refuse(socket, QStringLiteral("Invalid connect string, not 3 tokens: %1").arg(tokens.size()));
        return;
    }
    const QString kind = withoutSpaces(tokens.at(0));
    const QString uuid = withoutSpaces(tokens.at(1));
    const QString password = tokens.at(2);
    if (uuid.size() < 3) {
        refuse(socket, QStringLiteral("Too short UUID"));
        return;
    }

    if (kind == QLatin1String("KELB")) {
        loginBoard(socket, uuid, password);
    } else if (kind == QLatin1String("KELBTOOL")) {
        loginTool(socket, uuid, password);
    } else if (kind == QLatin1String("PING")) {
        socket->write(mBoards.contains(uuid) ? "PONG\n" : "NULL\n");
        socket->flush();
        socket->disconnect(this);
        countWhileAlive(socket);
        socket->close();
        socket->deleteLater();
    } else {
        refuse(socket, QStringLiteral("Invalid connect string, unknown kind: %1").arg(TerminalText::printable(kind)));
    }
}

void TcpHub::loginBoard(QTcpSocket *socket, const QString &uuid, const QString &password)
{
    HubConn *old = mBoards.value(uuid);
    if (old) {
        // Knowing the UUID is not enough to take a board's place: a newer
        // login must carry the registered password.
        if (old->password != password) {
            refuse(socket, QStringLiteral("Invalid password"));
            return;
        }
    }
    const QByteArray passwordHash = QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256);
    const bool known = mKnown.value(uuid) == passwordHash;
    if (!old && !known && mRegistered >= mOpenPlaces) {
        refuse(socket, QStringLiteral("hub: refused a login: the places left are kept for boards it knows"));
        return;
    }
    if (!holdRegistered(socket, uuid, old ? old->board.data() : nullptr)) {
        return;
    }
    if (!known && (mKnown.size() < kMaxKnown || mKnown.contains(uuid))) {
        mKnown.insert(uuid, passwordHash);
    }
    if (old) {
        mBoards.remove(uuid);
        if (old->board) {
            old->board->close();
        }
    }

    auto *conn = new HubConn;
    conn->password = password;
    conn->board = socket;
    mBoards.insert(uuid, conn);
    connect(socket, &QTcpSocket::disconnected, this, [this, conn, uuid]() { boardLeft(conn, uuid); });
    qDebug().noquote() << QStringLiteral("KELB with UUID %1 connected").arg(TerminalText::printable(uuid));
}

void TcpHub::loginTool(QTcpSocket *socket, const QString &uuid, const QString &password)
{
    HubConn *conn = mBoards.value(uuid);
    if (!conn) {
        refuse(socket, QStringLiteral("No KELB with UUID %1 found").arg(TerminalText::printable(uuid)));
        return;
    }
    if (conn->password != password) {
        refuse(socket, QStringLiteral("Invalid password"));
        return;
    }
    if (!holdRegistered(socket, uuid, conn->tool)) {
        return;
    }
    if (conn->tool) {
        conn->tool->close();
        conn->tool->deleteLater();
    }
    conn->tool = socket;
    QTcpSocket *board = conn->board;
    connect(socket, &QTcpSocket::readyRead, socket, [this, conn]() { forward(conn->tool, conn->board); });
    connect(board, &QTcpSocket::readyRead, socket, [this, conn]() { forward(conn->board, conn->tool); });
    // Writes that drain let held-back bytes follow.
    connect(board, &QTcpSocket::bytesWritten, socket, [this, conn]() { forward(conn->tool, conn->board); });
    connect(socket, &QTcpSocket::bytesWritten, socket, [this, conn]() { forward(conn->board, conn->tool); });
    connect(socket, &QTcpSocket::disconnected, socket,
            [uuid]() { qDebug().noquote() << "Fernwick Tool disconnected from" << TerminalText::printable(uuid); });
    qDebug().noquote() << "Fernwick Tool connected to" << TerminalText::printable(uuid);
    // What the board sent while no tool was attached goes to this one now,
    // and what the tool sent with its login goes to the board.
    forward(board, socket);
    forward(socket, board);
}

void TcpHub::forward(QTcpSocket *from, QTcpSocket *to)
{
    if (!from || !to || to->state() != QAbstractSocket::ConnectedState) {
        return;
    }
    const qint64 room = kSocketBuffer - to->bytesToWrite();
    if (room <= 0 || from->bytesAvailable() <= 0) {
        return;
    }
    to->write(from->read(room));
}

void TcpHub::boardLeft(HubConn *conn, const QString &uuid)
{
    if (conn->leaving) {
        return;
    }
    conn->leaving = true;
    qDebug().noquote() << QStringLiteral("KELB with UUID %1 disconnected").arg(TerminalText::printable(uuid));
    if (mBoards.value(uuid) == conn) {
        mBoards.remove(uuid);
    }
    QTimer::singleShot(0, this, [conn]() {
        if (conn->tool) {
            // The forwarding connections live with the tool socket.
            QObject::disconnect(conn->tool, nullptr, conn->tool, nullptr);
            if (conn->board) {
                QObject::disconnect(conn->board, nullptr, conn->tool, nullptr);
            }
        }
        if (conn->board) {
            conn->board->close();
            conn->board->deleteLater();
        }
        if (conn->tool) {
            conn->tool->close();
            conn->tool->deleteLater();
        }
        delete conn;
    });
}

bool TcpHub::holdRegistered(QTcpSocket *socket, const QString &uuid, QTcpSocket *replaced)
{
    const QString address = normalisedPeerAddress(socket->peerAddress());
    int held = mRegisteredPerAddress.value(address);
    if (replaced && normalisedPeerAddress(replaced->peerAddress()) == address) {
        held--;
    }
    if (held >= kMaxRegisteredPerAddress) {
        refuse(socket, QStringLiteral("hub: refused a login: too many boards and tools logged in from its address"));
        return false;
    }
    mRegisteredPerAddress[address]++;
    mRegistered++;
    connect(socket, &QObject::destroyed, this, [this, address]() {
        mRegistered--;
        if (--mRegisteredPerAddress[address] <= 0) {
            mRegisteredPerAddress.remove(address);
        }
    });

    auto *idle = new QTimer(socket);
    idle->setSingleShot(true);
    auto active = [idle]() { idle->start(); };
    connect(socket, &QTcpSocket::readyRead, idle, active);
    connect(socket, &QTcpSocket::bytesWritten, idle, active);
    connect(idle, &QTimer::timeout, this, [this, socket, idle, uuid]() { closeIdle(socket, idle, uuid); });
    idle->start(mIdleLimitMs);
    return true;
}

void TcpHub::closeIdle(QTcpSocket *socket, QTimer *idle, const QString &uuid)
{
    if (mConnections <= mIdleReclaimAbove) {
        idle->start();
        return;
    }
    qDebug().noquote() << QStringLiteral("hub: closing an idle connection of %1 to make room").arg(uuid);
    // A board's leaving closes its tool; a tool's leaving frees the board
    // for the next one.
    socket->close();
    socket->deleteLater();
}
