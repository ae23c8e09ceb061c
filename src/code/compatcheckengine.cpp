#include "compatcheckengine.h"

#include "compatchecksettings.h"
#include "qmltrust.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QLibraryInfo>
#include <QtCore/QMutex>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtQml/QQmlAbstractUrlInterceptor>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlNetworkAccessManagerFactory>
#include <QtQuick/QQuickItem>

#include <condition_variable>
#include <mutex>
#include <thread>

// Filled from the engine's own threads (the type loader's among them).
class CompatCheckEngine::Refusals
{
public:
    void add(const QString &reason)
    {
        QMutexLocker lock(&mMutex);
        if (mReasons.size() < 8 && !mReasons.contains(reason)) {
            mReasons << reason;
        }
    }

    QStringList take()
    {
        QMutexLocker lock(&mMutex);
        return std::exchange(mReasons, {});
    }

private:
    QMutex mMutex;
    QStringList mReasons;
};

namespace {

// The refusals of the process's one engine, for the settings type.
CompatCheckEngine::Refusals *gRefusals = nullptr;

// Where the description sits: a resource folder that does not exist, so
// that its relative names (and its folder's implicit import) lead nowhere.
const QString kBase = QStringLiteral("qrc:/package-check/");

// Where the modules a check may import lie: the program's compatibility
// modules first (its settings type stands in for Qt's, which writes any file
// it is named), then Qt's folder of modules and its resources.
const QStringList &moduleRoots()
{
    static const QStringList roots{QStringLiteral("qrc:/qt/qml"),
                                   QDir::cleanPath(QLibraryInfo::path(QLibraryInfo::QmlImportsPath)),
                                   QStringLiteral("qrc:/qt-project.org/imports")};
    return roots;
}

QString shown(const QUrl &url)
{
    return url.toString(QUrl::RemovePassword | QUrl::RemoveQuery);
}

// Lets the description load only itself, what it makes from strings, and
// the modules it may import; every other file, folder or address is refused
// and noted.
class CheckUrlInterceptor : public QQmlAbstractUrlInterceptor
{
public:
    explicit CheckUrlInterceptor(CompatCheckEngine::Refusals *refusals)
        : mRefusals(refusals)
    {
    }

    QUrl intercept(const QUrl &url, DataType type) override
    {
        if (url.isEmpty()) {
            return url;
        }
        // A path that climbs out of the description's folder ("..") is
        // judged by where it leads.
        const bool own = url.scheme() == QLatin1String("qrc")
            && QDir::cleanPath(url.path()).startsWith(QStringLiteral("/package-check/"));
        const QString text = url.toString();
        if (type == QmldirFile) {
            // The description's own folder is imported implicitly; it
            // holds nothing, so that look-up is no attempt of its own.
            if (own) {
                return refused();
            }
            const QString folder = text.left(text.size() - int(qstrlen("qmldir")));
            const QString module = QmlTrust::moduleOf(url, moduleRoots());
            if (!module.isEmpty() && CompatCheckWorker::moduleAllowed(module)) {
                return url;
            }
            // Qt looks a module up under several versioned folder names;
            // only the one that exists is the attempt.
            if (!module.isEmpty() && url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) {
                return refused();
            }
            mRefusals->add(module.isEmpty()
                               ? QStringLiteral("its check imports the folder %1, which a check may not "
                                                "use")
                                     .arg(shown(QUrl(folder)))
                               : QStringLiteral("its check imports %1, which a check may not use").arg(module));
            return refused();
        }
        // Itself, and what it makes from strings ("inline").
        if (own) {
            return url;
        }
        if (type == QmlFile || type == JavaScriptFile) {
            const QString module = QmlTrust::moduleOf(url.resolved(QUrl(QStringLiteral("qmldir"))), moduleRoots());
            if (!module.isEmpty() && CompatCheckWorker::moduleAllowed(module)) {
                return url;
            }
        } else if (url.scheme() == QLatin1String("data")) {
            return url;
        }
        mRefusals->add(QStringLiteral("its check opens %1, which a check may not reach").arg(shown(url)));
        return refused();
    }

private:
    static QUrl refused() { return QUrl(kBase + QStringLiteral("refused")); }

    CompatCheckEngine::Refusals *mRefusals;
};

// No request leaves the process; each one asked for is noted.
class CheckAccessManager : public QNetworkAccessManager
{
public:
    CheckAccessManager(CompatCheckEngine::Refusals *refusals, QObject *parent)
        : QNetworkAccessManager(parent)
        , mRefusals(refusals)
    {
        setAutoDeleteReplies(true);
    }

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *) override
    {
        mRefusals->add(QStringLiteral("its check asks for %1, which a check may not reach").arg(shown(request.url())));
        return QNetworkAccessManager::createRequest(op, QNetworkRequest(QUrl(QStringLiteral("refused:"))), nullptr);
    }

private:
    CompatCheckEngine::Refusals *mRefusals;
};

class CheckNetworkFactory : public QQmlNetworkAccessManagerFactory
{
public:
    explicit CheckNetworkFactory(CompatCheckEngine::Refusals *refusals)
        : mRefusals(refusals)
    {
    }
    QNetworkAccessManager *create(QObject *parent) override { return new CheckAccessManager(mRefusals, parent); }

private:
    CompatCheckEngine::Refusals *mRefusals;
};

