/*
 * Joins a Commands object to a board's TCP port through four signal connections made once in the
 * constructor, two for each direction. They outlast any single TCP connection, so connectTo and
 * disconnectFromBoard only open or drop the socket and reset the framer.
 */
#include "fakeboardlink.h"

#include "commands.h"
#include "fakeboard.h"
#include "packet.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpSocket>

FakeBoardLink::FakeBoardLink(Commands *commands, QObject *parent)
    : QObject(parent)
    , mCommands(commands)
    , mSocket(new QTcpSocket(this))
    , mPacket(new Packet(this))
{
    connect(mCommands, &Commands::dataToSend, this, [this](QByteArray &data) {
        mSent.append(data);
        mPacket->sendPacket(data);
    });
    connect(mPacket, &Packet::dataToSend, this, [this](QByteArray &frame) {
        // A frame made while the socket is not connected is dropped here. Its payload is already
        // in mSent by then, so sent() also lists payloads that never left.
        if (mSocket->state() == QAbstractSocket::ConnectedState) {
            mSocket->write(frame);
        }
    });
    connect(mSocket, &QTcpSocket::readyRead, this, [this]() { mPacket->processData(mSocket->readAll()); });
    connect(mPacket, &Packet::packetReceived, this, [this](QByteArray &payload) { mCommands->processPacket(payload); });
}

FakeBoardLink::~FakeBoardLink() = default;

bool FakeBoardLink::connectTo(FakeBoard *board, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Read before connecting, because the client socket can report itself connected before the
    // board has accepted it. With 1 client before, the loop below waits for a count of 2.
    const int before = board->clientCount();
    mPacket->resetState();
    mSocket->connectToHost(QHostAddress::LocalHost, board->port());

    while (mSocket->state() != QAbstractSocket::ConnectedState || board->clientCount() <= before) {
        // A refused connection returns to the unconnected state, which ends the wait before the
        // deadline.
        if (deadline.hasExpired() || mSocket->state() == QAbstractSocket::UnconnectedState) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    // Small requests must not wait for delayed ACKs.
    mSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return true;
}

void FakeBoardLink::disconnectFromBoard()
{
    mSocket->abort();
    mPacket->resetState();
}

QTcpSocket *FakeBoardLink::socket() const
{
    return mSocket;
}

QList<QByteArray> FakeBoardLink::sent() const
{
    return mSent;
}
