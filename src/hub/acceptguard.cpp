#include "acceptguard.h"

#include <QtCore/QDateTime>
#include <QtCore/QDebug>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

AcceptGuard::AcceptGuard(QTcpServer *server, const char *name)
    : QObject(server)
    , mServer(server)
    , mName(name)
    , mRetry(new QTimer(this))
{
    mRetry->setSingleShot(true);
    connect(mRetry, &QTimer::timeout, this, &AcceptGuard::resume);
    connect(server, &QTcpServer::acceptError, this, &AcceptGuard::acceptFailed);
}

void AcceptGuard::watch()
{
    delete mWatch;
    mWatch = nullptr;
    if (mServer->socketDescriptor() < 0) {
        return;
    }
    mWatch = new QSocketNotifier(mServer->socketDescriptor(), QSocketNotifier::Read, this);
    connect(mWatch, &QSocketNotifier::activated, this, &AcceptGuard::listenerReadable);
    mWatch->setEnabled(!mPaused);
}

bool AcceptGuard::connectionWaiting() const
{
    pollfd listening{int(mServer->socketDescriptor()), POLLIN, 0};
    return ::poll(&listening, 1, 0) > 0 && (listening.revents & POLLIN);
}

void AcceptGuard::listenerReadable()
{
    // A connection waits; whether it can be taken shows in whether one more
    // descriptor can be had at all.
    if (mPaused || !connectionWaiting()) {
        return;
    }
    const int probe = ::fcntl(int(mServer->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    if (probe >= 0) {
        ::close(probe);
        return;
    }
    if (errno == EMFILE || errno == ENFILE) {
        pause(QString::fromLocal8Bit(std::strerror(errno)));
    }
}

void AcceptGuard::acceptFailed()
{
    // The error can be left over from an earlier failure and reported again
    // when a round of accepting simply ran out of connections; only a
    // connection still queued shows that accepting failed for want of
    // resources, and accepting again at once would fail again at once.
    if (!connectionWaiting()) {
        if (!mPaused) {
            mServer->resumeAccepting();
        }
        return;
    }
    const QString error = mServer->errorString();
    pause(error.isEmpty() ? QStringLiteral("no descriptor is free") : error);
}

void AcceptGuard::pause(const QString &reason)
{
    mServer->pauseAccepting();
    if (mWatch) {
        mWatch->setEnabled(false);
    }
    if (!mPaused) {
        mPaused = true;
        mPauses++;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (mLastLogged < 0 || now - mLastLogged >= 60000) {
            mLastLogged = now;
            qWarning().noquote() << QStringLiteral("%1: accepting failed (%2); paused until a descriptor is free")
                                        .arg(QLatin1String(mName), reason);
        }
    }
    mRetry->start(kRetryMs);
}

void AcceptGuard::descriptorFreed()
{
    if (mPaused) {
        // After the freeing object is gone, not inside its destruction.
        QTimer::singleShot(0, this, &AcceptGuard::resume);
    }
}

void AcceptGuard::resume()
{
    if (!mPaused) {
        return;
    }
    mPaused = false;
    mRetry->stop();
    mServer->resumeAccepting();
    if (mWatch) {
        mWatch->setEnabled(true);
    }
}
