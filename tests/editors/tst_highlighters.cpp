/*
 * Loads style and language XML, runs both highlighters over short texts and compares the result
 * with expected format names. A colour test goes through highlight(), which colours a document and
 * turns the layout's formats into one name per character, and then nameAt(), which reduces a
 * stretch of them to one answer. This relies on testStyle(), a single shared style in which each
 * name has its own colour. The last test needs no highlighter: it sets the one-scan word table
 * against one pattern per word on generated lines.
 */
#include "lisphighlighter.h"
#include "qhighlightrule.h"
#include "qlanguage.h"
#include "qmlhighlighter.h"
#include "qsyntaxstyle.h"
#include "wordtable.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtGui/QTextLayout>
#include <QtTest/QTest>

// The style kit, the language files and both highlighters, read back from
// the formats a real document's layout carries.
class TestHighlighters : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void builtInStyles_data();
    void builtInStyles();
    void styleFileErrors();
    void languageFiles();
    void languageReader_data();
    void languageReader();
    void lispColours_data();
    void lispColours();
    void qmlColours_data();
    void qmlColours();
    void qmlBlockCommentsCarry();
    void wordTableMatchesOnePatternPerWord();
};

namespace {

// A name's position here decides its colour in testStyle(). A format whose name is absent comes
// out of formatNames() as "", just like uncoloured text, so a test that expects a further format
// needs its name added.
const QStringList &testStyleNames()
{
    static const QStringList names{"Keyword", "Number", "String",   "Comment",       "Type",
                                   "Label",   "Global", "Function", "PrimitiveType", "Preprocessor"};
    return names;
}

// A style whose every format has a colour of its own, so a format tells its
// name.
QSyntaxStyle *testStyle()
{
    // The lambda runs on the first call only, and later calls return the same object, which is
    // kept until the process ends.
    static QSyntaxStyle *style = [] {
        QByteArray xml = "<style name=\"test\">";
        for (int i = 0; i < testStyleNames().size(); ++i) {
            // Entry i gets (i + 1) times 0x101010: Keyword is #101010, Function at index 7 is
            // #808080 and Preprocessor is #a0a0a0. The scheme holds for up to 15 names, since a
            // sixteenth would need seven digits.
            xml += QStringLiteral("<format name=\"%1\" foreground=\"#%2\"/>")
                       .arg(testStyleNames().at(i))
                       .arg(0x101010 * (i + 1), 6, 16, QLatin1Char('0'))
                       .toUtf8();
        }
        xml += "</style>";
        // The buffer reads xml in place, so xml has to stay alive and unchanged until load() is
        // done.
        QBuffer buffer(&xml);
        buffer.open(QIODevice::ReadOnly);
        auto *s = new QSyntaxStyle;
        s->load(&buffer);
        return s;
    }();
    return style;
}

// Name of the format at every character of every line ("" for none),
// lines joined with "\n".
QStringList formatNames(QTextDocument &document)
{
    QStringList names;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // length() counts the block's end too, so one is taken off: "c d" has length 4 and gets
        // three entries.
        QVector<QString> line(block.length() - 1);
        for (const auto &range : block.layout()->formats()) {
            QString name;
            // A range carries a format but not its style name, so the name is found by comparing
            // with each format of the test style. A format equal to none of them leaves the name
            // empty.
            for (const QString &candidate : testStyleNames()) {
                if (range.format == testStyle()->getFormat(candidate)) {
                    name = candidate;
                }
            }
            // Where ranges overlap, the later one in the list wins. The second bound keeps a range
            // that runs past the text from writing outside the line.
            for (int i = range.start; i < range.start + range.length && i < line.size(); ++i) {
                line[i] = name;
            }
        }
        names += QStringList(line.begin(), line.end());
        // Stands for the line break and equals no format name, so a part that spans two lines
        // comes out as "(mixed)".
        names += QStringLiteral("\n");
    }
    return names;
}

