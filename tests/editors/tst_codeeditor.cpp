/*
 * Drives a QCodeEditor through key events and direct calls, then checks its text, cursor, signals
 * and highlights. Qt Test runs the private slots; a slot with a "_data" partner runs once for each
 * row of that table, and QFETCH reads the row's columns by name. Tests build their own editor, so
 * text and settings do not carry over, but the theme is shared state and init() resets it.
 * Highlights are read back through selectionsWith(), which recognises them by the format the
 * syntax style gives a name. Positions are zero-based offsets into the document, where a line
 * break counts as one character.
 */
#include "lisphighlighter.h"
#include "qcodeeditor.h"
#include "qlinenumberarea.h"
#include "qlispcompleter.h"
#include "qsyntaxstyle.h"
#include "themecolors.h"

#include <QtCore/QDir>
#include <QtCore/QMimeData>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

// The code editor as the scripting pages use it, driven with real key events
// on an offscreen window.
class TestCodeEditor : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void paletteFollowsThemeAtConstruction();
    void searchMovesWithWrapAround();
    void searchCountsAndCase_data();
    void searchCountsAndCase();
    void onlyMatchesOnScreenAreHighlighted();
    void pendingNextServedWhenTyped();
    void bracketMatching_data();
    void bracketMatching();
    void gutterWidthFollowsDigits();
    void returnBetweenBrackets();
    void commentToggle_data();
    void commentToggle();
    void tabAndBacktab_data();
    void tabAndBacktab();
    void fontZoomStops();
    void saveTrimsThenSignals();
    void duplicateLine_data();
    void duplicateLine();
    void autoParentheses_data();
    void autoParentheses();
    void runBlockWhileControlHeld();
    void pasteInsertsPlainText();
    void lispCompletionFromTyping();
    void screenshots();
};

