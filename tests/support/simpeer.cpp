/*
 * Carries requests from TCP clients and a pseudo-terminal to one shared simulator and brings the
 * answers back. Each link has its own decoder, whose payloads go to onRequest(); there the hook is
 * tried first, then the scripts, then the simulator. While the simulator works on a request,
 * mAnswering names the link its output belongs to. All output passes writeTo(), which holds it
 * back during holdReplies() and otherwise writes to the socket or queues it for the terminal. The
 * terminal does not block, so flushPty() and readPty() share mPtyPending and switch the two
 * notifiers by its size.
 */
#include "simpeer.h"

#include "packet.h"
#include "virtualkelb.h"

#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace {

// Bytes for the pseudo-terminal that nobody reads yet are kept up to this
// much; a peer must not grow without bound because a test stopped reading.
constexpr qsizetype kPtyPendingMax = 1024 * 1024;
// Above this much unsent the peer reads no more requests, as a board whose
// answers cannot leave stops taking requests: a client sending faster than
// it reads is held, not answered in part.
constexpr qsizetype kPtyPendingHold = 64 * 1024;

// The lambda runs inside sendPacket(), so frame is complete when that returns.
QByteArray framePayload(const QByteArray &payload)
{
    Packet framer;
    QByteArray frame;
    QObject::connect(&framer, &Packet::dataToSend, [&frame](QByteArray &data) { frame = data; });
    framer.sendPacket(payload);
    return frame;
}

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// QByteArray::fromHex() skips characters it does not know, so a typing error would go unnoticed
// without the check here. Blanks may stand anywhere, "02 1" fails for its odd digit, and out is
// left alone on failure. An empty text is valid and gives no bytes.
bool parseHex(const QString &text, QByteArray &out)
{
    QString digits;
    for (const QChar c : text) {
        if (c.isSpace()) {
            continue;
        }
        if (!isHexDigit(c)) {
            return false;
        }
        digits.append(c);
    }
    if (digits.size() % 2 != 0) {
        return false;
    }
    out = QByteArray::fromHex(digits.toLatin1());
    return true;
}

} // namespace

SimPeer::SimPeer(QObject *parent)
    : QObject(parent)
    , mKelb(new VirtualKelb(this))
    , mServer(new QTcpServer(this))
{
    connect(mKelb, &VirtualKelb::dataToSend, this, [this](QByteArray data) {
        // Output made while a request is being processed goes to the link that asked; at other
        // times it goes to all of them.
        if (mAnswering) {
            writeTo(mAnswering, data);
            return;
        }
        for (Link *link : std::as_const(mLinks)) {
            writeTo(link, data);
        }
    });
    connect(mServer, &QTcpServer::newConnection, this, &SimPeer::onNewConnection);
}

SimPeer::~SimPeer()
{
    // Links are plain structs without a parent. Their decoders and sockets are children of this
    // object and go with it.
    qDeleteAll(mLinks);
    if (mPtyMaster >= 0) {
        ::close(mPtyMaster);
    }
    if (mPtySlave >= 0) {
        ::close(mPtySlave);
    }
}

bool SimPeer::listenTcp(quint16 port)
{
    return mServer->listen(QHostAddress::LocalHost, port);
}

quint16 SimPeer::tcpPort() const
{
    return mServer->serverPort();
}

bool SimPeer::openPty()
{
    // A second call keeps the open terminal and its name.
    if (mPtyMaster >= 0) {
        return true;
    }

    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        return false;
    }

    char name[256] = {};
    termios tio{};
    if (::ttyname_r(slave, name, sizeof(name)) != 0 || ::tcgetattr(slave, &tio) != 0) {
        ::close(master);
        ::close(slave);
        return false;
    }
    // Bytes pass unchanged: no echo, no line editing, no newline translation.
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);

    // The slave stays open here as well, so the terminal lives on between
    // clients instead of hanging up when one closes it.
    mPtyMaster = master;
    mPtySlave = slave;
    mPtyName = QString::fromLocal8Bit(name);

    // This link stands for the terminal itself and stays in mLinks whether or not a client has it
    // open, so openLinks() counts it from here on.
    mPtyLink = makeLink();
    mPtyLink->isPty = true;

    mPtyRead = new QSocketNotifier(master, QSocketNotifier::Read, this);
    connect(mPtyRead, &QSocketNotifier::activated, this, &SimPeer::readPty);
    mPtyWrite = new QSocketNotifier(master, QSocketNotifier::Write, this);
    // A terminal with room is ready for writing nearly all the time, so the notifier would fire
    // without end. flushPty() turns it on only while bytes are waiting.
    mPtyWrite->setEnabled(false);
    connect(mPtyWrite, &QSocketNotifier::activated, this, &SimPeer::flushPty);
    return true;
}

QString SimPeer::ptyName() const
{
    return mPtyName;
}

