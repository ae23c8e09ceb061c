#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QString>

// The fixed texts the interfaces show (change logs, about, version) and the
// markdown-to-HTML rendering of the rich-text views.
class AppTexts
{
    // Translations keep the context they were made under.
    Q_DECLARE_TR_FUNCTIONS(Utility)

public:
    static QString fwChangeLog();
    static QString kelbToolChangeLog();
    static QString aboutText();
    // "fernwick.<yyyymmdd>.<8 hex digits>", fixed when the build was configured.
    static QString versionText();
    // The project's own web address, with path appended (none: the site's
    // front page). A placeholder until the project has its own domain; the
    // about text, the help menu and the map's user agent all use it.
    static QString siteUrl(const QString &path = QString());
    // A complete HTML 4.0 document: the document type line, then the body.
    static QString md2html(QString md);
};
