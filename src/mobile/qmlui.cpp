/*
 * Runs the program's QML interface: it supplies the connection and utility singletons, builds and
 * swaps the engine, and creates or removes code inside it at run time. startMainUi clears a stale
 * disk cache, registers the singletons and loads a document; the first use of the connection
 * singleton in QML then creates the shared connection object, on which the board code gate
 * depends. startFromFile instead loads a given file around a connection its caller supplies.
 * Engines are children of this object, and a replaced one is deleted later, from the event loop.
 */
#include "qmlui.h"

#include "softwareeffectinterceptor.h"

#include "audioqml.h"
#include "boardcodeengine.h"
#include "boardqmlgate.h"
#include "configparams.h"
#include "kelbinterface.h"
#include "qmltrust.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtQml/QQmlApplicationEngine>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/qqml.h>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

namespace {

QPointer<KelbInterface> &qmlUiKelbInstance()
{
    static QPointer<KelbInterface> kelb;
    return kelb;
}

QmlUi::CacheRemover &qmlUiCacheRemover()
{
    static QmlUi::CacheRemover remover;
    return remover;
}

QmlUi::KelbPreparer &qmlUiKelbPreparer()
{
    static QmlUi::KelbPreparer preparer;
    return preparer;
}

// A board engine gets the facade it was given, never a program object.
QObject *boardFacade(QQmlEngine *engine, const char *name)
{
    QObject *facade = engine->rootContext()->contextProperty(QLatin1String(name)).value<QObject *>();
    if (facade) {
        QJSEngine::setObjectOwnership(facade, QJSEngine::CppOwnership);
    }
    return facade;
}

// Picks one of three objects: the facade for a board engine, the connection object the engine's
// context already carries, or a new one. kelbInstance() follows the new one only.
QObject *makeKelbSingleton(QQmlEngine *engine, QJSEngine *)
{
    if (BoardCodeEngine::of(engine)) {
        return boardFacade(engine, "KelbIf");
    }
    // An engine that carries a connection object of its own (the desktop's
    // panels) gives that one to the mobile components it shows: a second
    // connection object would have no link.
    if (engine) {
        const QVariant own = engine->rootContext()->contextProperty(QStringLiteral("KelbIf"));
        if (auto *kelb = qobject_cast<KelbInterface *>(own.value<QObject *>())) {
            // An object returned to the QML engine as a singleton is deleted with the engine
            // unless it is marked as owned by C++.
            QJSEngine::setObjectOwnership(kelb, QJSEngine::CppOwnership);
            return kelb;
        }
    }
    auto *kelb = new KelbInterface();
    if (qmlUiKelbPreparer()) {
        qmlUiKelbPreparer()(kelb);
    }
    kelb->fwConfig()->loadParamsXml(Utility::configPath(QStringLiteral("fw.xml")));
    Utility::configLoadLatest(kelb);
    // The engine owns the singleton; the pointer clears itself with it.
    qmlUiKelbInstance() = kelb;
    return kelb;
}

QObject *makeUtilitySingleton(QQmlEngine *engine, QJSEngine *)
{
    if (BoardCodeEngine::of(engine)) {
        return boardFacade(engine, "Utility");
    }
    return new Utility();
}

} // namespace

void QmlUi::registerInterfaceSingletons()
{
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    qmlRegisterSingletonType<KelbInterface>("Holmer.kelb.kelbinterface", 1, 0, "KelbIf", &makeKelbSingleton);
    qmlRegisterSingletonType<Utility>("Holmer.kelb.utility", 1, 0, "Utility", &makeUtilitySingleton);
}

QmlUi::Documents &QmlUi::documents()
{
    static Documents docs;
    return docs;
}

void QmlUi::setCacheRemover(CacheRemover remover)
{
    qmlUiCacheRemover() = std::move(remover);
}

void QmlUi::setKelbPreparer(KelbPreparer preparer)
{
    qmlUiKelbPreparer() = std::move(preparer);
}

QmlUi::QmlUi(QObject *parent)
    : QObject(parent)
{
}

// Left to the base class, the engines would be deleted after the members, mUtility among them.
QmlUi::~QmlUi()
{
    // Engines go first, one stopped but not yet deleted too, while the
    // Utility their QML reads still exists.
    qDeleteAll(findChildren<QQmlApplicationEngine *>(Qt::FindDirectChildrenOnly));
}