// Replies for a known prefix are added to those it has. An empty list still creates the entry, and
// that entry is what swallows the request.
void SimPeer::addScript(const QByteArray &prefix, const QList<Reply> &replies)
{
    mScripts[prefix].append(replies);
}

// "3A $1-3 FF" becomes the literal 3A, the range 1 to 3 and the literal FF; for the request 08 11
// 22 33, buildReply() makes 3A 11 22 FF of it. After a failure reply can hold the parts read so
// far, so use it only when true is returned.
bool SimPeer::parseReply(const QString &text, Reply &reply, QString *error)
{
    reply.clear();
    auto fail = [&](const QString &why) {
        if (error) {
            *error = why;
        }
        return false;
    };

    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype dollar = text.indexOf(QLatin1Char('$'), i);
        // Without a further "$" the length is -1, which takes the rest of the text.
        const QString hex = text.mid(i, dollar < 0 ? -1 : dollar - i);
        Part literal;
        if (!parseHex(hex, literal.literal)) {
            return fail(QStringLiteral("bad hex in reply: ") + hex);
        }
        if (!literal.literal.isEmpty()) {
            reply.append(literal);
        }
        if (dollar < 0) {
            break;
        }

        // "$a-b" or "$a-"
        qsizetype j = dollar + 1;
        qsizetype start = j;
        while (j < text.size() && text.at(j).isDigit()) {
            j++;
        }
        if (j == start || j >= text.size() || text.at(j) != QLatin1Char('-')) {
            return fail(QStringLiteral("bad range in reply: ") + text.mid(dollar));
        }
        Part range;
        range.from = text.mid(start, j - start).toInt();
        j++;
        start = j;
        // The end index takes every digit that follows directly. A literal after an open range
        // therefore needs a blank: "$1- 02" is the rest of the request and then 02, while "$1-02"
        // is a range ending at 2.
        while (j < text.size() && text.at(j).isDigit()) {
            j++;
        }
        range.to = j == start ? -1 : text.mid(start, j - start).toInt();
        if (range.to >= 0 && range.to < range.from) {
            return fail(QStringLiteral("empty range in reply: ") + text.mid(dollar, j - dollar));
        }
        reply.append(range);
        i = j;
    }
    return true;
}

// "2:0201" gives the prefix 02 and a reply of 02 01. For "2:" hasReply is false and reply is not
// touched, so the caller has to look at hasReply before using it.
bool SimPeer::parseScript(const QString &text, QByteArray &prefix, Reply &reply, bool &hasReply, QString *error)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // Also refuses a colon in first place, which would leave no key.
    if (colon <= 0) {
        if (error) {
            *error = QStringLiteral("expected ID:REPLY or xPREFIX:REPLY: ") + text;
        }
        return false;
    }

    const QString key = text.left(colon).trimmed();
    if (key.startsWith(QLatin1Char('x'))) {
        if (!parseHex(key.mid(1), prefix) || prefix.isEmpty()) {
            if (error) {
                *error = QStringLiteral("bad prefix: ") + key;
            }
            return false;
        }
    } else {
        bool ok = false;
        const int id = key.toInt(&ok);
        // The id has to fit the one byte that starts a payload.
        if (!ok || id < 0 || id > 255) {
            if (error) {
                *error = QStringLiteral("bad command id: ") + key;
            }
            return false;
        }
        prefix = QByteArray(1, char(id));
    }

    const QString body = text.mid(colon + 1).trimmed();
    hasReply = !body.isEmpty();
    return !hasReply || parseReply(body, reply, error);
}

// A negative from marks a literal. Ranges are cut to the request: with 4 bytes, "$2-9" gives bytes
// 2 and 3, and "$6-" gives nothing.
QByteArray SimPeer::buildReply(const Reply &reply, const QByteArray &request)
{
    QByteArray out;
    for (const Part &part : reply) {
        if (part.from < 0) {
            out.append(part.literal);
            continue;
        }
        const qsizetype end = part.to < 0 ? request.size() : qMin<qsizetype>(part.to, request.size());
        if (part.from < end) {
            out.append(request.mid(part.from, end - part.from));
        }
    }
    return out;
}

VirtualKelb *SimPeer::kelb() const
{
    return mKelb;
}

QList<QByteArray> SimPeer::received() const
{
    return mReceived;
}

// A decoder for each link keeps half a frame from one client apart from the bytes of another. It
// is a child of this object, so whoever removes a link has to delete its decoder too.
SimPeer::Link *SimPeer::makeLink()
{
    auto *link = new Link;
    link->decoder = new Packet(this);
    connect(link->decoder, &Packet::packetsReceived, this, [this, link](const QList<QByteArray> &payloads) {
        for (const QByteArray &payload : payloads) {
            onRequest(link, payload);
        }
    });
    mLinks.append(link);
    return link;
}

