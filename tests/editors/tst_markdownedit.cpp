/*
 * Loads short Markdown texts into a real editor and compares the formats its highlighter leaves on
 * the document's layout with a static format table. Theme colours are set once before the tests,
 * and the tests that look at colours choose dark or light mode before they build their editor.
 * Table, colours and mode are shared static state, so whatever one test leaves there is what the
 * next one starts from. Tests with a _data twin run once for each row that the twin adds. The last
 * test compares nothing and just saves pictures of the editor.
 */
#include "markdownhighlighter.h"
#include "qmarkdowntextedit.h"
#include "themecolors.h"

#include <QtCore/QDir>
#include <QtGui/QTextBlock>
#include <QtGui/QTextLayout>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

// The Markdown editor and the theme of its highlighter's shared format
// table, read back from a real document's layout.
class TestMarkdownEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void headingSizesAndWeights();
    void fencedKeywordFollowsTheme_data();
    void fencedKeywordFollowsTheme();
    void everyStateIsReached_data();
    void everyStateIsReached();
    void editorText();
    void screenshots();
};

namespace {

// A syntax highlighter puts its formats on the block's layout and not into the document's text, so
// a cursor's charFormat() would not show them. Ranges are half open: start 2 with length 3 covers
// columns 2, 3 and 4. The loop runs to the end on purpose, so the last of several overlapping
// ranges wins. A column that no range covers gives a default-constructed format.
QTextCharFormat formatAt(QTextDocument *document, int blockNumber, int column)
{
    const QTextBlock block = document->findBlockByNumber(blockNumber);
    QTextCharFormat found;
    for (const auto &range : block.layout()->formats()) {
        if (column >= range.start && column < range.start + range.length) {
            found = range.format;
        }
    }
    return found;
}

} // namespace

// Qt Test runs this slot once, before the first test, so the colours hold for the whole run.
void TestMarkdownEdit::initTestCase()
{
    // The program's theme sets these at start-up.
    ThemeColors::setAppQColor(QStringLiteral("tertiary1"), QColor(0xe5, 0xcf, 0x33));
    ThemeColors::setAppQColor(QStringLiteral("tertiary2"), QColor(0x33, 0xb4, 0xe5));
    ThemeColors::setAppQColor(QStringLiteral("midAccent"), QColor(0x00, 0x6b, 0x99));
}

void TestMarkdownEdit::headingSizesAndWeights()
{
    MarkdownHighlighter::initTextFormats(12);
    // The base size 12 times 1.6, 1.5, 1.4, 1.3, 1.2 and 1.1, from the largest heading to the
    // smallest.
    const qreal sizes[] = {19.2, 18, 16.8, 15.6, 14.4, 13.2};
    // The cast relies on the six heading states having the values 0 to 5, in falling order of
    // size.
    for (int level = 0; level < 6; ++level) {
        const auto format = MarkdownHighlighter::format(MarkdownHighlighter::HighlighterState(level));
        // The sizes are products of fractions such as 1.1, which binary floating point cannot hold
        // exactly, hence the fuzzy comparison.
        QVERIFY(qFuzzyCompare(format.fontPointSize(), sizes[level]));
        QCOMPARE(format.fontWeight(), int(QFont::Bold));
        QCOMPARE(format.foreground().color(), ThemeColors::getAppQColor(QStringLiteral("normalText")));
    }
    // Weight 1 is a plain number, none of QFont's named weights. The slant comes from the separate
    // italic flag checked next.
    QCOMPARE(MarkdownHighlighter::format(MarkdownHighlighter::Italic).fontWeight(), 1);
    QVERIFY(MarkdownHighlighter::format(MarkdownHighlighter::Italic).fontItalic());
    // Pins the number of states: adding or removing one in the highlighter means changing this
    // figure too.
    QCOMPARE(MarkdownHighlighter::states().size(), 31);

    // Another base size rewrites the headings only where it writes.
    MarkdownHighlighter::initTextFormats(10);
    // 10 times 1.6 is 16.
    QVERIFY(qFuzzyCompare(MarkdownHighlighter::format(MarkdownHighlighter::H1).fontPointSize(), 16.0));
    // The table is static, so base size 12 is put back for the tests that follow.
    MarkdownHighlighter::initTextFormats(12);
}

