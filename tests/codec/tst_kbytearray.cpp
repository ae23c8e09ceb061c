/*
 * Checks the byte layout that KByteArray writes and reads: big-endian integers, scaled fixed-point
 * numbers, single-precision floats and zero-terminated UTF-8 strings. The append tests compare the
 * whole buffer with literal bytes, while the pop tests take values off the front, so each pop
 * starts where the previous one stopped. Qt Test runs the private slots as tests, once per row
 * where a slot with the same name plus _data fills a table. Buffers are local to each test, so no
 * test relies on another having run.
 */
#include "kbytearray.h"

#include <QtTest/QtTest>

#include <cmath>
#include <limits>

class TestKByteArray : public QObject
{
    Q_OBJECT

private slots:
    void appendInts()
    {
        KByteArray vb;
        vb.appendInt32(0x12345678);
        vb.appendInt16(-2);
        vb.appendInt8(-1);
        vb.appendInt64(Q_INT64_C(0x0102030405060708));
        QCOMPARE(QByteArray(vb), QByteArray::fromHex("12345678fffeff0102030405060708"));
    }

    void appendScaled_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("number");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QByteArray>("bytes");
        // Halves round away from zero: 0.5 becomes 1 and 2.5 becomes 3, with the negative rows
        // mirroring them in two's complement.
        QTest::newRow("0.5") << 32 << 0.5 << 1.0 << QByteArray::fromHex("00000001");
        QTest::newRow("-0.5") << 32 << -0.5 << 1.0 << QByteArray::fromHex("ffffffff");
        QTest::newRow("2.5") << 32 << 2.5 << 1.0 << QByteArray::fromHex("00000003");
        QTest::newRow("-2.5") << 32 << -2.5 << 1.0 << QByteArray::fromHex("fffffffd");
        // 12.3454 * 1000 is 12345.4, which rounds to 12345, or 0x3039.
        QTest::newRow("scaled 1000") << 32 << 12.3454 << 1000.0 << QByteArray::fromHex("00003039");
        QTest::newRow("16 bit") << 16 << -1.5 << 10.0 << QByteArray::fromHex("fff1");
        // 70000 is 0x11170, too wide for 16 bits: the low half is kept, not clamped.
        QTest::newRow("16 bit low bits") << 16 << 70000.0 << 1.0 << QByteArray::fromHex("1170");
        QTest::newRow("64 bit") << 64 << -1.0 << 1e16 << QByteArray::fromHex("ffdc790d903f0000");
    }

    void appendScaled()
    {
        QFETCH(int, width);
        QFETCH(double, number);
        QFETCH(double, scale);
        QFETCH(QByteArray, bytes);
        KByteArray vb;
        if (width == 16) {
            vb.appendScaled16(number, scale);
        } else if (width == 32) {
            vb.appendScaled32(number, scale);
        } else {
            vb.appendScaled64(number, scale);
        }
        QCOMPARE(QByteArray(vb), bytes);
    }

    void appendFloat32_data()
    {
        QTest::addColumn<double>("number");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("1") << 1.0 << QByteArray::fromHex("3f800000");
        QTest::newRow("-2.5") << -2.5 << QByteArray::fromHex("c0200000");
        QTest::newRow("0.1") << 0.1 << QByteArray::fromHex("3dcccccd");
        // Below the smallest normal single, about 1.18e-38, the value is written as zero instead
        // of a subnormal.
        QTest::newRow("1e-39") << 1e-39 << QByteArray::fromHex("00000000");
        // The sign of a negative zero is dropped on writing, although popFloat32 shows that it
        // survives reading.
        QTest::newRow("-0") << -0.0 << QByteArray::fromHex("00000000");
        QTest::newRow("0") << 0.0 << QByteArray::fromHex("00000000");
        QTest::newRow("max single") << double(std::numeric_limits<float>::max()) << QByteArray::fromHex("7f7fffff");
    }

    void appendFloat32()
    {
        QFETCH(double, number);
        QFETCH(QByteArray, bytes);
        KByteArray vb;
        vb.appendFloat32(number);
        QCOMPARE(QByteArray(vb), bytes);
    }

    // Every normal single travels with its exact IEEE-754 bit pattern and back.
    void floatMatchesIeeeForNormals()
    {
        quint32 seed = 12345;
        for (int i = 0; i < 20000; i++) {
            // Unsigned arithmetic wraps modulo 2^32, so the fixed seed gives the same bit patterns
            // on every run.
            seed = seed * 1664525u + 1013904223u;
            quint32 bits = seed;
            const int exponent = (bits >> 23) & 0xFF;
            // Exponent 0 means zero or a subnormal and 0xFF means infinity or NaN; neither group
            // follows the plain bit pattern here.
            if (exponent == 0 || exponent == 0xFF) {
                continue;
            }
            float f;
            std::memcpy(&f, &bits, 4);
            if (std::fabs(f) < 1.5e-38f) {
                continue;
            }
            QCOMPARE(KByteArray::floatToWord(double(f)), bits);
            // QCOMPARE on doubles tolerates a relative difference of about 1e-12, far less than
            // the spacing of singles, so a neighbouring single still fails.
            QCOMPARE(KByteArray::wordToFloat(bits), double(f));
        }
    }

    void popFloat32()
    {
        KByteArray negZero(QByteArray::fromHex("80000000"));
        const double nz = negZero.popFrontFloat32();
        QCOMPARE(nz, 0.0);
        // -0.0 compares equal to 0.0, so only the sign bit tells them apart.
        QVERIFY(std::signbit(nz));

        KByteArray tiny(QByteArray::fromHex("00000001"));
        // A word with exponent 0 and a nonzero mantissa is read with the implied leading bit of a
        // normal number, giving about 2^-127 where IEEE-754 would give 2^-149.
        QCOMPARE(tiny.popFrontFloat32(), double(float(std::ldexp(0.5 + std::ldexp(1.0, -24), -126))));

        // With exponent 0xFF the mantissa is ignored, so patterns that IEEE-754 defines as NaN
        // also read as infinity.
        for (const char *hex : {"7f800000", "7f800001", "7fffffff"}) {
            KByteArray inf(QByteArray::fromHex(hex));
            const double v = inf.popFrontFloat32();
            QVERIFY2(std::isinf(v) && v > 0, hex);
        }
        KByteArray negInf(QByteArray::fromHex("ff800000"));
        QVERIFY(std::isinf(negInf.popFrontFloat32()));
    }

    void popFloatPair()
    {
        KByteArray vb;
        vb.appendFloat32(1000000.0);
        vb.appendFloat32(0.125);
        // The pair is read as the sum of two consecutive singles, and all eight bytes are
        // consumed.
        QCOMPARE(vb.popFrontFloatPair(), 1000000.125);
        QVERIFY(vb.isEmpty());
    }

    void popInts()
    {
        KByteArray vb(QByteArray::fromHex("fffe12345678ff0102030405060708"));
        QCOMPARE(vb.popFrontInt16(), qint16(-2));
        QCOMPARE(vb.popFrontInt32(), qint32(0x12345678));
        QCOMPARE(vb.popFrontUint8(), quint8(255));
        QCOMPARE(vb.popFrontInt64(), Q_INT64_C(0x0102030405060708));
        QVERIFY(vb.isEmpty());
    }

    void popScaled()
    {
        KByteArray vb(QByteArray::fromHex("fff1ffffff9c"));
        // 0xfff1 is -15 as a signed 16-bit value, and dividing by the scale 10 gives -1.5.
        QCOMPARE(vb.popFrontScaled16(10), -1.5);
        QCOMPARE(vb.popFrontScaled32(100), -1.0);
    }

    void shortPopsGiveZeroAndKeepBytes()
    {
        KByteArray vb(QByteArray::fromHex("010203"));
        QCOMPARE(vb.popFrontInt32(), 0);
        QCOMPARE(vb.popFrontScaled32(10), 0.0);
        QCOMPARE(vb.popFrontFloat32(), 0.0);
        QCOMPARE(vb.popFrontInt64(), 0);
        // A pop that needs more bytes than remain returns zero and removes nothing, so the result
        // alone cannot tell a short buffer from a stored zero.
        QCOMPARE(vb.size(), 3);
        QCOMPARE(vb.popFrontInt16(), qint16(0x0102));
        QCOMPARE(vb.popFrontInt16(), qint16(0));
        QCOMPARE(vb.popFrontInt8(), qint8(3));
        QCOMPARE(vb.popFrontInt8(), qint8(0));
        QCOMPARE(vb.popFrontString(), QString());
    }

    void popString()
    {
        KByteArray vb(QByteArray::fromHex("6162006364 00"));
        QCOMPARE(vb.popFrontString(), QStringLiteral("ab"));
        // The terminator is removed along with the text, leaving the next field at the front.
        QCOMPARE(QByteArray(vb), QByteArray::fromHex("636400"));

        KByteArray noTerm(QByteArray("xyz"));
        // Without a terminator, the string runs to the end of the buffer.
        QCOMPARE(noTerm.popFrontString(), QStringLiteral("xyz"));
        QVERIFY(noTerm.isEmpty());

        KByteArray utf8(QString::fromUtf8("Grüße ✓").toUtf8() + QByteArray(1, '\0') + QByteArray("z"));
        QCOMPARE(utf8.popFrontString(), QString::fromUtf8("Grüße ✓"));
        QCOMPARE(QByteArray(utf8), QByteArray("z"));

        // The explicit length keeps the trailing zero, which a plain C string constructor would
        // cut off. The leading UTF-8 byte order mark is consumed but not returned.
        KByteArray bom(QByteArray("\xEF\xBB\xBFhi\0", 6));
        QCOMPARE(bom.popFrontString(), QStringLiteral("hi"));
        QVERIFY(bom.isEmpty());
    }

    void appendStringTerminates()
    {
        KByteArray vb;
        vb.appendString(QStringLiteral("abc"));
        QCOMPARE(QByteArray(vb), QByteArray("abc\0", 4));
    }
};

QTEST_GUILESS_MAIN(TestKByteArray)
#include "tst_kbytearray.moc"
