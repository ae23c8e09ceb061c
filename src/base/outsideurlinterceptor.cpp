#include "outsideurlinterceptor.h"

#include "qmltrust.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QLibraryInfo>

namespace {

// Modules whose types write the program's settings store (or a settings file
// named by the code) or list folders.
bool isRefusedModule(const QUrl &url)
{
    const QString path = QDir::cleanPath(url.path());
    return path.contains(QLatin1String("/Qt/labs/settings")) ||
           path.contains(QLatin1String("/Qt/labs/folderlistmodel"));
}

// Qt's own modules are files too; the code may use every module it finds.
bool isQtModuleFile(const QUrl &url)
{
    static const QString qtQml = QDir::cleanPath(QLibraryInfo::path(QLibraryInfo::QmlImportsPath)) + QLatin1Char('/');
    return QDir::cleanPath(url.toLocalFile()).startsWith(qtQml);
}

} // namespace

OutsideUrlInterceptor *OutsideUrlInterceptor::instance()
{
    static OutsideUrlInterceptor interceptor;
    return &interceptor;
}

QUrl OutsideUrlInterceptor::refusedUrl()
{
    return QUrl(QStringLiteral("qrc:/refused-to-outside-code"));
}

QUrl OutsideUrlInterceptor::intercept(const QUrl &url, DataType type)
{
    if (url.isEmpty() || !QmlTrust::callerIsOutside()) {
        return url;
    }
    const bool refused = type == QmldirFile
                             ? isRefusedModule(url)
                             : (url.scheme().isEmpty() || (url.isLocalFile() && !isQtModuleFile(url)));
    if (!refused) {
        return url;
    }
    qWarning().noquote() << QStringLiteral("Opening %1 refused to code from a board or a package.")
                                .arg(url.toString(QUrl::RemovePassword));
    return refusedUrl();
}
