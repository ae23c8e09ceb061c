/*
 * Gives an engine its resource import path, once, and its network factory; a null engine is
 * ignored.
 */
#include "qmltrust.h"

#include "refusingnetworkfactory.h"

#include <QtCore/QStringList>
#include <QtQml/QQmlEngine>

void QmlTrust::prepareEngine(QQmlEngine *engine)
{
    if (!engine) {
        return;
    }
    if (!engine->importPathList().contains(QStringLiteral("qrc:/qt/qml"))) {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    }
    // The engine doesn't own the factory, which must outlive it.
    engine->setNetworkAccessManagerFactory(RefusingNetworkFactory::instance());
}
