#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QSet>

#include "refusallog.h"

class AcceptGuard;
class QHostAddress;
class QTcpServer;
class QTcpSocket;
class QTimer;

// One connection held by the relay.
struct RelayConn : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    QTcpSocket *socket = nullptr;
    RelayConn *partner = nullptr;
    QByteArray token;
    QByteArray side;
    bool paired = false;
    QByteArray line;
    // The peer's address as the per-address cap counts it.
    QString address;
};

// The rendezvous relay: joins two connections that name the same token in
// their handshake line ("please relay <token> for side <side>") and then
// copies bytes between them. It reads nothing of what it carries and holds
// its resources within fixed bounds: connections in all and per address,
// admissions per address within a sliding window, handshake length and time;
// a connection parked too long without a partner is dropped, and when the
// relay is full the connection that has waited longest for its handshake
// line makes room for a newcomer.
class TcpRelay : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxHandshakeLine = 256;
    static constexpr int kMaxRateAddresses = 4096;
    static constexpr qint64 kReadBuffer = 65536;
    // A connection parked this long without a partner is dropped, however
    // much room the relay has: otherwise a few hosts keep every place for
    // good. A board waiting for its tool parks again.
    static constexpr int kParkDeadlineMs = 15 * 60 * 1000;

    explicit TcpRelay(QObject *parent = nullptr);
    ~TcpRelay() override;

    Q_INVOKABLE bool start(int port);
    // As start, on one address only; port 0 lets the system pick a free one.
    bool start(const QHostAddress &address, int port);
    // The port listened on, 0 while not listening.
    quint16 serverPort() const;

    const int maxConnections;
    const int maxPerAddress;
    const int handshakeDeadlineMs;
    const int rateLimitCount;
    const int rateLimitWindowMs;

    int connectionCount() const { return int(mConnections.size()); }
    const AcceptGuard *acceptGuard() const { return mGuard; }
    // For tests: a shorter park deadline, and the number of connections
    // above which parked ones past it are dropped.
    void setParkDeadline(int parkMs);
    // For tests: a shorter handshake deadline, and fewer connections in all.
    void setHandshakeDeadline(int ms) { mHandshakeDeadlineMs = ms; }
    void setMaxConnections(int count) { mMaxConnections = count; }

private slots:
    void newRelayConnection();

private:
    bool admit(const QHostAddress &address, QString *why = nullptr);
    void parkExpired(RelayConn *conn, QTimer *park);
    int connectionsFrom(const QHostAddress &address) const;
    void pumpConnection(RelayConn *conn);
    void handleHandshake(RelayConn *conn);
    void pairConnections(RelayConn *waiting, RelayConn *arriving);
    void drop(RelayConn *conn, const char *reason);
    void handshakeEnded(RelayConn *conn);
    void evictRateEntries(qint64 now);

    QTcpServer *mServer;
    QSet<RelayConn *> mConnections;
    QHash<QByteArray, QList<RelayConn *>> mWaiting;
    // Connections held per normalised peer address, so that admission costs
    // the same however many the relay holds.
    QHash<QString, int> mPerAddress;
    // Admission times per normalised address, in milliseconds of a
    // monotonic clock, oldest first.
    QHash<QString, QList<qint64>> mRates;
    QElapsedTimer mClock;
    int mParkDeadlineMs = kParkDeadlineMs;
    int mHandshakeDeadlineMs;
    int mMaxConnections;
    // Connections that have not delivered a valid handshake line, by the
    // order they came in: when the relay is full, the oldest gives way.
    QMap<quint64, RelayConn *> mHandshaking;
    QHash<RelayConn *, quint64> mHandshakeOrder;
    quint64 mNextOrder = 0;

    AcceptGuard *mGuard;
    RefusalLog mRefusals;
    RefusalLog mDropLog;
};
