#pragma once

#include <QtWidgets/QPlainTextEdit>

class MarkdownHighlighter;

// A plain-text editor for Markdown with the Markdown highlighter on.
class QMarkdownTextEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit QMarkdownTextEdit(QWidget *parent = nullptr);

    MarkdownHighlighter *highlighter() const;

private:
    MarkdownHighlighter *mHighlighter;
};
