#include "compatcheckengine.h"

#include "compatcheck.h"

#include "refusingnetworkfactory.h"

#include <QtCore/QDebug>
#include <QtCore/QLibraryInfo>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlNetworkAccessManagerFactory>
#include <QtQuick/QQuickItem>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Interrupts the engine's JavaScript when the run outlasts the limit.
class Watchdog
{
public:
    explicit Watchdog(QQmlEngine *engine)
        : mThread([this, engine]() {
            std::unique_lock<std::mutex> lock(mMutex);
            if (!mDone.wait_for(lock, std::chrono::milliseconds(CompatCheckEngine::kLimitMs),
                                [this]() { return mStop; })) {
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
    , mEngine(new QQmlEngine(this))
{
    mEngine->setNetworkAccessManagerFactory(RefusingNetworkFactory::instance());
    mEngine->setImportPathList({QLibraryInfo::path(QLibraryInfo::QmlImportsPath)});
}

CompatCheckEngine::~CompatCheckEngine() = default;

bool CompatCheckEngine::check(const QString &descQml, const QString &pkgName, const FW_RX_PARAMS &rxp,
                              std::optional<bool> &runOk)
{
    if (descQml.isEmpty()) {
        return true;
    }
    if (!CompatCheck::importsAllowed(descQml)) {
        qWarning() << "Failed to run isCompatible because qmlItem could not be created";
        runOk = false;
        return true;
    }

    mEngine->setInterrupted(false);
    Watchdog watchdog(mEngine);
    QQmlComponent component(mEngine);
    component.setData(descQml.toUtf8(), QUrl());
    std::unique_ptr<QObject> object(component.create(mEngine->rootContext()));
    auto *item = qobject_cast<QQuickItem *>(object.get());
    if (!item) {
        watchdog.stop();
        qWarning() << "Failed to run isCompatible because qmlItem could not be created";
        qWarning().noquote() << component.errorString();
        return true;
    }

    QVariant answer;
    const bool invoked
        = QMetaObject::invokeMethod(item, "isCompatible", Qt::DirectConnection, Q_RETURN_ARG(QVariant, answer),
                                    Q_ARG(QVariant, QVariant::fromValue(rxp)));
    const bool stopped = watchdog.stop();
    object.reset();
    mEngine->setInterrupted(false);

    const bool valid = invoked && !stopped && answer.isValid();
    runOk = valid;
    if (!valid) {
        qWarning() << "Failed to run isCompatible from package" << pkgName;
        return true;
    }
    return answer.toBool();
}