template <typename Highlighter> QStringList highlight(const QString &text)
{
    // Declared before the highlighter, so it is destroyed after it.
    QTextDocument document;
    document.setPlainText(text);
    Highlighter highlighter;
    highlighter.setSyntaxStyle(testStyle());
    highlighter.setDocument(&document);
    // Setting the document only schedules the colouring.
    highlighter.rehighlight();
    // The names must be read while the highlighter is alive: its destructor detaches it from the
    // document, which clears the formats it set.
    return formatNames(document);
}

// The name of the format on the first occurrence of part in text.
// The names list holds one entry per line end too, so a text index is a
// names index.
QString nameAt(const QStringList &names, const QString &text, const QString &part)
{
    // A row's text has to be chosen so that the wanted part comes first. In "(if (number? x) t
    // nil)" the first "t" is indeed the symbol.
    const int at = int(text.indexOf(part));
    if (at < 0) {
        // Neither this nor "(mixed)" is a format name, so a mistyped row fails instead of passing
        // as uncoloured text.
        return QStringLiteral("(missing)");
    }
    QString name = names.at(at);
    for (int i = 1; i < part.size(); ++i) {
        if (names.at(at + i) != name) {
            return QStringLiteral("(mixed)");
        }
    }
    return name;
}

// The words of a language file as one pattern per word, the way the
// language file reads: what the one-scan table must find on any text.
struct ReferenceWords
{
    // Fills the rules and the table from the same words in the same order, which is what makes
    // slow() and fast() comparable. A word listed twice gives two rules and two insertions.
    ReferenceWords(const QString &languageFile, bool lisp)
    {
        QFile file(languageFile);
        file.open(QIODevice::ReadOnly);
        QLanguage language(&file);
        for (const QString &section : language.keys()) {
            for (QString word : language.names(section)) {
                if (lisp) {
                    // To \b a hyphen is a word boundary, so "set-current" would also match inside
                    // "set-current-rel". The underscore is a word character, so "set_current" does
                    // not match inside "set_current_rel". The lines to be scanned need the same
                    // exchange.
                    word.replace(QLatin1Char('-'), QLatin1Char('_')).replace(QLatin1Char('?'), QLatin1Char('_'));
                }
                rules.append({QRegularExpression(QStringLiteral("\\b%1\\b").arg(word)), section});
                table.insert(word, section);
            }
        }
    }
    // Runs the rules one after another over the whole line, so a character hit by several keeps
    // the name of the last. A word listed in two sections therefore takes the later section, and
    // the table has to agree.
    QStringList slow(const QString &line) const
    {
        QStringList names(line.size());
        for (const auto &rule : rules) {
            auto it = rule.pattern.globalMatch(line);
            while (it.hasNext()) {
                const auto m = it.next();
                for (qsizetype i = m.capturedStart(); i < m.capturedEnd(); ++i) {
                    names[i] = rule.formatName;
                }
            }
        }
        return names;
    }
    // Spreads each reported word over its characters, giving a list of the same shape as slow()
    // returns, with one entry per character and "" where nothing matched.
    QStringList fast(const QString &line) const
    {
        QStringList names(line.size());
        table.scan(line, [&](int start, int length, const QString &name) {
            for (int i = start; i < start + length; ++i) {
                names[i] = name;
            }
        });
        return names;
    }
    QList<QHighlightRule> rules;
    WordTable table;
};