KelbInterface *QmlUi::kelbInstance()
{
    return qmlUiKelbInstance().data();
}

QString QmlUi::qmlCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/qmlcache");
}

void QmlUi::purgeQmlCache()
{
    const QString build = Utility::versionText();
    QSettings settings;
    if (settings.value(QStringLiteral("qml_cache_build")).toString() == build) {
        return;
    }
    const QString folder = qmlCacheFolder();
    // A missing folder counts as cleared. With build A stored and B running, the folder is removed
    // and B recorded; the next start of B returns early.
    bool gone = !QFileInfo::exists(folder);
    if (!gone) {
        gone = qmlUiCacheRemover() ? qmlUiCacheRemover()(folder) : QDir(folder).removeRecursively();
    }
    if (gone) {
        settings.setValue(QStringLiteral("qml_cache_build"), build);
    } else {
        // The key stays, so the next start tries again.
        qWarning() << "Could not clear the QML cache at" << folder;
    }
}

void QmlUi::makeEngine()
{
    mEngine = new QQmlApplicationEngine(this);
    SoftwareEffectInterceptor::installWhenSoftware(mEngine);
    QmlTrust::prepareEngine(mEngine);
    AudioQml::grantFileAccess(mEngine);
}

bool QmlUi::startMainUi()
{
    purgeQmlCache();
    if (!mEngine) {
        makeEngine();
    }
    // The singletons and the context property must exist before load(), which creates the document
    // and runs its bindings at once.
    registerInterfaceSingletons();
    mMainUi = true;
    mEngine->rootContext()->setContextProperty(QStringLiteral("QmlUi"), this);
    const bool simple = QSettings().value(QStringLiteral("simpleUi"), false).toBool();
    mEngine->load(simple ? documents().simple : documents().mobile);
    return !mEngine->rootObjects().isEmpty();
}

void QmlUi::switchUi(bool simple)
{
    // Choosing an interface this build lacks would leave the next start
    // without a window.
    if (!hasInterface(simple)) {
        qWarning() << "The chosen interface is not part of this build; the running one stays.";
        return;
    }
    if (KelbInterface *kelb = kelbInstance()) {
        kelb->setSimpleUi(simple);
    }
    if (!mEngine) {
        return;
    }
    // load() appends to the root objects, so with one window before, two afterwards mean success
    // and one means failure; the new root is the last.
    const QList<QObject *> old = mEngine->rootObjects();
    mEngine->load(simple ? documents().simple : documents().mobile);
    const QList<QObject *> now = mEngine->rootObjects();
    // A document that fails to load adds nothing: the running interface
    // stays rather than leaving the user without a window.
    if (now.size() <= old.size()) {
        qWarning() << "The other interface did not load; the running one stays.";
        return;
    }
    if (auto *window = qobject_cast<QQuickWindow *>(now.last())) {
        // Asynchronous creation is driven by a window's controller, so the new window takes over
        // before the old one goes.
        mEngine->setIncubationController(window->incubationController());
    }
    for (QObject *object : old) {
        if (auto *window = qobject_cast<QQuickWindow *>(object)) {
            window->hide();
        }
        // Deferred, so a handler in the old interface that led here can return first.
        object->deleteLater();
    }
}

bool QmlUi::startFromFile(KelbInterface *kelb, const QString &fileName, int width, int height)
{
    if (mEngine) {
        mEngine->deleteLater();
        mEngine = nullptr;
    }
    makeEngine();
    QQmlContext *context = mEngine->rootContext();
    context->setContextProperty(QStringLiteral("QmlUi"), this);
    context->setContextProperty(QStringLiteral("KelbIf"), kelb);
    context->setContextProperty(QStringLiteral("Utility"), &mUtility);
    const QUrl given(fileName);
    // A name without a scheme, such as ui/main.qml, is made absolute against the working
    // directory; one like qrc:/main.qml is used as given.
    const QUrl url = given.scheme().isEmpty() ? QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath()) : given;
    mEngine->load(url);
    const QList<QObject *> roots = mEngine->rootObjects();
    if (roots.isEmpty()) {
        return false;
    }
    if (width > 0) {
        roots.first()->setProperty("width", width);
    }
    if (height > 0) {
        roots.first()->setProperty("height", height);
    }
    return true;
}

