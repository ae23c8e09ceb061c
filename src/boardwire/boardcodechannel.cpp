/*
 * Frames messages over a non-blocking socket and packs the fields they carry. Outgoing ones wait
 * in mOut: send tries to write at once, and what the socket does not take goes out when the write
 * notifier fires or flush waits for it. Incoming bytes gather in mIn until a message is whole,
 * which is then handed on by signal from inside the read. A receiver may delete the channel,
 * abandon it or ask for another read at that moment, so the read code checks for this afterwards.
 * mBroken is final: once set, nothing more is read, written or signalled.
 */
#include "boardcodechannel.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QSocketNotifier>
#include <QtCore/QtEndian>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace BoardWire {

Writer &Writer::u8(quint8 v)
{
    mData.append(char(v));
    return *this;
}

Writer &Writer::u32(quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    mData.append(b, 4);
    return *this;
}

Writer &Writer::f64(double v)
{
    quint64 bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    char b[8];
    qToLittleEndian(bits, b);
    mData.append(b, 8);
    return *this;
}

// The length goes first, as Reader::bytes expects: the three bytes of "abc" become 03 00 00 00 61
// 62 63.
Writer &Writer::bytes(const QByteArray &v)
{
    u32(quint32(v.size()));
    mData.append(v);
    return *this;
}

// A failed read is final: mOk stays false and later reads answer zero without moving on, so a
// caller can read all its fields and ask ok() once at the end.
quint8 Reader::u8()
{
    if (!mOk || mData.size() - mPos < 1) {
        mOk = false;
        return 0;
    }
    return quint8(mData.at(mPos++));
}

quint32 Reader::u32()
{
    if (!mOk || mData.size() - mPos < 4) {
        mOk = false;
        return 0;
    }
    const quint32 v = qFromLittleEndian<quint32>(mData.constData() + mPos);
    mPos += 4;
    return v;
}

double Reader::f64()
{
    if (!mOk || mData.size() - mPos < 8) {
        mOk = false;
        return 0;
    }
    const quint64 bits = qFromLittleEndian<quint64>(mData.constData() + mPos);
    mPos += 8;
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

QByteArray Reader::bytes(int cap)
{
    const quint32 n = u32();
    // The length is checked against the cap and against what is left before anything is copied, so
    // a false length cannot cause a large allocation.
    if (!mOk || n > quint32(cap) || qsizetype(n) > mData.size() - mPos) {
        mOk = false;
        return QByteArray();
    }
    QByteArray v = mData.mid(mPos, qsizetype(n));
    mPos += n;
    return v;
}

} // namespace BoardWire

namespace {

constexpr int kReadChunk = 64 * 1024;
// What one wake-up reads at most, so that a flood cannot hold the event
// loop.
constexpr int kReadBudget = 4 * 1024 * 1024;
constexpr int kMaxFdsPerRead = 4;

} // namespace

BoardCodeChannel::BoardCodeChannel(int fd, int maxIncoming, bool acceptFds, QObject *parent)
    : QObject(parent)
    , mFd(fd)
    , mMaxIncoming(maxIncoming)
    , mAcceptFds(acceptFds)
{
    // Non-blocking, so that a full socket buffer answers EAGAIN instead of holding the event loop;
    // close-on-exec, so that programs started later do not inherit this end and keep it open.
    const int flags = fcntl(mFd, F_GETFL);
    fcntl(mFd, F_SETFL, flags | O_NONBLOCK);
    fcntl(mFd, F_SETFD, FD_CLOEXEC);
    mReadNotifier = new QSocketNotifier(mFd, QSocketNotifier::Read, this);
    connect(mReadNotifier, &QSocketNotifier::activated, this, &BoardCodeChannel::readSome);
    mWriteNotifier = new QSocketNotifier(mFd, QSocketNotifier::Write, this);
    // An idle socket is writable, so this notifier would fire without end if left on. writeSome
    // turns it on only while bytes wait.
    mWriteNotifier->setEnabled(false);
    connect(mWriteNotifier, &QSocketNotifier::activated, this, &BoardCodeChannel::writeSome);
}

