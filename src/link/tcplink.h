#pragma once

#include "connectadvice.h"
#include "link.h"

#include <QtNetwork/QHostAddress>

class QTcpSocket;

// A TCP connection to a controller behind a network bridge or a hub; it
// counts as open from the socket's connect to its disconnect, and its input
// is drained, by readyRead and by the owner's timer.
class TcpLink : public Link
{
    Q_OBJECT

public:
    explicit TcpLink(QObject *parent = nullptr);

    // Drops any connection made or being made and starts a new one;
    // description is the server text the link is named by.
    void open(const QHostAddress &host, int port, const QString &description);

    bool isOpen() const override;
    bool isOpening() const override;
    void write(const QByteArray &data) override;
    void drain() override;
    void pullWaiting() override;
    qint64 bytesToWrite() const override;
    void close() override;
    QString description() const override;
    // What the last failure was, for the advice that follows it.
    ConnectAdvice::Cause failure() const { return mFailure; }
    // A network path stalls for a lost segment's resend.
    int frameGapMs() const override { return 800; }

    static constexpr qint64 kKernelSendBuffer = 64 * 1024;

private:
    QTcpSocket *mSocket = nullptr;
    bool mConnected = false;
    bool mClosing = false;
    // Counts opens and closes, so a failure told later belongs to its own.
    int mAttempt = 0;
    QString mDescription;
    ConnectAdvice::Cause mFailure = ConnectAdvice::Cause::None;
};
