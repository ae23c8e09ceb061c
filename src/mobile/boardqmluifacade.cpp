/*
 * Marks itself as outside code as soon as it is built.
 */
#include "boardqmluifacade.h"

#include "qmltrust.h"

BoardQmlUiFacade::BoardQmlUiFacade(QObject *parent)
    : QObject(parent)
{
    QmlTrust::markOutside(this);
}