namespace {

// LispBM settings, as the script editor panel makes them.
void makeLisp(QCodeEditor &editor)
{
    editor.setCommentPrefix(QStringLiteral(";"));
    editor.setIndentBrackets(QStringLiteral("{("), QStringLiteral("})"));
    editor.setAutoParentheses(true);
    // With this off, a dash is part of a word. lispCompletionFromTyping() needs that: the word
    // being completed is "str-to", not just "to".
    editor.setDashSeparatesWords(false);
    editor.setBlockHighlighting(true);
    editor.setLineWrapMode(QTextEdit::NoWrap);
}

// Moves the cursor without selecting: setPosition() moves the anchor too, so an earlier selection
// is dropped. The position must lie inside the document, so set the text first. textCursor()
// returns a copy, and the move takes effect only through setTextCursor().
void placeCursor(QCodeEditor &editor, int position)
{
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(position);
    editor.setTextCursor(cursor);
}

// Returns the start and end of each extra selection drawn in the named style, with the end one
// past the last character. The match is by equal format, so two style names with identical formats
// could not be told apart here.
QList<QPair<int, int>> selectionsWith(const QCodeEditor &editor, const QString &name)
{
    const QTextCharFormat format = editor.syntaxStyle()->getFormat(name);
    QList<QPair<int, int>> found;
    for (const auto &selection : editor.extraSelections()) {
        if (selection.format == format) {
            found.append({selection.cursor.selectionStart(), selection.cursor.selectionEnd()});
        }
    }
    // Sorted by start, so callers can compare with a fixed list or take first() and last()
    // whatever order the editor added the selections in.
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

// Qt Test calls this by name before every test function and again before each data row. Dark mode
// is set again because the setting outlives a test: screenshots() ends with light mode on.
void TestCodeEditor::init()
{
    ThemeColors::setDarkMode(true);
}

void TestCodeEditor::paletteFollowsThemeAtConstruction()
{
    for (const bool dark : {true, false}) {
        ThemeColors::setDarkMode(dark);
        QCodeEditor editor;
        editor.resize(300, 200);
        editor.show();
        // The theme is flipped once the editor exists, so the colours checked below can only come
        // from the mode that was set at construction. An editor that followed the theme live would
        // fail here. The last pass flips back to dark.
        ThemeColors::setDarkMode(!dark);
        const QColor text = dark ? QColor(0xB4, 0xB4, 0xB4) : QColor(Qt::black);
        const QColor base = dark ? QColor(0x27, 0x27, 0x27) : QColor(Qt::white);
        QCOMPARE(editor.palette().color(QPalette::Text), text);
        QCOMPARE(editor.palette().color(QPalette::Base), base);
        // Far below the text: the viewport's base colour, not the current
        // line's band.
        const QImage image = editor.viewport()->grab().toImage();
        QCOMPARE(QColor(image.pixel(image.width() / 2, image.height() - 5)), base);
    }
}

void TestCodeEditor::searchMovesWithWrapAround()
{
    QCodeEditor editor;
    editor.show();
    editor.setPlainText(QStringLiteral("ab ab ab"));
    placeCursor(editor, 0);
    editor.setSearchText(QStringLiteral("ab"));
    QCOMPARE(editor.searchMatchCount(), 3);

    // The matches start at 0, 3 and 6. The first step lands on 0 because a match that starts right
    // at the cursor counts as next; the fourth finds nothing after 6 and wraps to the top.
    const QList<int> nextStarts{0, 3, 6, 0};
    for (const int start : nextStarts) {
        editor.searchNext();
        QCOMPARE(editor.textCursor().selectionStart(), start);
        QCOMPARE(editor.textCursor().selectedText(), QStringLiteral("ab"));
    }

    // Position 5 is right behind the match that covers 3 and 4. That match is passed over and the
    // step lands on 0; the one after it wraps to the last match, at 6.
    placeCursor(editor, 5);
    editor.searchPrevious();
    QCOMPARE(editor.textCursor().selectionStart(), 0);
    editor.searchPrevious();
    QCOMPARE(editor.textCursor().selectionStart(), 6);
    // From position 0 with nothing selected, the expected landing is the match that starts there,
    // not a wrap to 6.
    placeCursor(editor, 0);
    editor.searchPrevious();
    QCOMPARE(editor.textCursor().selectionStart(), 0);
    QCOMPARE(selectionsWith(editor, QStringLiteral("SearchResult")).size(), 3);
}

void TestCodeEditor::searchCountsAndCase_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<int>("count");
    // In "aaaa" the matches are at 0 and 2. The one at 1 overlaps the first and is not counted, so
    // the count is 2, not 3.
    QTest::newRow("overlaps count once") << "aaaa"
                                         << "aa" << false << 2;
    QTest::newRow("case ignored") << "ab Ab AB"
                                  << "AB" << false << 3;
    QTest::newRow("case kept") << "ab Ab AB"
                               << "AB" << true << 1;
    QTest::newRow("no match") << "xyz"
                              << "ab" << false << 0;
}

void TestCodeEditor::searchCountsAndCase()
{
    QFETCH(QString, text);
    QFETCH(QString, search);
    QFETCH(bool, caseSensitive);
    QFETCH(int, count);
    QCodeEditor editor;
    editor.show();
    editor.setPlainText(text);
    // Case handling is set before the search text, so the count is that of a search started with
    // the setting already in place.
    editor.setSearchCaseSensitive(caseSensitive);
    editor.setSearchText(search);
    QCOMPARE(editor.searchMatchCount(), count);
}

void TestCodeEditor::onlyMatchesOnScreenAreHighlighted()
{
    QCodeEditor editor;
    editor.resize(400, 300);
    editor.show();
    QStringList lines;
    // Each line holds one match, so the total equals the number of lines, far more than a window
    // 300 pixels high can show.
    for (int i = 0; i < 400; ++i) {
        lines << QStringLiteral("(define marker%1 %1)").arg(i);
    }
    editor.setPlainText(lines.join(QLatin1Char('\n')));
    placeCursor(editor, 0);
    editor.setSearchText(QStringLiteral("marker"));
    QCOMPARE(editor.searchMatchCount(), 400);
    const auto shown = [&editor]() { return selectionsWith(editor, QStringLiteral("SearchResult")); };
    QVERIFY(!shown().isEmpty());
    // The exact number on screen depends on the font, so this is a loose upper bound: well above
    // what fits, well below 400.
    QVERIFY(shown().size() < 100);
    // "(define " is eight characters long, so the first "marker" starts at 8.
    QCOMPARE(shown().first().first, 8);

    // Scrolling brings the matches below along; the count is the whole text's.
    editor.verticalScrollBar()->setValue(editor.verticalScrollBar()->maximum());
    // Blocks count from 0, so 399 is the last of the 400 lines.
    QCOMPARE(editor.document()->findBlock(shown().last().first).blockNumber(), 399);
    editor.moveCursor(QTextCursor::End);
    // The search text is not set again: the count has to follow the edit by itself, from 400 to
    // 401.
    QTest::keyClicks(&editor, QStringLiteral(" marker"));
    QCOMPARE(editor.searchMatchCount(), 401);
}

void TestCodeEditor::pendingNextServedWhenTyped()
{
    QCodeEditor editor;
    editor.show();
    editor.setPlainText(QStringLiteral("xx ab "));
    editor.moveCursor(QTextCursor::End);
    editor.setSearchText(QStringLiteral("cd"));
    // Nothing matches yet, so the cursor stays without a selection, but the request is kept until
    // a match turns up.
    editor.searchNext();
    QVERIFY(!editor.textCursor().hasSelection());
    QTest::keyClicks(&editor, QStringLiteral("cd"));
    // The match just typed ends at the cursor, which is not after it: the
    // wrap to the top serves the request, and it is the only match.
    QCOMPARE(editor.textCursor().selectedText(), QStringLiteral("cd"));
    // "xx ab " is six characters long, so the typed match starts at 6.
    QCOMPARE(editor.textCursor().selectionStart(), 6);
}

// Each row gives a cursor position and the two bracket offsets expected to be highlighted, in
// ascending order; an empty list means no highlight. A bracket counts when it opens right at the
// cursor or closes right before it.
void TestCodeEditor::bracketMatching_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QList<int>>("brackets");
    const QString line = QStringLiteral("x (a (b) c)");
    QTest::newRow("before the first (") << line << 2 << QList<int>{2, 10};
    QTest::newRow("after the last )") << line << 11 << QList<int>{2, 10};
    // Position 7 has "b" before it and ")" after it. A closer ahead of the cursor does not count,
    // so nothing is shown.
    QTest::newRow("after b") << line << 7 << QList<int>{};
    // Both kinds apply at 3: a closer behind at 2 and an opener ahead at 3. The opener wins, which
    // gives 3 and 5.
    QTest::newRow("between ) and (") << QStringLiteral("(a)(b)") << 3 << QList<int>{3, 5};
    // The expected result here is no highlight, although an opener stands at 0. The next row shows
    // that 0 can still be found as the partner of a closer.
    QTest::newRow("at position 0") << QStringLiteral("(a)") << 0 << QList<int>{};
    QTest::newRow("backward from 0's pair") << QStringLiteral("(a)") << 3 << QList<int>{0, 2};
    QTest::newRow("unmatched") << QStringLiteral("x (a b") << 2 << QList<int>{};
    // Across lines, and in a long document only as far as the look goes: a
    // bracket far from its partner, or without one, costs no walk through all.
    QTest::newRow("across lines") << QStringLiteral("(a\n (b)\n c)") << 11 << QList<int>{0, 10};
    // Eight characters repeated 8000 times make 64000, enough to put the two brackets of the "too
    // far" row out of reach of the look.
    const QString filler = QStringLiteral("abc def\n").repeated(8000);
    QTest::newRow("near in a long text") << QStringLiteral("(x)") + filler << 3 << QList<int>{0, 2};
    // The closer is at 64001, after the opener and the filler, so the cursor right behind it is
    // the filler's size plus 2.
    QTest::newRow("too far") << QStringLiteral("(") + filler + QStringLiteral(")") << int(filler.size()) + 2
                             << QList<int>{};
    QTest::newRow("unmatched in a long text") << filler + QStringLiteral(")") << int(filler.size()) + 1 << QList<int>{};
}

