/*
 * Drives a LogStream by hand through the calls a log makes: setField describes columns, start
 * fixes the width of a row, setValues fills the running row and commitRow appends a copy of it to
 * rows. The tests follow how a time column shifts the indices, what a refused start leaves behind,
 * and that fields and currentRow keep the same length once a start has succeeded.
 */
#include "logstream.h"

#include <QtTest/QtTest>

namespace {

LOG_HEADER named(const QString &key)
{
    return LOG_HEADER(key, key.toUpper(), QStringLiteral("u"), 1, false, false, 0.1, 99.99);
}

}

class TstLogStream : public QObject
{
    Q_OBJECT

private slots:
    void startMovesDescriptionsBehindTime()
    {
        LogStream s;
        for (int i = 0; i < 5; ++i) {
            s.setField(i, named(QStringLiteral("f%1").arg(i)));
        }
        // Descriptions set before start mark the layout as changed; start takes them over and
        // clears the mark.
        QVERIFY(s.layoutChanged);
        s.start(5, 10, true);
        QCOMPARE(s.fields.size(), 6);
        QCOMPARE(s.fields.at(0).key, QStringLiteral("t_day"));
        QCOMPARE(s.fields.at(0).name, QStringLiteral("Time"));
        QCOMPARE(s.fields.at(0).unit, QStringLiteral("s"));
        QVERIFY(s.fields.at(0).isTimeStamp);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(s.fields.at(i + 1).key, QStringLiteral("f%1").arg(i));
        }
        QCOMPARE(s.currentRow, QList<double>(6, 0.0));
        QVERIFY(!s.layoutChanged);
        QVERIFY(s.active);
        QCOMPARE(s.sampleRate, 10.0);

        LogStream plain;
        for (int i = 0; i < 5; ++i) {
            plain.setField(i, named(QStringLiteral("f%1").arg(i)));
        }
        plain.start(5, 10, false);
        QCOMPARE(plain.fields.size(), 5);
        QCOMPARE(plain.fields.at(0).key, QStringLiteral("f0"));

        // Columns without a description still get an entry, with an empty key and precision 2, so
        // 3 columns plus time make 4 fields.
        LogStream bare;
        bare.start(3, 10, true);
        QCOMPARE(bare.fields.size(), 4);
        QVERIFY(bare.fields.at(3).key.isEmpty());
        QCOMPARE(bare.fields.at(3).precision, 2);
    }

    void refusedStarts_data()
    {
        QTest::addColumn<int>("fieldNum");
        QTest::addColumn<bool>("withTime");
        QTest::newRow("no columns") << 0 << false;
        QTest::newRow("negative") << -5 << true;
        // The time column counts towards the limit: kMaxColumns plus one is a column too many.
        QTest::newRow("too wide") << LogStream::kMaxColumns << true;
    }

    void refusedStarts()
    {
        QFETCH(int, fieldNum);
        QFETCH(bool, withTime);
        LogStream s;
        s.start(fieldNum, 10, withTime);
        // The flag is taken over even when the start is refused, while fields stay empty and a
        // commit adds no row.
        QCOMPARE(s.appendTime, withTime);
        QVERIFY(!s.active);
        QVERIFY(s.fields.isEmpty());
        s.commitRow(1);
        QVERIFY(s.rows.isEmpty());
    }

    void valuesAndCommits()
    {
        LogStream s;
        s.commitRow(1); // idle
        s.start(5, 10, true);
        // With a time column, index 2 means column 3: 1, 2 and 3 land in columns 3 to 5 and the 4
        // falls off the end. Index -3 means column -2, so both nines lie before the row and are
        // dropped.
        s.setValues(2, {1, 2, 3, 4});
        s.setValues(-3, {9, 9});
        QCOMPARE(s.currentRow, (QList<double>{0, 0, 0, 1, 2, 3}));
        s.commitRow(10.5);
        // The running row keeps its values after a commit, so the second row differs from the
        // first in its time alone.
        s.commitRow(10.6);
        QCOMPARE(s.rows.size(), 2);
        QCOMPARE(s.rows.at(0), (QList<double>{10.5, 0, 0, 1, 2, 3}));
        QCOMPARE(s.rows.at(1), (QList<double>{10.6, 0, 0, 1, 2, 3}));

        // After start the board's index is used as it is: 0 is the time column.
        s.setField(0, named(QStringLiteral("x")));
        QCOMPARE(s.fields.at(0).key, QStringLiteral("x"));
        // A description beyond the running row would have no values.
        s.setField(6, named(QStringLiteral("y")));
        QCOMPARE(s.fields.size(), 6);

        // A new start drops the old rows and cuts the six descriptions down to the new width of
        // two.
        s.start(2, 10, false);
        QVERIFY(s.rows.isEmpty());
        QCOMPARE(s.fields.size(), s.currentRow.size());
        s.commitRow(0);
        QCOMPARE(s.rows.first().size(), s.fields.size());
    }
};

QTEST_GUILESS_MAIN(TstLogStream)
#include "tst_logstream.moc"
