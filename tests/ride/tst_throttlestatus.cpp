/*
 * Passes text to parseThrottleStatus() and checks the map made from the result. A line either
 * matches as a whole, with an accepted state and all its fields, or the map says just that nothing
 * is known. Once a line matches, single fields that do not convert fall back one by one without
 * making the rest unknown.
 */
#include "throttlestatus.h"

#include <QtTest/QtTest>

// The throttle status line: where it is found, its fault words and numbers that
// the pattern admits but do not convert.
class TestThrottleStatus : public QObject
{
    Q_OBJECT

private slots:
    void notFound_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("other text") << QStringLiteral("No faults registered since startup");
        // All twelve fields are there, so it is the state word alone that rejects the line; the
        // next row has a good state but lacks the last field.
        QTest::newRow("unknown state") << QStringLiteral("throttle broken 0 0.85 0.30 3.10 0.84 2.95 1 0 0 1 12.5");
        QTest::newRow("field missing") << QStringLiteral("throttle ok 0 0.85 0.30 3.10 0.84 2.95 1 0 0 1");
    }
    void notFound()
    {
        QFETCH(QString, text);
        // The whole map is compared, so a stray extra key would fail too. The parentheses keep the
        // macro from splitting its arguments at the comma inside the braces.
        QCOMPARE(parseThrottleStatus(text).toVariantMap(), (QVariantMap{{"known", false}}));
    }

    void lineAmongOtherText()
    {
        // Text on the lines before and after must not hinder the match.
        const ThrottleStatus s
            = parseThrottleStatus(QStringLiteral("hello\nthrottle ok 0 0.85 0.30 3.10 0.84 2.95 1 0 0 1 12.5\nmore"));
        const QVariantMap m = s.toVariantMap();
        QCOMPARE(m.value("known").toBool(), true);
        QCOMPARE(m.value("state").toString(), QStringLiteral("ok"));
        QCOMPARE(m.value("fault").toString(), QStringLiteral("ok"));
        QCOMPARE(m.value("low").toInt(), 1);
        // The last fault arrives as code 1 and is turned into its word.
        QCOMPARE(m.value("last").toString(), QStringLiteral("low"));
        QCOMPARE(m.value("seen").toBool(), true);
        QCOMPARE(m.value("since").toDouble(), 12.5);
        QCOMPARE(m.value("now").toDouble(), 0.85);
        QCOMPARE(m.value("max").toDouble(), 3.10);
        // The twelve fields of the line plus "known" and "seen".
        QCOMPARE(m.size(), 14);
    }

    void fields_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("last");
        QTest::addColumn<int>("low");
        QTest::addColumn<double>("now");
        QTest::addColumn<bool>("seen");
        QTest::newRow("code 7 is unknown") << "throttle held 7 1.00 0.30 3.10 0.84 2.95 0 0 0 3 1.0"
                                           << "unknown"
                                           << "spike" << 0 << 1.0 << true;
        // Words are accepted in place of codes and passed through as they are.
        QTest::newRow("word stays") << "throttle held spike 1.00 0.30 3.10 0.84 2.95 0 0 0 high 1.0"
                                    << "spike"
                                    << "high" << 0 << 1.0 << true;
        // Here the lowest reading, 1e+09, lies above the highest, -1e+09, and the time is
        // negative: no reading has been taken, so seen is false.
        QTest::newRow("never read") << "throttle unguarded 0 0.00 0.30 3.10 1e+09 -1e+09 0 0 0 0 -1.0"
                                    << "ok"
                                    << "ok" << 0 << 0.0 << false;
        // 4294967295 does not fit an int and reads as 0 instead of wrapping to -1.
        QTest::newRow("count past 32 bits") << "throttle ok 0 0.85 0.30 3.10 0.84 2.95 4294967295 0 0 0 1.0"
                                            << "ok"
                                            << "ok" << 0 << 0.85 << true;
        // Digits and dots are enough for the pattern, so 1.2.3 gets through it but does not
        // convert. It reads as 0, while the count of 2 beside it is kept.
        QTest::newRow("number that does not convert") << "throttle ok 0 1.2.3 0.30 3.10 0.84 2.95 2 0 0 0 1.0"
                                                      << "ok"
                                                      << "ok" << 2 << 0.0 << true;
        // Too long for an int, the first code is not treated as a number and stays as text; the 9
        // does convert but has no word, hence "unknown".
        QTest::newRow("code past 32 bits stays a word")
            << "throttle ok 99999999999 0.85 0.30 3.10 0.84 2.95 0 0 0 9 1.0"
            << "99999999999"
            << "unknown" << 0 << 0.85 << true;
    }
    void fields()
    {
        QFETCH(QString, line);
        QFETCH(QString, fault);
        QFETCH(QString, last);
        QFETCH(int, low);
        QFETCH(double, now);
        QFETCH(bool, seen);
        // The data rows all hold lines that match, so "known" is required before the single fields
        // are compared.
        const QVariantMap m = parseThrottleStatus(line).toVariantMap();
        QVERIFY(m.value("known").toBool());
        QCOMPARE(m.value("fault").toString(), fault);
        QCOMPARE(m.value("last").toString(), last);
        QCOMPARE(m.value("low").toInt(), low);
        QCOMPARE(m.value("now").toDouble(), now);
        QCOMPARE(m.value("seen").toBool(), seen);
    }

    void codeWords()
    {
        QCOMPARE(throttleCodeWord("0"), QStringLiteral("ok"));
        QCOMPARE(throttleCodeWord("3"), QStringLiteral("spike"));
        // 4 is the first code past the known words. A negative number is a code as well, not a
        // word to pass through.
        QCOMPARE(throttleCodeWord("4"), QStringLiteral("unknown"));
        QCOMPARE(throttleCodeWord("-2"), QStringLiteral("unknown"));
    }
};

QTEST_GUILESS_MAIN(TestThrottleStatus)
#include "tst_throttlestatus.moc"
