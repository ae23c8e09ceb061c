/*
 * Keeps a list of devices heard through announcement datagrams, one entry per address, each with
 * the time it was last heard. Datagrams enter through take, which adds or refreshes an entry; old
 * entries stay listed until expire is called.
 */
#include "announceddevices.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QVariantMap>

AnnouncedDevices::AnnouncedDevices(QObject *parent)
    : QObject(parent)
{
}

void AnnouncedDevices::setTimeoutMs(int ms)
{
    if (ms != mTimeoutMs) {
        mTimeoutMs = ms;
        emit timeoutMsChanged();
    }
}

// Without an injected clock, all instances share one monotonic timer that starts at the first
// call, so only differences between readings mean anything.
qint64 AnnouncedDevices::now() const
{
    if (mClock) {
        return mClock();
    }
    static QElapsedTimer announcedClock;
    if (!announcedClock.isValid()) {
        announcedClock.start();
    }
    return announcedClock.elapsed();
}

// True means the list grew. A refreshed entry returns false just like a rejected datagram, even if
// its name or port changed.
bool AnnouncedDevices::take(const QByteArray &datagram, const QHostAddress &sender)
{
    const std::optional<DeviceAnnouncement> ann = DeviceAnnouncement::parse(datagram, sender);
    bool portOk = false;
    const int port = ann ? ann->port.toInt(&portOk) : 0;
    // Nothing could be reached on a port that is not one.
    if (!ann || !portOk || port < 1 || port > 65535) {
        return false;
    }
    const qint64 heard = now();
    // Known addresses are handled before the size check, so they keep being refreshed when the
    // list is full.
    for (Entry &e : mEntries) {
        if (e.device.address == ann->address) {
            // The latest word of a bridge says where it is now.
            e.device = *ann;
            e.heardMs = heard;
            return false;
        }
    }
    // A flood of senders must not grow the list without end.
    if (mEntries.size() >= kMaxDevices) {
        return false;
    }
    mEntries.append(Entry{*ann, heard});
    return true;
}

bool AnnouncedDevices::takeDatagram(const QByteArray &datagram, const QString &clientText)
{
    return take(datagram, DeviceAnnouncement::senderOf(clientText));
}

bool AnnouncedDevices::expire()
{
    const qint64 t = now();
    const qsizetype before = mEntries.size();
    // An entry exactly mTimeoutMs old is kept; it goes one millisecond later.
    mEntries.removeIf([this, t](const Entry &e) { return t - e.heardMs > mTimeoutMs; });
    return mEntries.size() != before;
}

void AnnouncedDevices::clear()
{
    mEntries.clear();
}

QList<DeviceAnnouncement> AnnouncedDevices::devices() const
{
    QList<DeviceAnnouncement> out;
    for (const Entry &e : mEntries) {
        out.append(e.device);
    }
    return out;
}

QVariantList AnnouncedDevices::list() const
{
    QVariantList out;
    for (const Entry &e : mEntries) {
        out.append(QVariantMap{{QStringLiteral("name"), e.device.name},
                               {QStringLiteral("ip"), e.device.address},
                               {QStringLiteral("port"), e.device.port.toInt()}});
    }
    return out;
}
