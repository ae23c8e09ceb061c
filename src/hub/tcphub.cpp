#include "tcphub.h"

#include "acceptguard.h"
#include "datatypes.h"
#include "descriptorlimit.h"
#ifdef Q_OS_LINUX
#include "epolleventdispatcher.h"
#endif
#include "peeraddress.h"
#include "terminaltext.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDebug>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <utility>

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
    , mOwedTimer(new QTimer(this))
    , mGuard(new AcceptGuard(mServer, "hub"))
{
    mClock.start();
    mOwedTimer->setSingleShot(true);
    mOwedTimer->setInterval(0);
    connect(mOwedTimer, &QTimer::timeout, this, &TcpHub::forwardOwed);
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

void TcpHub::setIdleLimit(int idleMs, int reclaimAbove, int frameSpanMs)
{
    mIdleLimitMs = idleMs;
    mIdleReclaimAbove = reclaimAbove;
    mFrameSpanMs = frameSpanMs;
}

bool TcpHub::knows(const QString &uuid, const QString &password) const
{
    return mKnown.isKnown(uuid, QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256));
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
    const Held held{peerNetworkPrefix(socket->peerAddress()), mNextHeld++};
    mHeld.insert(socket, held);
    mByPrefix[held.prefix].insert(held.order, socket);
    // Not tied to this hub's own connections, which are cut as the socket
    // changes hands.
    connect(socket, &QObject::destroyed, mGuard, &AcceptGuard::descriptorFreed);
}

void TcpHub::countWhileAlive(QTcpSocket *socket)
{
    connect(socket, &QObject::destroyed, this, [this, socket]() {
        mConnections--;
        untrack(socket);
    });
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
        if (mPendingPerAddress.value(address) >= kMaxPendingPerAddress) {
            refuse(socket, QStringLiteral("hub: refused a connection: too many logins under way from its address"));
            continue;
        }
        // Connections that have not logged in would otherwise hold the
        // places kept for known boards too, before such a board gets to say
        // who it is: when every place is taken, the one that has waited
        // longest for its login line gives way.
        if (mConnections > mMaxConnections && !makeRoom(socket, false)) {
            refuse(socket, QStringLiteral("hub: refused a connection: it holds its most connections"));
            continue;
        }
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
        socket->setReadBufferSize(kSocketBuffer);

        PendingLogin pending;
        pending.address = address;
        pending.order = mNextOrder++;
        pending.timer = new QTimer(socket);
        pending.timer->setSingleShot(true);
        connect(pending.timer, &QTimer::timeout, socket,
                [this, socket]() { refuse(socket, QStringLiteral("Waiting for connect string timed out")); });
        pending.timer->start(kLoginTimeoutMs);
        mPending.insert(socket, pending);
        mPendingOrder.insert(pending.order, socket);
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
    mPendingOrder.remove(it->order);
    mPending.erase(it);
    if (--mPendingPerAddress[address] <= 0) {
        mPendingPerAddress.remove(address);
    }
    socket->disconnect(this);
    // The count of held connections still follows the socket's life.
    countWhileAlive(socket);
}

void TcpHub::untrack(QTcpSocket *socket)
{
    const auto it = mHeld.find(socket);
    if (it == mHeld.end()) {
        return;
    }
    auto prefix = mByPrefix.find(it->prefix);
    if (prefix != mByPrefix.end()) {
        prefix->remove(it->order);
        if (prefix->isEmpty()) {
            mByPrefix.erase(prefix);
        }
    }
    mHeld.erase(it);
}

bool TcpHub::makeRoom(QTcpSocket *newcomer, bool registered)
{
    // A flood from a few networks, however it proved its names, then gives
    // way among its own connections, and a board from elsewhere gets in.
    const QString mine = mHeld.value(newcomer).prefix;
    // Not counting the newcomer itself.
    const auto ownIt = mByPrefix.constFind(mine);
    const int own = ownIt == mByPrefix.constEnd() ? 0 : int(ownIt->size()) - 1;
    const QMap<quint64, QTcpSocket *> *largest = nullptr;
    for (auto it = mByPrefix.cbegin(); it != mByPrefix.cend(); ++it) {
        if (it.key() != mine && (!largest || it->size() > largest->size())) {
            largest = &it.value();
        }
    }
    if (largest && largest->size() > own) {
        QTcpSocket *out = nullptr;
        if (!registered) {
            for (QTcpSocket *socket : *largest) {
                if (mPending.contains(socket)) {
                    out = socket;
                    break;
                }
            }
        }
        for (auto it = largest->cend(); !out && it != largest->cbegin();) {
            --it;
            if (!mPending.contains(it.value())) {
                out = it.value();
            }
        }
        if (out) {
            if (mPending.contains(out)) {
                refuse(out, QStringLiteral("hub: closed a connection that had not logged in, to make room"));
            } else {
                evict(out);
            }
            return true;
        }
    }
    if (registered) {
        return false;
    }
    for (QTcpSocket *socket : std::as_const(mPendingOrder)) {
        const auto held = mByPrefix.constFind(mHeld.value(socket).prefix);
        if (socket != newcomer && held != mByPrefix.constEnd() && held->size() >= own) {
            refuse(socket, QStringLiteral("hub: closed a connection that had not logged in, to make room"));
            return true;
        }
    }
    return false;
}

