#include "tcphub.h"

#include "acceptguard.h"
#include "datatypes.h"
#include "descriptorlimit.h"
#include "peeraddress.h"
#include "terminaltext.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDebug>
#include <QtCore/QScopedValueRollback>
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
    , mIdleTimer(new QTimer(this))
    , mGuard(new AcceptGuard(mServer, "hub"))
{
    mClock.start();
    connect(mIdleTimer, &QTimer::timeout, this, &TcpHub::closeIdlePairs);
    mIdleTimer->start(qBound(1, mIdleLimitMs / kUnwatchedShare, 1000));
    connect(mServer, &QTcpServer::newConnection, this, &TcpHub::newTcpHubConnection);
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance()) {
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this]() { mTurn++; });
    }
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
    mIdleTimer->start(qBound(1, mIdleLimitMs / kUnwatchedShare, 1000));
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
        socket->setReadBufferSize(kSliceBytes);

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
    if (!holdRegistered(socket, old ? old->board.data() : nullptr)) {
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
    conn->activeMs = now();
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
    if (!holdRegistered(socket, conn->tool)) {
        return;
    }
    if (conn->tool) {
        conn->tool->close();
        conn->tool->deleteLater();
    }
    conn->tool = socket;
    conn->toolFrames.reset();
    // The new tool proves the board by frames of its own both ways, watched
    // from the first.
    conn->toolFrameMs = -1;
    conn->boardFrameMs = -1;
    conn->toolSpoke = false;
    conn->boardSpoke = false;
    conn->toolProved = false;
    // A board's wait for its tool is not idleness of the pair that starts.
    conn->activeMs = now();
    conn->unwatched = false;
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
    // The next slice follows once the last one has gone (bytesWritten calls
    // again); the sending end is read no further meanwhile.
    if (!from || !to || to->state() != QAbstractSocket::ConnectedState || to->bytesToWrite() > 0) {
        return;
    }
    HubConn::Pace &pace = fromTool ? conn->toolPace : conn->boardPace;
    // A slice the kernel took whole says so from inside its own write: the
    // next slice waits for the next turn.
    if (pace.forwarding) {
        return;
    }
    // One slice a way a turn, however many of its signals the turn brings.
    if (pace.turn == mTurn) {
        askTurn(conn, fromTool);
        return;
    }
    const QScopedValueRollback<bool> inside(pace.forwarding, true);
    const qint64 at = now();
    const qint64 allowed = slice(pace, at);
    // The socket takes no more from the kernel than the way may move, so
    // that a turn's reads are as short as its slices.
    if (pace.readBuffer != allowed) {
        pace.readBuffer = allowed;
        from->setReadBufferSize(allowed);
    }
    // All the socket holds, which is one read from the kernel: Qt then hands
    // over that read's own buffer, which goes out as it is, with no copy.
    const QByteArray bytes = from->read(qMin(allowed, from->bytesAvailable()));
    if (bytes.isEmpty()) {
        return;
    }
    if (paced(pace, bytes.size(), at)) {
        mExchangeUntilMs = at + kPaceWindowMs;
    }
    (fromTool ? conn->movedFromTool : conn->movedFromBoard) += bytes.size();
    FrameWatch &frames = fromTool ? conn->toolFrames : conn->boardFrames;
    qint64 &lastFrame = fromTool ? conn->toolFrameMs : conn->boardFrameMs;
    if (lastFrame >= 0 && at - lastFrame < mIdleLimitMs / kUnwatchedShare) {
        // The watch starts over after, as the bytes it skipped are gone.
        frames.reset();
        conn->unwatched = true;
    } else if (frames.feed(bytes, at)) {
        lastFrame = at;
        // The two ends of a pair are busy alike: a tool sending only its
        // keep-alives keeps the board that answers nothing.
        conn->activeMs = at;
        conn->unwatched = false;
        (fromTool ? conn->toolSpoke : conn->boardSpoke) = true;
        // Once per tool, known board or not: the proof of the tool that has
        // its password is what lets its owner give it a new one.
        if (conn->toolSpoke && conn->boardSpoke && !conn->toolProved) {
            conn->toolProved = true;
            proved(conn, true);
        }
    }
    // Sent now rather than at the next turn: a round trip then waits for no
    // turn of the loop, whatever a neighbour's slice costs each turn.
    to->write(bytes);
    to->flush();
    pace.turn = mTurn;
    // What the socket took before its read buffer shrank to the slice comes
    // in no read from the kernel, which is what would call again: it gets
    // a turn of its own.
    if (from->bytesAvailable() > 0) {
        askTurn(conn, fromTool);
    }
}