void TestCodeEditor::bracketMatching()
{
    QFETCH(QString, text);
    QFETCH(int, cursor);
    QFETCH(QList<int>, brackets);
    QCodeEditor editor;
    editor.show();
    editor.setPlainText(text);
    placeCursor(editor, cursor);
    QList<QPair<int, int>> expected;
    for (const int at : brackets) {
        // A highlight covers one character, so a bracket at 2 is expected as the range 2 to 3.
        expected.append({at, at + 1});
    }
    QCOMPARE(selectionsWith(editor, QStringLiteral("Parentheses")), expected);
}

void TestCodeEditor::gutterWidthFollowsDigits()
{
    QCodeEditor editor;
    // The gutter is a child widget of the editor, so it can be found by type without an accessor.
    auto *gutter = editor.findChild<QLineNumberArea *>();
    QVERIFY(gutter);
    const int nine = editor.fontMetrics().horizontalAdvance(QLatin1Char('9'));
    // Eight line breaks make nine lines, the last count with one digit. Nine breaks below make ten
    // lines, so the width must grow by exactly one digit.
    editor.setPlainText(QStringLiteral("\n").repeated(8));
    QCOMPARE(editor.document()->blockCount(), 9);
    QCOMPARE(gutter->sizeHint().width(), 13 + nine);
    editor.setPlainText(QStringLiteral("\n").repeated(9));
    QCOMPARE(gutter->sizeHint().width(), 13 + 2 * nine);
    // The text area has to be moved right by the same width the gutter asks for; otherwise the
    // numbers would cover the text or leave a gap.
    QCOMPARE(editor.viewport()->x() - editor.contentsRect().x(), 13 + 2 * nine);
}

