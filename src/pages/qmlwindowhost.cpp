/*
 * Holds one process-wide window maker, which make() calls for each new window; an empty maker
 * gives null.
 */
#include "qmlwindowhost.h"

namespace {

QmlWindowHost::Maker &qmlWindowHostMaker()
{
    static QmlWindowHost::Maker maker;
    return maker;
}

}

void QmlWindowHost::setMaker(Maker maker)
{
    qmlWindowHostMaker() = std::move(maker);
}

std::unique_ptr<QmlWindowHost> QmlWindowHost::make()
{
    return qmlWindowHostMaker() ? qmlWindowHostMaker()() : nullptr;
}
