#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPair>
#include <QtCore/QPointer>
#include <QtNetwork/QTcpServer>

#include <functional>

class QTcpSocket;

// Loopback TCP between the tool and a board that decides, reply by reply,
// what of the board's side reaches the tool: each reply passes whole, is
// dropped, goes with a spoilt checksum, or is held until release(). What the
// tool sends passes as it is.
//
//     ReplyProxy proxy(peer.tcpPort());
//     proxy.setJudge([](const QByteArray &payload) {
//         return quint8(payload.at(0)) == COMM_SET_MCCONF ? ReplyProxy::Drop : ReplyProxy::Pass;
//     });
//     QVERIFY(proxy.listen());
class ReplyProxy : public QObject
{
    Q_OBJECT

public:
    enum Action {
        Pass,
        Drop,
        Garble,
        Hold
    };
    using Judge = std::function<Action(const QByteArray &payload)>;

    explicit ReplyProxy(quint16 boardPort, QObject *parent = nullptr);

    bool listen() { return mServer.listen(QHostAddress::LocalHost, 0); }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(mServer.serverPort()); }
    void setJudge(Judge judge) { mJudge = std::move(judge); }

    // Sends what is held, in order, and lets every later reply pass.
    void release();
    int held() const { return int(mHeld.size()); }
    // Every byte release() sent is at the tool's side of the connection
    // (the kernel holds none of it unacknowledged).
    bool releasedArrived() const;

signals:
    // A reply was held: the first of those that wait for release().
    void replyHeld(const QByteArray &payload);

private:
    void onConnection();

    QTcpServer mServer;
    quint16 mBoardPort;
    Judge mJudge;
    bool mReleased = false;
    QList<QPair<QPointer<QTcpSocket>, QByteArray>> mHeld;
    QList<QPointer<QTcpSocket>> mReleasedTo;
};
