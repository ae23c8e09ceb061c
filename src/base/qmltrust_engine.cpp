#include "qmltrust.h"

#include "outsideurlinterceptor.h"
#include "refusingnetworkfactory.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQml/private/qqmlcontextdata_p.h>
#include <QtQml/private/qv4engine_p.h>
#include <QtQml/private/qv4qmlcontext_p.h>
#include <QtQml/private/qv4stackframe_p.h>

// The side of the trust rules that touches QML contexts and engines. Which
// code calls is read from the engines' calling stacks: an invokable learns
// nothing of its caller otherwise, and the object called (a singleton, a
// context property) belongs to the program whoever calls it.

namespace {

const char *const kQmlTrustOutsideProperty = "fwOutsideCode";

QList<QPointer<QQmlEngine>> &preparedEngines()
{
    static QList<QPointer<QQmlEngine>> engines;
    return engines;
}

bool contextOutside(const QQmlContext *context)
{
    for (const QQmlContext *c = context; c; c = c->parentContext()) {
        if (c->property(kQmlTrustOutsideProperty).toBool()) {
            return true;
        }
    }
    return false;
}

bool frameOutside(QV4::CppStackFrame *frame)
{
    QV4::ExecutionContext *context = frame->context();
    QV4::Heap::ExecutionContext *heap = context ? context->d() : nullptr;
    while (heap && heap->type != QV4::Heap::ExecutionContext::Type_QmlContext) {
        heap = heap->outer;
    }
    if (!heap) {
        return false;
    }
    QQmlContextData *data = static_cast<QV4::Heap::QmlContext *>(heap)->qml()->context;
    return data && contextOutside(data->asQQmlContext());
}

// Outside code anywhere on the stack counts: program code it calls (a
// function of the shell, a handler its signal runs) acts for it.
bool stackOutside(const QJSEngine *engine)
{
    if (!engine || !engine->handle()) {
        return false;
    }
    for (QV4::CppStackFrame *f = engine->handle()->currentStackFrame; f; f = f->parentFrame()) {
        if (frameOutside(f)) {
            return true;
        }
    }
    return false;
}

bool outsideCheck(const QObject *object)
{
    if (object && contextOutside(qmlContext(object))) {
        return true;
    }
    for (const QPointer<QQmlEngine> &engine : preparedEngines()) {
        if (stackOutside(engine)) {
            return true;
        }
    }
    // An engine the program made without preparing it still runs the
    // object's code.
    const QJSEngine *own = object ? qjsEngine(object) : nullptr;
    for (const QPointer<QQmlEngine> &engine : preparedEngines()) {
        if (engine == own) {
            return false;
        }
    }
    return stackOutside(own);
}

} // namespace

void QmlTrust::markOutside(QQmlContext *context)
{
    setOutsideCheck(&outsideCheck);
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
    engine->addUrlInterceptor(OutsideUrlInterceptor::instance());
    QList<QPointer<QQmlEngine>> &engines = preparedEngines();
    engines.removeAll(nullptr);
    if (!engines.contains(engine)) {
        engines.append(engine);
    }
}
