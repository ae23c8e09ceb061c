/*
 * Joins pairs of TCP connections that present the same token and copies bytes between them. An
 * accepted socket passes admit, stays in the handshake tables while pumpConnection collects its
 * first line, and is then parked in mWaiting or paired by handleHandshake. Once paired, data moves
 * on readyRead and on the partner's bytesWritten, as far as the partner's write queue has room.
 * Timeouts, socket errors and bad handshakes end in drop, which clears the tables and takes the
 * partner down too. Being in mConnections is what marks a connection as live, as a dropped object
 * lingers until its socket has closed.
 */
#include "tcprelay.h"

#include "acceptguard.h"
#include "descriptorlimit.h"
#include "peeraddress.h"

#include <QtCore/QDebug>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

TcpRelay::TcpRelay(QObject *parent)
    : QObject(parent)
    , maxConnections(2048)
    , maxPerAddress(32)
    , handshakeDeadlineMs(30000)
    , rateLimitCount(120)
    , rateLimitWindowMs(60000)
    , mServer(new QTcpServer(this))
    , mHandshakeDeadlineMs(handshakeDeadlineMs)
    , mMaxConnections(maxConnections)
    , mGuard(new AcceptGuard(mServer, "relay"))
{
    mClock.start();
    connect(mServer, &QTcpServer::newConnection, this, &TcpRelay::newRelayConnection);
}

TcpRelay::~TcpRelay()
{
    // The connections are children of this object and are freed after its members are gone, so
    // their sockets must be silenced first: a late disconnected signal would run drop on destroyed
    // tables.
    for (RelayConn *conn : std::as_const(mConnections)) {
        conn->socket->disconnect(this);
        conn->socket->disconnect(conn);
    }
    mConnections.clear();
    mHandshaking.clear();
    mHandshakeOrder.clear();
    mPerAddress.clear();
    mWaiting.clear();
    mRates.clear();
}

bool TcpRelay::start(int port)
{
    return start(QHostAddress(QHostAddress::Any), port);
}

bool TcpRelay::start(const QHostAddress &address, int port)
{
    // Checked before the cast to quint16, which would turn 65536 into 0 and listen on a port the
    // system picks.
    if (port < 0 || port > 65535) {
        return false;
    }
    if (!mServer->listen(address, quint16(port))) {
        return false;
    }
    mGuard->watch();
    DescriptorLimit::reserve(mMaxConnections);
    return true;
}

void TcpRelay::setParkDeadline(int parkMs)
{
    mParkDeadlineMs = parkMs;
}

quint16 TcpRelay::serverPort() const
{
    return mServer->isListening() ? mServer->serverPort() : 0;
}

void TcpRelay::newRelayConnection()
{
    while (mServer->hasPendingConnections()) {
        QTcpSocket *socket = mServer->nextPendingConnection();
        if (!socket) {
            return;
        }
        // Connected ahead of admit, so that a refused socket reports its end as well.
        connect(socket, &QObject::destroyed, mGuard, &AcceptGuard::descriptorFreed);
        QString why;
        if (!admit(socket->peerAddress(), &why)) {
            // One line per address and minute, so that a flood from one
            // address cannot flood the log too.
            if (mRefusals.allow(normalisedPeerAddress(socket->peerAddress()))) {
                qWarning().noquote() << "relay: refused a connection:" << why;
            }
            socket->close();
            socket->deleteLater();
            continue;
        }
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
        // Bounds what a parked or slow pair can hold in memory: once the buffer is full the rest
        // stays in the kernel, and TCP slows the sender.
        socket->setReadBufferSize(kReadBuffer);

        auto *conn = new RelayConn(this);
        conn->socket = socket;
        // Kept because Qt clears a socket's peer address on disconnection, while drop still needs
        // the same key to lower the count.
        conn->address = normalisedPeerAddress(socket->peerAddress());
        mPerAddress[conn->address]++;
        socket->setParent(conn);
        mConnections.insert(conn);
        // The numbers only grow, so the first entry of mHandshaking is the connection that has
        // waited longest.
        const quint64 order = mNextOrder++;
        mHandshaking.insert(order, conn);
        mHandshakeOrder.insert(conn, order);

        connect(socket, &QTcpSocket::readyRead, conn, [this, conn]() { pumpConnection(conn); });
        connect(socket, &QTcpSocket::disconnected, conn, [this, conn]() { drop(conn, "peer disconnected"); });
        connect(socket, &QTcpSocket::errorOccurred, conn, [this, conn]() { drop(conn, "socket error"); });
        // A joined pair moves on as the partner's writes drain.
        connect(socket, &QTcpSocket::bytesWritten, conn, [this, conn]() {
            // Room freed in this socket's write queue lets the partner's unread bytes move, hence
            // the pump on the partner and not on conn.
            if (conn->partner) {
                pumpConnection(conn->partner);
            }
        });

        auto *deadline = new QTimer(conn);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, conn, [this, conn]() {
            // The timer is not stopped after a handshake; a token that is set makes its firing
            // harmless.
            if (conn->token.isEmpty()) {
                drop(conn, "no handshake before the deadline");
            }
        });
        deadline->start(mHandshakeDeadlineMs);

        // Bytes that came in before readyRead was connected are not announced again.
        if (socket->bytesAvailable() > 0) {
            pumpConnection(conn);
        }
    }
}

