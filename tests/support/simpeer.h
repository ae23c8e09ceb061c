#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPair>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <functional>

class Packet;
class QSocketNotifier;
class QTcpServer;
class QTcpSocket;
class VirtualKelb;

// The simulated controller served to other processes for end-to-end tests:
// on a loopback TCP port and on a pseudo-terminal, both framed with the
// project's own Packet, as a board on a network bridge or a USB port would be.
//
// Requests are unframed per link. A request that matches a script is answered
// by the script and never reaches the simulator; every other request goes to
// the simulator, whose replies go back to the link that asked. Output the
// simulator makes on its own (the position stream) goes to every link.
//
// A script matches a prefix of the request payload (the command id, or more
// bytes, e.g. a CAN-forwarded request 22 05 ...); the longest matching prefix
// wins. Its replies are templates: literal bytes and ranges of the request
// payload, so an answer can echo an offset. An empty reply list swallows the
// request.
//
//     SimPeer peer;
//     peer.addScript(QByteArray(1, 2), {SimPeer::parseReply("0201")});
//     QVERIFY(peer.listenTcp());
class SimPeer : public QObject
{
    Q_OBJECT

public:
    // One part of a reply template: literal bytes, or the request bytes from
    // index `from` (command id at 0) up to but not including `to` (-1: the
    // end). Bytes the request does not have are left out.
    struct Part
    {
        QByteArray literal;
        int from = -1;
        int to = -1;
    };
    using Reply = QList<Part>;

    explicit SimPeer(QObject *parent = nullptr);
    ~SimPeer() override;

    // Listens on 127.0.0.1; port 0 lets the system choose.
    bool listenTcp(quint16 port = 0);
    quint16 tcpPort() const;
    // Opens a pseudo-terminal in raw mode; ptyName() is the path a client
    // opens as its serial port.
    bool openPty();
    QString ptyName() const;

    void addScript(const QByteArray &prefix, const QList<Reply> &replies);
    // Answers requests in code before any script: true when it took the
    // request, with the reply payloads (possibly none) to send back.
    using RequestHook = std::function<bool(const QByteArray &payload, QList<QByteArray> &replies)>;
    void setRequestHook(RequestHook hook) { mHook = std::move(hook); }
    // "HEX", with "$a-b" (request bytes a to b-1) and "$a-" (from a to the
    // end) anywhere in it; blanks are ignored. False on anything else.
    static bool parseReply(const QString &text, Reply &reply, QString *error = nullptr);
    // "ID:REPLY" with a decimal command id, or "xHEXPREFIX:REPLY"; an empty
    // REPLY swallows the request.
    static bool parseScript(const QString &text, QByteArray &prefix, Reply &reply, bool &hasReply,
                            QString *error = nullptr);
    static QByteArray buildReply(const Reply &reply, const QByteArray &request);

    // Holds every answer for ms from now and then sends what was held, in
    // order: a board, or a link, that is slow to answer.
    void holdReplies(int ms);
    // Whether replies are still being held back, or not yet sent on.
    bool holdingReplies() const { return !mHoldUntil.hasExpired() || !mHeld.isEmpty(); }

    VirtualKelb *kelb() const;
    // Every request payload received so far, from all links.
    QList<QByteArray> received() const;
    // The links a client holds open to the board now.
    int openLinks() const { return int(mLinks.size()); }

signals:
    void requestReceived(const QByteArray &payload);

private:
    // One connected link: its own decoder and where its bytes go back to.
    struct Link
    {
        Packet *decoder = nullptr;
        QPointer<QTcpSocket> socket;
        bool isPty = false;
    };

    void onNewConnection();
    void onRequest(Link *link, const QByteArray &payload);
    void writeTo(Link *link, const QByteArray &frame);
    void writePty(const QByteArray &frame);
    void flushPty();
    void readPty();
    Link *makeLink();

    VirtualKelb *mKelb = nullptr;
    Packet *mFramer = nullptr;
    QTcpServer *mServer = nullptr;
    QList<Link *> mLinks;
    Link *mPtyLink = nullptr;
    Link *mAnswering = nullptr;
    QHash<QByteArray, QList<Reply>> mScripts;
    QList<QByteArray> mReceived;
    RequestHook mHook;
    QDeadlineTimer mHoldUntil;
    QList<QPair<Link *, QByteArray>> mHeld;

    int mPtyMaster = -1;
    int mPtySlave = -1;
    QString mPtyName;
    QSocketNotifier *mPtyRead = nullptr;
    QSocketNotifier *mPtyWrite = nullptr;
    QByteArray mPtyPending;
};
