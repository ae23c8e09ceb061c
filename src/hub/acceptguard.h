#pragma once

#include <QtCore/QObject>

class QSocketNotifier;
class QTcpServer;
class QTimer;

// Keeps a listening server from spinning when the process runs out of file
// descriptors: a failed accept pauses accepting, and accepting resumes when
// one of the server's connections frees its descriptor or, for descriptors
// freed elsewhere in the process, after a short retry delay.
class AcceptGuard : public QObject
{
    Q_OBJECT

public:
    static constexpr int kRetryMs = 500;

    AcceptGuard(QTcpServer *server, const char *name);

    // Watches the listening socket itself, once the server listens: after
    // its first connection the server no longer reports a failing accept,
    // and would try again on every turn of the event loop.
    void watch();

    bool isPaused() const { return mPaused; }
    // Times accepting was paused, for tests and logs.
    int pauseCount() const { return mPauses; }

public slots:
    // A connection of the server has gone and its descriptor is free.
    void descriptorFreed();

private:
    void acceptFailed();
    void listenerReadable();
    // reason: why no connection could be taken, as the user reads it.
    void pause(const QString &reason);
    void resume();
    bool connectionWaiting() const;

    QTcpServer *mServer;
    const char *mName;
    QTimer *mRetry;
    QSocketNotifier *mWatch = nullptr;
    bool mPaused = false;
    int mPauses = 0;
    qint64 mLastLogged = -1;
};
