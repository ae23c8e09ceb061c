#pragma once

#include "cameralink.h"

class QTcpSocket;

// A plain TCP link to a camera board on the local network.
class CameraTcpLink : public CameraLink
{
    Q_OBJECT

public:
    CameraTcpLink(const QString &host, int port, QObject *parent = nullptr);
    ~CameraTcpLink() override;

    void open() override;
    void close() override;
    bool isOpen() const override { return mIsUp; }
    void send(const QByteArray &bytes) override;

private:
    void reportClosed(const QString &why);

    QString mHost;
    quint16 mPort = 0;
    QTcpSocket *mSocket = nullptr;
    bool mIsUp = false;
    // Starts true so that nothing is reported before open.
    bool mCloseReported = true;
    bool mInOpen = false;
};
