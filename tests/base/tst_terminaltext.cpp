/*
 * Feeds strings with control characters to the two TerminalText functions. printable replaces
 * every control character in the rows with a question mark, while printableLines lets newline and
 * tab through.
 */
#include "terminaltext.h"

#include <QtTest/QtTest>

// Outside text printed to a terminal or a log keeps its words but loses the
// characters that would drive the terminal.
class TstTerminalText : public QObject
{
    Q_OBJECT

private slots:
    void replaced_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("oneLine");
        QTest::addColumn<QString>("lines");
        QTest::newRow("plain") << "abc 123 äö"
                               << "abc 123 äö"
                               << "abc 123 äö";
        // Only the escape character is replaced; the rest of the sequence stays as harmless
        // visible text.
        QTest::newRow("escape sequence") << "a\x1b[2Jb"
                                         << "a?[2Jb"
                                         << "a?[2Jb";
        // A carriage return would let later text overwrite the start of the line, so
        // printableLines replaces it as well.
        QTest::newRow("carriage return") << "ok\rFAIL"
                                         << "ok?FAIL"
                                         << "ok?FAIL";
        QTest::newRow("line breaks") << "a\nb\tc"
                                     << "a?b?c"
                                     << "a\nb\tc";
        // U+009B can start a control sequence on its own, without an escape character.
        QTest::newRow("C1 control") << QString::fromUtf16(u"x\u009by") << "x?y"
                                    << "x?y";
        // The explicit length of 3 keeps the nul in the string, where a C string would end.
        QTest::newRow("bell and nul") << QString::fromLatin1("\x07z\0", 3) << "?z?"
                                      << "?z?";
    }

    void replaced()
    {
        QFETCH(QString, text);
        QFETCH(QString, oneLine);
        QFETCH(QString, lines);
        QCOMPARE(TerminalText::printable(text), oneLine);
        QCOMPARE(TerminalText::printableLines(text), lines);
    }
};

QTEST_GUILESS_MAIN(TstTerminalText)
#include "tst_terminaltext.moc"