void TcpHub::askTurn(HubConn *conn, bool fromTool)
{
    HubConn::Pace &pace = fromTool ? conn->toolPace : conn->boardPace;
    QTcpSocket *from = fromTool ? conn->tool : conn->board;
    if (pace.turnAsked || !from) {
        return;
    }
    pace.turnAsked = true;
    const QString uuid = conn->uuid;
    QMetaObject::invokeMethod(
        from,
        [this, conn, uuid, fromTool]() {
            // The pair may have left meanwhile.
            if (mBoards.value(uuid) != conn || conn->leaving) {
                return;
            }
            (fromTool ? conn->toolPace : conn->boardPace).turnAsked = false;
            forward(conn, fromTool);
        },
        Qt::QueuedConnection);
}

qint64 TcpHub::bytesMoved(const QString &uuid, bool fromTool) const
{
    const HubConn *conn = mBoards.value(uuid);
    return !conn ? 0 : fromTool ? conn->movedFromTool : conn->movedFromBoard;
}

namespace {

bool isExchange(const HubConn::Pace &pace)
{
    return pace.lastWindowBytes < TcpHub::kExchangeBytes && pace.windowBytes < TcpHub::kExchangeBytes;
}

}

bool TcpHub::paced(HubConn::Pace &pace, qint64 bytes, qint64 at)
{
    if (pace.windowStartMs < 0 || at - pace.windowStartMs >= kPaceWindowMs) {
        // A way quiet for a whole window moved nothing in the last one.
        pace.lastWindowBytes
            = pace.windowStartMs >= 0 && at - pace.windowStartMs < 2 * kPaceWindowMs ? pace.windowBytes : 0;
        pace.windowStartMs = at;
        pace.windowBytes = 0;
    }
    pace.windowBytes += bytes;
    return isExchange(pace);
}

qint64 TcpHub::slice(const HubConn::Pace &pace, qint64 at) const
{
    return at < mExchangeUntilMs && !isExchange(pace) ? kExchangeSliceBytes : kSliceBytes;
}

qint64 TcpHub::sliceFor(const QString &uuid, bool fromTool) const
{
    const HubConn *conn = mBoards.value(uuid);
    return !conn ? 0 : slice(fromTool ? conn->toolPace : conn->boardPace, now());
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

bool TcpHub::holdRegistered(QTcpSocket *socket, QTcpSocket *replaced)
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
    return true;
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

void TcpHub::closeIdlePairs()
{
    if (mConnections <= mIdleReclaimAbove) {
        return;
    }
    const qint64 at = now();
    QList<std::pair<QString, QPointer<QTcpSocket>>> idle;
    for (auto it = mBoards.cbegin(); it != mBoards.cend(); ++it) {
        HubConn *conn = it.value();
        if (conn->leaving || !conn->board || at - conn->activeMs < mIdleLimitMs) {
            continue;
        }
        if (conn->unwatched) {
            // Bytes gone by unwatched may have held a frame.
            conn->unwatched = false;
            conn->activeMs = at - mIdleLimitMs + qMax(1, mIdleLimitMs / kUnwatchedShare);
            continue;
        }
        idle.append({it.key(), conn->board});
    }
    // Closed after the look, as a board that leaves leaves the table.
    for (const auto &[uuid, board] : std::as_const(idle)) {
        if (!board) {
            continue;
        }
        qDebug().noquote()
            << QStringLiteral("hub: closing an idle connection of %1 to make room").arg(TerminalText::printable(uuid));
        // A board's leaving closes its tool.
        board->close();
        board->deleteLater();
    }
}
