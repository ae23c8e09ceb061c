#include "fakeboard.h"

#include "packet.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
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

namespace {

// Replies for a terminal that nobody reads are kept up to this much.
constexpr qsizetype kFakeBoardPtyPendingMax = 4 * 1024 * 1024;

}

FakeBoard::Reply FakeBoard::Reply::payload(const QByteArray &payload, int delayMs)
{
    Reply r;
    r.bytes = payload;
    r.delayMs = delayMs;
    return r;
}

FakeBoard::Reply FakeBoard::Reply::chunked(const QByteArray &payload, int chunkSize, int chunkGapMs)
{
    Reply r;
    r.bytes = payload;
    r.chunkSize = chunkSize;
    r.chunkGapMs = chunkGapMs;
    return r;
}

FakeBoard::Reply FakeBoard::Reply::corrupted(const QByteArray &payload)
{
    Reply r;
    r.bytes = payload;
    r.corrupt = true;
    return r;
}

FakeBoard::Reply FakeBoard::Reply::rawBytes(const QByteArray &bytes)
{
    Reply r;
    r.bytes = bytes;
    r.raw = true;
    return r;
}

FakeBoard::FakeBoard(QObject *parent)
    : QObject(parent)
    , mServer(new QTcpServer(this))
{
    connect(mServer, &QTcpServer::newConnection, this, &FakeBoard::onNewConnection);
}

FakeBoard::~FakeBoard()
{
    closePty();
}

bool FakeBoard::openPty()
{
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
    // The slave stays open here too, so the terminal outlives a client that
    // closes it (a board that reboots keeps its port).
    mPtyMaster = master;
    mPtySlave = slave;
    mPtyName = QString::fromLocal8Bit(name);

    mPtyDecoder = new Packet(this);
    connect(mPtyDecoder, &Packet::packetReceived, this,
            [this](QByteArray &payload) { onRequest(nullptr, payload, true); });
    mPtyRead = new QSocketNotifier(master, QSocketNotifier::Read, this);
    connect(mPtyRead, &QSocketNotifier::activated, this, &FakeBoard::readPty);
    mPtyWrite = new QSocketNotifier(master, QSocketNotifier::Write, this);
    mPtyWrite->setEnabled(false);
    connect(mPtyWrite, &QSocketNotifier::activated, this, &FakeBoard::flushPty);
    return true;
}

QString FakeBoard::ptyName() const
{
    return mPtyName;
}

void FakeBoard::closePty()
{
    if (mPtyMaster < 0) {
        return;
    }
    // It may be closed from a handler of its own request.
    mPtyRead->setEnabled(false);
    mPtyWrite->setEnabled(false);
    mPtyRead->deleteLater();
    mPtyWrite->deleteLater();
    disconnect(mPtyDecoder, nullptr, this, nullptr);
    mPtyDecoder->deleteLater();
    mPtyRead = nullptr;
    mPtyWrite = nullptr;
    mPtyDecoder = nullptr;
    ::close(mPtyMaster);
    ::close(mPtySlave);
    mPtyMaster = -1;
    mPtySlave = -1;
    mPtyPending.clear();
}

void FakeBoard::readPty()
{
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(mPtyMaster, buf, sizeof(buf));
        if (n > 0) {
            mPtyDecoder->processData(QByteArray(buf, qsizetype(n)));
            if (mPtyMaster < 0) {
                return;
            }
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        break;
    }
}

