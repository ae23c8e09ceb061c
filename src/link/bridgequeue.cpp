#include "bridgequeue.h"

BridgeQueue::BridgeQueue(QObject *parent)
    : QObject(parent)
{
}

bool BridgeQueue::push(const QByteArray &payload)
{
    const qint64 cost = payload.size() + kEntryCost;
    if (mBytes + cost > kLimitBytes) {
        return false;
    }
    mPayloads.append(payload);
    mBytes += cost;
    updateFull();
    return true;
}

QByteArray BridgeQueue::takeFirst()
{
    if (mPayloads.isEmpty()) {
        return QByteArray();
    }
    QByteArray payload = mPayloads.takeFirst();
    mBytes -= payload.size() + kEntryCost;
    updateFull();
    return payload;
}

void BridgeQueue::clear()
{
    mPayloads.clear();
    mBytes = 0;
    updateFull();
}

bool BridgeQueue::isEmpty() const
{
    return mPayloads.isEmpty();
}

bool BridgeQueue::isFull() const
{
    return mFull;
}

qint64 BridgeQueue::queuedBytes() const
{
    return mBytes;
}

void BridgeQueue::updateFull()
{
    // Two marks apart, so a client on the edge is not held and let go for
    // every single payload.
    const bool full = mFull ? mBytes > kLowBytes : mBytes >= kHighBytes;
    if (full != mFull) {
        mFull = full;
        emit fullChanged(mFull);
    }
}