void TestMarkdownEdit::fencedKeywordFollowsTheme_data()
{
    // The colours are written in lower case because QColor::name() returns them so, and the
    // comparison is one of strings.
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("colour");
    QTest::newRow("dark") << true << "#ffffa0";
    QTest::newRow("light") << false << "#808000";
}

void TestMarkdownEdit::fencedKeywordFollowsTheme()
{
    QFETCH(bool, dark);
    QFETCH(QString, colour);
    // Set before the editor exists, so that its first highlighting already uses this row's mode.
    ThemeColors::setDarkMode(dark);
    QMarkdownTextEdit editor;
    // Block 0 is the plain text and block 1 the opening fence, so block 2, column 0 is the "i" of
    // the keyword.
    editor.setPlainText(QStringLiteral("text\n```\nif (x) return 1;\n```\n"));
    const QTextCharFormat format = formatAt(editor.document(), 2, 0);
    QCOMPARE(format.foreground().color().name(), colour);
    QCOMPARE(format.fontFamilies().toStringList(), QStringList{QStringLiteral("DejaVu Sans Mono")});
    // After the closing fence the text is plain again.
    editor.setPlainText(QStringLiteral("```\ncode\n```\nif"));
    // The same word in block 3, outside the fence, must not get the keyword's colour. It would if
    // the code state ran on past the closing fence.
    QVERIFY(formatAt(editor.document(), 3, 0).foreground().color().name() != colour);
}

void TestMarkdownEdit::everyStateIsReached_data()
{
    using H = MarkdownHighlighter;
    // Lines and columns count from 0. The state travels as an int and is cast back in the test.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("state");
    QTest::newRow("H1") << "# One" << 0 << 3 << int(H::H1);
    QTest::newRow("H3") << "### Three" << 0 << 5 << int(H::H3);
    QTest::newRow("H6") << "###### Six" << 0 << 8 << int(H::H6);
    // The marks of a heading have a state of their own, so column 0 differs from the heading's
    // text that the rows above look at.
    QTest::newRow("heading marker") << "## Two" << 0 << 0 << int(H::MaskedSyntax);
    QTest::newRow("ruler") << "---" << 0 << 1 << int(H::HorizontalRuler);
    QTest::newRow("list") << "- item" << 0 << 0 << int(H::List);
    QTest::newRow("numbered") << "1. item" << 0 << 0 << int(H::List);
    QTest::newRow("unchecked") << "- [ ] todo" << 0 << 3 << int(H::CheckBoxUnChecked);
    QTest::newRow("checked") << "- [x] done" << 0 << 3 << int(H::CheckBoxChecked);
    QTest::newRow("link") << "see [site](http://a.b)" << 0 << 6 << int(H::Link);
    QTest::newRow("image") << "![alt](p.png)" << 0 << 3 << int(H::Image);
    // Words that are no keywords: they show the format of the block itself, which the code rows
    // further down override for single tokens.
    QTest::newRow("code block") << "```\nplain words\n```" << 1 << 1 << int(H::CodeBlock);
    QTest::newRow("inline code") << "a `b` c" << 0 << 3 << int(H::InlineCodeBlock);
    QTest::newRow("italic") << "an *it* x" << 0 << 4 << int(H::Italic);
    QTest::newRow("strike") << "a ~~st~~ b" << 0 << 4 << int(H::StUnderline);
    QTest::newRow("bold") << "a **bd** b" << 0 << 4 << int(H::Bold);
    // The comment opens in block 0 and column 0 is read in block 1, so this row needs the state to
    // carry over a line break.
    QTest::newRow("comment") << "a <!-- c\nd --> e" << 1 << 0 << int(H::Comment);
    QTest::newRow("table") << "| a | b |" << 0 << 2 << int(H::Table);
    QTest::newRow("quote") << "> said" << 0 << 3 << int(H::BlockQuote);
    // Three spaces at columns 3 to 5; the middle one is read.
    QTest::newRow("trailing") << "end   " << 0 << 4 << int(H::TrailingSpace);
    QTest::newRow("keyword") << "```\nwhile x\n```" << 1 << 0 << int(H::CodeKeyWord);
    // Column 4 is the opening quote and column 5 the letter inside it.
    QTest::newRow("string") << "```\nx = \"s\"\n```" << 1 << 5 << int(H::CodeString);
    QTest::newRow("code comment") << "```\nx // c\n```" << 1 << 3 << int(H::CodeComment);
    QTest::newRow("type") << "```\nFoo x\n```" << 1 << 0 << int(H::CodeType);
    QTest::newRow("other") << "```\nrun(x)\n```" << 1 << 0 << int(H::CodeOther);
    QTest::newRow("number") << "```\nx 42\n```" << 1 << 2 << int(H::CodeNumLiteral);
    QTest::newRow("built-in") << "```\nx = true\n```" << 1 << 5 << int(H::CodeBuiltIn);
    QTest::newRow("plain") << "plain" << 0 << 1 << int(H::NoState);
}

