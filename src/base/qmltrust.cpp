#include "qmltrust.h"

#include "refusingnetworkfactory.h"

#include <QtCore/QDebug>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>

namespace {

const char *const kQmlTrustOutsideProperty = "fwOutsideCode";

} // namespace

void QmlTrust::markOutside(QQmlContext *context)
{
    if (context) {
        context->setProperty(kQmlTrustOutsideProperty, true);
    }
}

bool QmlTrust::isOutside(const QObject *object)
{
    for (const QQmlContext *c = object ? qmlContext(object) : nullptr; c; c = c->parentContext()) {
        if (c->property(kQmlTrustOutsideProperty).toBool()) {
            return true;
        }
    }
    return false;
}

bool QmlTrust::allowed(const QObject *object, const char *what)
{
    if (!isOutside(object)) {
        return true;
    }
    qWarning().noquote() << QStringLiteral("%1 refused to code from a board or a package.").arg(QLatin1String(what));
    return false;
}

void QmlTrust::prepareEngine(QQmlEngine *engine)
{
    if (!engine) {
        return;
    }
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine->setNetworkAccessManagerFactory(RefusingNetworkFactory::instance());
}
