#include "apptexts.h"

#include "crc32c.h"
#include "markdownhtml.h"
#include "netrequests.h"
#include "themecolors.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QUrl>

// The rich-text rendering apart from the plain texts, which need neither the
// colours nor the network.

namespace {

QString codeBlockStyle()
{
    return QStringLiteral("background: %1; margin-left:12px; color:%2;")
        .arg(ThemeColors::getAppHexColor(QStringLiteral("lightBackground")),
             ThemeColors::getAppHexColor(QStringLiteral("lightText")));
}

// Name of the cached copy of a remote image: the CRC-32C of the source before
// its extension, plus the extension. The source comes from the document, so an
// extension that is not a plain word is dropped rather than let a '/' or '\'
// reach the path.
QString imageCacheName(const QString &src)
{
    static const QRegularExpression plainExtension(QStringLiteral("^\\.[A-Za-z0-9_-]{1,16}$"));
    const qsizetype dot = src.lastIndexOf(QLatin1Char('.'));
    if (dot > 0 && plainExtension.match(src.mid(dot)).hasMatch()) {
        const QByteArray stem = src.left(dot).toUtf8();
        return QString::number(Crc32c::compute(stem.constData(), uint32_t(stem.size()))) + src.mid(dot);
    }
    const QByteArray whole = src.toUtf8();
    return QString::number(Crc32c::compute(whole.constData(), uint32_t(whole.size())));
}

// An image that names an existing local file keeps its source; a remote one
// is fetched once into the cache folder and shown from there, also in later
// runs. A failed fetch leaves the source as written.
QString imageSource(const QString &src)
{
    if (QFileInfo::exists(src)) {
        return src;
    }

    const QUrl url(src, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return src;
    }

    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/img/");
    const QString localPath = folder + imageCacheName(src);
    if (!QFileInfo::exists(localPath)) {
        QDir().mkpath(folder);
        // A picture in a description has no business being larger; the cap
        // keeps a hostile link from filling the cache folder.
        constexpr qint64 kMarkdownImageMaxBytes = 8 * 1024 * 1024;
        NetRequests::downloadUrlEventloop(src, localPath, kMarkdownImageMaxBytes);
    }
    return QFileInfo::exists(localPath) ? localPath : src;
}

} // namespace

QString AppTexts::md2html(QString md)
{
    MarkdownHtml renderer;
    renderer.setCodeBlockStyle(codeBlockStyle);
    renderer.setImageSource(imageSource);

    return QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" "
                          "\"http://www.w3.org/TR/REC-html40/strict.dtd\">\n")
        + renderer.toHtml(md);
}
