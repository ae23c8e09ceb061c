#include "pacingproxy.h"

#include <QtCore/QElapsedTimer>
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
        mTo->write(mWaiting.left(PacingProxy::kPieceBytes));
        mTo->flush();
        mWaiting.remove(0, std::min<qsizetype>(PacingProxy::kPieceBytes, mWaiting.size()));
        mSince.start();
        if (!mWaiting.isEmpty()) {
            mTimer.start(mIntervalMs);
        }
    }

    QTcpSocket *mTo;
    int mIntervalMs;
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

void PacingProxy::onConnection()
{
    while (QTcpSocket *tool = mServer.nextPendingConnection()) {
        auto *board = new QTcpSocket(tool);
        auto *toBoard = new PacedWay(board, mBytesPerSecond, tool);
        auto *toTool = new PacedWay(tool, mBytesPerSecond, tool);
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
