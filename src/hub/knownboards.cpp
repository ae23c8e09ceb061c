/*
 * Keeps four containers in step: the entries by UUID, their order by a growing sequence number, a
 * count per address and an ordered map per prefix. remember() decides whether a proof may take the
 * UUID, drops its old entry, makes room and inserts into all four; forget() is where entries leave
 * them. Clock time decides who may replace an entry, the sequence number who gives way.
 */
#include "knownboards.h"

#include <chrono>

namespace {

void countDown(QHash<QString, int> &counts, const QString &key)
{
    auto it = counts.find(key);
    // A key goes when its count reaches zero, so the hash does not fill up with addresses that
    // hold no board.
    if (it != counts.end() && --it.value() <= 0) {
        counts.erase(it);
    }
}

}

KnownBoards::KnownBoards()
    : mClock([]() {
        return qint64(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    })
{
}

bool KnownBoards::mayReplace(const Entry &entry, const QString &address, const QString &toolAddress) const
{
    const qint64 now = mClock();
    if (now - entry.seenMs >= kForgetAfterMs) {
        return true;
    }
    // An entry never proved with a tool has an empty provedBy, so the first test keeps an empty
    // tool address from matching it. The window includes its end: a proof 600000 ms old still
    // counts, one of 600001 does not.
    return !toolAddress.isEmpty() && entry.provedBy == toolAddress && entry.address == address
        && now - entry.provedMs <= kRepairWindowMs;
}

// A login under another password leaves the time alone, so it cannot keep the remembered entry
// from ageing.
void KnownBoards::seen(const QString &uuid, const QByteArray &passwordHash)
{
    const auto it = mBoards.find(uuid);
    if (it != mBoards.end() && it->passwordHash == passwordHash) {
        it->seenMs = mClock();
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
                           const QString &prefix, const QString &toolAddress)
{
    // Anyone who knows a UUID can log it in while its board is away, bring
    // a tool with a password of their own and pass frames.
    const auto old = mBoards.constFind(uuid);
    if (old != mBoards.constEnd() && old->passwordHash != passwordHash && !mayReplace(*old, address, toolAddress)) {
        return false;
    }
    // A stay or a login again under the same password keeps what the last
    // tool's proof allows.
    QString provedBy = toolAddress;
    qint64 provedMs = toolAddress.isEmpty() ? 0 : mClock();
    if (toolAddress.isEmpty() && old != mBoards.constEnd() && old->passwordHash == passwordHash) {
        provedBy = old->provedBy;
        provedMs = old->provedMs;
    }
    // Dropping the old entry first keeps the board from counting against itself: at an address
    // with 16 boards, one that returns leaves 15 and pushes nobody out.
    forget(uuid);
    while (mPerAddress.value(address) >= kMaxPerAddress) {
        forgetOldest([&address](const Entry &e) { return e.address == address; });
    }
    const auto inPrefix = mPerPrefix.constFind(prefix);
    if (inPrefix != mPerPrefix.constEnd() && inPrefix->size() >= kMaxPerPrefix) {
        // Passes a copy, because forget() removes the map node this string lives in.
        forget(QString(inPrefix->first()));
    }
    while (mBoards.size() >= kMaxBoards) {
        forgetOldestOfLargestPrefix();
    }
    // A sequence number is unique where two clock readings may be equal, so it can serve as the
    // key in both ordered maps.
    const quint64 seen = ++mNow;
    const qint64 now = mClock();
    mBoards.insert(uuid, Entry{passwordHash, address, prefix, seen, now, provedBy, provedMs});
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
        // Reading firstKey() is sound because forget() erases a prefix once its map is empty.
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

// Walks from the lowest sequence number up and stops after one removal, which also invalidates the
// iterator. The UUID is copied beforehand for the same reason.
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