// Lines of vocabulary words, near-words and separators.
QString randomCorpus(const QString &languageFile, quint32 seed)
{
    QFile file(languageFile);
    file.open(QIODevice::ReadOnly);
    QLanguage language(&file);
    QStringList words;
    for (const QString &section : language.keys()) {
        for (const QString &word : language.names(section)) {
            // "@" is not a word character, so a \b before it holds only when a word character
            // comes first. Such words stay out of the corpus but still count among the rules.
            if (!word.startsWith(QLatin1Char('@'))) {
                words << word;
            }
        }
    }
    // A fixed seed gives the same text on every run, so a failure can be repeated. Changing the
    // language file changes the text as well.
    QRandomGenerator random(seed);
    // Mixes characters that end a word, such as space and brackets, with "_", "x" and "9", which
    // extend it. The "é" puts a letter outside ASCII next to a word.
    static const QString separators = QStringLiteral(" ()-_?#.\"x9:;é[]");
    QString text;
    for (int line = 0; line < 400; ++line) {
        // The upper bound is exclusive, so a line has 1 to 11 tokens.
        const int tokens = random.bounded(1, 12);
        for (int t = 0; t < tokens; ++t) {
            // Kind 1 cuts the word short, 2 and 3 add a character behind or in front, and 0 and 4
            // leave it whole.
            const int kind = random.bounded(5);
            QString word = words.at(random.bounded(int(words.size())));
            if (kind == 1) {
                // The length runs from 1 to the full size, so "trap" can give "t", "tr", "tra" or
                // "trap".
                word = word.left(random.bounded(1, int(word.size()) + 1));
            } else if (kind == 2) {
                word += separators.at(random.bounded(int(separators.size())));
            } else if (kind == 3) {
                word.prepend(separators.at(random.bounded(int(separators.size()))));
            }
            text += word;
            // About one time in three nothing follows the token, so neighbours can run together
            // into one longer word.
            if (random.bounded(3) != 0) {
                text += separators.at(random.bounded(int(separators.size())));
            }
        }
        text += QLatin1Char('\n');
    }
    return text;
}

} // namespace

void TestHighlighters::initTestCase()
{
    // If this fails, Qt Test runs none of the other tests, whose colour checks would mean nothing
    // without the style.
    QVERIFY(testStyle()->isLoaded());
}

void TestHighlighters::builtInStyles_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("name");
    // In both colour columns an empty string means that the format leaves the property unset.
    QTest::addColumn<QString>("foreground");
    QTest::addColumn<QString>("background");
    QTest::newRow("text light") << false << "Text"
                                << "#000000"
                                << "#ffffff";
    QTest::newRow("text dark") << true << "Text"
                               << "#b4b4b4"
                               << "#272727";
    QTest::newRow("selection dark") << true << "Selection"
                                    << "#eff0f1"
                                    << "#0d3e59";
    QTest::newRow("parentheses light") << false << "Parentheses"
                                       << "#ff0000"
                                       << "#b4eeb4";
    QTest::newRow("function dark") << true << "Function"
                                   << "#a0c7fc"
                                   << "#272727";
    QTest::newRow("keyword light") << false << "Keyword"
                                   << "#808000"
                                   << "";
    QTest::newRow("keyword dark") << true << "Keyword"
                                  << "#ffffa0"
                                  << "";
    QTest::newRow("comment dark") << true << "Comment"
                                  << "#a0cca0"
                                  << "";
    QTest::newRow("virtual method") << true << "VirtualMethod"
                                    << "#00677c"
                                    << "";
    QTest::newRow("unknown name") << true << "NoSuchName"
                                  << ""
                                  << "";
}

void TestHighlighters::builtInStyles()
{
    QFETCH(bool, dark);
    QFETCH(QString, name);
    QFETCH(QString, foreground);
    QFETCH(QString, background);
    QSyntaxStyle *style = dark ? QSyntaxStyle::darkStyle() : QSyntaxStyle::defaultStyle();
    // Repeated calls must hand out the same object, not a fresh copy.
    QCOMPARE(style, dark ? QSyntaxStyle::darkStyle() : QSyntaxStyle::defaultStyle());
    QCOMPARE(style->formatNames().size(), 19);
    const QTextCharFormat format = style->getFormat(name);
    // The property is asked for first because an unset brush also reports a colour, black, which
    // could not be told from the "#000000" of the light Text format.
    QCOMPARE(format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color().name() : QString(),
             foreground);
    QCOMPARE(format.hasProperty(QTextFormat::BackgroundBrush) ? format.background().color().name() : QString(),
             background);
    if (name == QLatin1String("NoSuchName")) {
        QVERIFY(format.properties().isEmpty());
    }
    // Does not depend on the row and is simply repeated with each.
    QCOMPARE(QSyntaxStyle::defaultStyle()->getFormat(QStringLiteral("CurrentLineNumber")).fontWeight(),
             int(QFont::Bold));
}

