/*
 * Relays bytes between a tool and a board on loopback, slowing each direction separately. An
 * accepted TCP connection, or the pseudo-terminal, gets a socket of its own to the board and two
 * PacedWay queues. Incoming data fills a queue, and the queue's timer drains it through a writer
 * function. The ways towards the tool also leave a function in a shared list, through which a
 * stall reaches them. Bytes move only while the event loop runs.
 */
#include "pacingproxy.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpSocket>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// One direction of a connection: what came in waits here and leaves a piece
// at a time, no faster than the rate allows since the piece before. A late
// timer does not make up for lost time with a burst: the rate is a ceiling.
class PacedWay : public QObject
{
public:
    // write takes what it can of a piece: how many bytes went, or -1 when
    // its end is not open.
    using Writer = std::function<qsizetype(const QByteArray &piece)>;

    // Until the socket is connected the writer answers -1, which keeps the bytes queued and the
    // timer off, so add must be called once more when the connection opens.
    PacedWay(QTcpSocket *to, int bytesPerSecond, QObject *parent)
        : PacedWay(
            [to](const QByteArray &piece) {
                if (to->state() != QAbstractSocket::ConnectedState) {
                    return qsizetype(-1);
                }
                to->write(piece);
                // Without the flush, pieces could gather in the socket's buffer and leave
                // together.
                to->flush();
                return piece.size();
            },
            bytesPerSecond, parent)
    {
    }

    // The interval is the time a full piece takes: at 250 bytes a second, 20 * 1000 / 250 gives 80
    // ms. The rate must be above zero, as it divides; above 20000 the quotient is 0 and becomes 1
    // ms.
    PacedWay(Writer write, int bytesPerSecond, QObject *parent)
        : QObject(parent)
        , mWrite(std::move(write))
        , mIntervalMs(std::max(1, PacingProxy::kPieceBytes * 1000 / bytesPerSecond))
    {
        mTimer.setTimerType(Qt::PreciseTimer);
        mTimer.setSingleShot(true);
        connect(&mTimer, &QTimer::timeout, this, &PacedWay::sendPiece);
    }

    // Counts from the next piece sent, bytes already queued included. A new call replaces a stall
    // still pending, and an afterBytes of zero sets none.
    void stall(int afterBytes, int ms)
    {
        mStallAfter = afterBytes;
        mStallMs = ms;
    }

    // An empty array is a meaningful call: it restarts the timer for bytes left behind while the
    // writer's end was not open.
    void add(const QByteArray &bytes)
    {
        mWaiting += bytes;
        // A running timer is left alone, as restarting it could cut a stall short. Otherwise only
        // the rest of the interval is waited for: 30 ms after a piece, at an interval of 80 ms,
        // that is 50 ms.
        if (!mTimer.isActive()) {
            mTimer.start(mSince.isValid() ? int(std::max<qint64>(0, mIntervalMs - mSince.elapsed())) : 0);
        }
    }

private:
    void sendPiece()
    {
        if (mWaiting.isEmpty()) {
            return;
        }
        qsizetype piece = std::min<qsizetype>(PacingProxy::kPieceBytes, mWaiting.size());
        // The piece is cut to end exactly at the stall point. With stall(30, 500) and enough
        // queued, 20 and then 10 bytes go, the count runs 30, 10, 0, and the next piece follows
        // after 500 ms.
        if (mStallAfter > 0) {
            piece = std::min<qsizetype>(piece, mStallAfter);
        }
        piece = mWrite(mWaiting.left(piece));
        if (piece < 0) {
            return;
        }
        // Only what the writer took leaves the queue; a count of 0 keeps the piece for another try
        // an interval later.
        mWaiting.remove(0, piece);
        mSince.start();
        int next = mIntervalMs;
        if (mStallAfter > 0) {
            mStallAfter -= int(piece);
            if (mStallAfter == 0) {
                mStallAfter = -1;
                next = mStallMs;
            }
        }
        if (!mWaiting.isEmpty()) {
            mTimer.start(next);
        }
    }

    Writer mWrite;
    int mIntervalMs;
    // Bytes still to go before the stall; -1 when none is set.
    int mStallAfter = -1;
    int mStallMs = 0;
    QByteArray mWaiting;
    QTimer mTimer;
    // Restarted with each piece; invalid before the first, which therefore goes without a wait.
    QElapsedTimer mSince;
};

} // namespace

PacingProxy::PacingProxy(quint16 boardPort, int bytesPerSecond, QObject *parent)
    : QObject(parent)
    , mBoardPort(boardPort)
    , mBytesPerSecond(bytesPerSecond)
{
    connect(&mServer, &QTcpServer::newConnection, this, &PacingProxy::onConnection);
}

