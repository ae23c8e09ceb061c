#include "knownboards.h"

namespace {

void countDown(QHash<QString, int> &counts, const QString &key)
{
    auto it = counts.find(key);
    if (it != counts.end() && --it.value() <= 0) {
        counts.erase(it);
    }
}

}

bool KnownBoards::isKnown(const QString &uuid, const QByteArray &passwordHash) const
{
    const auto it = mBoards.constFind(uuid);
    return it != mBoards.constEnd() && it->passwordHash == passwordHash;
}

bool KnownBoards::isKnownOtherwise(const QString &uuid, const QByteArray &passwordHash) const
{
    const auto it = mBoards.constFind(uuid);
    return it != mBoards.constEnd() && it->passwordHash != passwordHash;
}

bool KnownBoards::remember(const QString &uuid, const QByteArray &passwordHash, const QString &address,
                           const QString &prefix)
{
    // Anyone who knows a UUID can log it in while its board is away, bring
    // a tool with a password of their own and pass frames.
    if (isKnownOtherwise(uuid, passwordHash)) {
        return false;
    }
    forget(uuid);
    while (mPerAddress.value(address) >= kMaxPerAddress) {
        forgetOldest([&address](const Entry &e) { return e.address == address; });
    }
    const auto inPrefix = mPerPrefix.constFind(prefix);
    if (inPrefix != mPerPrefix.constEnd() && inPrefix->size() >= kMaxPerPrefix) {
        forget(QString(inPrefix->first()));
    }
    while (mBoards.size() >= kMaxBoards) {
        forgetOldestOfLargestPrefix();
    }
    const quint64 seen = ++mNow;
    mBoards.insert(uuid, Entry{passwordHash, address, prefix, seen});
    mBySeen.insert(seen, uuid);
    mPerAddress[address]++;
    mPerPrefix[prefix].insert(seen, uuid);
    return true;
}

void KnownBoards::forgetOldestOfLargestPrefix()
{
    // Among prefixes holding the most, the one whose oldest entry is oldest.
    const QMap<quint64, QString> *largest = nullptr;
    for (const QMap<quint64, QString> &entries : std::as_const(mPerPrefix)) {
        if (!largest || entries.size() > largest->size()
            || (entries.size() == largest->size() && entries.firstKey() < largest->firstKey())) {
            largest = &entries;
        }
    }
    if (largest) {
        forget(QString(largest->first()));
    }
}

void KnownBoards::forget(const QString &uuid)
{
    const auto it = mBoards.find(uuid);
    if (it == mBoards.end()) {
        return;
    }
    mBySeen.remove(it->seen);
    countDown(mPerAddress, it->address);
    auto prefix = mPerPrefix.find(it->prefix);
    if (prefix != mPerPrefix.end()) {
        prefix->remove(it->seen);
        if (prefix->isEmpty()) {
            mPerPrefix.erase(prefix);
        }
    }
    mBoards.erase(it);
}

void KnownBoards::forgetOldest(const std::function<bool(const Entry &)> &matches)
{
    for (auto it = mBySeen.cbegin(); it != mBySeen.cend(); ++it) {
        const QString uuid = it.value();
        if (matches(mBoards.value(uuid))) {
            forget(uuid);
            return;
        }
    }
}