BoardCodeChannel::~BoardCodeChannel()
{
    for (const Out &o : std::as_const(mOut)) {
        if (o.fd >= 0) {
            ::close(o.fd);
        }
    }
    for (int fd : std::as_const(mInFds)) {
        ::close(fd);
    }
    // The notifiers go before the descriptor is closed: left to QObject's own clean-up they would
    // outlive it and watch a number that may by then belong to another file.
    delete mReadNotifier;
    delete mWriteNotifier;
    if (mFd >= 0) {
        ::close(mFd);
    }
}

int BoardCodeChannel::takeFd()
{
    return mInFds.isEmpty() ? -1 : mInFds.takeFirst();
}

void BoardCodeChannel::send(quint8 kind, const QByteArray &payload, int fdToSend)
{
    if (mBroken) {
        return;
    }
    Out out;
    out.bytes.reserve(payload.size() + 5);
    char len[4];
    // The length counts the kind byte but not itself: a 3-byte payload gives length 4 and 8 bytes
    // in all.
    qToLittleEndian(quint32(payload.size() + 1), len);
    out.bytes.append(len, 4);
    out.bytes.append(char(kind));
    out.bytes.append(payload);
    if (fdToSend >= 0) {
        // The queued message gets its own duplicate, since the write may come after the caller has
        // closed its descriptor.
        out.fd = fcntl(fdToSend, F_DUPFD_CLOEXEC, 0);
    }
    mOut.append(std::move(out));
    writeSome();
}

void BoardCodeChannel::writeSome()
{
    while (!mOut.isEmpty() && !mBroken) {
        Out &o = mOut.first();
        msghdr msg{};
        iovec iov{o.bytes.data(), size_t(o.bytes.size())};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
        if (o.fd >= 0) {
            msg.msg_control = control;
            msg.msg_controllen = sizeof control;
            cmsghdr *c = CMSG_FIRSTHDR(&msg);
            c->cmsg_level = SOL_SOCKET;
            c->cmsg_type = SCM_RIGHTS;
            c->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(c), &o.fd, sizeof(int));
        }
        // Without MSG_NOSIGNAL a closed other side would raise SIGPIPE, which by default ends the
        // process; with it the call fails and breakOff reports the error.
        const ssize_t n = ::sendmsg(mFd, &msg, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                mWriteNotifier->setEnabled(true);
                return;
            }
            breakOff(
                QStringLiteral("the channel could not be written (%1)").arg(QString::fromLocal8Bit(strerror(errno))));
            return;
        }
        // The descriptor went along with the first bytes accepted, even if the others must follow
        // later. Clearing it keeps the next pass from sending it again.
        if (o.fd >= 0) {
            ::close(o.fd);
            o.fd = -1;
        }
        if (n < o.bytes.size()) {
            o.bytes.remove(0, n);
            continue;
        }
        mOut.removeFirst();
    }
    mWriteNotifier->setEnabled(false);
}

void BoardCodeChannel::flush(int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!mOut.isEmpty() && !mBroken && waited.elapsed() < timeoutMs) {
        // The wait is at least 1 ms, because the time may run out between the loop's test and this
        // line, and a negative wait would have no end. The answer of poll is not needed: writeSome
        // finds out for itself.
        pollfd p{mFd, POLLOUT, 0};
        ::poll(&p, 1, int(qMax<qint64>(1, timeoutMs - waited.elapsed())));
        writeSome();
    }
}

