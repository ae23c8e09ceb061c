#pragma once

#include "link.h"

#include <QtNetwork/QHostAddress>

class QUdpSocket;

// Datagrams to one board at a remembered address and port; only datagrams
// from that address and port are taken as the board's.
class UdpLink : public Link
{
    Q_OBJECT

public:
    explicit UdpLink(QObject *parent = nullptr);

    void open(const QHostAddress &host, int port);

    bool isOpen() const override;
    void write(const QByteArray &data) override;
    void pullWaiting() override;
    void close() override;
    QString description() const override;

private:
    void readDatagrams();

    QUdpSocket *mSocket = nullptr;
    bool mOpen = false;
    QHostAddress mBoard;
    int mBoardPort = 0;
};
