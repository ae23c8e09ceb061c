#include "qmltrust.h"

#include "refusingnetworkfactory.h"

#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>

// The side of the trust rules that touches QML contexts and engines.

namespace {

const char *const kQmlTrustOutsideProperty = "fwOutsideCode";

bool outsideByContext(const QObject *object)
{
    for (const QQmlContext *c = qmlContext(object); c; c = c->parentContext()) {
        if (c->property(kQmlTrustOutsideProperty).toBool()) {
            return true;
        }
    }
    return false;
}

} // namespace

void QmlTrust::markOutside(QQmlContext *context)
{
    setOutsideCheck(&outsideByContext);
    if (context) {
        context->setProperty(kQmlTrustOutsideProperty, true);
    }
}

void QmlTrust::prepareEngine(QQmlEngine *engine)
{
    if (!engine) {
        return;
    }
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine->setNetworkAccessManagerFactory(RefusingNetworkFactory::instance());
}
