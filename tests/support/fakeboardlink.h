#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>

class Commands;
class FakeBoard;
class Packet;
class QTcpSocket;

// The client side of a FakeBoard for tests: joins a Commands object to the
// board over a real loopback QTcpSocket with its own Packet framer, as the
// connection object does with a real link:
//     Commands::dataToSend -> Packet::sendPacket -> socket
//     socket -> Packet::processData -> Commands::processPacket
// so requests and replies travel through the real event loop.
//
//     Commands commands;
//     FakeBoard board;
//     QVERIFY(board.listen());
//     FakeBoardLink link(&commands);
//     QVERIFY(link.connectTo(&board));
class FakeBoardLink : public QObject
{
    Q_OBJECT

public:
    explicit FakeBoardLink(Commands *commands, QObject *parent = nullptr);
    ~FakeBoardLink() override;

    // Connects and runs the event loop until the board has accepted the
    // connection; false when that takes longer than timeoutMs.
    bool connectTo(FakeBoard *board, int timeoutMs = 5000);
    void disconnectFromBoard();

    QTcpSocket *socket() const;
    // Every payload the Commands object handed to the link, in order.
    QList<QByteArray> sent() const;

private:
    Commands *mCommands;
    QTcpSocket *mSocket;
    Packet *mPacket;
    QList<QByteArray> mSent;
};
