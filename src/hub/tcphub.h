#pragma once

#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <functional>

#include "framewatch.h"
#include "knownboards.h"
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
    // The frames each end has sent through.
    FrameWatch boardFrames;
    FrameWatch toolFrames;
    // Proved itself real before with this password, or during this visit:
    // its tool may take one of the places kept for known boards.
    bool known = false;
    bool leaving = false;
    // Whole frames have passed from the tool and from the board since the
    // tool came: a real board answering a tool that has its password.
    bool toolSpoke = false;
    bool boardSpoke = false;
    // The tool attached now has been recorded as proving the board.
    bool toolProved = false;
    qint64 movedFromTool = 0;
    qint64 movedFromBoard = 0;
    // How much each way moved in the hub's last pace windows.
    struct Pace
    {
        qint64 windowStartMs = -1;
        qint64 windowBytes = 0;
        qint64 lastWindowBytes = 0;
        qint64 readBuffer = 0;
        // Inside this way's forward (a write's own bytesWritten calls
        // again), and a turn already asked for what its socket still holds.
        bool forwarding = false;
        bool turnAsked = false;
        // The turn of the event loop in which it last moved a slice.
        quint64 turn = 0;
    };
    Pace toolPace;
    Pace boardPace;
    // When each way last passed a whole frame the watch saw, -1 before any;
    // when the pair last did something (a login, a whole frame) by the hub's
    // clock; and whether bytes went by unwatched since.
    qint64 toolFrameMs = -1;
    qint64 boardFrameMs = -1;
    qint64 activeMs = 0;
    bool unwatched = false;
    QString uuid;
    QByteArray passwordHash;
    QString address;
    QString prefix;
};

// The plain TCP hub: boards log in with a UUID and a password, tools attach
// to them with the same pair, and the hub then copies bytes both ways without
// looking at them. Login lines are read as they arrive (no nested event
// loop), at most 256 bytes each, within a cap on connections in all and per
// address; when connections or open places run short, what gives way to a
// newcomer comes from the network prefix holding the most connections (a
// login under way first), and registered pairs that have passed no whole
// frame for the idle limit make room.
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
    // A board or tool whose pair has passed no whole frame either way for
    // this long is closed once the hub holds more than kIdleReclaimAbove
    // connections; a board waiting quietly for its tool keeps its place
    // while there is room. Stray bytes count for nothing, so that a byte now
    // and then cannot keep a place.
    static constexpr int kIdleLimitMs = 15 * 60 * 1000;
    static constexpr int kIdleReclaimAbove = kMaxConnections / 2;
    // A way that passed a whole frame less than this share of the idle limit
    // ago is busy, and its bytes go by unwatched until then: a busy pair
    // then pays for the watch once in a while, not for every byte. A pair
    // whose idle limit runs out with bytes gone by unwatched since the last
    // frame is watched for one such share more before it counts as idle.
    // Idle pairs are looked for as often, and at least every second.
    static constexpr int kUnwatchedShare = 8;
    // Places kept for boards that have proved themselves real before with
    // the password they give: unknown boards are refused once the rest is
    // taken, so that logins from many addresses cannot keep every place.
    static constexpr int kKeptForKnown = kMaxConnections / 4;
    // A board proves itself by passing whole frames both ways with a tool
    // that gave its password, or by staying logged in this long. A login
    // alone proves nothing, as anyone can make up a name and a password;
    // what a flood earns by staying is bounded per address and per network
    // by the known list.
    static constexpr int kKnownAfterMs = 30 * 60 * 1000;
    // What one end of a pair moves in one turn of the event loop, as a
    // plain relay does: its socket takes at most this much from the kernel
    // at a time, and it moves it on once the other end has sent the last
    // slice. Every ready end so gets one slice a turn, whatever the others
    // send, and what waits beyond is held back by TCP itself. Four times a
    // plain relay's 64 KiB reads, as the hub's own work for each slice (the
    // socket's buffering, the frame watch) would otherwise leave a pair
    // beside one sending flat out less than such a relay gives it.
    static constexpr qint64 kSliceBytes = 256 * 1024;
    // A way that moved less than kExchangeBytes in its last pace window and
    // in this one is a small exchange (a tool asking, a board answering):
    // while one is under way, every other way moves kExchangeSliceBytes a
    // turn rather than a whole slice, so that the exchange's bytes wait for
    // no more of a neighbour's work than a plain relay's read. Bulk pairs
    // beside bulk pairs keep the whole slice.
    static constexpr qint64 kPaceWindowMs = 20;
    static constexpr qint64 kExchangeBytes = 16 * 1024;
    static constexpr qint64 kExchangeSliceBytes = 32 * 1024;

    explicit TcpHub(QObject *parent = nullptr);
    ~TcpHub() override;

    Q_INVOKABLE bool start(int port);
    // As start, on one address only; port 0 lets the system pick a free one.
    bool start(const QHostAddress &address, int port);
    // The port listened on, 0 while not listening.
    quint16 serverPort() const;
    // For tests: a shorter idle limit, the number of connections above
    // which idle ones are closed, and the time a frame's bytes may take.
    void setIdleLimit(int idleMs, int reclaimAbove, int frameSpanMs = int(FrameWatch::kDefaultSpanMs));
    // For tests: the clock, in ms, by which pairs fall idle and frames are
    // timed, and a look for idle pairs now rather than at the next tick.
    void setClock(const std::function<qint64()> &clock) { mNow = clock; }
    void closeIdlePairs();
    // For tests: fewer places in all.
    void setMaxConnections(int places) { mMaxConnections = places; }
    // For tests: how many boards and tools may be logged in before only
    // known boards are taken.
    void setOpenPlaces(int places) { mOpenPlaces = places; }
    // For tests: a shorter stay that proves a board.
    void setKnownAfter(int ms) { mKnownAfterMs = ms; }
    // For tests: the clock by which known boards age.
    void setKnownClock(const std::function<qint64()> &clock) { mKnown.setClock(clock); }
    int knownCount() const { return mKnown.size(); }
    // For tests: whether the board is known with this password.
    bool knows(const QString &uuid, const QString &password) const;
    Q_INVOKABLE static bool ping(QString server, int port, QString uuid);

    int connectionCount() const { return mConnections; }
    // Boards and tools logged in.
    int loggedInCount() const { return mRegistered; }
    const AcceptGuard *acceptGuard() const { return mGuard; }
    // For tests: connections and networks in the tables that choose what
    // gives way to a newcomer.
    int trackedConnections() const { return int(mHeld.size()); }
    int trackedNetworks() const { return int(mByPrefix.size()); }
    // For tests: bytes moved so far from the tool (or the board) of the
    // board logged in as uuid, 0 without one.
    qint64 bytesMoved(const QString &uuid, bool fromTool) const;
    // For tests: what a way of the board logged in as uuid may move in its
    // next turn.
    qint64 sliceFor(const QString &uuid, bool fromTool) const;