void BoardCodeChannel::readSome()
{
    if (mBroken) {
        return;
    }
    if (mReading) {
        // A receiver spins an event loop of its own and the socket woke it:
        // the notifier rests until the outer read is done, or it would wake
        // that loop for as long as bytes wait, and nothing is read from
        // here (a call from elsewhere returns at once too). The notifier is
        // not rested for every read: each change of it costs the event
        // loop a wake-up of its own.
        mReadNotifier->setEnabled(false);
        return;
    }
    const QPointer<BoardCodeChannel> alive(this);
    mReading = true;
    const bool again = readChunks();
    // A receiver deleted the channel, so not even mReading may be touched now.
    if (!alive) {
        return;
    }
    mReading = false;
    if (mBroken) {
        return;
    }
    if (!again) {
        mReadNotifier->setEnabled(true);
        return;
    }
    // More is waiting: come back after the event loop had its turn.
    mReadNotifier->setEnabled(false);
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!mBroken) {
                readSome();
            }
        },
        Qt::QueuedConnection);
}

bool BoardCodeChannel::readChunks()
{
    int budget = kReadBudget;
    char buffer[kReadChunk];
    while (budget > 0) {
        msghdr msg{};
        iovec iov{buffer, sizeof buffer};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFdsPerRead)];
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(mFd, &msg, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                break;
            }
            breakOff(QStringLiteral("the channel could not be read (%1)").arg(QString::fromLocal8Bit(strerror(errno))));
            return false;
        }
        // Descriptors are taken before the checks that may end the read: the kernel has already
        // opened them in this process, so each must be kept or closed. This also puts them in
        // mInFds before the message they came with is handed on.
        for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) {
                continue;
            }
            const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int fd = -1;
                std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
                if (mAcceptFds && mInFds.size() < 8) {
                    mInFds.append(fd);
                } else {
                    ::close(fd);
                }
            }
        }
        if (n == 0) {
            breakOff(QStringLiteral("the channel was closed"));
            return false;
        }
        mIn.append(buffer, n);
        mBytesRead += n;
        budget -= int(n);
        if (msg.msg_flags & MSG_CTRUNC) {
            breakOff(QStringLiteral("too many descriptors came along"));
            return false;
        }
        // Hand on what is complete; a length past the cap breaks off before
        // its bytes are waited for. Each message leaves the buffer (the
        // read position passes it) before it is handed on, so nothing a
        // receiver does can hand it on twice.
        while (mIn.size() - mInPos >= 4) {
            const quint32 len = qFromLittleEndian<quint32>(mIn.constData() + mInPos);
            if (len == 0 || len > quint32(mMaxIncoming)) {
                breakOff(QStringLiteral("a message of %1 bytes came, more than a message may hold").arg(len));
                return false;
            }
            // Incomplete: mInPos stays at the length, which is read again after the next chunk.
            if (mIn.size() - mInPos - 4 < qsizetype(len)) {
                break;
            }
            const quint8 kind = quint8(mIn.at(mInPos + 4));
            const QByteArray payload = mIn.mid(mInPos + 5, qsizetype(len) - 1);
            mInPos += 4 + qsizetype(len);
            const QPointer<BoardCodeChannel> alive(this);
            emit message(kind, payload);
            if (!alive || mBroken) {
                return false;
            }
        }
        // Trimmed once per chunk and not per message, so that many small messages do not each move
        // the whole buffer.
        mIn.remove(0, mInPos);
        mInPos = 0;
        if (n < ssize_t(sizeof buffer)) {
            // Drained for now: what comes later wakes the notifier again,
            // and asking once more would only answer that nothing is there.
            break;
        }
    }
    return budget <= 0;
}

void BoardCodeChannel::abandon()
{
    mBroken = true;
    mReadNotifier->setEnabled(false);
    mWriteNotifier->setEnabled(false);
}

void BoardCodeChannel::breakOff(const QString &why)
{
    if (mBroken) {
        return;
    }
    // Set before the signal, so that a receiver calling back finds the channel broken and closed
    // is emitted at most once. The signal comes last because the receiver may delete the channel.
    mBroken = true;
    mReadNotifier->setEnabled(false);
    mWriteNotifier->setEnabled(false);
    emit closed(why);
}
