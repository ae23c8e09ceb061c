/*
 * Judges each URL handed to intercept() and either returns it unchanged or puts a replacement in
 * its place. The type picks the test: a qmldir goes by its module's name or, where none is found,
 * by its folder; QML and script files go by folder, URL strings by scheme. A refused import or
 * file is sent to a fixed qrc address, a refused string becomes an empty URL, and tell() logs the
 * refusal. Folder tests end in within(), which compares plain text, so paths must be cleaned
 * first.
 */
#include "boardcodeurlinterceptor.h"

#include "boardcodeengine.h"
#include "qmltrust.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLibraryInfo>
#include <QtCore/QSet>
#include <QtCore/QUrl>

namespace {

bool within(const QString &path, const QString &folder)
{
    // The added slash makes whole folder names match: "qrc:/mobile" holds "qrc:/mobile/A.qml" but
    // not "qrc:/mobile2/A.qml". An empty folder would become "/" and hold every absolute path, so
    // it holds nothing.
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

bool BoardCodeUrlInterceptor::fileAllowed(const QUrl &url) const
{
    // "qrc:/mobile/../res" is cleaned before it is compared.
    const QString path = QmlTrust::importPathOf(url);
    if (path.isEmpty()) {
        return false;
    }
    if (path.startsWith(QLatin1String("qrc:"))) {
        for (const QString &folder : resourceFolders()) {
            if (within(path, folder)) {
                return true;
            }
        }
        return false;
    }
    // The code's own folder does not count here, unlike in urlStringAllowed(): a picture in it may
    // be used, a QML or script file in it is refused.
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
        // The path of "data:image/png;base64,..." starts with "image/"; that of
        // "data:text/html,..." does not.
        return url.path().startsWith(QLatin1String("image/"));
    }
    if (url.isLocalFile()) {
        // Where the path really leads: a link in the folder that points out
        // of it leads out.
        const QFileInfo info(url.toLocalFile());
        // canonicalFilePath() is empty for a file that does not exist, so such a path is judged by
        // its cleaned text.
        const QString real = info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
        // Resolved like the file: if the folder were itself reached through a link, real would not
        // start with mOwnFolder.
        const QString own = QFileInfo(mOwnFolder).canonicalFilePath();
        return within(real, own.isEmpty() ? mOwnFolder : own) || within(real, qtModulesFolder());
    }
    return false;
}

// Each line is logged once, and after 1000 different ones nothing more is, which also bounds
// mTold.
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
        const QString module = QmlTrust::moduleOf(url, mImportPaths);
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
    // A type outside the cases above gets an empty URL, without a log line.
    return QUrl();
}
