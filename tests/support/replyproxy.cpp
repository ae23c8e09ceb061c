/*
 * Takes the board's byte stream apart into replies, asks the judge about each and frames it anew
 * for the tool, while the tool's bytes go straight through. Held replies wait in one queue shared
 * by the connections until release() empties it.
 */
#include "replyproxy.h"

#include "packet.h"

#include <QtNetwork/QTcpSocket>

#include <linux/sockios.h>
#include <sys/ioctl.h>

namespace {

// Relies on dataToSend being emitted during sendPacket, as the frame is returned right after.
QByteArray framed(const QByteArray &payload)
{
    QByteArray frame;
    Packet framer;
    QObject::connect(&framer, &Packet::dataToSend, [&frame](QByteArray &f) { frame = f; });
    framer.sendPacket(payload);
    return frame;
}

}

ReplyProxy::ReplyProxy(quint16 boardPort, QObject *parent)
    : QObject(parent)
    , mBoardPort(boardPort)
{
    connect(&mServer, &QTcpServer::newConnection, this, &ReplyProxy::onConnection);
}

void ReplyProxy::release()
{
    // Stays set, so a later Hold verdict acts like Pass.
    mReleased = true;
    for (const auto &[tool, frame] : std::as_const(mHeld)) {
        // A frame whose connection has gone is discarded.
        if (tool) {
            tool->write(frame);
            tool->flush();
            mReleasedTo.append(tool);
        }
    }
    mHeld.clear();
}

// Meaningful only after release(): before it the list is empty and the answer is true. Both Qt's
// buffer and the kernel's send queue must be empty, and a failed query counts as not arrived.
bool ReplyProxy::releasedArrived() const
{
    for (const QPointer<QTcpSocket> &tool : mReleasedTo) {
        int unacknowledged = 0;
        if (tool
            && (tool->bytesToWrite() > 0 || ::ioctl(int(tool->socketDescriptor()), SIOCOUTQ, &unacknowledged) != 0
                || unacknowledged > 0)) {
            return false;
        }
    }
    return true;
}

void ReplyProxy::onConnection()
{
    while (QTcpSocket *tool = mServer.nextPendingConnection()) {
        auto *board = new QTcpSocket(tool);
        auto *replies = new Packet(tool);
        connect(tool, &QTcpSocket::readyRead, board, [tool, board]() { board->write(tool->readAll()); });
        connect(board, &QTcpSocket::readyRead, replies, [board, replies]() { replies->processData(board->readAll()); });
        connect(replies, &Packet::packetReceived, tool, [this, tool](QByteArray &payload) {
            // An empty payload is not judged, so Garble has a byte to change.
            const Action action = mJudge && !payload.isEmpty() ? mJudge(payload) : Pass;
            QByteArray frame = framed(payload);
            switch (action) {
            case Drop:
                return;
            // Counted from the end, past the three bytes behind the payload, so the header's
            // length does not matter: a payload of 10 bytes starts 13 from the end.
            case Garble:
                // The payload's first byte: the checksum no longer fits.
                frame[frame.size() - payload.size() - 3] = char(frame.at(frame.size() - payload.size() - 3) ^ 0x5a);
                break;
            case Hold:
                if (!mReleased) {
                    mHeld.append({QPointer<QTcpSocket>(tool), frame});
                    // Signals once, for the reply that starts the queue.
                    if (mHeld.size() == 1) {
                        emit replyHeld(payload);
                    }
                    return;
                }
                break;
            case Pass:
                break;
            }
            if (!mHeld.isEmpty() && !mReleased) {
                // Order is kept: nothing overtakes a held reply.
                mHeld.append({QPointer<QTcpSocket>(tool), frame});
                return;
            }
            tool->write(frame);
        });
        connect(tool, &QTcpSocket::disconnected, board, &QTcpSocket::disconnectFromHost);
        connect(board, &QTcpSocket::disconnected, tool, &QTcpSocket::disconnectFromHost);
        connect(tool, &QTcpSocket::disconnected, tool, &QObject::deleteLater);
        board->connectToHost(QHostAddress::LocalHost, mBoardPort);
        // Must follow connectToHost: a connecting socket buffers what is written, an unconnected
        // one refuses it.
        board->write(tool->readAll());
    }
}
