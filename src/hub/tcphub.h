#pragma once

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include "refusallog.h"

class AcceptGuard;
class QHostAddress;
class QTcpServer;
class QTcpSocket;
class QTimer;

// One board logged in to the hub, with the tool attached to it if any.
struct HubConn
{
    QString password;
    QPointer<QTcpSocket> board;
    QPointer<QTcpSocket> tool;
    bool leaving = false;
};

// The plain TCP hub: boards log in with a UUID and a password, tools attach
// to them with the same pair, and the hub then copies bytes both ways without
// looking at them. Login lines are read as they arrive (no nested event
// loop), at most 256 bytes each, within a cap on connections in all and per
// address; when connections run short, registered ones that have been
// silent for the idle limit make room.
class TcpHub : public QObject
{
    Q_OBJECT

public:
    static constexpr int kLoginTimeoutMs = 5000;
    static constexpr int kMaxLoginLine = 256;
    static constexpr int kMaxConnections = 2048;
    static constexpr int kMaxPendingPerAddress = 32;
    // Boards and tools logged in from one address at once.
    static constexpr int kMaxRegisteredPerAddress = 32;
    // A board or tool that has exchanged no byte for this long is closed
    // once the hub holds more than kIdleReclaimAbove connections; a board
    // waiting quietly for its tool keeps its place while there is room.
    static constexpr int kIdleLimitMs = 15 * 60 * 1000;
    static constexpr int kIdleReclaimAbove = kMaxConnections / 2;
    // Places kept for boards that have logged in before with the password
    // they give: unknown boards are refused once the rest is taken, so that
    // logins from many addresses cannot keep every place.
    static constexpr int kKeptForKnown = kMaxConnections / 4;
    // Boards remembered as known; past that no more are added.
    static constexpr int kMaxKnown = 4096;
    // Bytes held per socket while the other end cannot take them; beyond
    // that the sender is held back by TCP itself.
    static constexpr qint64 kSocketBuffer = 256 * 1024;

    explicit TcpHub(QObject *parent = nullptr);
    ~TcpHub() override;

    Q_INVOKABLE bool start(int port);
    // As start, on one address only; port 0 lets the system pick a free one.
    bool start(const QHostAddress &address, int port);
    // The port listened on, 0 while not listening.
    quint16 serverPort() const;
    // For tests: a shorter idle limit, and the number of connections above
    // which idle ones are closed.
    void setIdleLimit(int idleMs, int reclaimAbove);
    // For tests: how many boards and tools may be logged in before only
    // known boards are taken.
    void setOpenPlaces(int places) { mOpenPlaces = places; }
    Q_INVOKABLE static bool ping(QString server, int port, QString uuid);

    int connectionCount() const { return mConnections; }
    const AcceptGuard *acceptGuard() const { return mGuard; }

private slots:
    void newTcpHubConnection();

private:
    struct PendingLogin
    {
        QByteArray line;
        QTimer *timer = nullptr;
        QString address;
    };

    void readLogin(QTcpSocket *socket);
    void handleLogin(QTcpSocket *socket, const QByteArray &line);
    void loginBoard(QTcpSocket *socket, const QString &uuid, const QString &password);
    void loginTool(QTcpSocket *socket, const QString &uuid, const QString &password);
    void boardLeft(HubConn *conn, const QString &uuid);
    void forward(QTcpSocket *from, QTcpSocket *to);
    void refuse(QTcpSocket *socket, const QString &why = QString());
    void endPending(QTcpSocket *socket);
    void track(QTcpSocket *socket);
    void countWhileAlive(QTcpSocket *socket);
    // Counts socket against its address while it lives, and closes it when
    // it stays silent for the idle limit while connections run short.
    bool holdRegistered(QTcpSocket *socket, const QString &uuid, QTcpSocket *replaced);
    void closeIdle(QTcpSocket *socket, QTimer *idle, const QString &uuid);

    QTcpServer *mServer;
    QHash<QString, HubConn *> mBoards;
    QHash<QTcpSocket *, PendingLogin> mPending;
    QHash<QString, int> mPendingPerAddress;
    QHash<QString, int> mRegisteredPerAddress;
    int mConnections = 0;
    int mIdleLimitMs = kIdleLimitMs;
    int mIdleReclaimAbove = kIdleReclaimAbove;
    int mOpenPlaces = kMaxConnections - kKeptForKnown;
    int mRegistered = 0;
    // UUID to a hash of the password it logged in with.
    QHash<QString, QByteArray> mKnown;
    AcceptGuard *mGuard;
    RefusalLog mRefusals;
};