void TcpHub::evict(QTcpSocket *socket)
{
    if (mRefusals.allow(normalisedPeerAddress(socket->peerAddress()))) {
        qWarning().noquote() << QStringLiteral(
            "hub: closed a login of the network holding the most connections, to make room");
    }
    // Out of the count at once, so that the next newcomer of this turn
    // finds another; a board takes its tool with it.
    untrack(socket);
    for (HubConn *conn : std::as_const(mBoards)) {
        if (conn->board == socket && conn->tool) {
            untrack(conn->tool);
        }
    }
    socket->close();
    socket->deleteLater();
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
    const QByteArray passwordHash = QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256);
    const bool known = mKnown.isKnown(uuid, passwordHash);
    // Knowing the UUID is not enough to take a board's place: a newer login
    // must carry the registered password, or be the board that proved this
    // UUID with its own while someone else logged it in under another.
    if (old && old->password != password && !(known && !old->known)) {
        refuse(socket, QStringLiteral("Invalid password"));
        return;
    }
    if (!old && !known && mRegistered >= mOpenPlaces && !makeRoom(socket, true)) {
        refuse(socket, QStringLiteral("hub: refused a login: the places left are kept for boards it knows"));
        return;
    }
    QTimer *idle = holdRegistered(socket, uuid, old ? old->board.data() : nullptr);
    if (!idle) {
        return;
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
    conn->boardIdle = idle;
    conn->boardFrames.setSpan(mFrameSpanMs);
    conn->toolFrames.setSpan(mFrameSpanMs);
    conn->known = known;
    conn->uuid = uuid;
    conn->passwordHash = passwordHash;
    conn->address = normalisedPeerAddress(socket->peerAddress());
    conn->prefix = peerNetworkPrefix(socket->peerAddress());
    mBoards.insert(uuid, conn);
    connect(socket, &QTcpSocket::disconnected, this, [this, conn, uuid]() { boardLeft(conn, uuid); });
    if (known) {
        // Seen again: the last to give way.
        proved(conn);
    } else {
        auto *stay = new QTimer(socket);
        stay->setSingleShot(true);
        connect(stay, &QTimer::timeout, this, [this, socket, uuid]() {
            HubConn *now = mBoards.value(uuid);
            if (now && now->board == socket && !now->leaving) {
                proved(now);
            }
        });
        stay->start(mKnownAfterMs);
    }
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
    // A tool of a board unknown before would otherwise take the places kept
    // for known boards: a flood's boards each bring their own tool.
    if (!conn->known && !conn->tool && mRegistered >= mOpenPlaces && !makeRoom(socket, true)) {
        refuse(socket, QStringLiteral("hub: refused a login: the places left are kept for boards it knows"));
        return;
    }
    QTimer *idle = holdRegistered(socket, uuid, conn->tool);
    if (!idle) {
        return;
    }
    if (conn->tool) {
        conn->tool->close();
        conn->tool->deleteLater();
    }
    conn->tool = socket;
    conn->toolIdle = idle;
    conn->toolFrames.reset();
    conn->toolSpoke = false;
    conn->boardSpoke = false;
    conn->toolProved = false;
    // A board's wait for its tool is not idleness of the pair that starts.
    if (conn->boardIdle) {
        conn->boardIdle->start();
    }
    QTcpSocket *board = conn->board;
    connect(socket, &QTcpSocket::readyRead, socket, [this, conn]() { forward(conn, true); });
    connect(board, &QTcpSocket::readyRead, socket, [this, conn]() { forward(conn, false); });
    // Writes that drain let held-back bytes follow.
    connect(board, &QTcpSocket::bytesWritten, socket, [this, conn]() { forward(conn, true); });
    connect(socket, &QTcpSocket::bytesWritten, socket, [this, conn]() { forward(conn, false); });
    connect(socket, &QTcpSocket::disconnected, socket,
            [uuid]() { qDebug().noquote() << "Fernwick Tool disconnected from" << TerminalText::printable(uuid); });
    qDebug().noquote() << "Fernwick Tool connected to" << TerminalText::printable(uuid);
    // What the board sent while no tool was attached goes to this one now,
    // and what the tool sent with its login goes to the board.
    forward(conn, false);
    forward(conn, true);
}

