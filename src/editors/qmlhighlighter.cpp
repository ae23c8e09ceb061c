/*
 * Paints a line in layers: where two matches cover the same characters, the later setFormat()
 * replaces the earlier one. The constructor prepares the patterns and the word table, and
 * highlightBlock() applies them from the loosest guess to the strongest claim, with block comments
 * last. Only block comments reach past a line; the block state carries them, 1 for a line that
 * ends inside one and 0 for one that does not.
 */
#include "qmlhighlighter.h"

#include "numberpattern.h"
#include "qlanguage.h"

QmlHighlighter::QmlHighlighter(QTextDocument *document)
    : QStyleSyntaxHighlighter(document)
    , mIncludeLinePattern(QStringLiteral(R"(^\s*#\s*include\s*([<"][^:?"<>\|]+[">]))"))
    , mCallPattern(QStringLiteral(
          R"(\b([_a-zA-Z][_a-zA-Z0-9]*\s+)?((?:[_a-zA-Z][_a-zA-Z0-9]*\s*::\s*)*[_a-zA-Z][_a-zA-Z0-9]*)(?=\s*\())"))
    , mDeclarationPattern(QStringLiteral(R"(\b([_a-zA-Z][_a-zA-Z0-9]*)\s+[_a-zA-Z][_a-zA-Z0-9]*\s*[;=])"))
    , mBlockCommentStart(QStringLiteral(R"(/\*)"))
    , mBlockCommentEnd(QStringLiteral(R"(\*/)"))
{
    QLanguage language;
    if (!language.loadFile(QStringLiteral(":/languages/qml.xml"))) {
        // Without the language file both the word table and the token rules stay empty; includes,
        // calls, declarations and block comments are still painted.
        return;
    }
    for (const QString &section : language.keys()) {
        for (const QString &word : language.names(section)) {
            mKeywords.insert(word, section);
        }
    }
    // The order of the rules counts: digits inside a string are painted as Number first and then
    // covered by String.
    mTokenRules.append({QRegularExpression(NumberPattern::pattern()), QStringLiteral("Number")});
    mTokenRules.append({QRegularExpression(QStringLiteral(R"("[^\n"]*")")), QStringLiteral("String")});
    mTokenRules.append({QRegularExpression(QStringLiteral(R"(#[a-zA-Z_]+)")), QStringLiteral("Preprocessor")});
    mTokenRules.append({QRegularExpression(QStringLiteral(R"(//[^\n]*)")), QStringLiteral("Comment")});
}

QmlHighlighter::~QmlHighlighter() = default;

void QmlHighlighter::highlightBlock(const QString &text)
{
    auto includes = mIncludeLinePattern.globalMatch(text);
    while (includes.hasNext()) {
        const auto match = includes.next();
        setFormat(int(match.capturedStart()), int(match.capturedLength()), styleFormat(QStringLiteral("Preprocessor")));
        setFormat(int(match.capturedStart(1)), int(match.capturedLength(1)), styleFormat(QStringLiteral("String")));
    }
    auto calls = mCallPattern.globalMatch(text);
    while (calls.hasNext()) {
        const auto match = calls.next();
        // The whole match gets Type, then group 2 is painted over: in "int foo(" the "int" stays
        // Type and "foo" becomes Function.
        setFormat(int(match.capturedStart()), int(match.capturedLength()), styleFormat(QStringLiteral("Type")));
        setFormat(int(match.capturedStart(2)), int(match.capturedLength(2)), styleFormat(QStringLiteral("Function")));
    }
    auto declarations = mDeclarationPattern.globalMatch(text);
    while (declarations.hasNext()) {
        const auto match = declarations.next();
        setFormat(int(match.capturedStart(1)), int(match.capturedLength(1)), styleFormat(QStringLiteral("Type")));
    }

    mKeywords.scan(text, [this](int start, int length, const QString &formatName) {
        setFormat(start, length, styleFormat(formatName));
    });
    for (const auto &rule : std::as_const(mTokenRules)) {
        auto it = rule.pattern.globalMatch(text);
        while (it.hasNext()) {
            const auto match = it.next();
            setFormat(int(match.capturedStart()), int(match.capturedLength()), styleFormat(rule.formatName));
        }
    }

    // Assume the line ends outside a comment; the loop below sets 1 when it finds no end.
    setCurrentBlockState(0);
    const QTextCharFormat comment = styleFormat(QStringLiteral("Comment"));
    qsizetype start = -1;
    if (previousBlockState() == 1) {
        start = 0;
    } else {
        // Without a match capturedStart() is -1, so the loop is skipped.
        start = mBlockCommentStart.match(text).capturedStart();
    }
    while (start >= 0) {
        const auto end = mBlockCommentEnd.match(text, start);
        qsizetype commentEnd = text.size();
        if (end.hasMatch()) {
            commentEnd = end.capturedEnd();
        } else {
            // The comment then runs to the end of the text, where the next search finds no start
            // and the loop ends.
            setCurrentBlockState(1);
        }
        setFormat(int(start), int(commentEnd - start), comment);
        start = mBlockCommentStart.match(text, commentEnd).capturedStart();
    }
}
