#include "waitscale.h"

#include <QtTest/QtTest>

// Only a factor above 0 and at most 1 shortens the waits; anything else,
// and no setting at all, keeps them whole.
class TestWaitScale : public QObject
{
    Q_OBJECT

private slots:
    void scaled_data()
    {
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<int>("production");
        QTest::addColumn<int>("waited");
        QTest::newRow("not set") << QByteArray() << 1000 << 1000;
        QTest::newRow("a fifth") << QByteArrayLiteral("0.2") << 1000 << 200;
        QTest::newRow("whole") << QByteArrayLiteral("1") << 4000 << 4000;
        QTest::newRow("never below 1 ms") << QByteArrayLiteral("0.0001") << 100 << 1;
        QTest::newRow("zero") << QByteArrayLiteral("0") << 1000 << 1000;
        QTest::newRow("negative") << QByteArrayLiteral("-0.5") << 1000 << 1000;
        QTest::newRow("longer refused") << QByteArrayLiteral("3") << 1000 << 1000;
        QTest::newRow("not a number") << QByteArrayLiteral("fast") << 1000 << 1000;
        QTest::newRow("nan") << QByteArrayLiteral("nan") << 1000 << 1000;
    }

    void scaled()
    {
        QFETCH(QByteArray, setting);
        QFETCH(int, production);
        QFETCH(int, waited);
        if (setting.isNull()) {
            qunsetenv("KT_WAIT_SCALE");
        } else {
            qputenv("KT_WAIT_SCALE", setting);
        }
        QCOMPARE(WaitScale::ms(production), waited);
        qunsetenv("KT_WAIT_SCALE");
    }
};

QTEST_GUILESS_MAIN(TestWaitScale)
#include "tst_waitscale.moc"