void TcpHub::forward(HubConn *conn, bool fromTool)
{
    QTcpSocket *from = fromTool ? conn->tool : conn->board;
    QTcpSocket *to = fromTool ? conn->board : conn->tool;
    bool &owed = fromTool ? conn->owedFromTool : conn->owedFromBoard;
    // One slice a turn: an end already waiting for its next one waits for
    // it, whatever arrives meanwhile.
    if (owed || !from || !to || to->state() != QAbstractSocket::ConnectedState) {
        return;
    }
    const qint64 room = kSocketBuffer - to->bytesToWrite();
    if (room <= 0 || from->bytesAvailable() <= 0) {
        // A full receiver calls again as it drains (bytesWritten).
        return;
    }
    const Waiting others = othersWait(conn);
    const qint64 most = others == Waiting::Anyone ? kSliceBytes : others == Waiting::Bulk ? kBulkSliceBytes : room;
    const QByteArray bytes = from->read(qMin(room, most));
    // Bytes one way soon after bytes the other way are an exchange under
    // way; a stream one way gets through in a long turn as well as in
    // slices.
    const quint64 now = currentTurn();
    quint64 &mine = fromTool ? conn->turnFromTool : conn->turnFromBoard;
    const quint64 answered = fromTool ? conn->turnFromBoard : conn->turnFromTool;
    mine = now;
    if (answered > 0 && answered + kRecentTurns >= now) {
        noteExchange(conn, now);
    }
    mLargestSlice = qMax(mLargestSlice, qint64(bytes.size()));
    if (others == Waiting::Anyone) {
        mLargestBeside = qMax(mLargestBeside, qint64(bytes.size()));
    } else if (others == Waiting::Bulk) {
        mLargestBesideBulk = qMax(mLargestBesideBulk, qint64(bytes.size()));
    }
    if (from->bytesAvailable() > 0 && room > bytes.size()) {
        if (!conn->owedFromTool && !conn->owedFromBoard) {
            mOwed.append(conn);
        }
        owed = true;
        mOwedTimer->start();
    }
    FrameWatch &frames = fromTool ? conn->toolFrames : conn->boardFrames;
    if (frames.feed(bytes, mClock.elapsed())) {
        (fromTool ? conn->toolSpoke : conn->boardSpoke) = true;
        // Once per tool, known board or not: the proof of the tool that has
        // its password is what lets its owner give it a new one.
        if (conn->toolSpoke && conn->boardSpoke && !conn->toolProved) {
            conn->toolProved = true;
            proved(conn, true);
        }
        // The two ends of a pair are busy alike: a tool sending only its
        // keep-alives keeps the board that answers nothing.
        if (conn->boardIdle) {
            conn->boardIdle->start();
        }
        if (conn->toolIdle) {
            conn->toolIdle->start();
        }
    }
    // Bytes that find nothing queued before them go out now rather than at
    // the next turn: a round trip then costs half the turns, which is what a
    // busy neighbour's work in each turn is paid by. What queues behind them
    // waits for the socket to drain, a slice at most now.
    const bool nothingQueued = to->bytesToWrite() == 0;
    to->write(bytes);
    if (nothingQueued) {
        to->flush();
    }
}

TcpHub::Waiting TcpHub::othersWait(const HubConn *conn) const
{
    if (anyWaits(conn)) {
        return Waiting::Anyone;
    }
    if (mRoundLeft > 0) {
        return Waiting::Bulk;
    }
    // The list holds each pair once: its first two entries tell.
    for (const HubConn *owed : mOwed) {
        if (owed != conn) {
            return Waiting::Bulk;
        }
    }
    return Waiting::Nobody;
}

