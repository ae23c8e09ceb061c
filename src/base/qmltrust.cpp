/*
 * Holds one process-wide flag that decides whether guarded calls go ahead, and turns QML folder
 * URLs into module names. markProcessAsBoardCode sets the flag and allowed reads it through
 * inBoardCodeProcess. moduleOf cleans its URL with importPathOf and yields the dotted form that
 * moduleListed compares.
 */
#include "qmltrust.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QObject>
#include <QtCore/QRegularExpression>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QVariant>

namespace {

// Nothing sets this back to false, so a refusal by allowed stays in force until the process ends.
bool gBoardCodeProcess = false;

} // namespace

void QmlTrust::markProcessAsBoardCode()
{
    gBoardCodeProcess = true;
}

bool QmlTrust::inBoardCodeProcess()
{
    return gBoardCodeProcess;
}

bool QmlTrust::allowed(const char *what)
{
    if (!inBoardCodeProcess()) {
        return true;
    }
    qWarning().noquote() << QStringLiteral("%1 refused to code from a board or a package.").arg(QLatin1String(what));
    return false;
}

bool QmlTrust::moduleListed(const QStringList &modules, const QString &uri)
{
    for (const QString &listed : modules) {
        if (listed.endsWith(QLatin1String(".*"))) {
            // Dropping just the star keeps the dot: "QtQuick.*" admits "QtQuick.Controls" but
            // neither "QtQuick" nor "QtQuickExtra".
            if (uri.startsWith(listed.chopped(1))) {
                return true;
            }
        } else if (uri == listed) {
            return true;
        }
    }
    return false;
}

QString QmlTrust::importPathOf(const QUrl &url)
{
    if (url.scheme() == QLatin1String("qrc")) {
        return QStringLiteral("qrc:") + QDir::cleanPath(url.path());
    }
    if (url.isLocalFile()) {
        return QDir::cleanPath(url.toLocalFile());
    }
    return QString();
}

QString QmlTrust::moduleOf(const QUrl &qmldir, const QStringList &importPaths)
{
    static const QRegularExpression version(QStringLiteral("\\.\\d+(\\.\\d+)?$"));
    const QString path = importPathOf(qmldir);
    for (const QString &root : importPaths) {
        const QString clean = root.startsWith(QLatin1String("qrc:")) ? root : QDir::cleanPath(root);
        if (clean.isEmpty()) {
            continue;
        }
        // The closing slash stops root "/a/qml" from claiming "/a/qmlother/X/qmldir".
        const QString folder = clean.endsWith(QLatin1Char('/')) ? clean : clean + QLatin1Char('/');
        if (path.isEmpty() || !path.startsWith(folder)) {
            continue;
        }
        QString rest = path.mid(folder.size());
        // The first root holding the path decides, even with an empty answer. A qmldir directly in
        // the root leaves "qmldir", without the slash, and names no module.
        if (!rest.endsWith(QLatin1String("/qmldir"))) {
            return QString();
        }
        // sizeof counts the terminating null, hence the minus one: seven characters go.
        rest.chop(int(sizeof("/qmldir") - 1));
        QStringList parts = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        for (QString &part : parts) {
            part.remove(version);
        }
        return parts.join(QLatin1Char('.'));
    }
    return QString();
}
