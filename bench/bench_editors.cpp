// The code editor on a 10,000-line LispBM script, each figure against what a
// user would otherwise have, all from one run:
//  - colouring the whole script, against one pattern per name of the
//    language file (610 of them) with the same number, string and comment
//    rules;
//  - one keystroke typed into the middle of the script, against a plain
//    QPlainTextEdit holding the same text; and again with a search text
//    that matches 1,000 times;
//  - the editor's own work per keystroke (the code editor less a bare
//    QTextEdit with the same highlighter) in a script of 2,500 lines and of
//    10,000, medians of alternated pairs: it should not grow with the
//    script.
// Run:
//   QT_QPA_PLATFORM=offscreen build/bench/bench_editors
#include "benchmedian.h"
#include "lisphighlighter.h"
#include "qcodeeditor.h"
#include "qhighlightrule.h"
#include "qlanguage.h"
#include "qsyntaxstyle.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtGui/QKeyEvent>
#include <QtGui/QTextDocument>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPlainTextEdit>

#include <cstdio>
#include <vector>

namespace {

constexpr int kLines = 10000;
constexpr int kKeystrokes = 200;
constexpr int kOwnWorkRounds = 5;

// Words of the language file, numbers, strings and comments in forms of
// the size scripts have; "marker" lines give the search 1,000 matches.
QString benchScript(int lines = kLines)
{
    QFile file(QStringLiteral(":/languages/lisp.xml"));
    file.open(QIODevice::ReadOnly);
    QLanguage language(&file);
    QStringList words;
    for (const QString &key : language.keys()) {
        words += language.names(key);
    }
    QRandomGenerator random(65);
    QString text;
    for (int line = 0; line < lines; ++line) {
        text += QString(2 * random.bounded(4), QLatin1Char(' '));
        text += QStringLiteral("(%1 (%2 %3) \"%4\" %5)")
                    .arg(words.at(random.bounded(int(words.size()))), words.at(random.bounded(int(words.size()))))
                    .arg(random.bounded(1000) / 10.0)
                    .arg(line % 10 == 0 ? QStringLiteral("marker") : QStringLiteral("text"),
                         words.at(random.bounded(int(words.size()))));
        if (line % 7 == 0) {
            text += QStringLiteral(" ; note");
        }
        text += QLatin1Char('\n');
    }
    return text;
}

// One pattern per word, as the language file reads.
class PatternPerWordHighlighter : public QStyleSyntaxHighlighter
{
public:
    PatternPerWordHighlighter()
    {
        QFile file(QStringLiteral(":/languages/lisp.xml"));
        file.open(QIODevice::ReadOnly);
        QLanguage language(&file);
        for (const QString &section : language.keys()) {
            for (QString word : language.names(section)) {
                word.replace(QLatin1Char('-'), QLatin1Char('_')).replace(QLatin1Char('?'), QLatin1Char('_'));
                mRules.append({QRegularExpression(QStringLiteral("\\b%1\\b").arg(word)), section});
            }
        }
        mTokens.append({QRegularExpression(QStringLiteral(R"("[^\n"]*")")), QStringLiteral("String")});
        mTokens.append({QRegularExpression(QStringLiteral(R"(;[^\n]*)")), QStringLiteral("Comment")});
    }
    int ruleCount() const { return int(mRules.size()); }

protected:
    void highlightBlock(const QString &text) override
    {
        QString words = text;
        for (QChar &c : words) {
            if (c == QLatin1Char('-') || c == QLatin1Char('#') || c == QLatin1Char('?')) {
                c = QLatin1Char('_');
            }
        }
        for (const auto &rule : std::as_const(mRules)) {
            auto it = rule.pattern.globalMatch(words);
            while (it.hasNext()) {
                const auto m = it.next();
                setFormat(int(m.capturedStart()), int(m.capturedLength()), styleFormat(rule.formatName));
            }
        }
        for (const auto &rule : std::as_const(mTokens)) {
            auto it = rule.pattern.globalMatch(text);
            while (it.hasNext()) {
                const auto m = it.next();
                setFormat(int(m.capturedStart()), int(m.capturedLength()), styleFormat(rule.formatName));
            }
        }
    }

private:
    QList<QHighlightRule> mRules;
    QList<QHighlightRule> mTokens;
};

template <typename Highlighter> double colourMs(const QString &script)
{
    QTextDocument document;
    document.setPlainText(script);
    Highlighter highlighter;
    highlighter.setSyntaxStyle(QSyntaxStyle::darkStyle());
    highlighter.setDocument(&document);
    QElapsedTimer timer;
    timer.start();
    highlighter.rehighlight();
    return double(timer.nsecsElapsed()) / 1e6;
}

void typeInto(QWidget *target, int count)
{
    for (int i = 0; i < count; ++i) {
        const QString text(QChar(QLatin1Char('a' + i % 26)));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + i % 26, Qt::NoModifier, text);
        QApplication::sendEvent(target, &release);
        QApplication::processEvents();
    }
}

template <typename Editor> void moveToMiddle(Editor &editor)
{
    QTextCursor cursor(editor.document()->findBlockByNumber(editor.document()->blockCount() / 2));
    cursor.movePosition(QTextCursor::EndOfBlock);
    editor.setTextCursor(cursor);
}

// Shows the editor with the script, puts the cursor mid-script and times
// the keystrokes typed there.
template <typename Editor> double timedKeystrokesUs(Editor &editor, const QString &script)
{
    editor.resize(900, 700);
    editor.setPlainText(script);
    editor.show();
    moveToMiddle(editor);
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    typeInto(&editor, kKeystrokes);
    return double(timer.nsecsElapsed()) / 1e3 / kKeystrokes;
}

double plainKeystrokeUs(const QString &script)
{
    QPlainTextEdit editor;
    return timedKeystrokesUs(editor, script);
}

// The base class alone, with the same highlighter and no wrapping: the floor
// under the code editor's own work.
double textEditKeystrokeUs(const QString &script)
{
    QTextEdit editor;
    LispHighlighter highlighter;
    highlighter.setSyntaxStyle(QSyntaxStyle::darkStyle());
    highlighter.setDocument(editor.document());
    editor.setLineWrapMode(QTextEdit::NoWrap);
    return timedKeystrokesUs(editor, script);
}

double codeEditorKeystrokeUs(const QString &script, const QString &search, int *matches)
{
    QCodeEditor editor;
    LispHighlighter highlighter;
    editor.setLineWrapMode(QTextEdit::NoWrap);
    editor.setAutoParentheses(true);
    editor.setDashSeparatesWords(false);
    editor.setHighlighter(&highlighter);
    editor.resize(900, 700);
    editor.setPlainText(script);
    editor.show();
    editor.setSearchText(search);
    moveToMiddle(editor);
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    typeInto(&editor, kKeystrokes);
    const double us = double(timer.nsecsElapsed()) / 1e3 / kKeystrokes;
    *matches = editor.searchMatchCount();
    editor.setHighlighter(nullptr);
    return us;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString script = benchScript();

    PatternPerWordHighlighter probe;
    const double reference = colourMs<PatternPerWordHighlighter>(script);
    const double ours = colourMs<LispHighlighter>(script);
    std::printf("colour %d lines: reference (%d patterns per line) %.1f ms, LispHighlighter %.1f ms, ratio %.3f "
                "(aim <= 0.1)\n",
                kLines, probe.ruleCount(), reference, ours, ours / reference);

    const double plain = plainKeystrokeUs(script);
    int matches = 0;
    const double editor = codeEditorKeystrokeUs(script, QString(), &matches);
    std::printf("keystroke mid-script: reference QPlainTextEdit %.0f us, QCodeEditor %.0f us, ratio %.2f "
                "(aim <= 5)\n",
                plain, editor, editor / plain);
    const double bare = textEditKeystrokeUs(script);
    std::printf("keystroke mid-script: bare QTextEdit with the same highlighter %.0f us, ratio %.2f to "
                "QPlainTextEdit\n",
                bare, bare / plain);
    const double searching = codeEditorKeystrokeUs(script, QStringLiteral("marker"), &matches);
    std::printf("keystroke with %d search matches: reference QPlainTextEdit %.0f us, QCodeEditor %.0f us, "
                "ratio %.2f (aim <= 10)\n",
                matches, plain, searching, searching / plain);

    // A difference of two timings of a few milliseconds each: one pair swings
    // by more than the difference, so each size is the median of alternated
    // pairs.
    const QString quarter = benchScript(kLines / 4);
    std::vector<double> ownQuarter;
    std::vector<double> ownWhole{editor - bare};
    for (int round = 0; round < kOwnWorkRounds; ++round) {
        ownQuarter.push_back(codeEditorKeystrokeUs(quarter, QString(), &matches) - textEditKeystrokeUs(quarter));
        if (round + 1 < kOwnWorkRounds) {
            ownWhole.push_back(codeEditorKeystrokeUs(script, QString(), &matches) - textEditKeystrokeUs(script));
        }
    }
    std::printf("the editor's own work per keystroke (QCodeEditor less bare QTextEdit, median of %d): %.0f us at %d "
                "lines, %.0f us at %d lines (should not grow with the script)\n",
                kOwnWorkRounds, benchMedian(ownQuarter), kLines / 4, benchMedian(ownWhole), kLines);
    return 0;
}