bool TcpHub::anyWaits(const HubConn *conn) const
{
    if (mWaitingProbe) {
        return mWaitingProbe();
    }
#ifdef Q_OS_LINUX
    if (const auto *epoll = qobject_cast<const EpollEventDispatcher *>(QAbstractEventDispatcher::instance())) {
        // A pair in the middle of an exchange (a request out, its answer on
        // the way) moved bytes both ways in the last turns: its next bytes
        // would otherwise arrive during a long turn and wait it out, once
        // each way.
        const quint64 now = currentTurn();
        for (const RecentForward &recent : mRecent) {
            if (recent.conn && recent.conn != conn && recent.turn + kRecentTurns >= now) {
                return true;
            }
        }
        // Its own sockets ready behind the one being served are bytes of the
        // same pair: counted as waiting, a pair alone would slice itself
        // whenever its two ends' readiness came in that order.
        return epoll->readsWaiting() > 0
            && epoll->readsWaitingBesides({conn->tool ? conn->tool->socketDescriptor() : qintptr(-1),
                                           conn->board ? conn->board->socketDescriptor() : qintptr(-1)})
            > 0;
    }
#endif
    return true;
}

quint64 TcpHub::currentTurn() const
{
#ifdef Q_OS_LINUX
    if (const auto *epoll = qobject_cast<const EpollEventDispatcher *>(QAbstractEventDispatcher::instance())) {
        return epoll->turns() + 1;
    }
#endif
    return 1;
}

void TcpHub::noteExchange(const HubConn *conn, quint64 turn)
{
    // The latest two pairs in an exchange, the latest first: whoever asks,
    // the latest other than itself is among them.
    if (mRecent[0].conn != conn) {
        mRecent[1] = mRecent[0];
    }
    mRecent[0] = {conn, turn};
}

void TcpHub::forwardOwed()
{
    // Those that fall behind again in this round queue up for the next.
    const QList<HubConn *> owed = std::exchange(mOwed, {});
    for (qsizetype i = 0; i < owed.size(); i++) {
        HubConn *conn = owed.at(i);
        // Those later in this round wait as much as those of the next.
        mRoundLeft = owed.size() - i - 1;
        const bool fromTool = conn->owedFromTool;
        const bool fromBoard = conn->owedFromBoard;
        conn->owedFromTool = false;
        conn->owedFromBoard = false;
        if (conn->leaving) {
            continue;
        }
        if (fromTool) {
            forward(conn, true);
        }
        if (fromBoard) {
            forward(conn, false);
        }
    }
    mRoundLeft = 0;
}

void TcpHub::boardLeft(HubConn *conn, const QString &uuid)
{
    if (conn->leaving) {
        return;
    }
    conn->leaving = true;
    // Its age as a known board counts from when it was last there.
    if (conn->known) {
        mKnown.seen(uuid, conn->passwordHash);
    }
    qDebug().noquote() << QStringLiteral("KELB with UUID %1 disconnected").arg(TerminalText::printable(uuid));
    if (mBoards.value(uuid) == conn) {
        mBoards.remove(uuid);
    }
    QTimer::singleShot(0, this, [this, conn]() {
        mOwed.removeAll(conn);
        for (RecentForward &recent : mRecent) {
            if (recent.conn == conn) {
                recent = {};
            }
        }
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

QTimer *TcpHub::holdRegistered(QTcpSocket *socket, const QString &uuid, QTcpSocket *replaced)
{
    const QString address = normalisedPeerAddress(socket->peerAddress());
    int held = mRegisteredPerAddress.value(address);
    if (replaced && normalisedPeerAddress(replaced->peerAddress()) == address) {
        held--;
    }
    if (held >= kMaxRegisteredPerAddress) {
        refuse(socket, QStringLiteral("hub: refused a login: too many boards and tools logged in from its address"));
        return nullptr;
    }
    mRegisteredPerAddress[address]++;
    mRegistered++;
    connect(socket, &QObject::destroyed, this, [this, address]() {
        mRegistered--;
        if (--mRegisteredPerAddress[address] <= 0) {
            mRegisteredPerAddress.remove(address);
        }
    });

    // Restarted by whole frames only (see forward).
    auto *idle = new QTimer(socket);
    idle->setSingleShot(true);
    connect(idle, &QTimer::timeout, this, [this, socket, idle, uuid]() { closeIdle(socket, idle, uuid); });
    idle->start(mIdleLimitMs);
    return idle;
}

void TcpHub::proved(HubConn *conn, bool byTool)
{
    // A proof under a password other than the one this UUID proved with
    // before earns nothing, unless that one is long unseen or this tool
    // proved it a moment ago.
    const QString tool = byTool && conn->tool ? normalisedPeerAddress(conn->tool->peerAddress()) : QString();
    if (mKnown.remember(conn->uuid, conn->passwordHash, conn->address, conn->prefix, tool)) {
        conn->known = true;
    }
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
