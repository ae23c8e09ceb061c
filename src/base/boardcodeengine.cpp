#include "boardcodeengine.h"

#include "boardcodeurlinterceptor.h"
#include "boardcodewatchdog.h"
#include "outsidefileguard.h"
#include "qmltrust.h"
#include "refusingnetworkfactory.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QLibraryInfo>
#include <QtCore/QThread>
#include <QtQml/private/qv4engine_p.h>
#include <QtQml/private/qv4mm_p.h>

// Whether an engine runs JavaScript now is read from the one field of its
// private state that says so. This build was measured on the Qt below; on
// another, the field is not read.
#define FW_BOARD_READER_QT "6.4.2"

namespace {

int gRunLimitMs = 3000;
int gLiving = 0;
qint64 gMemoryLimitBytes = qint64(256) * 1024 * 1024;

bool readerFits()
{
    static const bool fits = QLatin1String(qVersion()) == QLatin1String(FW_BOARD_READER_QT)
        && QLatin1String(QT_VERSION_STR) == QLatin1String(FW_BOARD_READER_QT);
    return fits;
}

} // namespace

BoardCodeEngine::BoardCodeEngine(const QString &folder, QObject *parent)
    : QQmlEngine(parent)
    , mFolder(QDir::cleanPath(folder))
{
    QDir().mkpath(mFolder);
    // The program's compatibility modules first (its settings type stands in
    // for Qt's, which writes any file it is named), then Qt's own modules;
    // not the program's folder and not what the environment adds.
    const QStringList paths{QStringLiteral("qrc:/qt/qml"),
                            QDir::cleanPath(QLibraryInfo::path(QLibraryInfo::QmlImportsPath)),
                            QStringLiteral("qrc:/qt-project.org/imports")};
    setImportPathList(paths);
    mInterceptor = new BoardCodeUrlInterceptor(paths, mFolder);
    addUrlInterceptor(mInterceptor);
    setNetworkAccessManagerFactory(RefusingNetworkFactory::instance());
    setOfflineStoragePath(mFolder + QStringLiteral("/storage"));
    setBaseUrl(QUrl(QStringLiteral("qrc:/boardcode/")));
    if (!readerFits()) {
        static bool told = false;
        if (!std::exchange(told, true)) {
            qWarning().noquote() << QStringLiteral(
                                        "This build cannot tell when board code runs on Qt %1 (it was measured on Qt "
                                        "%2): board code that runs too long is cut whenever the program stalls.")
                                        .arg(QLatin1String(qVersion()), QLatin1String(FW_BOARD_READER_QT));
        }
    }
    QmlTrust::setChecks([](const QObject *object) { return of(qmlEngine(object)) != nullptr; },
                        [] { return running() != nullptr; });
    OutsideFileGuard::install();
    BoardCodeWatchdog::instance()->add(this);
    ++gLiving;
}

BoardCodeEngine::~BoardCodeEngine()
{
    --gLiving;
    BoardCodeWatchdog::instance()->remove(this);
    removeUrlInterceptor(mInterceptor);
    delete mInterceptor;
}

BoardCodeEngine *BoardCodeEngine::of(const QQmlEngine *engine)
{
    return qobject_cast<BoardCodeEngine *>(const_cast<QQmlEngine *>(engine));
}

bool BoardCodeEngine::readerMeasured()
{
    return readerFits();
}

bool BoardCodeEngine::anyExists()
{
    return gLiving > 0;
}

BoardCodeEngine *BoardCodeEngine::running()
{
    if (!readerFits() || !QCoreApplication::instance()
        || QThread::currentThread() != QCoreApplication::instance()->thread()) {
        return nullptr;
    }
    const QList<BoardCodeEngine *> engines = BoardCodeWatchdog::instance()->engines();
    for (BoardCodeEngine *engine : engines) {
        if (engine->handle() && engine->handle()->currentStackFrame) {
            return engine;
        }
    }
    return nullptr;
}

const QStringList &BoardCodeEngine::allowedModules()
{
    // Exact names; a name ending in ".*" also allows what lies below it.
    static const QStringList modules{
        QStringLiteral("QtQml"),
        QStringLiteral("QtQml.Models"),
        QStringLiteral("QtQml.WorkerScript"),
        QStringLiteral("QtQuick"),
        QStringLiteral("QtQuick.Window"),
        QStringLiteral("QtQuick.Layouts"),
        QStringLiteral("QtQuick.Shapes"),
        QStringLiteral("QtQuick.LocalStorage"),
        QStringLiteral("QtQuick.Templates"),
        QStringLiteral("QtQuick.Controls"),
        QStringLiteral("QtQuick.Controls.*"),
        QStringLiteral("QtQuick.Dialogs"),
        QStringLiteral("QtQuick.Dialogs.quickimpl"),
        QStringLiteral("Qt5Compat.GraphicalEffects"),
        QStringLiteral("Qt5Compat.GraphicalEffects.private"),
        QStringLiteral("QtGraphicalEffects"),
        QStringLiteral("Qt.labs.settings"),
        QStringLiteral("Holmer.kelb.commands"),
        QStringLiteral("Holmer.kelb.configparams"),
        QStringLiteral("Holmer.kelb.kelbinterface"),
        QStringLiteral("Holmer.kelb.utility"),
    };
    return modules;
}

bool BoardCodeEngine::moduleAllowed(const QString &uri)
{
    return QmlTrust::moduleListed(allowedModules(), uri);
}

void BoardCodeEngine::setRunLimitMs(int ms)
{
    gRunLimitMs = ms;
}

int BoardCodeEngine::runLimitMs()
{
    return gRunLimitMs;
}

void BoardCodeEngine::setMemoryLimitBytes(qint64 bytes)
{
    gMemoryLimitBytes = bytes;
}

qint64 BoardCodeEngine::memoryLimitBytes()
{
    return gMemoryLimitBytes;
}

qint64 BoardCodeEngine::memoryUsed() const
{
    if (!readerFits() || !handle() || !handle()->memoryManager) {
        return 0;
    }
    const QV4::MemoryManager *mm = handle()->memoryManager;
    return qint64(mm->getUsedMem() + mm->getLargeItemsMem());
}

void BoardCodeEngine::checkInterrupted()
{
    if (mToldInterrupted) {
        return;
    }
    if (!isInterrupted() && memoryUsed() > gMemoryLimitBytes) {
        mStop = Stop::TooMuchMemory;
        setInterrupted(true);
    }
    if (isInterrupted()) {
        if (mStop == Stop::None) {
            mStop = Stop::TooLong;
        }
        mToldInterrupted = true;
        emit interrupted();
    }
}
