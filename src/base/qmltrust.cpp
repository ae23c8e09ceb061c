#include "qmltrust.h"

#include <QtCore/QDebug>
#include <QtCore/QString>

namespace {

bool (*gOutsideCheck)(const QObject *) = nullptr;

} // namespace

int QmlTrust::sCreatingOutside = 0;

void QmlTrust::setOutsideCheck(OutsideCheck check)
{
    gOutsideCheck = check;
}

bool QmlTrust::isOutside(const QObject *object)
{
    if (!gOutsideCheck) {
        return false;
    }
    return sCreatingOutside > 0 || gOutsideCheck(object);
}

bool QmlTrust::allowed(const QObject *object, const char *what)
{
    if (!isOutside(object)) {
        return true;
    }
    qWarning().noquote() << QStringLiteral("%1 refused to code from a board or a package.").arg(QLatin1String(what));
    return false;
}

QmlTrust::CreatingOutside::CreatingOutside()
{
    ++sCreatingOutside;
}

QmlTrust::CreatingOutside::~CreatingOutside()
{
    --sCreatingOutside;
}