void TestCodeEditor::returnBetweenBrackets()
{
    QCodeEditor editor;
    makeLisp(editor);
    editor.show();
    editor.setPlainText(QStringLiteral("(progn ())"));
    // Position 8 is between the inner "(" and its ")". Return there makes two breaks: an indented
    // empty line for the cursor, and the closers on a line below. Two brackets are open at that
    // point and the indentation is eight spaces, four for each.
    placeCursor(editor, 8);
    QTest::keyClick(&editor, Qt::Key_Return);
    QCOMPARE(editor.toPlainText(), QStringLiteral("(progn (\n        \n))"));
    QCOMPARE(editor.textCursor().blockNumber(), 1);
    QCOMPARE(editor.textCursor().positionInBlock(), 8);

    // An ordinary Return keeps the line's indentation.
    editor.setPlainText(QStringLiteral("        x"));
    editor.moveCursor(QTextCursor::End);
    QTest::keyClick(&editor, Qt::Key_Return);
    QCOMPARE(editor.toPlainText(), QStringLiteral("        x\n        "));
}

// The prefix goes after the indentation, not in column 0. A prefix followed by a space, or
// standing alone, is taken as a written comment and left as it is, so toggling does not turn prose
// into code.
void TestCodeEditor::commentToggle_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toggled");
    QTest::newRow("lisp adds") << ";"
                               << "  (print x)"
                               << "  ;(print x)";
    QTest::newRow("lisp removes") << ";"
                                  << "  ;(print x)"
                                  << "  (print x)";
    QTest::newRow("written comment stays") << ";"
                                           << "; note"
                                           << "; note";
    QTest::newRow("lone prefix stays") << ";"
                                       << ";"
                                       << ";";
    QTest::newRow("blank stays blank") << ";"
                                       << "   "
                                       << "   ";
    QTest::newRow("qml") << "//"
                         << "foo();"
                         << "//foo();";
    // Each line is decided by itself: "a" gains the prefix, the empty line stays empty and ";b"
    // loses it, all in one key press.
    QTest::newRow("three lines, mixed") << ";"
                                        << "a\n\n;b"
                                        << ";a\n\nb";
}

