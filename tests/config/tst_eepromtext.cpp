/*
 * Checks the text form of the slot-to-value map in both directions. eepromText writes a map,
 * compares the exact text and reads it back, while parseEeprom runs the reader over a table of
 * accepted and rejected inputs. The two tests share no state, so each can run alone.
 */
#include "eepromtext.h"

#include <QtTest/QtTest>

#include <limits>

// The text a board's script settings are kept in on disk: written in slot
// order, read back strictly.
class TestEepromText : public QObject
{
    Q_OBJECT

private slots:
    void eepromText()
    {
        QCOMPARE(eepromToText({}), QString());
        // The pairs are listed out of order on purpose: QMap iterates by key, and the text must
        // come out as slots 0, 1, 17, 255. The last value is the lowest a qint32 holds.
        const QMap<int, qint32> values{{17, 100}, {0, 5}, {1, -2}, {255, std::numeric_limits<qint32>::min()}};
        QCOMPARE(eepromToText(values), QStringLiteral("0 5\n1 -2\n17 100\n255 -2147483648\n"));
        QMap<int, qint32> back;
        QVERIFY(parseEepromText(eepromToText(values), back));
        QCOMPARE(back, values);
    }

    void parseEeprom_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QVariantMap>("expected");

        QTest::newRow("empty") << QString() << true << QVariantMap();
        QTest::newRow("spaces and crlf") << QStringLiteral("3 7\n   4   -9  \r\n\n") << true
                                         << QVariantMap{{QStringLiteral("3"), 7}, {QStringLiteral("4"), -9}};
        QTest::newRow("later line wins") << QStringLiteral("3 7\n3 8\n") << true
                                         << QVariantMap{{QStringLiteral("3"), 8}};
        QTest::newRow("slot 256") << QStringLiteral("3 7\n256 1\n") << false << QVariantMap();
        QTest::newRow("negative slot") << QStringLiteral("-1 1\n") << false << QVariantMap();
        QTest::newRow("one number") << QStringLiteral("3\n") << false << QVariantMap();
        QTest::newRow("three numbers") << QStringLiteral("3 4 5\n") << false << QVariantMap();
        QTest::newRow("value not a number") << QStringLiteral("3 x\n") << false << QVariantMap();
        QTest::newRow("value beyond 32 bits") << QStringLiteral("3 2147483648\n") << false << QVariantMap();
    }

    void parseEeprom()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QVariantMap, expected);
        // The map starts with an entry for slot 99, so a successful parse must replace the old
        // content; merging would leave 99 behind and fail the comparison. After a failed parse the
        // content is not checked.
        QMap<int, qint32> values{{99, 99}};
        QCOMPARE(parseEepromText(text, values), ok);
        if (ok) {
            QMap<int, qint32> want;
            for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
                want.insert(it.key().toInt(), it.value().toInt());
            }
            QCOMPARE(values, want);
        }
    }
};

QTEST_GUILESS_MAIN(TestEepromText)
#include "tst_eepromtext.moc"
