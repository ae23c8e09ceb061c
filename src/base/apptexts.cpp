/*
 * Builds the texts the tool shows about itself: change logs read whole from Qt resources on each
 * call, and an about page filled in from the build constants and site address. Nothing is cached.
 */
#include "apptexts.h"

#include "buildinfo.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>

namespace {

// The version number the tool presents for its protocol and firmware set.
constexpr double kToolVersion = 7.01;

// A placeholder under the reserved ".example" domain until the project has
// its own address.
const char kSiteUrl[] = "https://www.fernwick.example/";

QString readUtf8Text(const QString &path)
{
    QFile file(path);
    // A file that can't be opened gives the same empty string as an empty file, so callers can't
    // tell the two apart.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

}

QString AppTexts::fwChangeLog()
{
    const QString downloaded = QStringLiteral("://res/config_download/CHANGELOG.md");
    // Existence alone decides: a downloaded log that is present but empty still hides the bundled
    // one.
    if (QFile::exists(downloaded)) {
        return readUtf8Text(downloaded);
    }
    return readUtf8Text(QStringLiteral("://res/firmwares/CHANGELOG.md"));
}

QString AppTexts::kelbToolChangeLog()
{
    return readUtf8Text(QStringLiteral("://res/CHANGELOG.md"));
}

QString AppTexts::aboutText()
{
    // The context "Utility" is part of the translation lookup key; changing it loses existing
    // translations and shows this source text. Two fixed decimals turn 7.01 into "7.01".
    return QCoreApplication::translate("Utility",
                                       "<b>Fernwick Tool</b><br>"
                                       "Build %1<br>"
                                       "Protocol %2<br>"
                                       "Original Version<br>"
                                       "Fernwick Tool is free software maintained by the Fernwick project, "
                                       "built on Qt and other open-source components named in its documentation. "
                                       "Kelb and the product names of the boards it talks to belong to their owners. "
                                       "More at <a href=\"%3\">the project site</a>.<br>"
                                       "<br>"
                                       "<p>If the tool is useful to you, please consider "
                                       "<a href=\"%4\">supporting its development</a>.</p>")
        .arg(versionText(), QString::number(kToolVersion, 'f', 2), siteUrl(), siteUrl(QStringLiteral("support")));
}

QString AppTexts::siteUrl(const QString &path)
{
    // Plain concatenation: the base ends in a slash, so path must not start with one.
    return QLatin1String(kSiteUrl) + path;
}

QString AppTexts::versionText()
{
    return QStringLiteral("fernwick.%1.%2").arg(QLatin1String(FW_BUILD_DATE), QLatin1String(FW_BUILD_ID));
}
