#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QTimer>

#include <functional>

class BoardSession;

// Background ride logging: keeps a "ride-" realtime log open while a vehicle
// is connected, pauses it over a dropped link, and keeps the logs under a size cap.
class RideLogger : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(int capMb READ capMb WRITE setCapMb NOTIFY capMbChanged)
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)

public:
    // What the logger needs of the connection beyond the board session: its
    // realtime log, which the logger opens, watches and closes, and the
    // controller the live values come from (-1 the connected one, a CAN id,
    // or -2 while none is known).
    struct Hooks
    {
        std::function<bool(const QString &folder, const QString &namePrefix)> openRtLog;
        std::function<void()> closeRtLog;
        std::function<bool()> isRtLogOpen;
        std::function<QString()> rtLogPath;
        std::function<void(bool quiet)> setRtLogQuiet;
        std::function<int()> liveController;
    };

    RideLogger(BoardSession *session, const Hooks &hooks, QObject *parent = nullptr);

    bool enabled() const { return mEnabled; }
    void setEnabled(bool enabled);
    int capMb() const { return mCapMb; }
    void setCapMb(int capMb);
    bool active() const { return mActive; }
    QString status() const { return mStatus; }
    Q_INVOKABLE QString folder() const;

    void setResumeWaitMs(int ms) { mResumeWaitMs = ms; }
    void setMinFreeBytes(qint64 bytes) { mMinFreeBytes = bytes; }

signals:
    void enabledChanged();
    void capMbChanged();
    void activeChanged();
    void statusChanged();
    void logStarted(QString name, bool resumed);
    void logClosed(QString name, QString why);

private:
    void tick();
    void poll();
    bool startLog();
    void closeLog(const QString &why);
    void enforceSizeLimit();
    void setStatus(const QString &text, bool isGood, bool tell);
    void fwRxChanged(bool rx, bool limited);
    void linkChanged();
    static bool sameVehicle(const QByteArray &a, const QByteArray &b);

    BoardSession *mSession;
    Hooks mHooks;
    bool mEnabled = false;
    int mCapMb = 500;
    int mResumeWaitMs = 60000;
    qint64 mMinFreeBytes = 209715200;
    bool mActive = false;
    QString mName;
    QByteArray mUuid;
    int mCanId = -2;
    bool mIdentified = false;
    bool mHalted = false;
    QString mStatus;
    QTimer mPollTimer;
    QTimer mTickTimer;
    QTimer mResumeTimer;
    QElapsedTimer mLastValuesTimer;
    QElapsedTimer mLastSetupTimer;
    int mTickCount = 0;
};
