#include "qmltrust.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QString>
#include <QtCore/QThread>

namespace {

bool (*gOutsideCheck)(const QObject *) = nullptr;
bool (*gOutsideLoaded)() = nullptr;

} // namespace

int QmlTrust::sCreatingOutside = 0;

void QmlTrust::setOutsideCheck(OutsideCheck check, OutsideLoaded loaded)
{
    gOutsideCheck = check;
    gOutsideLoaded = loaded;
}

bool QmlTrust::outsideCodeLoaded()
{
    return gOutsideLoaded && gOutsideLoaded();
}

bool QmlTrust::isOutside(const QObject *object)
{
    // QML runs on the main thread. The engine's loader thread asks too (for
    // the files a component needs), and from there no stack or context can
    // be read; what the code itself asked to load was asked, and checked, on
    // the main thread.
    if (!gOutsideCheck || !QCoreApplication::instance()
        || QThread::currentThread() != QCoreApplication::instance()->thread()) {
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