int TcpRelay::connectionsFrom(const QHostAddress &address) const
{
    return mPerAddress.value(normalisedPeerAddress(address));
}

bool TcpRelay::admit(const QHostAddress &address, QString *why)
{
    QString dummy;
    QString &reason = why ? *why : dummy;
    // Connections that never deliver their line would otherwise hold every
    // place until their deadline, and a flood renews them faster than that.
    const bool full = mConnections.size() >= mMaxConnections;
    if (full && mHandshaking.isEmpty()) {
        reason = QStringLiteral("it holds its most connections");
        return false;
    }
    if (connectionsFrom(address) >= maxPerAddress) {
        reason = QStringLiteral("too many connections from its address");
        return false;
    }
    // Called only once the other tests have passed, so a newcomer that is refused costs nobody a
    // place.
    const auto makeRoom = [this, full]() {
        if (full) {
            drop(mHandshaking.first(), "no handshake yet, making room");
        }
        return true;
    };
    if (rateLimitCount <= 0) {
        return makeRoom();
    }

    const qint64 now = mClock.elapsed();
    const QString key = normalisedPeerAddress(address);
    QList<qint64> &times = mRates[key];
    // A sliding window: at 100000 with a window of 60000, stamps below 40000 go and 40000 itself
    // stays. Only admitted connections are stamped, so refused attempts do not prolong a refusal.
    while (!times.isEmpty() && times.first() < now - rateLimitWindowMs) {
        times.removeFirst();
    }
    if (times.size() >= rateLimitCount) {
        reason = QStringLiteral("too many connections from its address within a minute");
        return false;
    }
    times.append(now);
    if (mRates.size() > kMaxRateAddresses) {
        evictRateEntries(now);
    }
    return makeRoom();
}

void TcpRelay::handshakeEnded(RelayConn *conn)
{
    const auto it = mHandshakeOrder.find(conn);
    if (it != mHandshakeOrder.end()) {
        mHandshaking.remove(it.value());
        mHandshakeOrder.erase(it);
    }
}

void TcpRelay::evictRateEntries(qint64 now)
{
    // Emptying the table would hand every address a fresh allowance; drop
    // what has left the window first, then the addresses heard from least
    // recently.
    for (auto it = mRates.begin(); it != mRates.end();) {
        if (it->isEmpty() || it->last() < now - rateLimitWindowMs) {
            it = mRates.erase(it);
        } else {
            ++it;
        }
    }
    // Every list left by the first pass has an entry, which makes last() valid here.
    while (mRates.size() > kMaxRateAddresses) {
        auto oldest = mRates.begin();
        for (auto it = mRates.begin(); it != mRates.end(); ++it) {
            if (it->last() < oldest->last()) {
                oldest = it;
            }
        }
        mRates.erase(oldest);
    }
}

void TcpRelay::pumpConnection(RelayConn *conn)
{
    if (!mConnections.contains(conn)) {
        return;
    }
    if (conn->paired) {
        RelayConn *partner = conn->partner;
        if (partner && partner->socket->state() == QAbstractSocket::ConnectedState) {
            // Caps the partner's write queue at kReadBuffer: with a quarter of it still queued, at
            // most three quarters is read now, and the partner's bytesWritten brings the rest.
            const qint64 room = kReadBuffer - partner->socket->bytesToWrite();
            if (room > 0 && conn->socket->bytesAvailable() > 0) {
                partner->socket->write(conn->socket->read(room));
            }
        }
        return;
    }
    // Parked under its token: what it sends now waits for the partner.
    if (!conn->token.isEmpty()) {
        return;
    }
    char c = 0;
    // Read byte by byte to stop right at the newline; whatever follows it stays in the socket as
    // payload for the partner.
    while (conn->socket->getChar(&c)) {
        if (c == '\n') {
            handleHandshake(conn);
            return;
        }
        conn->line.append(c);
        if (conn->line.size() > kMaxHandshakeLine) {
            drop(conn, "handshake line too long");
            return;
        }
    }
}

