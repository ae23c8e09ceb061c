#pragma once

#include "packet.h"

#include <QtCore/QObject>
#include <QtNetwork/QAbstractSocket>
#include <QtNetwork/QHostAddress>

class QTcpServer;
class QTcpSocket;
class QTimer;

// TCP bridge endpoint: serves one client at a time on a listening port, or
// connects out to a TCP hub and acts as the device behind it. Raw bytes both
// ways; the own Packet framer lets the owner relay whole payloads.
//
// Wiring for the owner (the connection manager):
//   setUsePacket(true)                     client bytes also go to packet()
//   packet()->packetsReceived(list)         the payloads decoded from one read
//                                           of the client -> frame each for
//                                           the controller
//   packet()->sendPacket(payload)           a controller payload -> framed and
//                                           written to the client (dropped
//                                           when there is none)
//   gatherAnswers() ... flushClient()       the answers framed in between go
//                                           to the client in one write
//   dataRx(QByteArray)                      every raw block from the client
//   connectionChanged(bool, QString)        client (or hub link) came / went;
//                                           the text is the peer address
//   startServer(port[, addr]) / stopServer() / connectToHub(server, port,
//   id, pass) / isServerRunning() / isClientConnected() /
//   getConnectedClientIp() / errorString() / lastPort()
//   setInputHeld(bool)                      stop / go on reading the client
//                                           while the board side is behind
//
// A new client starts with an empty decoder: a frame its predecessor left
// half-sent never swallows its first requests. Neither direction buffers
// without bound: the client is read in slices and not at all while held or
// while its own answers pile up unread, so TCP's flow control slows it down;
// answers past kClientWriteLimit are dropped whole. A client that leaves while
// it is not being read from is noticed all the same, and its unread bytes go
// with it.
//
// A client that closed while it was not read from may still have bytes on
// their way, in its own system, and its end comes only behind them: until
// they are read it looks connected. So a newcomer that finds the client not
// read from is not turned away at once: it waits, unread, while what the
// client still sends is read ahead (kept, bounded) to see whether its end
// follows. When it does, the newcomer takes the server; when the client
// turns out to be there still, the newcomer is closed and the client's read
// ahead bytes are the first it is read from later.
class TcpServerSimple : public QObject
{
    Q_OBJECT

public:
    explicit TcpServerSimple(QObject *parent = nullptr);

    Q_INVOKABLE bool startServer(int port, QHostAddress addr = QHostAddress(QHostAddress::Any));
    // Listens on this computer only: what QML offers to anyone on the
    // network should be a choice made in C++.
    Q_INVOKABLE bool startServerLoopback(int port);
    // Blocks for up to kHubConnectTimeoutMs in a nested event loop.
    Q_INVOKABLE bool connectToHub(QString server, int port, QString id, QString pass);
    Q_INVOKABLE void stopServer();
    Q_INVOKABLE bool sendData(const QByteArray &data);
    Q_INVOKABLE QString errorString();
    Q_INVOKABLE bool isClientConnected();
    Q_INVOKABLE QString getConnectedClientIp();
    Q_INVOKABLE bool isServerRunning();

    Packet *packet();
    void setUsePacket(bool usePacket);
    int lastPort();

    // Held, nothing more is read from the client: its bytes wait in the
    // kernel and the client's writes stall. Released, what waits is read at
    // once.
    void setInputHeld(bool held);
    bool isInputHeld() const;
    // Answers waiting to be written to the client; 0 without one.
    qint64 clientBytesToWrite() const;
    // Answers framed from now on wait for flushClient, which writes them to
    // the client as one.
    void gatherAnswers();
    // Writes what waits now rather than on the event loop's next turn.
    void flushClient();

    static constexpr int kHubConnectTimeoutMs = 3000;
    static constexpr qint64 kReadChunk = 4096;
    // How far Qt reads ahead of us; past it the kernel keeps the bytes.
    static constexpr qint64 kClientReadBuffer = 64 * 1024;
    static constexpr qint64 kClientBehindBytes = 256 * 1024;
    static constexpr qint64 kClientWriteLimit = 1024 * 1024;
    static constexpr int kHangupCheckMs = 50;
    // What is read ahead of a held client at most while a newcomer waits.
    static constexpr qint64 kReadAheadLimit = 8 * 1024 * 1024;
    // Checks without a byte or an end from the client after which it is
    // taken to be there still.
    static constexpr int kQuietChecks = 4;

signals:
    void dataRx(const QByteArray &data);
    void connectionChanged(bool connected, QString address);

public slots:
    void newTcpConnection();
    void tcpInputDisconnected();
    void tcpInputDataAvailable();
    void tcpInputError(QAbstractSocket::SocketError socketError);
    void dataToSend(QByteArray &data);

private:
    void attachClient();
    // Stops listening to the client's signals before it goes, so a socket on
    // its way out can never report against a newer client.
    QTcpSocket *detachClient();
    bool mayRead() const;
    void scheduleRead();
    // The watch runs while the client is not read from: Qt only notices a
    // peer that left when it reads.
    void updateHangupWatch();
    bool clientHungUp() const;
    bool clientMayHaveLeft() const;
    void dropHungUpClient();
    void writeToClient(const QByteArray &data);
    // What the client sent, read ahead first.
    QByteArray takeClientBytes();
    qint64 clientBytesWaiting() const;
    void readAhead();
    // The watch's check while a newcomer waits.
    void checkOnWaiting();
    void promoteWaiting();
    void dropWaiting();

    QTcpServer *mServer = nullptr;
    QTcpSocket *mClient = nullptr;
    Packet *mPacket = nullptr;
    bool mUsePacket = false;
    int mLastPort = -1;
    bool mInputHeld = false;
    bool mReadScheduled = false;
    bool mGathering = false;
    QByteArray mGathered;
    QTimer *mHangupTimer = nullptr;
    // A newcomer that waits to learn whether mClient has left.
    QTcpSocket *mWaiting = nullptr;
    QByteArray mReadAhead;
    qsizetype mReadAheadAt = 0;
    int mQuietChecks = 0;
};