void FakeBoard::flushPty()
{
    while (mPtyMaster >= 0 && !mPtyPending.isEmpty()) {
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
    if (mPtyWrite) {
        mPtyWrite->setEnabled(!mPtyPending.isEmpty());
    }
}

bool FakeBoard::listen()
{
    return mServer->listen(QHostAddress::LocalHost, 0);
}

quint16 FakeBoard::port() const
{
    return mServer->serverPort();
}

int FakeBoard::clientCount() const
{
    int n = 0;
    for (const auto &c : mClients) {
        if (c && c->state() == QAbstractSocket::ConnectedState) {
            n++;
        }
    }
    return n;
}

void FakeBoard::setReply(int id, const QByteArray &payload)
{
    setReplies(id, {Reply::payload(payload)});
}

void FakeBoard::setReply(int id, const Reply &reply)
{
    setReplies(id, {reply});
}

void FakeBoard::setReplies(int id, const QList<Reply> &replies)
{
    mHandlers.insert(id, [replies](const QByteArray &) { return replies; });
}

FakeBoard::Handler FakeBoard::handler(int id) const
{
    return mHandlers.value(id, mDefaultHandler);
}

void FakeBoard::setHandler(int id, Handler handler)
{
    mHandlers.insert(id, std::move(handler));
}

void FakeBoard::setSilent(int id)
{
    setReplies(id, {});
}

void FakeBoard::setDefaultHandler(Handler handler)
{
    mDefaultHandler = std::move(handler);
}

void FakeBoard::clearScripts()
{
    mHandlers.clear();
    mDefaultHandler = nullptr;
}

void FakeBoard::send(const Reply &reply)
{
    enqueue(nullptr, reply);
}

void FakeBoard::sendPayload(const QByteArray &payload)
{
    send(Reply::payload(payload));
}

QList<QByteArray> FakeBoard::received() const
{
    return mReceived;
}

QList<QByteArray> FakeBoard::received(int id) const
{
    QList<QByteArray> res;
    for (const QByteArray &p : mReceived) {
        if (!p.isEmpty() && quint8(p.at(0)) == id) {
            res.append(p);
        }
    }
    return res;
}

int FakeBoard::receivedCount(int id) const
{
    return int(received(id).size());
}

void FakeBoard::clearReceived()
{
    mReceived.clear();
}

bool FakeBoard::waitForReceived(int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (mReceived.size() < count) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

QByteArray FakeBoard::frame(const QByteArray &payload)
{
    QByteArray wire;
    Packet packet;
    connect(&packet, &Packet::dataToSend, &packet, [&wire](QByteArray &d) { wire = d; });
    packet.sendPacket(payload);
    return wire;
}

QByteArray FakeBoard::corruptWire(const QByteArray &wire)
{
    if (wire.size() < 3) {
        return wire;
    }
    QByteArray bad = wire;
    // The CRC's low byte sits just before the end byte.
    bad[bad.size() - 2] = char(bad.at(bad.size() - 2) ^ 0x5A);

    // The framer skips a rejected frame one byte at a time, and its end byte 3
    // followed by the next frame's start reads as a long frame candidate that
    // would hold the next frame back until enough later traffic arrives. Zero
    // bytes after the bad frame use that traffic up; probe how many it takes.
    const QByteArray probe = frame(QByteArrayLiteral("probe"));
    for (int pad = 0; pad <= Packet::kBufferLen; pad = pad == 0 ? 16 : pad * 2) {
        const QByteArray candidate = bad + QByteArray(pad, '\0');
        QList<QByteArray> got;
        Packet packet;
        connect(&packet, &Packet::packetReceived, &packet, [&got](QByteArray &p) { got.append(p); });
        packet.processData(candidate + probe);
        if (got == QList<QByteArray>{QByteArrayLiteral("probe")}) {
            return candidate;
        }
    }
    return bad + QByteArray(Packet::kBufferLen, '\0');
}

void FakeBoard::disconnectClients()
{
    for (const auto &c : std::as_const(mClients)) {
        if (c) {
            c->disconnectFromHost();
        }
    }
}

void FakeBoard::onNewConnection()
{
    while (QTcpSocket *socket = mServer->nextPendingConnection()) {
        // Replies of several small writes must not wait for delayed ACKs.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto *packet = new Packet(socket);
        connect(socket, &QTcpSocket::readyRead, packet, [socket, packet]() { packet->processData(socket->readAll()); });
        connect(packet, &Packet::packetReceived, this,
                [this, socket](QByteArray &payload) { onRequest(socket, payload); });
        mClients.append(socket);
        emit clientConnected();
    }
}

void FakeBoard::onRequest(QTcpSocket *socket, const QByteArray &payload, bool fromPty)
{
    mReceived.append(payload);
    emit requestReceived(payload);

    const int id = payload.isEmpty() ? -1 : quint8(payload.at(0));
    const Handler handler = mHandlers.value(id, mDefaultHandler);
    if (!handler) {
        return;
    }
    const QList<Reply> replies = handler(payload);
    for (const Reply &reply : replies) {
        enqueue(socket, reply, fromPty);
    }
}

void FakeBoard::enqueue(QTcpSocket *socket, const Reply &reply, bool toPty)
{
    Outgoing out;
    out.socket = socket;
    out.toPty = toPty;
    out.toAll = socket == nullptr && !toPty;
    out.delayMs = reply.delayMs;
    out.chunkSize = reply.chunkSize;
    out.chunkGapMs = reply.chunkGapMs;
    if (reply.raw) {
        out.wire = reply.bytes;
    } else {
        out.wire = frame(reply.bytes);
        if (reply.corrupt) {
            out.wire = corruptWire(out.wire);
        }
    }
    mQueue.append(out);
    startNext();
}

void FakeBoard::startNext()
{
    if (mSending || mQueue.isEmpty()) {
        return;
    }
    mSending = true;
    const int delay = mQueue.first().delayMs;
    if (delay > 0) {
        QTimer::singleShot(delay, this, [this]() { writePiece(0); });
    } else {
        writePiece(0);
    }
}

void FakeBoard::writePiece(int from)
{
    const Outgoing &out = mQueue.first();
    const int size = out.chunkSize > 0 ? out.chunkSize : int(out.wire.size()) - from;
    writeWire(out, out.wire.mid(from, size));

    const int next = from + size;
    if (next < out.wire.size()) {
        QTimer::singleShot(out.chunkGapMs, this, [this, next]() { writePiece(next); });
        return;
    }

    mQueue.removeFirst();
    mSending = false;
    startNext();
}

void FakeBoard::writeWire(const Outgoing &out, const QByteArray &bytes)
{
    if (bytes.isEmpty()) {
        return;
    }
    if ((out.toPty || out.toAll) && mPtyMaster >= 0 && mPtyPending.size() + bytes.size() <= kFakeBoardPtyPendingMax) {
        mPtyPending.append(bytes);
        flushPty();
    }
    if (out.toPty) {
        return;
    }
    if (!out.toAll) {
        if (out.socket) {
            out.socket->write(bytes);
            out.socket->flush();
        }
        return;
    }
    for (const auto &c : mClients) {
        if (c) {
            c->write(bytes);
            c->flush();
        }
    }
}
