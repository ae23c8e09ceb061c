#include "outsideurlinterceptor.h"

#include "qmltrust.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QLibraryInfo>

namespace {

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
    // Module look-ups go through the import paths the program set.
    if (type == QmldirFile || url.isEmpty() || !QmlTrust::callerIsOutside()) {
        return url;
    }
    // What a QML item loads comes by these schemes; a URL of any other is
    // for the desktop to open (Qt.openUrlExternally), which hands it to
    // whatever program claims the scheme.
    static const QStringList loadable{QStringLiteral("qrc"), QStringLiteral("data"), QStringLiteral("image"),
                                      QStringLiteral("http"), QStringLiteral("https")};
    const bool loads = loadable.contains(url.scheme().toLower()) || (url.isLocalFile() && isQtModuleFile(url));
    if (!url.scheme().isEmpty() && loads) {
        return url;
    }
    qWarning().noquote() << QStringLiteral("Opening %1 refused to code from a board or a package.")
                                .arg(url.toString(QUrl::RemovePassword));
    return refusedUrl();
}
