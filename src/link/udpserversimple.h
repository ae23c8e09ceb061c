#pragma once

#include "packet.h"

#include <QtCore/QObject>
#include <QtNetwork/QHostAddress>

class QUdpSocket;

// UDP bridge endpoint: receives datagrams on a port and answers whoever sent
// the last one. Raw bytes, one datagram per block; the own Packet framer lets
// the owner relay whole payloads.
//
// Wiring for the owner (the connection manager):
//   setUsePacket(true)                     datagrams also go to packet()
//   packet()->packetsReceived(list)         the payloads decoded from one read
//                                           of the client -> frame each for
//                                           the controller
//   packet()->sendPacket(payload)           a controller payload -> one
//                                           datagram to the last sender
//                                           (dropped when none is known)
//   dataRx(QByteArray)                      every datagram's payload
//   connectionChanged(bool, QString)        only from stopServer(), false
//   startServer(port[, addr]) / startServerBroadcast(port) / stopServer() /
//   isServerRunning() / isClientConnected() / getConnectedClientIp() /
//   errorString()
//
// The decoder starts empty when the socket is bound and whenever a new sender
// takes over, so a half frame of an earlier client never joins a request.
class UdpServerSimple : public QObject
{
    Q_OBJECT

public:
    explicit UdpServerSimple(QObject *parent = nullptr);

    Q_INVOKABLE bool startServer(int port, QHostAddress addr = QHostAddress(QHostAddress::Any));
    // Several listeners may share the port (device broadcasts).
    Q_INVOKABLE bool startServerBroadcast(int port);
    Q_INVOKABLE void stopServer();
    Q_INVOKABLE bool sendData(const QByteArray &data);
    Q_INVOKABLE bool isClientConnected();
    Q_INVOKABLE QString getConnectedClientIp();
    Q_INVOKABLE bool isServerRunning();

    Packet *packet();
    void setUsePacket(bool usePacket);
    QString errorString();

signals:
    void dataRx(const QByteArray &data);
    void connectionChanged(bool connected, QString address);

public slots:
    void udpInputDataAvailable();
    void dataToSend(QByteArray &data);

private:
    QUdpSocket *mSocket = nullptr;
    QHostAddress mLastSender;
    quint16 mLastSenderPort = 0;
    Packet *mPacket = nullptr;
    bool mUsePacket = false;
};
