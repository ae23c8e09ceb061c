/*
 * Sets up a QML engine whose imports, URL handling, network access and storage are all settled in
 * the constructor, before a caller can load anything into it. One list of import paths feeds both
 * the engine and its URL interceptor, so the two agree on where modules live. The first engine
 * built in a process marked for board code is also kept in a file-wide pointer until it is
 * destroyed.
 */
#include "boardcodeengine.h"

#include "boardcodeurlinterceptor.h"
#include "qmltrust.h"
#include "refusingnetworkfactory.h"

#include <QtCore/QDir>
#include <QtCore/QLibraryInfo>

namespace {

BoardCodeEngine *gProcessEngine = nullptr;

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
    // cleanPath has dropped any trailing slash, so a folder given as "/a/b/" stores under
    // "/a/b/storage".
    setOfflineStoragePath(mFolder + QStringLiteral("/storage"));
    setBaseUrl(QUrl(QStringLiteral("qrc:/boardcode/")));
    // A later engine neither replaces the first nor takes its place when it goes: processEngine()
    // is then null until another is built.
    if (QmlTrust::inBoardCodeProcess() && !gProcessEngine) {
        gProcessEngine = this;
    }
}

BoardCodeEngine::~BoardCodeEngine()
{
    if (gProcessEngine == this) {
        gProcessEngine = nullptr;
    }
    // Detached before it is deleted: the base class destructor runs after this body and must not
    // be left with a dangling pointer.
    removeUrlInterceptor(mInterceptor);
    delete mInterceptor;
}

BoardCodeEngine *BoardCodeEngine::of(const QQmlEngine *engine)
{
    // The cast drops const only to return a mutable pointer; null, or an engine of another class,
    // gives null.
    return qobject_cast<BoardCodeEngine *>(const_cast<QQmlEngine *>(engine));
}

BoardCodeEngine *BoardCodeEngine::processEngine()
{
    return gProcessEngine;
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