void TcpRelay::handleHandshake(RelayConn *conn)
{
    // Trimming also takes off a carriage return, so lines ending in CRLF match.
    const QString text = QString::fromLatin1(conn->line).trimmed();
    conn->line.clear();
    static const QRegularExpression expression(
        QStringLiteral("^please relay ([0-9a-fA-F]+)(?: for side ([0-9a-fA-F]+))?$"));
    const QRegularExpressionMatch match = expression.match(text);
    if (!match.hasMatch()) {
        drop(conn, "not a relay handshake");
        return;
    }
    const QByteArray token = match.captured(1).toLatin1();
    const QByteArray side = match.captured(2).toLatin1();
    if (token.size() != 64) {
        drop(conn, "token is not 32 bytes");
        return;
    }
    if (!side.isEmpty() && side.size() != 16) {
        drop(conn, "side is not 8 bytes");
        return;
    }
    // A token that is set marks the handshake as done, for pumpConnection and the deadline timer
    // alike.
    conn->token = token;
    conn->side = side;
    handshakeEnded(conn);

    QList<RelayConn *> &waiting = mWaiting[token];
    RelayConn *partner = nullptr;
    // Newest first, and two connections naming the same side never pair. If side A parks, then
    // reconnects and parks again, an arriving side B gets the second A and the first is dropped
    // below.
    for (int i = int(waiting.size()) - 1; i >= 0; i--) {
        RelayConn *candidate = waiting.at(i);
        if (candidate->side.isEmpty() || side.isEmpty() || candidate->side != side) {
            partner = candidate;
            break;
        }
    }
    if (!partner) {
        waiting.append(conn);
        auto *park = new QTimer(conn);
        park->setSingleShot(true);
        connect(park, &QTimer::timeout, conn, [this, conn, park]() { parkExpired(conn, park); });
        park->start(mParkDeadlineMs);
        return;
    }

    // Copied because removing the token's entry ends the list that waiting refers to.
    QList<RelayConn *> others = waiting;
    others.removeAll(partner);
    mWaiting.remove(token);
    pairConnections(partner, conn);
    for (RelayConn *other : std::as_const(others)) {
        drop(other, "its token was paired with another connection");
    }
}

void TcpRelay::pairConnections(RelayConn *waiting, RelayConn *arriving)
{
    waiting->partner = arriving;
    arriving->partner = waiting;
    waiting->paired = true;
    arriving->paired = true;
    // Both ends get their "ok" before any pumping, so it precedes the partner's bytes. The pumps
    // then move what arrived while parked, for which no new readyRead may come.
    waiting->socket->write("ok\n");
    arriving->socket->write("ok\n");
    pumpConnection(waiting);
    pumpConnection(arriving);
}

void TcpRelay::drop(RelayConn *conn, const char *reason)
{
    // Removal comes first, so that a repeated or nested call for the same connection returns here.
    if (!mConnections.remove(conn)) {
        return;
    }
    handshakeEnded(conn);
    if (--mPerAddress[conn->address] <= 0) {
        mPerAddress.remove(conn->address);
    }
    if (!conn->token.isEmpty()) {
        auto it = mWaiting.find(conn->token);
        if (it != mWaiting.end()) {
            it->removeAll(conn);
            if (it->isEmpty()) {
                mWaiting.erase(it);
            }
        }
    }
    if (RelayConn *partner = conn->partner) {
        // Both links are cut before the nested drop, which would otherwise come back to this
        // connection.
        conn->partner = nullptr;
        partner->partner = nullptr;
        drop(partner, "its pair went away");
    }
    QTcpSocket *socket = conn->socket;
    // As the refusals: one line per address and minute.
    if (mDropLog.allow(conn->address)) {
        qDebug() << "relay: dropping a connection:" << reason;
    }
    // Keeps close() from calling back into drop, and must precede the connect to deleteLater
    // below, which it would undo.
    socket->disconnect(conn);
    socket->close();
    // Already closed, so no disconnected signal is left to wait for. Deletion is deferred because
    // drop may be running inside one of this socket's own signals.
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        conn->deleteLater();
        return;
    }
    // Bytes already handed to the socket still go out before it is freed,
    // for a bounded time.
    connect(socket, &QTcpSocket::disconnected, conn, &QObject::deleteLater);
    QTimer::singleShot(10000, conn, &QObject::deleteLater);
}

void TcpRelay::parkExpired(RelayConn *conn, QTimer *)
{
    // The park timer keeps running after pairing, so a joined pair must be left alone here.
    if (conn->paired || !mConnections.contains(conn)) {
        return;
    }
    drop(conn, "no partner before the park deadline");
}
