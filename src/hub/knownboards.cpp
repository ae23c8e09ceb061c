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

void KnownBoards::remember(const QString &uuid, const QByteArray &passwordHash, const QString &address,
                           const QString &prefix)
{
    forget(uuid);
    while (mPerAddress.value(address) >= kMaxPerAddress) {
        forgetOldest([&address](const Entry &e) { return e.address == address; });
    }
    while (mPerPrefix.value(prefix) >= kMaxPerPrefix) {
        forgetOldest([&prefix](const Entry &e) { return e.prefix == prefix; });
    }
    while (mBoards.size() >= kMaxBoards) {
        forgetOldest([](const Entry &) { return true; });
    }
    const quint64 seen = ++mNow;
    mBoards.insert(uuid, Entry{passwordHash, address, prefix, seen});
    mBySeen.insert(seen, uuid);
    mPerAddress[address]++;
    mPerPrefix[prefix]++;
}

void KnownBoards::forget(const QString &uuid)
{
    const auto it = mBoards.find(uuid);
    if (it == mBoards.end()) {
        return;
    }
    mBySeen.remove(it->seen);
    countDown(mPerAddress, it->address);
    countDown(mPerPrefix, it->prefix);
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
