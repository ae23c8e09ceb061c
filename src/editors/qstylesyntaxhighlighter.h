#pragma once

#include <QtGui/QSyntaxHighlighter>

class QSyntaxStyle;

// A syntax highlighter that takes its formats from a syntax style by name.
class QStyleSyntaxHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    explicit QStyleSyntaxHighlighter(QTextDocument *document = nullptr);

    void setSyntaxStyle(QSyntaxStyle *style);
    QSyntaxStyle *syntaxStyle() const;

protected:
    // The style's format of that name, empty without a style.
    QTextCharFormat styleFormat(const QString &name) const;

private:
    QSyntaxStyle *mSyntaxStyle;
};
