#include "qmltrust.h"

#include <QtCore/QDebug>
#include <QtCore/QString>

namespace {

bool (*gOutsideCheck)(const QObject *) = nullptr;

} // namespace

void QmlTrust::setOutsideCheck(OutsideCheck check)
{
    gOutsideCheck = check;
}

bool QmlTrust::isOutside(const QObject *object)
{
    return object && gOutsideCheck && gOutsideCheck(object);
}

bool QmlTrust::allowed(const QObject *object, const char *what)
{
    if (!isOutside(object)) {
        return true;
    }
    qWarning().noquote() << QStringLiteral("%1 refused to code from a board or a package.").arg(QLatin1String(what));
    return false;
}
