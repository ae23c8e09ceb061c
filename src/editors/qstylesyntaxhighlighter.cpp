/*
 * Holds the style that formats are looked up in; setting another one only stores the pointer, so
 * coloured text stays as it is until highlighted again.
 */
#include "qstylesyntaxhighlighter.h"

#include "qsyntaxstyle.h"

QStyleSyntaxHighlighter::QStyleSyntaxHighlighter(QTextDocument *document)
    : QSyntaxHighlighter(document)
    , mSyntaxStyle(nullptr)
{
}

void QStyleSyntaxHighlighter::setSyntaxStyle(QSyntaxStyle *style)
{
    mSyntaxStyle = style;
}

QSyntaxStyle *QStyleSyntaxHighlighter::syntaxStyle() const
{
    return mSyntaxStyle;
}

QTextCharFormat QStyleSyntaxHighlighter::styleFormat(const QString &name) const
{
    return mSyntaxStyle ? mSyntaxStyle->getFormat(name) : QTextCharFormat();
}
