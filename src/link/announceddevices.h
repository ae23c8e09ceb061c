#pragma once

#include "deviceannouncement.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QVariantList>

#include <functional>

// The tools that announce a board on the local network, as both interfaces
// list them: keyed by address, at most kMaxDevices, each forgotten once it
// has been silent longer than the interface's time-out, measured on a
// monotonic clock so that a change of the wall clock neither keeps nor drops
// an entry.
class AnnouncedDevices : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int timeoutMs READ timeoutMs WRITE setTimeoutMs NOTIFY timeoutMsChanged)

public:
    static constexpr int kMaxDevices = 64;
    // Milliseconds on a clock that never goes back; tests drive their own.
    using Clock = std::function<qint64()>;

    explicit AnnouncedDevices(QObject *parent = nullptr);

    int timeoutMs() const { return mTimeoutMs; }
    void setTimeoutMs(int ms);
    void setClock(Clock clock) { mClock = std::move(clock); }

    // One datagram and its sender; true when it added a device. A device
    // already listed only has its time refreshed.
    bool take(const QByteArray &datagram, const QHostAddress &sender);
    // The same with the sender as UdpServerSimple reports its last client.
    Q_INVOKABLE bool takeDatagram(const QByteArray &datagram, const QString &clientText);
    // Forgets the silent devices; true when any went.
    Q_INVOKABLE bool expire();
    Q_INVOKABLE void clear();
    QList<DeviceAnnouncement> devices() const;
    // {name, ip, port} for QML, in the order first heard.
    Q_INVOKABLE QVariantList list() const;

signals:
    void timeoutMsChanged();

private:
    struct Entry
    {
        DeviceAnnouncement device;
        qint64 heardMs = 0;
    };

    qint64 now() const;

    QList<Entry> mEntries;
    int mTimeoutMs = 5000;
    Clock mClock;
};