void TestMarkdownEdit::everyStateIsReached()
{
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(int, state);
    // Set for every row, since the theme test before this one ends on its light row.
    ThemeColors::setDarkMode(true);
    QMarkdownTextEdit editor;
    editor.setPlainText(text);
    // Compares whole formats, so font, weight and colours must all agree with the table's entry.
    QCOMPARE(formatAt(editor.document(), line, column),
             MarkdownHighlighter::format(MarkdownHighlighter::HighlighterState(state)));
}

void TestMarkdownEdit::editorText()
{
    QMarkdownTextEdit editor;
    // Connected before the text is set, or the signal would be missed.
    QSignalSpy changed(&editor, &QPlainTextEdit::textChanged);
    editor.setPlainText(QStringLiteral("# Title"));
    QCOMPARE(editor.toPlainText(), QStringLiteral("# Title"));
    // A lower bound only: the test does not fix how many times one change of text is signalled.
    QVERIFY(changed.size() >= 1);
    QVERIFY(editor.highlighter());
    QCOMPARE(editor.highlighter()->document(), editor.document());
}

void TestMarkdownEdit::screenshots()
{
    // The macro must expand to a string literal, since QStringLiteral accepts nothing else.
    const QString folder = QStringLiteral(FW_ARTIFACT_DIR);
    QVERIFY(QDir().mkpath(folder));
    for (const bool dark : {true, false}) {
        ThemeColors::setDarkMode(dark);
        QMarkdownTextEdit editor;
        QPalette palette = editor.palette();
        // Base is the background and Text the colour of unformatted characters. Both are set by
        // hand to suit the mode.
        palette.setColor(QPalette::Base, dark ? QColor(0x27, 0x27, 0x27) : Qt::white);
        palette.setColor(QPalette::Text, dark ? QColor(0xb4, 0xb4, 0xb4) : Qt::black);
        editor.setPalette(palette);
        editor.resize(520, 420);
        editor.setPlainText(
            QStringLiteral("# Package\n## Setup\nSome *italic*, **bold** and `code` with a [link](https://x.y).\n\n"
                           "- [ ] to do\n- [x] done\n- item\n> quoted\n\n```\nif (x) return \"s\"; // note\n```\n"
                           "| a | b |\n---\n"));
        editor.show();
        // The pictures are not compared with anything: the check fails only when an image cannot
        // be saved.
        QVERIFY(editor.grab().toImage().save(
            folder + (dark ? QStringLiteral("/markdownedit_dark.png") : QStringLiteral("/markdownedit_light.png"))));
    }
}

// The class with Q_OBJECT is declared in a source file, so its generated meta-object code has to
// be included below, or the test would not link.
QTEST_MAIN(TestMarkdownEdit)
#include "tst_markdownedit.moc"
