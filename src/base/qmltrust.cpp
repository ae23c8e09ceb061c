#include "qmltrust.h"

#include <QtCore/QDebug>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariant>

namespace {

const char *const kOutsideProperty = "fwBoardCode";

bool (*gOutsideCheck)(const QObject *) = nullptr;
bool (*gRunningCheck)() = nullptr;

} // namespace

void QmlTrust::setChecks(OutsideCheck outside, RunningCheck running)
{
    gOutsideCheck = outside;
    gRunningCheck = running;
}

void QmlTrust::markOutside(QObject *object)
{
    if (object) {
        object->setProperty(kOutsideProperty, true);
    }
}

bool QmlTrust::isOutside(const QObject *object)
{
    for (const QObject *o = object; o; o = o->parent()) {
        if (o->property(kOutsideProperty).toBool()) {
            return true;
        }
    }
    return object && gOutsideCheck && gOutsideCheck(object);
}

bool QmlTrust::boardCodeRunning()
{
    return gRunningCheck && gRunningCheck();
}

bool QmlTrust::allowed(const QObject *object, const char *what)
{
    if (!isOutside(object) && !boardCodeRunning()) {
        return true;
    }
    qWarning().noquote() << QStringLiteral("%1 refused to code from a board or a package.").arg(QLatin1String(what));
    return false;
}