void TestCodeEditor::commentToggle()
{
    QFETCH(QString, prefix);
    QFETCH(QString, text);
    QFETCH(QString, toggled);
    // Both shortcuts must do the same. Each gets a new editor, because the first press has already
    // changed the text.
    for (const auto key : {Qt::Key_Slash, Qt::Key_NumberSign}) {
        QCodeEditor editor;
        editor.setCommentPrefix(prefix);
        editor.show();
        editor.setPlainText(text);
        editor.selectAll();
        QTest::keyClick(&editor, key, Qt::ControlModifier);
        QCOMPARE(editor.toPlainText(), toggled);
    }
}

// Inside leading white space Tab goes to the next multiple of four, while after text it inserts
// four spaces wherever the cursor is. Backtab takes away up to four columns before the cursor.
void TestCodeEditor::tabAndBacktab_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("cursorAfter");
    QTest::newRow("tab at 0") << "x" << 0 << int(Qt::Key_Tab) << "    x" << 4;
    // With the cursor at 2 among eight spaces, four spaces remain and the cursor is at 4, right
    // before the text: the white space behind the cursor is not kept.
    QTest::newRow("tab at 2 of 8") << "        x" << 2 << int(Qt::Key_Tab) << "    x" << 4;
    // From column 1 the cursor goes to 5, not to the stop at 4, since "a" stands before it.
    QTest::newRow("tab after text") << "ab" << 1 << int(Qt::Key_Tab) << "a    b" << 5;
    QTest::newRow("backtab 6") << "      x" << 6 << int(Qt::Key_Backtab) << "  x" << 2;
    QTest::newRow("backtab 2") << "  x" << 2 << int(Qt::Key_Backtab) << "x" << 0;
    // A tab is wide but one character: the text after it stays.
    QTest::newRow("backtab tab") << "\tx" << 1 << int(Qt::Key_Backtab) << "x" << 0;
}

void TestCodeEditor::tabAndBacktab()
{
    QFETCH(QString, text);
    QFETCH(int, column);
    QFETCH(int, key);
    QFETCH(QString, result);
    QFETCH(int, cursorAfter);
    QCodeEditor editor;
    editor.show();
    editor.setPlainText(text);
    placeCursor(editor, column);
    // The table stores the key as an int, so it is cast back here.
    QTest::keyClick(&editor, Qt::Key(key));
    QCOMPARE(editor.toPlainText(), result);
    QCOMPARE(editor.textCursor().position(), cursorAfter);
}