// Interrupts the engine's JavaScript when the run outlasts the limit.
class Watchdog
{
public:
    Watchdog(QQmlEngine *engine, int limitMs)
        : mThread([this, engine, limitMs]() {
            std::unique_lock<std::mutex> lock(mMutex);
            if (!mDone.wait_for(lock, std::chrono::milliseconds(limitMs), [this]() { return mStop; })) {
                mFired = true;
                engine->setInterrupted(true);
            }
        })
    {
    }

    ~Watchdog() { stop(); }

    bool stop()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStop = true;
        }
        mDone.notify_all();
        if (mThread.joinable()) {
            mThread.join();
        }
        return mFired;
    }

private:
    std::mutex mMutex;
    std::condition_variable mDone;
    bool mStop = false;
    bool mFired = false;
    std::thread mThread;
};

} // namespace

CompatCheckEngine::CompatCheckEngine(QObject *parent)
    : QObject(parent)
    , mRefusals(std::make_unique<Refusals>())
    , mEngine(makeEngine())
{
    // Qt's item modules load now, before the process is walled in, and
    // the first question is answered as fast as the next.
    QQmlComponent warm(mEngine);
    warm.setData("import QtQuick\nItem {}\n", QUrl(kBase + QStringLiteral("warm.qml")));
    delete warm.create();
    mRefusals->take();
}

CompatCheckEngine::~CompatCheckEngine()
{
    // The engine asks the walls below until it is gone.
    delete mEngine;
    mEngine = nullptr;
    if (gRefusals == mRefusals.get()) {
        gRefusals = nullptr;
    }
}

QQmlEngine *CompatCheckEngine::makeEngine()
{
    // Descriptions written for the older module names load as board code
    // does; the settings they make stay in the check.
    static bool registered = false;
    if (!registered) {
        registered = true;
        qmlRegisterModule("QtQuick.Dialogs", 1, 3);
        qmlRegisterModule("QtGraphicalEffects", 1, 0);
        CompatCheckSettings::registerQmlType([](const QString &file) {
            if (gRefusals) {
                gRefusals->add(QStringLiteral("its check names the file %1 for Qt.labs.settings, which a check may "
                                              "not reach")
                                   .arg(file));
            }
        });
    }
    gRefusals = mRefusals.get();
    auto *engine = new QQmlEngine(this);
    mNetwork = std::make_unique<CheckNetworkFactory>(mRefusals.get());
    mInterceptor = std::make_unique<CheckUrlInterceptor>(mRefusals.get());
    engine->setNetworkAccessManagerFactory(mNetwork.get());
    engine->addUrlInterceptor(mInterceptor.get());
    engine->setImportPathList(moduleRoots());
    // Offline storage is no module a check may import; should one get
    // through, its databases go to a scratch folder of this process, which
    // the kernel's wall keeps from being made at all.
    engine->setOfflineStoragePath(
        QDir::temp().filePath(QStringLiteral("fernwick-package-check-%1").arg(QCoreApplication::applicationPid())));
    return engine;
}

CompatCheckWorker::Answer CompatCheckEngine::check(const QString &descQml, const QString &pkgName,
                                                   const FW_RX_PARAMS &rxp, int limitMs)
{
    CompatCheckWorker::Answer out;
    if (descQml.isEmpty()) {
        return out;
    }
    const QString refusedImport = CompatCheckWorker::refusedImport(descQml);
    if (!refusedImport.isEmpty()) {
        out.compatible = false;
        out.runOk = false;
        out.reason = QStringLiteral("its check imports %1, which a check may not use").arg(refusedImport);
        return out;
    }

    mRefusals->take();
    mEngine->setInterrupted(false);
    Watchdog watchdog(mEngine, limitMs);
    QQmlComponent component(mEngine);
    component.setData(descQml.toUtf8(), QUrl(kBase + QStringLiteral("description.qml")));
    std::unique_ptr<QObject> object(component.create(mEngine->rootContext()));
    auto *item = qobject_cast<QQuickItem *>(object.get());
    QVariant answer;
    bool invoked = false;
    if (item && !mEngine->isInterrupted()) {
        invoked = QMetaObject::invokeMethod(item, "isCompatible", Qt::DirectConnection, Q_RETURN_ARG(QVariant, answer),
                                            Q_ARG(QVariant, QVariant::fromValue(rxp)));
    }
    // Destruction runs the description's code too (and a settings object
    // would write then): it is still watched.
    object.reset();
    const bool stopped = watchdog.stop();
    mEngine->setInterrupted(false);
    const QStringList refusals = mRefusals->take();

    if (stopped) {
        out.compatible = false;
        out.runOk = false;
        out.cut = true;
        out.reason = QStringLiteral("its check ran longer than %1 ms and was stopped").arg(limitMs);
        return out;
    }
    if (!refusals.isEmpty()) {
        out.compatible = false;
        out.runOk = invoked && answer.isValid();
        out.reason = refusals.join(QStringLiteral("; "));
        return out;
    }
    if (!item) {
        qWarning().noquote() << "Failed to run isCompatible because qmlItem could not be created";
        qWarning().noquote() << component.errorString();
        return out;
    }
    const bool valid = invoked && answer.isValid();
    out.runOk = valid;
    if (!valid) {
        qWarning().noquote() << "Failed to run isCompatible from package" << pkgName;
        return out;
    }
    out.compatible = answer.toBool();
    return out;
}
