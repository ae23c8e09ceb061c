/*
 * Each look runs the stored callback; an empty one does nothing.
 */
#include "qmltrustselftest.h"

QmlTrustSelfTest::QmlTrustSelfTest(std::function<void()> onLook, QObject *parent)
    : QObject(parent)
    , mOnLook(std::move(onLook))
{
}

void QmlTrustSelfTest::look()
{
    if (mOnLook) {
        mOnLook();
    }
}