PacingProxy::~PacingProxy()
{
    // The notifier has no parent and watches the master, so it goes before that descriptor is
    // closed.
    delete mPtyRead;
    if (mPtyMaster >= 0) {
        ::close(mPtyMaster);
    }
    if (mPtySlave >= 0) {
        ::close(mPtySlave);
    }
}

bool PacingProxy::openPty()
{
    int master = -1;
    int slave = -1;
    // A second call returns false and leaves the first terminal as it is.
    if (mPtyMaster >= 0 || ::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        return false;
    }
    char name[256] = {};
    termios tio{};
    if (::ttyname_r(slave, name, sizeof(name)) != 0 || ::tcgetattr(slave, &tio) != 0) {
        ::close(master);
        ::close(slave);
        return false;
    }
    // Bytes pass unchanged: no echo, no line editing, no newline translation.
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    // The slave stays open here too, so the terminal lives on between the
    // tool's runs instead of hanging up when one closes it.
    mPtyMaster = master;
    mPtySlave = slave;
    mPtyName = QString::fromLocal8Bit(name);

    auto *board = new QTcpSocket(this);
    auto *toBoard = new PacedWay(board, mBytesPerSecond, board);
    // What the terminal's buffer cannot take yet waits for the next turn.
    auto *toTool = new PacedWay(
        [master](const QByteArray &piece) {
            const ssize_t n = ::write(master, piece.constData(), size_t(piece.size()));
            // A full buffer gives 0 and not -1, since -1 would leave the timer off and nothing
            // here watches for room in the terminal.
            return qsizetype(n > 0 ? n : 0);
        },
        mBytesPerSecond, board);
    QPointer<PacedWay> way(toTool);
    mStalls.append([way](int afterBytes, int ms) {
        if (way) {
            way->stall(afterBytes, ms);
        }
    });
    mPtyRead = new QSocketNotifier(master, QSocketNotifier::Read);
    connect(mPtyRead, &QSocketNotifier::activated, toBoard, [master, toBoard]() {
        char buf[4096];
        // The loop ends because the master is non-blocking; a blocking one would hold up the event
        // loop here.
        for (;;) {
            const ssize_t n = ::read(master, buf, sizeof(buf));
            if (n > 0) {
                toBoard->add(QByteArray(buf, qsizetype(n)));
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            break;
        }
    });
    connect(board, &QTcpSocket::readyRead, toTool, [board, toTool]() { toTool->add(board->readAll()); });
    connect(board, &QTcpSocket::connected, toBoard, [toBoard]() { toBoard->add(QByteArray()); });
    board->connectToHost(QHostAddress::LocalHost, mBoardPort);
    // The terminal is ready at this point, while the connection to the board is still being made.
    return true;
}

// Reaches the connections that exist now, not later ones. Entries whose way is gone do nothing.
void PacingProxy::stallToTool(int afterBytes, int ms)
{
    for (const auto &stall : std::as_const(mStalls)) {
        stall(afterBytes, ms);
    }
}

void PacingProxy::cut()
{
    for (const QPointer<QTcpSocket> &tool : std::as_const(mTools)) {
        if (tool) {
            // The disconnected signal closes the board's side too, and the socket's deletion waits
            // for the event loop, so the list can be walked meanwhile.
            tool->abort();
        }
    }
}

void PacingProxy::onConnection()
{
    // One signal may stand for several waiting connections.
    while (QTcpSocket *tool = mServer.nextPendingConnection()) {
        mTools.append(tool);
        // The board socket and both ways are children of the tool's socket, so its deletion after
        // the disconnect frees them too.
        auto *board = new QTcpSocket(tool);
        auto *toBoard = new PacedWay(board, mBytesPerSecond, tool);
        auto *toTool = new PacedWay(tool, mBytesPerSecond, tool);
        QPointer<PacedWay> way(toTool);
        mStalls.append([way](int afterBytes, int ms) {
            if (way) {
                way->stall(afterBytes, ms);
            }
        });
        connect(tool, &QTcpSocket::readyRead, toBoard, [tool, toBoard]() { toBoard->add(tool->readAll()); });
        connect(board, &QTcpSocket::readyRead, toTool, [board, toTool]() { toTool->add(board->readAll()); });
        // What the tool sent before the board's end was open leaves once it is.
        connect(board, &QTcpSocket::connected, toBoard, [toBoard]() { toBoard->add(QByteArray()); });
        connect(tool, &QTcpSocket::disconnected, board, &QTcpSocket::disconnectFromHost);
        connect(board, &QTcpSocket::disconnected, tool, &QTcpSocket::disconnectFromHost);
        connect(tool, &QTcpSocket::disconnected, tool, &QObject::deleteLater);
        board->connectToHost(QHostAddress::LocalHost, mBoardPort);
        // Fetches bytes that arrived before readyRead was connected.
        toBoard->add(tool->readAll());
    }
}
