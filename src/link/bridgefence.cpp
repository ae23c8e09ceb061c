#include "bridgefence.h"

#include "commands.h"

#include <QtCore/QTimer>

BridgeFence::BridgeFence(QObject *parent)
    : QObject(parent)
    , mQuiet(new QTimer(this))
    , mWait(new QTimer(this))
{
    mQuiet->setSingleShot(true);
    mQuiet->setInterval(kQuietMs);
    mWait->setSingleShot(true);
    mWait->setInterval(kWaitMs);
    connect(mQuiet, &QTimer::timeout, this, [this]() {
        mWait->stop();
        emit released();
    });
    connect(mWait, &QTimer::timeout, this, [this]() {
        mQuiet->stop();
        emit released();
    });
}

void BridgeFence::setTimes(int quietMs, int waitMs)
{
    mQuiet->setInterval(quietMs);
    mWait->setInterval(waitMs);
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
    mQuiet->start();
    // A client leaving while the fence holds does not make the wait longer.
    if (!mWait->isActive()) {
        mWait->start();
    }
    return markRequest();
}

bool BridgeFence::holding() const
{
    return mUnanswered > 0 && mWait->isActive() && mQuiet->isActive();
}

bool BridgeFence::take(const QByteArray &payload)
{
    // The answer repeats the empty mask and carries no values.
    if (mUnanswered == 0 || payload != markRequest()) {
        if (holding()) {
            mQuiet->start();
        }
        return false;
    }
    // Answers come in the order asked, so this is the oldest mark's.
    mUnanswered--;
    if (mUnanswered == 0) {
        release();
    }
    return true;
}

void BridgeFence::release()
{
    if (mQuiet->isActive() || mWait->isActive()) {
        mQuiet->stop();
        mWait->stop();
        emit released();
    }
}

void BridgeFence::reset()
{
    mUnanswered = 0;
    release();
}
