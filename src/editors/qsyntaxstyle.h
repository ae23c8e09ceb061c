#pragma once

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtGui/QTextCharFormat>

class QIODevice;

// A named set of character formats ("Text", "Keyword", "Comment", ...) that
// the code editor, its gutter, the highlighters and the Markdown theme colour
// themselves from. Two built-in styles are shared by every editor.
class QSyntaxStyle : public QObject
{
    Q_OBJECT

public:
    explicit QSyntaxStyle(QObject *parent = nullptr);

    // Reads our style file: <style name="..."><format name="..." foreground=
    // "#rrggbb" background="#rrggbb" bold="true" italic="true" underline=
    // "true"/>...</style>. On an XML error the style keeps no formats.
    bool load(QIODevice *device);

    QString name() const;
    bool isLoaded() const;
    // An empty format for a name the style lacks.
    QTextCharFormat getFormat(const QString &name) const;
    QStringList formatNames() const;

    // Built from ":/default_style.xml" and ":/dark_style.xml" on first use and
    // kept for the rest of the run.
    static QSyntaxStyle *defaultStyle();
    static QSyntaxStyle *darkStyle();

private:
    QString mName;
    bool mLoaded;
    QHash<QString, QTextCharFormat> mFormats;
};