void TestHighlighters::styleFileErrors()
{
    // The format element is complete, but the style element is never closed. The error thus comes
    // after a usable entry, and the checks below require that this entry is dropped too.
    QByteArray broken = "<style name=\"x\"><format name=\"Text\" foreground=\"#ff0000\"/>";
    QBuffer buffer(&broken);
    buffer.open(QIODevice::ReadOnly);
    QSyntaxStyle style;
    QVERIFY(!style.load(&buffer));
    QVERIFY(!style.isLoaded());
    QVERIFY(style.getFormat(QStringLiteral("Text")).properties().isEmpty());
}

void TestHighlighters::languageFiles()
{
    struct Expect
    {
        QString path;
        QStringList sections;
        // Counts each listed word, repeats included, while distinct counts a word once even if two
        // sections have it. The Lisp file has two repeats, the other file one.
        int words;
        int distinct;
    };
    const QList<Expect> files{
        {":/languages/lisp.xml", {"Global", "Keyword", "Label", "Type"}, 610, 608},
        {":/languages/qml.xml", {"Keyword", "PrimitiveType", "Type"}, 129, 128},
    };
    for (const auto &expect : files) {
        QFile file(expect.path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QLanguage language(&file);
        QVERIFY(language.isLoaded());
        QCOMPARE(language.keys(), expect.sections);
        // Gathers the words of all sections first, so that repeats across sections are found and
        // not just those within one.
        QStringList all;
        for (const QString &key : language.keys()) {
            all += language.names(key);
        }
        QCOMPARE(all.size(), expect.words);
        all.removeDuplicates();
        QCOMPARE(all.size(), expect.distinct);
    }
}

void TestHighlighters::languageReader_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("bWords");
    // Section "b" comes first in the XML but second in keys(), and the empty "c" does not appear.
    QTest::newRow("ascending, empty dropped")
        << QByteArray("<root><section name=\"b\"><name>x</name></section><section name=\"a\"><name>y</name>"
                      "</section><section name=\"c\"></section></root>")
        << true << QStringList{"a", "b"} << QStringList{"x"};
    // The second "b" replaces the first instead of adding to it, so "x" is gone. Its words keep
    // the file's order, "z" before "w".
    QTest::newRow("repeated keeps later")
        << QByteArray("<root><section name=\"b\"><name>x</name></section><section name=\"b\"><name>z</name>"
                      "<name>w</name></section></root>")
        << true << QStringList{"b"} << QStringList{"z", "w"};
    // The section is not closed before the root ends. The word already read is discarded, and
    // asking for the absent "b" gives an empty list.
    QTest::newRow("xml error") << QByteArray("<root><section name=\"b\"><name>x</name></root>") << false
                               << QStringList{} << QStringList{};
}

void TestHighlighters::languageReader()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, loaded);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, bWords);
    QBuffer buffer(&xml);
    buffer.open(QIODevice::ReadOnly);
    QLanguage language(&buffer);
    QCOMPARE(language.isLoaded(), loaded);
    QCOMPARE(language.keys(), keys);
    QCOMPARE(language.names(QStringLiteral("b")), bWords);
}

