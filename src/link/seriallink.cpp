#include "seriallink.h"

#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>
#include <QtSerialPort/QSerialPort>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

#include <sys/ioctl.h>
#endif

SerialLink::SerialLink(QObject *parent)
    : Link(parent)
    , mPort(new QSerialPort(this))
    , mStall(new QTimer(this))
{
    mStall->setSingleShot(true);
    mStall->setInterval(kStallMs);
    connect(mStall, &QTimer::timeout, this, [this]() {
        if (mPort->isOpen() && bytesToWrite() > 0) {
            fail(tr("The port has taken nothing for %1 s: the link is closed").arg(mStall->interval() / 1000.0));
        }
    });
    connect(mPort, &QSerialPort::readyRead, this, &SerialLink::drain);
    connect(mPort, &QSerialPort::bytesWritten, this, &Link::bytesWritten);
    connect(mPort, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        if (error == QSerialPort::NoError) {
            return;
        }
        fail(mPort->errorString());
    });
}

void SerialLink::fail(const QString &text)
{
    emit errorOccurred(text);
    dropPending();
    if (mPort->isOpen()) {
        mPort->close();
    }
    emit closed();
}

void SerialLink::dropPending()
{
    // May be called from the notifier's own signal.
    if (mWritable) {
        mWritable->setEnabled(false);
        mWritable->deleteLater();
        mWritable = nullptr;
    }
    mPending.clear();
    mPendingAt = 0;
    mStall->stop();
}

void SerialLink::setStallMs(int ms)
{
    mStall->setInterval(ms);
}

void SerialLink::watchStall()
{
    if (mPendingAt >= mPending.size()) {
        mStall->stop();
    } else if (!mStall->isActive()) {
        mStall->start();
    }
}

SerialLink::OpenResult SerialLink::open(const QString &path, int baud, QString *error)
{
    if (mPort->isOpen()) {
        if (mPort->baudRate() != baud && !mPort->setBaudRate(baud)) {
            *error = mPort->errorString();
            return OpenResult::BaudRefused;
        }
        return OpenResult::Opened;
    }

    mPort->setPortName(path);
    mPort->open(QIODevice::ReadWrite);
    if (!mPort->isOpen()) {
        return OpenResult::NotOpened;
    }
    if (!mPort->setBaudRate(baud)) {
        *error = mPort->errorString();
        mPort->close();
        return OpenResult::BaudRefused;
    }
    mPort->setDataBits(QSerialPort::Data8);
    mPort->setParity(QSerialPort::NoParity);
    mPort->setStopBits(QSerialPort::OneStop);
    mPort->setFlowControl(QSerialPort::NoFlowControl);
#ifdef Q_OS_UNIX
    if (mPort->handle() >= 0) {
        mWritable = new QSocketNotifier(mPort->handle(), QSocketNotifier::Write, this);
        mWritable->setEnabled(false);
        connect(mWritable, &QSocketNotifier::activated, this, [this]() {
            const qsizetype before = mPending.size() - mPendingAt;
            if (writePending() && mPending.size() - mPendingAt < before) {
                emit bytesWritten();
            }
        });
    }
#endif
    emit opened();
    return OpenResult::Opened;
}

bool SerialLink::writePending()
{
#ifdef Q_OS_UNIX
    bool took = false;
    while (mPendingAt < mPending.size()) {
        const ssize_t n
            = ::write(mPort->handle(), mPending.constData() + mPendingAt, size_t(mPending.size() - mPendingAt));
        if (n > 0) {
            mPendingAt += n;
            took = true;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            fail(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        } else {
            break;
        }
    }
    if (mPendingAt == mPending.size()) {
        mPending.clear();
        mPendingAt = 0;
    } else if (mPendingAt > 64 * 1024 && mPendingAt > mPending.size() / 2) {
        // What went out is let go now and then, not with every write.
        mPending.remove(0, mPendingAt);
        mPendingAt = 0;
    }
    if (mWritable) {
        mWritable->setEnabled(mPendingAt < mPending.size());
    }
    // The port took something: it is alive, and the wait starts anew.
    if (took) {
        mStall->stop();
    }
    watchStall();
#endif
    return true;
}

void SerialLink::flushPort()
{
#ifdef Q_OS_UNIX
    if (mWritable) {
        // A port that stays full holds the caller back for a moment only.
        for (int i = 0; i < 10 && mPort->isOpen() && mPendingAt < mPending.size(); i++) {
            pollfd fd{mPort->handle(), POLLOUT, 0};
            (void)::poll(&fd, 1, 50);
            if (!writePending()) {
                return;
            }
        }
        return;
    }
#endif
    mPort->flush();
}

bool SerialLink::isOpen() const
{
    return mPort->isOpen();
}

void SerialLink::write(const QByteArray &data)
{
    if (!mPort->isOpen()) {
        return;
    }
    // Straight to the port: through QSerialPort's buffer each write arms and
    // disarms its write watch, two more wake-ups of the event loop, and goes
    // out only on the loop's next turn; and a port that is full for a moment
    // would be reported as a port error that closes the link. What the port
    // does not take now waits here, behind which the order holds, and the
    // owner sees it in bytesToWrite.
    if (mWritable) {
        if (mPending.size() - mPendingAt + data.size() > kPendingLimit) {
            fail(tr("The port takes no more: %1 bytes wait for it, the link is closed")
                     .arg(mPending.size() - mPendingAt + data.size()));
            return;
        }
        mPending.append(data);
        writePending();
        return;
    }
    if (mPort->bytesToWrite() + data.size() > kPendingLimit) {
        fail(tr("The port takes no more: %1 bytes wait for it, the link is closed")
                 .arg(mPort->bytesToWrite() + data.size()));
        return;
    }
    mPort->write(data);
}

qint64 SerialLink::bytesToWrite() const
{
    return mPending.size() - mPendingAt + mPort->bytesToWrite();
}

void SerialLink::drain()
{
    while (mPort->bytesAvailable() > 0) {
        emit dataReceived(mPort->readAll());
    }
}

void SerialLink::pullWaiting()
{
    // Asked only when the terminal holds some, as a wait that finds nothing
    // is an error.
    int waiting = 0;
    if (mPort->isOpen() && ::ioctl(int(mPort->handle()), FIONREAD, &waiting) == 0 && waiting > 0) {
        mPort->waitForReadyRead(0);
    }
    drain();
}

void SerialLink::close()
{
    if (mPort->isOpen()) {
        flushPort();
        dropPending();
        mPort->close();
    }
}

QString SerialLink::description() const
{
    return mPort->portName();
}
