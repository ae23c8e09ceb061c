#include "outsideurlopener.h"

#include "qmltrust.h"

#include <QtCore/QDebug>
#include <QtGui/QDesktopServices>

void OutsideUrlOpener::install()
{
    static OutsideUrlOpener *opener = nullptr;
    if (opener) {
        return;
    }
    opener = new OutsideUrlOpener;
    for (const QString &scheme : schemes()) {
        QDesktopServices::setUrlHandler(scheme, opener, "open");
    }
}

QStringList OutsideUrlOpener::schemes()
{
    return {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"), QStringLiteral("mailto"),
            QStringLiteral("ftp"),  QStringLiteral("sftp"),  QStringLiteral("smb"),  QStringLiteral("ssh"),
            QStringLiteral("tel"),  QStringLiteral("sms")};
}

void OutsideUrlOpener::open(const QUrl &url)
{
    // Board code reaches the desktop only through Qt's own opener; in its
    // process nothing is opened, however it asks.
    if (QmlTrust::inBoardCodeProcess()) {
        qWarning().noquote() << QStringLiteral("Opening %1 refused to code from a board or a package.")
                                    .arg(url.toString(QUrl::RemovePassword));
        return;
    }
    // Handed on with this opener out of the way for the one call.
    const QString scheme = url.scheme().toLower();
    QDesktopServices::unsetUrlHandler(scheme);
    QDesktopServices::openUrl(url);
    QDesktopServices::setUrlHandler(scheme, this, "open");
}