void TestHighlighters::lispColours_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("part");
    // An empty name means that the part must stay uncoloured.
    QTest::addColumn<QString>("name");
    QTest::newRow("hyphenated name") << "(set-current-rel 0.5)"
                                     << "set-current-rel"
                                     << "Type";
    QTest::newRow("its number") << "(set-current-rel 0.5)"
                                << "0.5"
                                << "Number";
    QTest::newRow("if") << "(if (number? x) t nil)"
                        << "if"
                        << "Keyword";
    QTest::newRow("number?") << "(if (number? x) t nil)"
                             << "number?"
                             << "Type";
    QTest::newRow("t") << "(if (number? x) t nil)"
                       << "t"
                       << "Label";
    QTest::newRow("nil") << "(if (number? x) t nil)"
                         << "nil"
                         << "Label";
    // Colouring respects case, although the Lisp completer ignores it.
    QTest::newRow("capitals stay plain") << "(DEFINE x 1)"
                                         << "DEFINE"
                                         << "";
    // The "#" counts as part of the word, so "define" does not stand alone here.
    QTest::newRow("after #") << "#define"
                             << "define"
                             << "";
    // The comment colour starts at the semicolon even between quotes and runs to the end of the
    // line, over the closing quote.
    QTest::newRow("semicolon in string") << "(print \"a;b\")"
                                         << ";b\")"
                                         << "Comment";
    QTest::newRow("unclosed string") << "(print \"ab)"
                                     << "\"ab"
                                     << "";
    // A quoted string followed by a colon is coloured as a key, not as a String, and the next row
    // shows that the colon is left out.
    QTest::newRow("quoted key") << "\"key\": 1"
                                << "\"key\""
                                << "Keyword";
    QTest::newRow("quoted key colon") << "\"key\": 1"
                                      << ":"
                                      << "";
    // The "@" has to be coloured along with the word, or the part would come out as "(mixed)".
    QTest::newRow("const start") << "@const-start"
                                 << "@const-start"
                                 << "Keyword";
    QTest::newRow("const symbol strings") << "(@const-symbol-strings)"
                                          << "@const-symbol-strings"
                                          << "Keyword";
    // Covers digit separators, hexadecimal with either case of x, exponent, suffix, a leading
    // point, binary and octal.
    for (const char *number : {"1'000", "0x1'FF", "1e-3", "1.5f", ".5", "0b101", "07", "0X1F"}) {
        QTest::newRow(number) << QStringLiteral("(foo %1)").arg(QLatin1String(number)) << QString::fromLatin1(number)
                              << "Number";
    }
    // After a leading zero only octal digits make a number: "07" above is coloured, "08" is not.
    QTest::newRow("08") << "(foo 08)"
                        << "08"
                        << "";
    // Digits at the end of a word are no number of their own.
    QTest::newRow("abc123") << "(foo abc123)"
                            << "abc123"
                            << "";
}

void TestHighlighters::lispColours()
{
    QFETCH(QString, text);
    QFETCH(QString, part);
    QFETCH(QString, name);
    const QStringList names = highlight<LispHighlighter>(text);
    QCOMPARE(nameAt(names, text, part), name);
    if (part == QLatin1String("set-current-rel")) {
        QCOMPARE(nameAt(names, text, QStringLiteral("set-current")), QStringLiteral("Type"));
    }
}

void TestHighlighters::qmlColours_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("name");
    QTest::newRow("function") << "function foo(x) {"
                              << "function"
                              << "Keyword";
    // "foo" is in no word list. It is the parenthesis after a name that makes it a Function, as
    // with "commands" and "getValues" below.
    QTest::newRow("foo") << "function foo(x) {"
                         << "foo"
                         << "Function";
    QTest::newRow("KelbIf") << "KelbIf.commands().getValues()"
                            << "KelbIf"
                            << "Type";
    QTest::newRow("commands") << "KelbIf.commands().getValues()"
                              << "commands"
                              << "Function";
    QTest::newRow("getValues") << "KelbIf.commands().getValues()"
                               << "getValues"
                               << "Function";
    QTest::newRow("var") << "var x = 5;"
                         << "var"
                         << "Keyword";
    QTest::newRow("5") << "var x = 5;"
                       << "5"
                       << "Number";
    QTest::newRow("property") << "property real value = 5"
                              << "property"
                              << "PrimitiveType";
    QTest::newRow("real") << "property real value = 5"
                          << "real"
                          << "Type";
    QTest::newRow("colour string") << "color: \"#ff0000\""
                                   << "\""
                                   << "String";
    // Inside the string the hash part takes the Preprocessor colour, while the quote before it
    // keeps String.
    QTest::newRow("colour hash") << "color: \"#ff0000\""
                                 << "#ff"
                                 << "Preprocessor";
    // As with the Lisp semicolon, the comment colour wins over the string from the slashes
    // onwards.
    QTest::newRow("slashes in string") << "text: \"a//b\""
                                       << "//b\""
                                       << "Comment";
    // Only double quotes give the String colour.
    QTest::newRow("single quotes") << "text: 'ab'"
                                   << "'ab'"
                                   << "";
    QTest::newRow("item lower") << "item"
                                << "item"
                                << "";
    QTest::newRow("Item") << "Item {"
                          << "Item"
                          << "Type";
    // The angle brackets belong to the coloured part.
    QTest::newRow("include") << "#include <a.h>"
                             << "<a.h>"
                             << "String";
}