private slots:
    void newTcpHubConnection();

private:
    struct PendingLogin
    {
        QByteArray line;
        QTimer *timer = nullptr;
        QString address;
        quint64 order = 0;
    };

    void readLogin(QTcpSocket *socket);
    void handleLogin(QTcpSocket *socket, const QByteArray &line);
    void loginBoard(QTcpSocket *socket, const QString &uuid, const QString &password);
    void loginTool(QTcpSocket *socket, const QString &uuid, const QString &password);
    void boardLeft(HubConn *conn, const QString &uuid);
    void forward(HubConn *conn, bool fromTool);
    // Counts bytes a way moved at into its pace; true when it is a small
    // exchange.
    bool paced(HubConn::Pace &pace, qint64 bytes, qint64 at);
    qint64 slice(const HubConn::Pace &pace, qint64 at) const;
    // Has forward look at the way again in a later turn.
    void askTurn(HubConn *conn, bool fromTool);
    void refuse(QTcpSocket *socket, const QString &why = QString());
    void endPending(QTcpSocket *socket);
    // Makes room for newcomer, a connection that needs one (registered: a
    // place among the logged in): from the network prefix holding the most
    // connections, if it
    // holds more than the newcomer's, its login waiting longest for its line
    // (unless registered) or else its newest login gives way. Failing that
    // and unless registered, the login waiting longest among prefixes
    // holding at least as many as the newcomer's. False when nothing may.
    bool makeRoom(QTcpSocket *newcomer, bool registered);
    void evict(QTcpSocket *socket);
    void untrack(QTcpSocket *socket);
    void track(QTcpSocket *socket);
    void countWhileAlive(QTcpSocket *socket);
    // Counts socket against its address while it lives; false when the
    // address holds its most logins.
    bool holdRegistered(QTcpSocket *socket, QTcpSocket *replaced);
    qint64 now() const { return mNow ? mNow() : mClock.elapsed(); }
    // Remembers the board as real; with the tool that proved it, when one
    // did.
    void proved(HubConn *conn, bool byTool = false);

    QTcpServer *mServer;
    QHash<QString, HubConn *> mBoards;
    QHash<QTcpSocket *, PendingLogin> mPending;
    // Logins under way by the order they came in.
    QMap<quint64, QTcpSocket *> mPendingOrder;
    quint64 mNextOrder = 0;
    QHash<QString, int> mPendingPerAddress;
    // Every connection held, by its network prefix and the order it came in.
    struct Held
    {
        QString prefix;
        quint64 order = 0;
    };
    QHash<QTcpSocket *, Held> mHeld;
    QHash<QString, QMap<quint64, QTcpSocket *>> mByPrefix;
    quint64 mNextHeld = 0;
    QHash<QString, int> mRegisteredPerAddress;
    int mConnections = 0;
    int mMaxConnections = kMaxConnections;
    int mIdleLimitMs = kIdleLimitMs;
    int mIdleReclaimAbove = kIdleReclaimAbove;
    int mFrameSpanMs = int(FrameWatch::kDefaultSpanMs);
    QElapsedTimer mClock;
    std::function<qint64()> mNow;
    QTimer *mIdleTimer;
    int mOpenPlaces = kMaxConnections - kKeptForKnown;
    // Until when, by the hub's clock, a small exchange was under way.
    qint64 mExchangeUntilMs = -1;
    // Turns of the event loop, counted as the loop wakes.
    quint64 mTurn = 1;
    int mRegistered = 0;
    int mKnownAfterMs = kKnownAfterMs;
    KnownBoards mKnown;
    AcceptGuard *mGuard;
    RefusalLog mRefusals;
};
