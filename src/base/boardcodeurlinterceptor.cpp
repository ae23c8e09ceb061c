#include "boardcodeurlinterceptor.h"

#include "boardcodeengine.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLibraryInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QUrl>

namespace {

// A path as the import path list writes it: a local path, or "qrc:" and
// the resource path.
QString pathOf(const QUrl &url)
{
    if (url.scheme() == QLatin1String("qrc")) {
        return QStringLiteral("qrc:") + url.path();
    }
    if (url.isLocalFile()) {
        return QDir::cleanPath(url.toLocalFile());
    }
    return QString();
}

bool within(const QString &path, const QString &folder)
{
    return !folder.isEmpty() && path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

// The resources board code may load files from: the touch components, the
// compatibility modules, Qt's own resources and the folder its documents
// are given.
const QStringList &resourceFolders()
{
    static const QStringList folders{QStringLiteral("qrc:/mobile"), QStringLiteral("qrc:/boardcode"),
                                     QStringLiteral("qrc:/qt/qml"), QStringLiteral("qrc:/qt-project.org/imports")};
    return folders;
}

QString qtModulesFolder()
{
    return QDir::cleanPath(QLibraryInfo::path(QLibraryInfo::QmlImportsPath));
}

} // namespace

BoardCodeUrlInterceptor::BoardCodeUrlInterceptor(const QStringList &importPaths, const QString &ownFolder)
    : mImportPaths(importPaths)
    , mOwnFolder(QDir::cleanPath(ownFolder))
{
}

QUrl BoardCodeUrlInterceptor::refusedModule()
{
    return QUrl(QStringLiteral("qrc:/boardcode/refused/qmldir"));
}

QString BoardCodeUrlInterceptor::moduleOf(const QString &qmldirPath, const QStringList &importPaths)
{
    static const QRegularExpression version(QStringLiteral("\\.\\d+(\\.\\d+)?$"));
    for (const QString &root : importPaths) {
        const QString clean = root.startsWith(QLatin1String("qrc:")) ? root : QDir::cleanPath(root);
        if (!within(qmldirPath, clean)) {
            continue;
        }
        QString rest = qmldirPath.mid(clean.size() + (clean.endsWith(QLatin1Char('/')) ? 0 : 1));
        if (!rest.endsWith(QLatin1String("/qmldir"))) {
            return QString();
        }
        rest.chop(int(sizeof("/qmldir") - 1));
        QStringList parts = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        for (QString &part : parts) {
            part.remove(version);
        }
        return parts.join(QLatin1Char('.'));
    }
    return QString();
}

bool BoardCodeUrlInterceptor::fileAllowed(const QUrl &url) const
{
    const QString path = pathOf(url);
    if (path.isEmpty()) {
        return false;
    }
    if (path.startsWith(QLatin1String("qrc:"))) {
        // "qrc:/mobile/../res" is cleaned before it is compared.
        const QString clean = QStringLiteral("qrc:") + QDir::cleanPath(url.path());
        for (const QString &folder : resourceFolders()) {
            if (within(clean, folder)) {
                return true;
            }
        }
        return false;
    }
    return within(path, qtModulesFolder());
}

bool BoardCodeUrlInterceptor::urlStringAllowed(const QUrl &url) const
{
    if (url.isEmpty() || url.isRelative()) {
        return true;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("qrc")) {
        return true;
    }
    if (scheme == QLatin1String("data")) {
        return url.path().startsWith(QLatin1String("image/"));
    }
    if (url.isLocalFile()) {
        // Where the path really leads: a link in the folder that points out
        // of it leads out.
        const QFileInfo info(url.toLocalFile());
        const QString real = info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
        const QString own = QFileInfo(mOwnFolder).canonicalFilePath();
        return within(real, own.isEmpty() ? mOwnFolder : own) || within(real, qtModulesFolder());
    }
    return false;
}

void BoardCodeUrlInterceptor::tell(const QString &line)
{
    // A refused picture in a repeating delegate would fill the log.
    if (mTold.size() < 1000 && !mTold.contains(line)) {
        mTold.insert(line);
        qWarning().noquote() << line;
    }
}

QUrl BoardCodeUrlInterceptor::intercept(const QUrl &url, DataType type)
{
    switch (type) {
    case QmldirFile: {
        const QString path = pathOf(url);
        const QString module = moduleOf(path, mImportPaths);
        if (module.isEmpty()) {
            // A folder import: only folders board code may load files from.
            if (fileAllowed(url)) {
                return url;
            }
            tell(QStringLiteral("Board code may not import the folder %1.").arg(url.toString()));
            return refusedModule();
        }
        if (BoardCodeEngine::moduleAllowed(module)) {
            return url;
        }
        tell(QStringLiteral("Board code may not import the module %1.").arg(module));
        return refusedModule();
    }
    case QmlFile:
    case JavaScriptFile:
        if (fileAllowed(url)) {
            return url;
        }
        tell(QStringLiteral("Board code may not load %1.").arg(url.toString(QUrl::RemovePassword)));
        return QUrl(QStringLiteral("qrc:/boardcode/refused/Refused.qml"));
    case UrlString:
        if (urlStringAllowed(url)) {
            return url;
        }
        tell(QStringLiteral("Board code may not use the address %1.").arg(url.toString(QUrl::RemovePassword)));
        return QUrl();
    }
    return QUrl();
}