void TestHighlighters::qmlColours()
{
    QFETCH(QString, text);
    QFETCH(QString, part);
    QFETCH(QString, name);
    QCOMPARE(nameAt(highlight<QmlHighlighter>(text), text, part), name);
}

void TestHighlighters::qmlBlockCommentsCarry()
{
    const QString text = QStringLiteral("a /* b\nc d\ne */ f\n/*/\ng\nh /* i */ j /* k */ l\n\"/*\" m\nn */ o");
    const QStringList names = highlight<QmlHighlighter>(text);
    const QString comment = QStringLiteral("Comment");
    QCOMPARE(nameAt(names, text, QStringLiteral("a")), QString());
    QCOMPARE(nameAt(names, text, QStringLiteral("/* b")), comment);
    QCOMPARE(nameAt(names, text, QStringLiteral("c d")), comment);
    QCOMPARE(nameAt(names, text, QStringLiteral("e */")), comment);
    QCOMPARE(nameAt(names, text, QStringLiteral("f")), QString());
    QCOMPARE(nameAt(names, text, QStringLiteral("/*/")), comment);
    QCOMPARE(nameAt(names, text, QStringLiteral("g")), QString());
    QCOMPARE(nameAt(names, text, QStringLiteral("/* i */")), comment);
    QCOMPARE(nameAt(names, text, QStringLiteral("j")), QString());
    QCOMPARE(nameAt(names, text, QStringLiteral("/* k */")), comment);
    QCOMPARE(nameAt(names, text, QStringLiteral("l")), QString());
    QCOMPARE(nameAt(names, text, QStringLiteral("/*\" m")), comment);
    QCOMPARE(nameAt(names, text, QStringLiteral("n */")), comment);
    QCOMPARE(nameAt(names, text, QStringLiteral("o")), QString());
}

void TestHighlighters::wordTableMatchesOnePatternPerWord()
{
    struct Case
    {
        QString file;
        bool lisp;
        int rules;
    };
    for (const Case &c : {Case{":/languages/lisp.xml", true, 610}, Case{":/languages/qml.xml", false, 129}}) {
        const ReferenceWords words(c.file, c.lisp);
        // One rule per listed word, so repeats count: 610 here against 608 distinct words.
        QCOMPARE(words.rules.size(), c.rules);
        int found = 0;
        // The rule count doubles as the seed. The text ends with a line break, so the last piece
        // is an empty line, for which both sides return an empty list.
        const QStringList lines = randomCorpus(c.file, quint32(c.rules)).split(QLatin1Char('\n'));
        // Taken by value because the Lisp case rewrites the line.
        for (QString line : lines) {
            if (c.lisp) {
                for (QChar &ch : line) {
                    // The same exchange as in ReferenceWords, with "#" added so that "#define"
                    // becomes "_define" and does not match "define". One character replaces one,
                    // so positions stay valid.
                    if (ch == QLatin1Char('-') || ch == QLatin1Char('#') || ch == QLatin1Char('?')) {
                        ch = QLatin1Char('_');
                    }
                }
            }
            const QStringList expected = words.slow(line);
            QCOMPARE(words.fast(line), expected);
            // Adds up coloured characters, not words: the line's length less its empty entries.
            found += int(expected.size() - expected.count(QString()));
        }
        // Not a corpus of nothing.
        QVERIFY(found > 2000);
    }
}

QTEST_MAIN(TestHighlighters)
#include "tst_highlighters.moc"
