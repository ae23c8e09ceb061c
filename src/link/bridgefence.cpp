#include "bridgefence.h"

#include "commands.h"

#include <QtCore/QTimer>

BridgeFence::BridgeFence(QObject *parent)
    : QObject(parent)
    , mWait(new QTimer(this))
{
    mWait->setSingleShot(true);
    mWait->setInterval(kWaitMs);
}

QByteArray BridgeFence::markRequest()
{
    QByteArray request(5, '\0');
    request[0] = char(COMM_GET_VALUES_SELECTIVE);
    return request;
}

QByteArray BridgeFence::raise()
{
    mUnanswered++;
    // A board that does not answer the mark holds nobody back for long.
    mWait->start();
    return markRequest();
}

bool BridgeFence::holding() const
{
    return mUnanswered > 0 && mWait->isActive();
}

bool BridgeFence::take(const QByteArray &payload)
{
    // The answer repeats the empty mask and carries no values.
    if (mUnanswered == 0 || payload != markRequest()) {
        return false;
    }
    mUnanswered--;
    if (mUnanswered == 0) {
        mWait->stop();
    }
    return true;
}
