#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QString>

#include <functional>

// The boards a hub has seen prove themselves real, by UUID with a hash of
// their password, so that they find a kept place when every open one is
// taken. An entry belongs to the password it proved with: a proof under
// another one does not replace it, unless the board has not been seen for
// kForgetAfterMs, or the proof comes from the tool address that proved the
// board under its password within kRepairWindowMs, for a board at the same
// address: an owner who gave the board a new password, as only who holds the
// old one can have made that proof.
// Bounded in all, per address and per
// network prefix: past the bound of an address or a prefix its entry seen
// longest ago gives way; when the whole list is full, the oldest entry of
// the prefix holding the most does, so the list never freezes and a flood
// from a few networks cannot push out a board from elsewhere.
class KnownBoards
{
public:
    static constexpr int kMaxBoards = 4096;
    static constexpr int kMaxPerAddress = 16;
    static constexpr int kMaxPerPrefix = 128;
    static constexpr qint64 kForgetAfterMs = qint64(30) * 24 * 3600 * 1000;
    static constexpr qint64 kRepairWindowMs = qint64(10) * 60 * 1000;

    KnownBoards();
    // For tests: milliseconds of a clock that only goes forward.
    void setClock(const std::function<qint64()> &clock) { mClock = clock; }

    // Whether uuid proved itself with this password.
    bool isKnown(const QString &uuid, const QByteArray &passwordHash) const;
    // Whether uuid is remembered with a password other than this one.
    bool isKnownOtherwise(const QString &uuid, const QByteArray &passwordHash) const;
    // Remembers uuid as seen now from address (in prefix), taking the place
    // of what it was remembered with before; false, changing nothing, when
    // it is remembered with another password.
    // The proof's tool address, when a tool made it, may re-pair the board
    // under a new password (see above).
    bool remember(const QString &uuid, const QByteArray &passwordHash, const QString &address, const QString &prefix,
                  const QString &toolAddress = QString());
    // The board of uuid is there with this password: seen now.
    void seen(const QString &uuid, const QByteArray &passwordHash);
    int size() const { return int(mBoards.size()); }

private:
    struct Entry
    {
        QByteArray passwordHash;
        QString address;
        QString prefix;
        quint64 seen = 0;
        qint64 seenMs = 0;
        // The tool address of its latest proof with a tool, and when.
        QString provedBy;
        qint64 provedMs = 0;
    };
    bool mayReplace(const Entry &entry, const QString &address, const QString &toolAddress) const;

    void forget(const QString &uuid);
    void forgetOldest(const std::function<bool(const Entry &)> &matches);
    void forgetOldestOfLargestPrefix();

    QHash<QString, Entry> mBoards;
    // UUIDs by when they were last seen.
    QMap<quint64, QString> mBySeen;
    QHash<QString, int> mPerAddress;
    // Per prefix, its UUIDs by when they were last seen.
    QHash<QString, QMap<quint64, QString>> mPerPrefix;
    quint64 mNow = 0;
    std::function<qint64()> mClock;
};
