/*
 * Turns a style file into a table of character formats by name and hands out two shared built-in
 * styles. load() gathers the name and formats in locals and moves them into the members only after
 * the whole document has been read. The other methods just read those members.
 */
#include "qsyntaxstyle.h"

#include <QtCore/QFile>
#include <QtCore/QXmlStreamReader>
#include <QtGui/QFont>

QSyntaxStyle::QSyntaxStyle(QObject *parent)
    : QObject(parent)
    , mLoaded(false)
{
}

bool QSyntaxStyle::load(QIODevice *device)
{
    QHash<QString, QTextCharFormat> formats;
    QString name;
    QXmlStreamReader reader(device);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        const auto attrs = reader.attributes();
        if (reader.name() == QLatin1String("style")) {
            name = attrs.value(QLatin1String("name")).toString();
        } else if (reader.name() == QLatin1String("format")) {
            QTextCharFormat format;
            const auto fg = attrs.value(QLatin1String("foreground"));
            if (!fg.isEmpty()) {
                format.setForeground(QColor(fg.toString()));
            }
            const auto bg = attrs.value(QLatin1String("background"));
            if (!bg.isEmpty()) {
                format.setBackground(QColor(bg.toString()));
            }
            // Only the exact text "true" switches an attribute on; "1" or "True" leaves it off.
            if (attrs.value(QLatin1String("bold")) == QLatin1String("true")) {
                format.setFontWeight(QFont::Bold);
            }
            if (attrs.value(QLatin1String("italic")) == QLatin1String("true")) {
                format.setFontItalic(true);
            }
            if (attrs.value(QLatin1String("underline")) == QLatin1String("true")) {
                format.setFontUnderline(true);
            }
            // When a name occurs twice, the later format replaces the earlier one.
            formats.insert(attrs.value(QLatin1String("name")).toString(), format);
        }
    }
    // The members have not been touched yet, so a failed load leaves the style as it was before
    // the call.
    if (reader.hasError()) {
        return false;
    }
    mName = name;
    mFormats = formats;
    mLoaded = true;
    return true;
}

QString QSyntaxStyle::name() const
{
    return mName;
}

bool QSyntaxStyle::isLoaded() const
{
    return mLoaded;
}

QTextCharFormat QSyntaxStyle::getFormat(const QString &name) const
{
    return mFormats.value(name);
}

QStringList QSyntaxStyle::formatNames() const
{
    return mFormats.keys();
}

static QSyntaxStyle *loadBuiltInStyle(const QString &path)
{
    auto *style = new QSyntaxStyle;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        style->load(&file);
    }
    // The style is returned even when its file could not be opened or parsed; isLoaded() is then
    // false and lookups give empty formats.
    return style;
}

QSyntaxStyle *QSyntaxStyle::defaultStyle()
{
    static QSyntaxStyle *const style = loadBuiltInStyle(QStringLiteral(":/default_style.xml"));
    // Callers share this one object, so none of them may delete it.
    return style;
}

QSyntaxStyle *QSyntaxStyle::darkStyle()
{
    static QSyntaxStyle *const style = loadBuiltInStyle(QStringLiteral(":/dark_style.xml"));
    return style;
}