void QmlUi::stop()
{
    if (mEngine) {
        // The engine lives until the event loop deletes it, but the null pointer lets a new start
        // build another at once.
        mEngine->deleteLater();
        mEngine = nullptr;
    }
}

void QmlUi::emitReloadFile(const QString &fileName)
{
    // Kept besides being announced, so a loader that was not listening can still collect it
    // through takeReloadFile.
    mPendingFile = fileName;
    emit reloadFile(fileName);
}

QString QmlUi::takeReloadFile()
{
    // Each file name is handed out once: a second call gives an empty string until another reload
    // is announced, while mLoaderFile keeps the last one.
    if (!mPendingFile.isEmpty()) {
        mLoaderFile = mPendingFile;
        mPendingFile.clear();
        return mLoaderFile;
    }
    return QString();
}

bool QmlUi::clearQmlCache()
{
    if (mEngine) {
        // Drops components held in memory; the folder on disk is left to purgeQmlCache.
        mEngine->clearComponentCache();
    }
    return true;
}

QObject *QmlUi::createCode(const QString &text, QQuickItem *parent)
{
    QQmlContext *context = parent ? qmlContext(parent) : nullptr;
    QQmlEngine *engine = context ? context->engine() : nullptr;
    if (!engine) {
        return nullptr;
    }
    // A board's or a package's code runs in an engine and a scene of its
    // own, shown inside parent.
    if (BoardQmlGate *g = gate()) {
        return g->create(text, parent);
    }
    // The made-up name gives the text a place beside the parent's document, so relative imports
    // resolve there: qrc:/mobile/Main.qml gives qrc:/mobile/myCode.
    const QUrl url = context->resolvedUrl(QUrl(QStringLiteral("myCode")));
    QQmlComponent component(engine);
    component.setData(text.toUtf8(), url);
    QObject *object = component.beginCreate(context);
    if (!object) {
        qWarning().noquote() << component.errorString();
        return nullptr;
    }
    // Both parents are set between beginCreate and completeCreate, so onCompleted handlers already
    // see them. The visual parent places an item; the QObject parent, set for other objects too,
    // deletes it.
    if (auto *item = qobject_cast<QQuickItem *>(object)) {
        item->setParentItem(parent);
    }
    object->setParent(parent);
    component.completeCreate();
    return object;
}

void QmlUi::removeCode(QObject *object)
{
    if (object) {
        object->deleteLater();
    }
}

bool QmlUi::hasInterface(bool simple)
{
    const QUrl url = simple ? documents().simple : documents().mobile;
    if (url.scheme() == QLatin1String("qrc")) {
        // QFile names resources with a leading colon, so qrc:/a/Main.qml is looked up as
        // :/a/Main.qml.
        return QFile::exists(QLatin1Char(':') + url.path());
    }
    return url.isLocalFile() && QFile::exists(url.toLocalFile());
}

BoardQmlGate *QmlUi::gate()
{
    // Made on first demand, and only for the main interface once QML has created the connection.
    // Until then callers get null.
    if (!mGate && mMainUi && mEngine) {
        if (KelbInterface *kelb = kelbInstance()) {
            // Dies with the engine that owns the connection object.
            mGate = new BoardQmlGate(kelb, mEngine);
            connect(mGate, &QObject::destroyed, this, [this]() { mGate = nullptr; });
        }
    }
    return mGate;
}

// A true result also notes the board asked about. answerBoardCode relies on that: an answer with
// no such question, or for another board, is dropped.
bool QmlUi::boardCodeNeedsAnswer()
{
    BoardQmlGate *g = gate();
    return g && g->needsAnswer();
}

void QmlUi::answerBoardCode(bool load, bool withoutAsking)
{
    // The answer is the user's: board code cannot reach the host.
    if (BoardQmlGate *g = gate()) {
        // Refusing wins over withoutAsking, and a refusal the gate accepts also disconnects the
        // port.
        g->answer(!load ? BoardQmlGate::Answer::Refuse
                        : (withoutAsking ? BoardQmlGate::Answer::LoadWithoutAsking : BoardQmlGate::Answer::Load));
    }
}
