#include "pacingproxy.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpSocket>

#include <algorithm>

namespace {

// One direction of a connection: what came in waits here and leaves a piece
// at a time, no faster than the rate allows since the piece before. A late
// timer does not make up for lost time with a burst: the rate is a ceiling.
class PacedWay : public QObject
{
public:
    PacedWay(QTcpSocket *to, int bytesPerSecond, QObject *parent)
        : QObject(parent)
        , mTo(to)
        , mIntervalMs(std::max(1, PacingProxy::kPieceBytes * 1000 / bytesPerSecond))
    {
        mTimer.setTimerType(Qt::PreciseTimer);
        mTimer.setSingleShot(true);
        connect(&mTimer, &QTimer::timeout, this, &PacedWay::sendPiece);
    }

    void stall(int afterBytes, int ms)
    {
        mStallAfter = afterBytes;
        mStallMs = ms;
    }

    void add(const QByteArray &bytes)
    {
        mWaiting += bytes;
        if (!mTimer.isActive()) {
            mTimer.start(mSince.isValid() ? int(std::max<qint64>(0, mIntervalMs - mSince.elapsed())) : 0);
        }
    }

private:
    void sendPiece()
    {
        if (mWaiting.isEmpty() || mTo->state() != QAbstractSocket::ConnectedState) {
            return;
        }
        qsizetype piece = std::min<qsizetype>(PacingProxy::kPieceBytes, mWaiting.size());
        if (mStallAfter > 0) {
            piece = std::min<qsizetype>(piece, mStallAfter);
        }
        mTo->write(mWaiting.left(piece));
        mTo->flush();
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

    QTcpSocket *mTo;
    int mIntervalMs;
    int mStallAfter = -1;
    int mStallMs = 0;
    QByteArray mWaiting;
    QTimer mTimer;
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
            tool->abort();
        }
    }
}

void PacingProxy::onConnection()
{
    while (QTcpSocket *tool = mServer.nextPendingConnection()) {
        mTools.append(tool);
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
        toBoard->add(tool->readAll());
    }
}