void SimPeer::onNewConnection()
{
    while (QTcpSocket *socket = mServer->nextPendingConnection()) {
        socket->setParent(this);
        // Small answers go out at once instead of being gathered into larger segments.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        Link *link = makeLink();
        link->socket = socket;

        connect(socket, &QTcpSocket::readyRead, this,
                [link, socket]() { link->decoder->processData(socket->readAll()); });
        connect(socket, &QTcpSocket::disconnected, this, [this, link, socket]() {
            mLinks.removeOne(link);
            // The client can go while its request is being answered; later output must not reach
            // the deleted link.
            if (mAnswering == link) {
                mAnswering = nullptr;
            }
            link->decoder->deleteLater();
            delete link;
            // The socket is still emitting this signal, so it can be deleted only once control is
            // back in the event loop.
            socket->deleteLater();

            bool tcpLeft = false;
            for (const Link *other : std::as_const(mLinks)) {
                // The terminal's link never leaves the list, so counting it would keep the reset
                // below from happening.
                tcpLeft = tcpLeft || !other->isPty;
            }
            // The last network client gone closes the simulated link.
            if (!tcpLeft) {
                mKelb->resetPacketState();
            }
        });
    }
}

void SimPeer::onRequest(Link *link, const QByteArray &payload)
{
    // Recorded and announced before an answer is chosen, so a slot connected directly to the
    // signal can still add the script that answers this request.
    mReceived.append(payload);
    emit requestReceived(payload);

    QList<QByteArray> hooked;
    // Replies filled in by a hook that returns false are discarded.
    if (mHook && mHook(payload, hooked)) {
        for (const QByteArray &bytes : std::as_const(hooked)) {
            writeTo(link, framePayload(bytes));
        }
        return;
    }

    const QList<Reply> *script = nullptr;
    qsizetype longest = 0;
    for (auto it = mScripts.constBegin(); it != mScripts.constEnd(); ++it) {
        // The hash has no order, so all prefixes are compared. With 22 and 22 05 both present, the
        // request 22 05 04 takes the second. An empty prefix never wins, because longest starts at
        // 0.
        if (it.key().size() > longest && payload.startsWith(it.key())) {
            longest = it.key().size();
            script = &it.value();
        }
    }

    if (script) {
        for (const Reply &reply : *script) {
            const QByteArray bytes = buildReply(reply, payload);
            // A template of ranges beyond the end of a short request yields nothing, and then no
            // frame is sent.
            if (!bytes.isEmpty()) {
                writeTo(link, framePayload(bytes));
            }
        }
        return;
    }

    mAnswering = link;
    mKelb->processData(framePayload(payload));
    mAnswering = nullptr;
}

void SimPeer::holdReplies(int ms)
{
    mHoldUntil = QDeadlineTimer(ms);
    QTimer::singleShot(ms, Qt::PreciseTimer, this, [this]() {
        // A default deadline counts as expired. It has to be set before the loop, or writeTo()
        // could put the frames back into mHeld.
        mHoldUntil = QDeadlineTimer();
        const QList<QPair<Link *, QByteArray>> held = std::exchange(mHeld, {});
        for (const auto &[link, frame] : held) {
            // A link that went meanwhile takes its answers with it.
            if (mLinks.contains(link)) {
                writeTo(link, frame);
            }
        }
    });
}

void SimPeer::writeTo(Link *link, const QByteArray &frame)
{
    if (!mHoldUntil.hasExpired()) {
        mHeld.append({link, frame});
        return;
    }
    if (link->isPty) {
        writePty(frame);
    } else if (link->socket && link->socket->state() == QAbstractSocket::ConnectedState) {
        link->socket->write(frame);
    }
}

void SimPeer::writePty(const QByteArray &frame)
{
    // A frame that does not fit is dropped whole, so the client never sees one cut in the middle.
    if (mPtyPending.size() + frame.size() > kPtyPendingMax) {
        return;
    }
    mPtyPending.append(frame);
    flushPty();
}

// Writes until the queue is empty or the terminal takes no more; a partial write removes just the
// bytes that went out. What is left waits for the write notifier, which calls this again. Reading
// resumes here as soon as the queue is below kPtyPendingHold.
void SimPeer::flushPty()
{
    while (!mPtyPending.isEmpty()) {
        const ssize_t n = ::write(mPtyMaster, mPtyPending.constData(), size_t(mPtyPending.size()));
        if (n > 0) {
            mPtyPending.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        break;
    }
    mPtyWrite->setEnabled(!mPtyPending.isEmpty());
    mPtyRead->setEnabled(mPtyPending.size() < kPtyPendingHold);
}

void SimPeer::readPty()
{
    char buf[4096];
    // Tested on each round, because the requests just decoded may have queued answers of their
    // own.
    while (mPtyPending.size() < kPtyPendingHold) {
        const ssize_t n = ::read(mPtyMaster, buf, sizeof(buf));
        if (n > 0) {
            mPtyLink->decoder->processData(QByteArray(buf, qsizetype(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        break;
    }
    // Requests left unread stay in the terminal, and the notifier fires for them once flushPty()
    // turns it on again.
    mPtyRead->setEnabled(mPtyPending.size() < kPtyPendingHold);
}
