#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>

class Packet;
class QSocketNotifier;
class QTcpServer;
class QTcpSocket;

// A scripted controller on loopback TCP for tests. It listens on 127.0.0.1
// (port chosen by the OS), and on a pseudo-terminal when asked, as a board on
// a USB port would be; it unframes requests with the project's own Packet,
// records every request payload and answers each command id the way the test
// scripted it: fixed replies, replies computed from the request, delays,
// silence, frames written in pieces, corrupt frames or raw bytes.
//
// Scripts are keyed by the first byte of the request payload. A CAN-forwarded
// request (34, CAN id, wrapped payload) is therefore keyed by 34. An id without
// a script goes to the default handler, which stays silent unless set.
//
// Replies leave one after another in the order they were produced. A reply's
// delay counts from the moment the reply before it has been written (or from
// the request when nothing is queued), so a delayed reply also holds back
// the ones behind it. A reply goes to the connection whose request produced
// it; `send` writes to every connection.
//
//     FakeBoard board;
//     QVERIFY(board.listen());
//     board.setReply(COMM_FILE_MKDIR, QByteArray::fromHex("8f01"));
//     board.setHandler(COMM_FILE_READ, [](const QByteArray &req) {
//         return QList<FakeBoard::Reply>{FakeBoard::Reply::chunked(answerFor(req), 3)};
//     });
//     board.setSilent(COMM_FILE_LIST);
class FakeBoard : public QObject
{
    Q_OBJECT

public:
    // One answer to a request. Build it with the named constructors below or
    // as an aggregate.
    struct Reply
    {
        QByteArray bytes;     // the payload, framed on the way out, or raw bytes
        int delayMs = 0;      // pause before writing it
        int chunkSize = 0;    // above 0: the wire bytes go out in pieces of this size
        int chunkGapMs = 20;  // pause between pieces, so they arrive in separate reads
        bool corrupt = false; // framed with a broken CRC, which a receiver must drop,
                              // and followed by the zero bytes the framer needs to
                              // resynchronise before the next frame
        bool raw = false;     // written exactly as given, without framing

        static Reply payload(const QByteArray &payload, int delayMs = 0);
        static Reply chunked(const QByteArray &payload, int chunkSize, int chunkGapMs = 20);
        static Reply corrupted(const QByteArray &payload);
        static Reply rawBytes(const QByteArray &bytes);
    };

    // Computes the replies to one request from its whole payload (id
    // included); an empty list means silence.
    using Handler = std::function<QList<Reply>(const QByteArray &request)>;

    explicit FakeBoard(QObject *parent = nullptr);
    ~FakeBoard() override;

    // Starts listening on 127.0.0.1 with a port the OS chooses.
    bool listen();
    quint16 port() const;
    int clientCount() const;
    // Closes every connection from the board's side.
    void disconnectClients();

    // Opens a pseudo-terminal in raw mode; ptyName() is the path a client
    // opens as its serial port. Its requests are scripted like the TCP ones,
    // and its replies go back to it.
    bool openPty();
    QString ptyName() const;
    // Closes the terminal, as a board pulled from its USB port; a later
    // openPty makes a new one.
    void closePty();

    // Scripts, each replacing the previous script of that id.
    void setReply(int id, const QByteArray &payload);
    void setReply(int id, const Reply &reply);
    void setReplies(int id, const QList<Reply> &replies);
    void setHandler(int id, Handler handler);
    void setSilent(int id);
    void setDefaultHandler(Handler handler);
    // The script that answers id (the default handler when it has none), so a
    // test can route unwrapped CAN-forwarded requests to it.
    Handler handler(int id) const;
    void clearScripts();

    // Unsolicited output to every connection, through the same ordered queue.
    void send(const Reply &reply);
    void sendPayload(const QByteArray &payload);

    // Every request payload received so far, in arrival order.
    QList<QByteArray> received() const;
    QList<QByteArray> received(int id) const;
    int receivedCount(int id) const;
    void clearReceived();
    // Runs the event loop until at least count requests have arrived in all;
    // false when timeoutMs passes first.
    bool waitForReceived(int count, int timeoutMs = 5000);

    // The wire form of a payload as the project's framer builds it; empty for
    // a payload the framer refuses (empty or above its size limit).
    static QByteArray frame(const QByteArray &payload);

signals:
    void clientConnected();
    void requestReceived(const QByteArray &payload);

private:
    struct Outgoing
    {
        QPointer<QTcpSocket> socket;
        bool toPty = false;
        bool toAll = false;
        QByteArray wire;
        int delayMs = 0;
        int chunkSize = 0;
        int chunkGapMs = 0;
    };

    void onNewConnection();
    void onRequest(QTcpSocket *socket, const QByteArray &payload, bool fromPty = false);
    void enqueue(QTcpSocket *socket, const Reply &reply, bool toPty = false);
    void readPty();
    void flushPty();
    void startNext();
    void writePiece(int from);
    void writeWire(const Outgoing &out, const QByteArray &bytes);
    static QByteArray corruptWire(const QByteArray &wire);

    QTcpServer *mServer = nullptr;
    QList<QPointer<QTcpSocket>> mClients;
    QHash<int, Handler> mHandlers;
    Handler mDefaultHandler;
    QList<QByteArray> mReceived;
    QList<Outgoing> mQueue;
    bool mSending = false;

    int mPtyMaster = -1;
    int mPtySlave = -1;
    QString mPtyName;
    Packet *mPtyDecoder = nullptr;
    QSocketNotifier *mPtyRead = nullptr;
    QSocketNotifier *mPtyWrite = nullptr;
    QByteArray mPtyPending;
};
