#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QString>

#include <functional>

// The boards a hub has seen prove themselves real, by UUID with a hash of
// their password, so that they find a kept place when every open one is
// taken. Bounded in all, per address and per network prefix: past a bound
// the entry seen longest ago gives way, so the list never freezes and one
// network cannot fill it.
class KnownBoards
{
public:
    static constexpr int kMaxBoards = 4096;
    static constexpr int kMaxPerAddress = 16;
    static constexpr int kMaxPerPrefix = 128;

    // Whether uuid proved itself with this password.
    bool isKnown(const QString &uuid, const QByteArray &passwordHash) const;
    // Remembers uuid as seen now from address (in prefix), taking the place
    // of what it was remembered with before.
    void remember(const QString &uuid, const QByteArray &passwordHash, const QString &address, const QString &prefix);
    int size() const { return int(mBoards.size()); }

private:
    struct Entry
    {
        QByteArray passwordHash;
        QString address;
        QString prefix;
        quint64 seen = 0;
    };

    void forget(const QString &uuid);
    void forgetOldest(const std::function<bool(const Entry &)> &matches);

    QHash<QString, Entry> mBoards;
    // UUIDs by when they were last seen.
    QMap<quint64, QString> mBySeen;
    QHash<QString, int> mPerAddress;
    QHash<QString, int> mPerPrefix;
    quint64 mNow = 0;
};
