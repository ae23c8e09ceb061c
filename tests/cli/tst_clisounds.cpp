/*
 * Checks that CliSounds::escapeControl() turns control characters into visible backslash sequences
 * and leaves other text alone, non-ASCII letters included.
 */
#include "clisounds.h"

#include <QtTest/QTest>

// What the tune job echoes of the board's script prints.
class TestCliSoundsEcho : public QObject
{
    Q_OBJECT

private slots:
    void controlCharactersEscaped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("echo");
        QTest::newRow("plain") << QStringLiteral("tone 440 Hz") << QStringLiteral("tone 440 Hz");
        QTest::newRow("line breaks") << QStringLiteral("a\r\nb\tc") << QStringLiteral("a\\r\\nb\\tc");
        // Printed raw, this sequence would make a terminal change its window title.
        QTest::newRow("terminal escape") << QStringLiteral("\x1b]0;title\x07") << QStringLiteral("\\x1b]0;title\\x07");
        // Added as a QChar to get the single code unit U+009B, a control character above ASCII.
        QTest::newRow("delete and C1") << QStringLiteral("x\x7f") + QChar(0x9b) << QStringLiteral("x\\x7f\\x9b");
        QTest::newRow("letters kept") << QStringLiteral("Grüße ♪") << QStringLiteral("Grüße ♪");
    }

    void controlCharactersEscaped()
    {
        QFETCH(QString, text);
        QFETCH(QString, echo);
        QCOMPARE(CliSounds::escapeControl(text), echo);
    }
};

QTEST_GUILESS_MAIN(TestCliSoundsEcho)
#include "tst_clisounds.moc"