void TestCodeEditor::fontZoomStops()
{
    QCodeEditor editor;
    editor.show();
    QCOMPARE(editor.font().pointSize(), 11);
    // Sixty presses are more than either direction needs even at one point a step: 39 from 11 up
    // to 50, and 46 from 50 down to 4. The surplus presses show that the size stays at its limit.
    for (int i = 0; i < 60; ++i) {
        QTest::keyClick(&editor, Qt::Key_Plus, Qt::ControlModifier);
    }
    QCOMPARE(editor.font().pointSize(), 50);
    QTest::keyClick(&editor, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(editor.font().pointSize(), 50);
    for (int i = 0; i < 60; ++i) {
        QTest::keyClick(&editor, Qt::Key_Minus, Qt::ControlModifier);
    }
    QCOMPARE(editor.font().pointSize(), 4);
}

void TestCodeEditor::saveTrimsThenSignals()
{
    QCodeEditor editor;
    editor.show();
    editor.setPlainText(QStringLiteral("a  \n    b\t\n c"));
    QString atSignal;
    // The text is copied while the signal is being handled, so a trim done after the signal would
    // leave the old text in atSignal and fail the comparison.
    connect(&editor, &QCodeEditor::saveTriggered, this, [&] { atSignal = editor.toPlainText(); });
    // Qt gives a block a new revision when it is edited. The third line has white space only at
    // its start, so its number must be the same after the save.
    const int untouched = editor.document()->findBlockByNumber(2).revision();
    QTest::keyClick(&editor, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(atSignal, QStringLiteral("a\n    b\n c"));
    // A line without trailing white space is not rewritten.
    QCOMPARE(editor.document()->findBlockByNumber(2).revision(), untouched);
}

void TestCodeEditor::duplicateLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("result");
    QTest::newRow("middle") << "one\ntwo\nthree" << 1 << "one\ntwo\ntwo\nthree";
    // The last line has no line break after it to copy, so the break has to be added between the
    // line and its copy.
    QTest::newRow("last") << "one\ntwo" << 1 << "one\ntwo\ntwo";
    QTest::newRow("only") << "solo" << 0 << "solo\nsolo";
}

void TestCodeEditor::duplicateLine()
{
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(QString, result);
    QCodeEditor editor;
    editor.show();
    editor.setPlainText(text);
    // Column 2 exists in every row's line, the shortest being three characters long. The cursor
    // must keep that column and be on a line with the same text; either of the two equal lines
    // satisfies the check.
    placeCursor(editor, editor.document()->findBlockByNumber(line).position() + 2);
    QTest::keyClick(&editor, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(editor.toPlainText(), result);
    QCOMPARE(editor.textCursor().positionInBlock(), 2);
    QCOMPARE(editor.textCursor().block().text(), editor.document()->findBlockByNumber(line).text());
}

// Typed as people type: a closer typed right before the one the editor put
// in steps over it; a closer that was there already is not stepped over.
void TestCodeEditor::autoParentheses_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("cursor");
    QTest::newRow("opened") << ""
                            << "("
                            << "()" << 1;
    QTest::newRow("opened and closed") << ""
                                       << "()"
                                       << "()" << 2;
    QTest::newRow("lisp as typed") << ""
                                   << "(define x (+ 1 [2]))"
                                   << "(define x (+ 1 [2]))" << 20;
    QTest::newRow("braces") << ""
                            << "{a{}}"
                            << "{a{}}" << 5;
    // "]" does not match the ")" the editor put in, so it is inserted before it and the cursor
    // stops at 2.
    QTest::newRow("other closer") << ""
                                  << "(]"
                                  << "(])" << 2;
    QTest::newRow("closer typed by hand") << ")"
                                          << ")"
                                          << "))" << 1;
    // "\n" is the Enter key. A block's closer typed after its body, on the
    // body's line or on a line of its own, is the one the editor put in.
    QTest::newRow("block, closed after the body") << ""
                                                  << "{\nx}"
                                                  << "{\n    x\n}" << 9;
    QTest::newRow("block, closed on its own line") << ""
                                                   << "{\nx\n}"
                                                   << "{\n    x\n}" << 9;
    QTest::newRow("nested blocks") << ""
                                   << "{\nif (a) {\nb\n}\n}"
                                   << "{\n    if (a) {\n        b\n    }\n}" << 32;
    // The first "}" steps over the one the editor added. The second has nothing left to step over
    // and is inserted, which leaves the cursor at 10, right before the old "x".
    QTest::newRow("closer after text is typed") << "x"
                                                << "{\ny\n}}"
                                                << "{\n    y\n}}x" << 10;
}

void TestCodeEditor::autoParentheses()
{
    QFETCH(QString, before);
    QFETCH(QString, typed);
    QFETCH(QString, result);
    QFETCH(int, cursor);
    // Auto parentheses are not switched on here, so these rows also depend on the editor having
    // them on by default.
    QCodeEditor editor;
    editor.show();
    editor.setPlainText(before);
    placeCursor(editor, 0);
    // Characters are sent one at a time because the outcome of each depends on what the editor
    // added after the earlier ones.
    for (QChar ch : typed) {
        if (ch == QLatin1Char('\n')) {
            QTest::keyClick(&editor, Qt::Key_Return);
        } else {
            QTest::keyClicks(&editor, QString(ch));
        }
    }
    QCOMPARE(editor.toPlainText(), result);
    QCOMPARE(editor.textCursor().position(), cursor);

    // A closer put in by the editor and then deleted is not stepped over
    // later: the one typed is added.
    if (before.isEmpty() && typed == QLatin1String("(")) {
        // Delete removes the added ")" and leaves "(" with the cursor behind it.
        QTest::keyClick(&editor, Qt::Key_Delete);
        QTest::keyClicks(&editor, QStringLiteral("x)"));
        QCOMPARE(editor.toPlainText(), QStringLiteral("(x)"));
    }
}

void TestCodeEditor::runBlockWhileControlHeld()
{
    QCodeEditor editor;
    makeLisp(editor);
    editor.show();
    editor.setPlainText(QStringLiteral("x\n(define a\n  1)\n"));
    // Position 16 is right behind the ")" at 15, whose partner is at 2. The block to run is
    // therefore the whole define form, across two lines.
    placeCursor(editor, 16);
    QSignalSpy run(&editor, &QCodeEditor::runBlockTriggered);
    // Control is pressed and released as a key of its own, because the block is shown only while
    // it is held. R is clicked in between.
    QTest::keyPress(&editor, Qt::Key_Control, Qt::ControlModifier);
    QCOMPARE(selectionsWith(editor, QStringLiteral("HighlightedBlock")).size(), 1);
    QTest::keyClick(&editor, Qt::Key_R, Qt::ControlModifier);
    QTest::keyRelease(&editor, Qt::Key_Control);
    QCOMPARE(run.size(), 1);
    // The signal must carry ordinary line breaks. QTextCursor::selectedText() gives U+2029 between
    // blocks instead, so text taken from it needs converting.
    QCOMPARE(run.at(0).at(0).toString(), QStringLiteral("(define a\n  1)"));
    QCOMPARE(selectionsWith(editor, QStringLiteral("HighlightedBlock")).size(), 0);

    // With no matching bracket nothing is shown and R raises nothing.
    placeCursor(editor, 0);
    QTest::keyPress(&editor, Qt::Key_Control, Qt::ControlModifier);
    QTest::keyClick(&editor, Qt::Key_R, Qt::ControlModifier);
    QTest::keyRelease(&editor, Qt::Key_Control);
    // Still 1: the count includes the earlier run, so no new signal was raised.
    QCOMPARE(run.size(), 1);
}

void TestCodeEditor::pasteInsertsPlainText()
{
    // insertFromMimeData() is protected in QTextEdit. The using declaration makes it public in
    // this local type, so the test can paste without touching the system clipboard.
    struct PastingEditor : QCodeEditor
    {
        using QCodeEditor::insertFromMimeData;
    } editor;
    editor.show();
    QMimeData data;
    // The data offers HTML as well as plain text, so an editor that preferred the rich form would
    // insert bold text and fail the weight check.
    data.setHtml(QStringLiteral("<b>bold</b>"));
    data.setText(QStringLiteral("bold"));
    editor.insertFromMimeData(&data);
    QCOMPARE(editor.toPlainText(), QStringLiteral("bold"));
    // Reads the first fragment of the first block. The text comparison above returns from the test
    // on failure, so the fragment exists when this line is reached.
    QCOMPARE(editor.document()->begin().begin().fragment().charFormat().fontWeight(), int(QFont::Normal));
}

void TestCodeEditor::lispCompletionFromTyping()
{
    QCodeEditor editor;
    makeLisp(editor);
    // The highlighter and completer are declared after the editor and so are destroyed before it.
    // The editor must not rely on them during its own destruction.
    LispHighlighter highlighter;
    QLispCompleter completer;
    editor.setHighlighter(&highlighter);
    editor.setCompleter(&completer);
    editor.show();
    QApplication::setActiveWindow(&editor);

    // One letter is too little to open the popup; by the end of "str-to" it has to be open.
    QTest::keyClicks(&editor, QStringLiteral("(s"));
    QVERIFY(!completer.popup()->isVisible());
    QTest::keyClicks(&editor, QStringLiteral("tr-to"));
    QVERIFY(completer.popup()->isVisible());
    QStringList offered;
    // completionCount() covers the entries that match the current prefix, and setCurrentRow()
    // steps through them. The comparison below checks their order as well as their names.
    for (int i = 0; i < completer.completionCount(); ++i) {
        completer.setCurrentRow(i);
        offered << completer.currentCompletion();
    }
    QCOMPARE(offered, (QStringList{"str-to-i", "str-to-f", "str-to-lower", "str-to-upper"}));
    QTest::keyClicks(&editor, QStringLiteral(" "));
    QVERIFY(!completer.popup()->isVisible());

    // In a comment the popup opens only when asked for.
    editor.setPlainText(QStringLiteral("; str"));
    editor.moveCursor(QTextCursor::End);
    QTest::keyClicks(&editor, QStringLiteral("-t"));
    QVERIFY(!completer.popup()->isVisible());
    QTest::keyClick(&editor, Qt::Key_Space, Qt::ControlModifier);
    QVERIFY(completer.popup()->isVisible());
    // Closed by hand, so the popup is not left open for the next part.
    completer.popup()->hide();

    // A chosen entry replaces the word at the cursor.
    editor.setPlainText(QStringLiteral("  (def x 1)"));
    // Position 6 is right behind "def", which starts at 3. The whole word gives way to "define",
    // which ends at 9, where the cursor must be.
    placeCursor(editor, 6);
    editor.insertCompletion(QStringLiteral("define"));
    QCOMPARE(editor.toPlainText(), QStringLiteral("  (define x 1)"));
    QCOMPARE(editor.textCursor().position(), 9);
}

// Saves one picture for each theme for people to look at. The pixels are not compared; the test
// fails only if the folder cannot be made or an image cannot be saved.
void TestCodeEditor::screenshots()
{
    // FW_ARTIFACT_DIR has to be defined by the build as a quoted string, since QStringLiteral
    // accepts only a literal.
    const QString folder = QStringLiteral(FW_ARTIFACT_DIR);
    QVERIFY(QDir().mkpath(folder));
    for (const bool dark : {true, false}) {
        // The mode must be set before the editor is made, because the palette is fixed at
        // construction.
        ThemeColors::setDarkMode(dark);
        QCodeEditor editor;
        makeLisp(editor);
        LispHighlighter highlighter;
        editor.setHighlighter(&highlighter);
        editor.resize(520, 240);
        editor.show();
        editor.setPlainText(QStringLiteral("; Drive the motor\n(define rate 0.5)\n(loopwhile t\n  (progn\n"
                                           "    (set-current-rel rate)\n    (print \"rate\" rate)\n"
                                           "    (sleep 0.01)))\n"));
        editor.setSearchText(QStringLiteral("rate"));
        // The cursor goes right before a bracket that has a partner, so the picture shows a
        // matched pair along with the search results.
        placeCursor(editor, editor.toPlainText().indexOf(QStringLiteral("(progn")));
        const QImage image = editor.grab().toImage();
        const QString path
            = folder + (dark ? QStringLiteral("/codeeditor_dark.png") : QStringLiteral("/codeeditor_light.png"));
        QVERIFY(image.save(path));
    }
}

// Supplies main(), which creates the application object and runs the slots. The moc file is
// included after it because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestCodeEditor)
#include "tst_codeeditor.moc"
