/*
 * Colours a line in three passes: table names, then the number, string and comment rules, then
 * quoted keys. Each setFormat replaces what an earlier pass set on the same characters, so the
 * order of passes decides which colour wins.
 */
#include "lisphighlighter.h"

#include "numberpattern.h"
#include "qlanguage.h"

LispHighlighter::LispHighlighter(QTextDocument *document)
    : QStyleSyntaxHighlighter(document)
    , mQuotedKeyPattern(QStringLiteral(R"(("[^\r\n:]+?")\s*:)"))
{
    QLanguage language;
    // Without the language file the table and mTokenRules stay empty, and only quoted keys are
    // coloured.
    if (!language.loadFile(QStringLiteral(":/languages/lisp.xml"))) {
        return;
    }
    for (const QString &section : language.keys()) {
        for (QString word : language.names(section)) {
            word.replace(QLatin1Char('-'), QLatin1Char('_')).replace(QLatin1Char('?'), QLatin1Char('_'));
            mKeywords.insert(word, section);
        }
    }
    mTokenRules.append({QRegularExpression(NumberPattern::pattern()), QStringLiteral("Number")});
    mTokenRules.append({QRegularExpression(QStringLiteral(R"("[^\n"]*")")), QStringLiteral("String")});
    mTokenRules.append({QRegularExpression(QStringLiteral(R"(;[^\n]*)")), QStringLiteral("Comment")});
}

LispHighlighter::~LispHighlighter() = default;

void LispHighlighter::highlightBlock(const QString &text)
{
    // One character replaces one, so offsets found in words also fit text.
    QString words = text;
    for (QChar &c : words) {
        if (c == QLatin1Char('-') || c == QLatin1Char('#') || c == QLatin1Char('?')) {
            c = QLatin1Char('_');
        }
    }
    mKeywords.scan(words, [this](int start, int length, const QString &formatName) {
        setFormat(start, length, styleFormat(formatName));
    });

    // These rules read the unchanged text in list order, so a comment replaces number and string
    // colours.
    for (const auto &rule : std::as_const(mTokenRules)) {
        auto it = rule.pattern.globalMatch(text);
        while (it.hasNext()) {
            const auto match = it.next();
            setFormat(int(match.capturedStart()), int(match.capturedLength()), styleFormat(rule.formatName));
        }
    }

    // Group 1 leaves the colon out; the key turns from String to Keyword.
    auto it = mQuotedKeyPattern.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        setFormat(int(match.capturedStart(1)), int(match.capturedLength(1)), styleFormat(QStringLiteral("Keyword")));
    }
}
