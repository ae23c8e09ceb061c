#pragma once

#include "qhighlightrule.h"
#include "qstylesyntaxhighlighter.h"
#include "wordtable.h"

#include <QtCore/QList>

// Colours QML and JavaScript: calls, declarations, the words of
// ":/languages/qml.xml", numbers, strings, "#" words, line comments, and
// block comments that run across lines.
class QmlHighlighter : public QStyleSyntaxHighlighter
{
    Q_OBJECT

public:
    explicit QmlHighlighter(QTextDocument *document = nullptr);
    ~QmlHighlighter() override;

protected:
    void highlightBlock(const QString &text) override;

private:
    WordTable mKeywords;
    // Number, String, Preprocessor and Comment, after the words.
    QList<QHighlightRule> mTokenRules;
    QRegularExpression mIncludeLinePattern;
    QRegularExpression mCallPattern;
    QRegularExpression mDeclarationPattern;
    QRegularExpression mBlockCommentStart;
    QRegularExpression mBlockCommentEnd;
};
