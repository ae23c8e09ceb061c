/*
 * Checks the number, text and file helpers of Conversions and FileUtil, and the answers
 * PlatformServices gives for a null window. The table-driven tests compare each result with a
 * value worked out independently in the row. The file test writes its own data to a temporary
 * folder and reads it back, so no test depends on another.
 */
#include "conversions.h"
#include "fileutil.h"
#include "platformservices.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <cmath>

class TestConversions : public QObject
{
    Q_OBJECT

private slots:
    void mapIsLinearWithoutClamping_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("expected");
        // The slope is (200 - 100) / (10 - 0) = 10, so 5 gives 100 + 50 = 150. Inputs outside 0 to
        // 10 follow the same line: -5 gives 50 and 20 gives 300.
        QTest::newRow("inside") << 5.0 << 150.0;
        QTest::newRow("at start") << 0.0 << 100.0;
        QTest::newRow("below") << -5.0 << 50.0;
        QTest::newRow("above") << 20.0 << 300.0;
    }

    void mapIsLinearWithoutClamping()
    {
        QFETCH(double, x);
        QFETCH(double, expected);
        QCOMPARE(Conversions::map(x, 0, 10, 100, 200), expected);
    }

    // Expected values are the curves written out by hand for each mode.
    void throttleCurve_data()
    {
        QTest::addColumn<float>("val");
        QTest::addColumn<float>("acc");
        QTest::addColumn<float>("brake");
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("expected");

        // Mode 0 with a positive factor is 1 - (1 - x)^(1 + acc): 0.5 with acc 1 gives 1 - 0.5^2 =
        // 0.75. With acc -1 it becomes 0.5^2 = 0.25. Negative input uses the brake factor on its
        // magnitude and keeps its sign.
        QTest::newRow("power, flat") << 0.5f << 0.0f << 0.0f << 0 << 0.5;
        QTest::newRow("power, acc 1") << 0.5f << 1.0f << 0.0f << 0 << 0.75;
        QTest::newRow("power, acc -1") << 0.5f << -1.0f << 0.0f << 0 << 0.25;
        QTest::newRow("power, brake side") << -0.5f << 0.0f << 1.0f << 0 << -0.75;
        // About 0.731. The row with acc -2 is its mirror image, about 0.269.
        QTest::newRow("exp, acc 2") << 0.5f << 2.0f << 0.0f << 1 << 1.0 - (std::exp(1.0) - 1.0) / (std::exp(2.0) - 1.0);
        QTest::newRow("exp, acc -2") << 0.5f << -2.0f << 0.0f << 1 << (std::exp(1.0) - 1.0) / (std::exp(2.0) - 1.0);
        // With a factor this close to zero both exponentials round to 1 in float, and the formula
        // would divide 0 by 0. The curve has to fall back to the straight line.
        QTest::newRow("exp, tiny factor") << 0.3f << 1e-12f << 0.0f << 1 << 0.3;
        QTest::newRow("exp, tiny factor, brake") << -0.7f << 0.0f << -1e-12f << 1 << -0.7;
        // 1 - 0.5 / (1 + 2 * 0.5) = 0.75, with the sign put back.
        QTest::newRow("poly, brake 2") << -0.5f << 0.0f << 2.0f << 2 << -0.75;
        QTest::newRow("poly, acc -1") << 0.5f << -1.0f << 0.0f << 2 << 0.5 / 1.5;
        // An unknown mode passes the value through, whatever the factors are.
        QTest::newRow("other mode") << -0.4f << 5.0f << 5.0f << 7 << -0.4;
        // Input beyond -1 to 1 is limited in every mode, including 3, which has no curve row
        // above.
        for (int mode = 0; mode < 4; mode++) {
            QTest::addRow("clamped high, mode %d", mode) << 1.0001f << 1.5f << 1.5f << mode << 1.0;
            QTest::addRow("clamped low, mode %d", mode) << -3.0f << -1.5f << -1.5f << mode << -1.0;
        }
    }

    void throttleCurve()
    {
        QFETCH(float, val);
        QFETCH(float, acc);
        QFETCH(float, brake);
        QFETCH(int, mode);
        QFETCH(double, expected);
        const float r = Conversions::applyThrottleCurve(val, acc, brake, mode);
        // The tolerance covers the rounding of a float result against an expectation computed in
        // double.
        QVERIFY2(std::fabs(double(r) - expected) < 1e-6, qPrintable(QString::number(r, 'g', 9)));
    }

    void uuidText_data()
    {
        QTest::addColumn<QByteArray>("uuid");
        QTest::addColumn<bool>("space");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QByteArray::fromHex("0aff00") << false << "0AFF00";
        QTest::newRow("spaced") << QByteArray::fromHex("0aff00") << true << "0A FF 00";
        // The space goes between bytes, so a single byte has none after it.
        QTest::newRow("one byte spaced") << QByteArray::fromHex("05") << true << "05";
        QTest::newRow("empty") << QByteArray() << true << "";
    }

    void uuidText()
    {
        QFETCH(QByteArray, uuid);
        QFETCH(bool, space);
        QFETCH(QString, text);
        QCOMPARE(Conversions::uuid2Str(uuid, space), text);
    }

    // A name cut to fit a fixed field never ends in half a character.
    void utf8Cut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QByteArray>("bytes");

        QTest::newRow("fits") << QStringLiteral("abc") << 3 << QByteArray("abc");
        QTest::newRow("ascii cut") << QString(30, QLatin1Char('n')) << 27 << QByteArray(27, 'n');
        // 26 letters and a two-byte one make 28 bytes, one too many, so the result is 26 bytes and
        // not 27.
        QTest::newRow("two-byte letter left out")
            << QString(26, QLatin1Char('n')) + QStringLiteral("ä") << 27 << QByteArray(26, 'n');
        // 25 + 4 = 29 bytes. Three bytes of room remain unused, because the character goes in
        // whole or not at all.
        QTest::newRow("surrogate pair left out whole")
            << QString(25, QLatin1Char('n')) + QStringLiteral("😀") << 28 << QByteArray(25, 'n');
        QTest::newRow("surrogate pair fits") << QStringLiteral("a😀") << 5 << QByteArray("a\xf0\x9f\x98\x80");
        QTest::newRow("nothing fits") << QStringLiteral("ä") << 1 << QByteArray();
    }

    void utf8Cut()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QByteArray, bytes);
        const QByteArray cut = Conversions::utf8Cut(text, limit);
        QCOMPARE(cut, bytes);
        // Half a character would decode to the replacement character and encode to different
        // bytes, so this round trip exposes a bad cut.
        QCOMPARE(QString::fromUtf8(cut).toUtf8(), cut);
    }

    void fileAndByteHelpers()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("data.bin");
        // The length is given because the data holds a zero byte, at which a plain C string would
        // end.
        const QByteArray bytes("h\xc3\xa9llo\0!", 8);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        QCOMPARE(FileUtil::readAllFromFile(path), bytes);
        // A missing file gives a null array, not merely an empty one.
        QVERIFY(FileUtil::readAllFromFile(dir.filePath("missing")).isNull());
        QCOMPARE(Conversions::arr2str(QByteArray("h\xc3\xa9llo")), QStringLiteral("héllo"));
    }

    void windowAnswers()
    {
        const QVariantMap margins = PlatformServices::getSafeAreaMargins(nullptr);
        // A QVariantMap keeps its keys sorted, so this order is fixed.
        QCOMPARE(margins.keys(), QStringList({"bottom", "left", "right", "top"}));
        for (const QVariant &v : margins) {
            QCOMPARE(v.toInt(), 0);
        }
        QVERIFY(!PlatformServices::matchScreenOrientation(nullptr));
        QVERIFY(PlatformServices::hasSerialport());
    }
};

QTEST_GUILESS_MAIN(TestConversions)
#include "tst_conversions.moc"
