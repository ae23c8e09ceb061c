#include "qmltrust.h"

#include "deferredjobwatch.h"
#include "outsideurlinterceptor.h"
#include "qmltrustselftest.h"
#include "refusingnetworkfactory.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QThread>
#include <QtCore/QUrl>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQml/private/qqmlcontextdata_p.h>
#include <QtQml/private/qqmldelayedcallqueue_p.h>
#include <QtQml/private/qv4engine_p.h>
#include <QtQml/private/qv4executablecompilationunit_p.h>
#include <QtQml/private/qv4function_p.h>
#include <QtQml/private/qv4promiseobject_p.h>
#include <QtQml/private/qv4qmlcontext_p.h>
#include <QtQml/private/qv4stackframe_p.h>

#include <algorithm>
#include <memory>

// The side of the trust rules that touches QML contexts and engines. Which
// code calls is read from the engines' calling stacks: an invokable learns
// nothing of its caller otherwise, and the object called (a singleton, a
// context property) belongs to the program whoever calls it.
//
// An engine is running when it has a JavaScript frame, or when values sit on
// its JavaScript stack above the block every engine keeps there while idle:
// a Promise job, Qt.callLater or a signal connected to a bound native calls
// the native from C++ with the call's values on that stack and no frame.

namespace {

const char *const kQmlTrustOutsideProperty = "fwOutsideCode";

struct PreparedEngine
{
    QPointer<QQmlEngine> engine;
    // The top of the engine's JavaScript stack while it runs nothing.
    const QV4::Value *idleTop = nullptr;
};

enum class Caller {
    None, // the engine runs nothing: a plain C++ call
    Own,  // the program's own QML, with no outside frame below it
    Outside
};

QList<PreparedEngine> &preparedEngines()
{
    static QList<PreparedEngine> engines;
    return engines;
}

QList<QPointer<QQmlContext>> &outsideContexts()
{
    static QList<QPointer<QQmlContext>> contexts;
    return contexts;
}

QList<QUrl> &ownFiles()
{
    static QList<QUrl> files;
    return files;
}

bool gReaderBlind = false;
// The reader passed its start-up check; until it has run, or once it failed,
// no call is the program's own while outside code is loaded.
bool gSelfTestRun = false;
bool gReaderSees = false;
// What an idle engine keeps on its JavaScript stack, as the check measured it.
qsizetype gIdleBlock = -1;
// The most values (beyond the call's arguments) that the engine keeps below
// the first frame when it runs a handler or a binding itself; a function that
// a JavaScript connection dispatches sits higher, above the native that
// dispatched it. Measured by the check; unknown until then.
qsizetype gEntrySlack = -1;

bool contextOutside(const QQmlContext *context)
{
    for (const QQmlContext *c = context; c; c = c->parentContext()) {
        if (c->property(kQmlTrustOutsideProperty).toBool()) {
            return true;
        }
    }
    return false;
}

bool outsideLoaded()
{
    QList<QPointer<QQmlContext>> &contexts = outsideContexts();
    contexts.removeAll(nullptr);
    return !contexts.isEmpty();
}

QQmlContextData *frameQmlContext(QV4::CppStackFrame *frame)
{
    QV4::ExecutionContext *context = frame->context();
    QV4::Heap::ExecutionContext *heap = context ? context->d() : nullptr;
    while (heap && heap->type != QV4::Heap::ExecutionContext::Type_QmlContext) {
        heap = heap->outer;
    }
    return heap ? static_cast<QV4::Heap::QmlContext *>(heap)->qml()->context : nullptr;
}

bool frameOutside(QV4::CppStackFrame *frame)
{
    QQmlContextData *data = frameQmlContext(frame);
    return data && contextOutside(data->asQQmlContext());
}

QUrl withoutQuery(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
}

// The frame runs code of the program's resources or of the user's own file,
// in a context outside code did not make.
bool frameOwn(QV4::CppStackFrame *frame)
{
    QQmlContextData *data = frameQmlContext(frame);
    if (!data || contextOutside(data->asQQmlContext()) || !frame->v4Function) {
        return false;
    }
    const QUrl url = withoutQuery(frame->v4Function->finalUrl());
    return url.scheme() == QLatin1String("qrc") || ownFiles().contains(url);
}

// A function declared on a QML object, as opposed to a binding or a signal
// handler, which only the engine runs. Connections' handlers are declared
// functions too; their names tell them.
bool declaredMethod(const QV4::Function *function)
{
    const QV4::ExecutableCompilationUnit *unit = function ? function->executableCompilationUnit() : nullptr;
    if (!unit || !unit->unitData() || !unit->qmlData) {
        return false;
    }
    for (int o = 0; o < unit->objectCount(); ++o) {
        const QV4::CompiledData::Object *object = unit->objectAt(o);
        const quint32_le *table = object->functionOffsetTable();
        for (int k = 0; k < object->functionCount(); ++k) {
            if (unit->unitData()->functionAt(table[k]) == function->compiledFunction) {
                static const QRegularExpression handlerName(QStringLiteral("^on[A-Z]"));
                return !handlerName.match(function->name()->toQString()).hasMatch();
            }
        }
    }
    return false;
}

// How far above the idle stack the first frame starts, less its arguments;
// -1 where that cannot be read (compiled-ahead code keeps no frame there).
qsizetype entryDepth(QV4::CppStackFrame *bottom, const QV4::Value *idleTop)
{
    if (!bottom || !bottom->isJSTypesFrame() || !idleTop) {
        return -1;
    }
    const auto *frame = static_cast<QV4::JSTypesStackFrame *>(bottom);
    return reinterpret_cast<const QV4::Value *>(frame->jsFrame) - idleTop - bottom->argc();
}

QV4::CppStackFrame *bottomFrame(QV4::ExecutionEngine *v4)
{
    QV4::CppStackFrame *bottom = v4->currentStackFrame;
    while (bottom && bottom->parentFrame()) {
        bottom = bottom->parentFrame();
    }
    return bottom;
}

Caller readEngine(const QJSEngine *engine, const QV4::Value *idleTop)
{
    if (gReaderBlind) {
        return Caller::None;
    }
    if (!engine) {
        return Caller::None;
    }
    // An engine whose stack cannot be read runs nothing the check can vouch
    // for.
    QV4::ExecutionEngine *v4 = engine->handle();
    if (!v4) {
        return Caller::Outside;
    }
    QV4::CppStackFrame *top = v4->currentStackFrame;
    // A job queued for later acts for whoever queued it, and that is not
    // on the stack any more.
    if ((top || v4->jsStackTop > idleTop) && idleTop && DeferredJobWatch::instance()->running()) {
        return Caller::Outside;
    }
    if (!top) {
        return idleTop && v4->jsStackTop > idleTop ? Caller::Outside : Caller::None;
    }
    if (!frameOwn(top)) {
        return Caller::Outside;
    }
    // Outside code anywhere below counts: program code it calls (a function
    // of the shell, a handler its signal runs) acts for it.
    QV4::CppStackFrame *bottom = top;
    for (QV4::CppStackFrame *f = top; f; f = f->parentFrame()) {
        if (frameOutside(f)) {
            return Caller::Outside;
        }
        bottom = f;
    }
    // The engine runs bindings and handlers of its own accord; a method of
    // the program's QML that nothing on the stack called was called from a
    // signal that code connected to it (with arguments it bound), from
    // wherever that code was.
    if (idleTop && declaredMethod(bottom->v4Function)) {
        return Caller::Outside;
    }
    // The same for a handler or binding that a signal connected by code
    // (to another signal, or to a native that sets a property) set off.
    if (gEntrySlack >= 0 && entryDepth(bottom, idleTop) > gEntrySlack) {
        return Caller::Outside;
    }
    return Caller::Own;
}

const QV4::Value *idleTopOf(QQmlEngine *engine)
{
    QV4::ExecutionEngine *v4 = engine->handle();
    const QV4::Value *top = v4->jsStackTop;
    // Prepared while running (or before the check measured the block): the
    // lower mark counts more of the stack as running, never less.
    if (gIdleBlock >= 0 && v4->jsStackBase + gIdleBlock < top) {
        top = v4->jsStackBase + gIdleBlock;
    }
    return top;
}

// Runs known outside code, directly and through a Promise job, and known
// own code, and asks the reader what it sees there. A Qt whose private
// layout no longer matches what the reader reads fails here.
bool readerSees(QString *why)
{
    QQmlEngine engine;
    QV4::ExecutionEngine *v4 = engine.handle();
    gIdleBlock = v4->jsStackTop - v4->jsStackBase;
    const QV4::Value *idle = v4->jsStackTop;
    QList<Caller> seen;
    QList<qsizetype> depths;
    QmlTrustSelfTest probe([&]() {
        seen.append(readEngine(&engine, idle));
        depths.append(entryDepth(bottomFrame(v4), idle));
    });
    auto *own = new QQmlContext(engine.rootContext(), &engine);
    auto *outside = new QQmlContext(engine.rootContext(), &engine);
    outside->setProperty(kQmlTrustOutsideProperty, true);
    for (QQmlContext *context : {own, outside}) {
        context->setContextProperty(QStringLiteral("probe"), &probe);
    }
    QQmlComponent component(&engine);
    component.setData("import QtQml\n"
                      "QtObject {\n"
                      "    signal poke()\n"
                      "    onPoke: probe.look()\n"
                      "    property bool armed: false\n"
                      "    property var bound: armed ? probe.look() : 0\n"
                      "    function wire() { probe.pinged.connect(poke) }\n"
                      "    function direct() { probe.look() }\n"
                      "    function later() { Promise.resolve().then(probe.look) }\n"
                      "}\n",
                      QUrl(QStringLiteral("qrc:/qmltrust-self-test.qml")));
    const std::unique_ptr<QObject> ownCode(component.create(own));
    const std::unique_ptr<QObject> outsideCode(component.create(outside));
    if (!ownCode || !outsideCode) {
        *why = QStringLiteral("the check's own code did not load: %1").arg(component.errorString().trimmed());
        return false;
    }
    probe.look();
    QMetaObject::invokeMethod(ownCode.get(), "poke");
    QMetaObject::invokeMethod(outsideCode.get(), "direct");
    QMetaObject::invokeMethod(outsideCode.get(), "later");
    // Only the check's own jobs run now; the queue exists once a job is in it.
    if (QObject *jobs = v4->getPromiseReactionHandler()) {
        QCoreApplication::sendPostedEvents(jobs);
    }
    const QList<Caller> expected{Caller::None, Caller::Own, Caller::Outside, Caller::Outside};
    if (seen == expected) {
        // A handler the engine runs for a signal from C++, a binding it
        // evaluates, and the same handler dispatched by a connection code
        // made.
        seen.clear();
        depths.clear();
        QMetaObject::invokeMethod(ownCode.get(), "poke");
        ownCode->setProperty("armed", true);
        QMetaObject::invokeMethod(ownCode.get(), "wire");
        emit probe.pinged();
        if (depths.size() == 3 && depths.at(0) >= 0 && depths.at(1) >= 0
            && depths.at(2) > std::max(depths.at(0), depths.at(1))) {
            gEntrySlack = std::max(depths.at(0), depths.at(1));
            return true;
        }
        QStringList got;
        for (qsizetype d : depths) {
            got.append(QString::number(d));
        }
        *why = QStringLiteral("it cannot tell a handler the engine runs from one a connection made by code runs "
                              "(depths %1)")
                   .arg(got.join(QStringLiteral(", ")));
        return false;
    }
    static const char *const names[] = {"nothing", "own code", "outside code"};
    QStringList got;
    for (Caller c : seen) {
        got.append(QLatin1String(names[int(c)]));
    }
    *why = QStringLiteral("it saw %1 where it should see nothing, own code, outside code, outside code")
               .arg(got.isEmpty() ? QStringLiteral("no call") : got.join(QStringLiteral(", ")));
    return false;
}

void runSelfTest()
{
    if (gSelfTestRun || !QCoreApplication::instance()
        || QThread::currentThread() != QCoreApplication::instance()->thread()) {
        return;
    }
    gSelfTestRun = true;
    QString why;
    gReaderSees = readerSees(&why);
    if (!gReaderSees) {
        qWarning().noquote() << QStringLiteral("The check of who calls cannot read this Qt's QML stacks (%1): every "
                                               "power is refused while code from a board or a package is loaded.")
                                    .arg(why);
    }
}

bool outsideCheck(const QObject *object)
{
    if (object && contextOutside(qmlContext(object))) {
        return true;
    }
    if (!outsideLoaded()) {
        return false;
    }
    runSelfTest();
    if (!gReaderSees) {
        return true;
    }
    const QJSEngine *own = object ? qjsEngine(object) : nullptr;
    bool ownPrepared = false;
    QList<PreparedEngine> &engines = preparedEngines();
    engines.removeIf([](const PreparedEngine &p) { return p.engine.isNull(); });
    for (const PreparedEngine &p : engines) {
        ownPrepared = ownPrepared || p.engine == own;
        if (readEngine(p.engine, p.idleTop) == Caller::Outside) {
            return true;
        }
    }
    // An engine the program made without preparing it still runs the
    // object's code; with no idle mark, only its frames can be read.
    return own && !ownPrepared && readEngine(own, nullptr) == Caller::Outside;
}

} // namespace

