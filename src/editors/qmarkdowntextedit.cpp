/*
 * Builds a plain-text editor that colours its own document through a Markdown highlighter and
 * starts in an 11-point font.
 */
#include "qmarkdowntextedit.h"

#include "markdownhighlighter.h"

QMarkdownTextEdit::QMarkdownTextEdit(QWidget *parent)
    : QPlainTextEdit(parent)
    , mHighlighter(new MarkdownHighlighter(document()))
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPointSize(11);
    setFont(font);
}

MarkdownHighlighter *QMarkdownTextEdit::highlighter() const
{
    return mHighlighter;
}
