#pragma once

#include "packet.h"

#include <QtCore/QObject>
#include <QtNetwork/QAbstractSocket>
#include <QtNetwork/QHostAddress>

class QTcpServer;
class QTcpSocket;

// TCP bridge endpoint: serves one client at a time on a listening port, or
// connects out to a TCP hub and acts as the device behind it. Raw bytes both
// ways; the own Packet framer lets the owner relay whole payloads.
//
// Wiring for the owner (the connection manager):
//   setUsePacket(true)                     client bytes also go to packet()
//   packet()->packetReceived(QByteArray&)   a payload decoded from the client
//                                           -> frame it for the controller
//   packet()->sendPacket(payload)           a controller payload -> framed and
//                                           written to the client (dropped
//                                           when there is none)
//   dataRx(QByteArray)                      every raw block from the client
//   connectionChanged(bool, QString)        client (or hub link) came / went;
//                                           the text is the peer address
//   startServer(port[, addr]) / stopServer() / connectToHub(server, port,
//   id, pass) / isServerRunning() / isClientConnected() /
//   getConnectedClientIp() / errorString() / lastPort()
class TcpServerSimple : public QObject
{
    Q_OBJECT

public:
    explicit TcpServerSimple(QObject *parent = nullptr);

    Q_INVOKABLE bool startServer(int port, QHostAddress addr = QHostAddress(QHostAddress::Any));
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

    static constexpr int kHubConnectTimeoutMs = 3000;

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

    QTcpServer *mServer = nullptr;
    QTcpSocket *mClient = nullptr;
    Packet *mPacket = nullptr;
    bool mUsePacket = false;
    int mLastPort = -1;
};