void QmlTrust::markOutside(QQmlContext *context)
{
    setOutsideCheck(&outsideCheck, &outsideLoaded);
    runSelfTest();
    if (context) {
        context->setProperty(kQmlTrustOutsideProperty, true);
        QList<QPointer<QQmlContext>> &contexts = outsideContexts();
        contexts.removeAll(nullptr);
        if (!contexts.contains(context)) {
            contexts.append(context);
        }
    }
}

QQmlContext *QmlTrust::callerOutsideContext()
{
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread()) {
        return nullptr;
    }
    for (const PreparedEngine &p : preparedEngines()) {
        if (p.engine.isNull() || !p.engine->handle()) {
            continue;
        }
        for (QV4::CppStackFrame *f = p.engine->handle()->currentStackFrame; f; f = f->parentFrame()) {
            QQmlContextData *data = frameQmlContext(f);
            if (data && contextOutside(data->asQQmlContext())) {
                return data->asQQmlContext();
            }
        }
    }
    return nullptr;
}

void QmlTrust::markOwn(const QUrl &file)
{
    const QUrl url = withoutQuery(file);
    if (url.isValid() && !ownFiles().contains(url)) {
        ownFiles().append(url);
    }
}

void QmlTrust::blindReaderForTesting(bool blind)
{
    gReaderBlind = blind;
    gEntrySlack = -1;
    gSelfTestRun = false;
    runSelfTest();
}

void QmlTrust::prepareEngine(QQmlEngine *engine)
{
    if (!engine) {
        return;
    }
    runSelfTest();
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine->setNetworkAccessManagerFactory(RefusingNetworkFactory::instance());
    engine->addUrlInterceptor(OutsideUrlInterceptor::instance());
    QList<PreparedEngine> &engines = preparedEngines();
    engines.removeIf([](const PreparedEngine &p) { return p.engine.isNull(); });
    for (const PreparedEngine &p : engines) {
        if (p.engine == engine) {
            return;
        }
    }
    engines.append({engine, idleTopOf(engine)});
    // The engine makes its queue of Promise jobs with the first job.
    if (!engine->handle()->getPromiseReactionHandler()) {
        engine->evaluate(QStringLiteral("Promise.resolve().then(function () {})"));
    }
    DeferredJobWatch::instance()->watch(engine->handle()->getPromiseReactionHandler());
    DeferredJobWatch::instance()->watch(engine->handle()->delayedCallQueue());
}
