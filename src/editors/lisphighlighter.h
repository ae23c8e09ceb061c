#pragma once

#include "qhighlightrule.h"
#include "qstylesyntaxhighlighter.h"
#include "wordtable.h"

#include <QtCore/QList>

// Colours LispBM source: the names of ":/languages/lisp.xml" by section,
// numbers, strings, line comments and quoted keys. Every line is coloured
// from its own text alone.
class LispHighlighter : public QStyleSyntaxHighlighter
{
    Q_OBJECT

public:
    explicit LispHighlighter(QTextDocument *document = nullptr);
    ~LispHighlighter() override;

protected:
    void highlightBlock(const QString &text) override;

private:
    QList<QHighlightRule> mTokenRules;
    // Keyed by the word with "-" and "?" written as "_", which is how the
    // line is read for names, so that a hyphenated name is one word.
    WordTable mKeywords;
    QRegularExpression mQuotedKeyPattern;
};
