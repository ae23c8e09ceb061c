#include "refusallog.h"

#include <iterator>

RefusalLog::RefusalLog()
{
    mClock.start();
}

bool RefusalLog::allow(const QString &address)
{
    const qint64 now = mClock.elapsed();
    const auto found = mLastLogged.constFind(address);
    if (found != mLastLogged.constEnd() && now - found.value() < kQuietMs) {
        return false;
    }
    if (mLastLogged.size() >= kMaxAddresses) {
        for (auto it = mLastLogged.begin(); it != mLastLogged.end();) {
            it = now - it.value() >= kQuietMs ? mLastLogged.erase(it) : std::next(it);
        }
        // Still full of addresses heard from within the minute: forgetting
        // them costs at most one more line each.
        if (mLastLogged.size() >= kMaxAddresses) {
            mLastLogged.clear();
        }
    }
    mLastLogged.insert(address, now);
    return true;
}
