#include "commands.h"
#include "commandtable.h"

#include <QtTest/QtTest>

#include <functional>
#include <limits>

using Request = CommandTable::Request;

// Generic signal output requests and the log stream a controller pushes.
class TestCommandsSignalOutput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<LOG_HEADER>(); }

    void requests_data()
    {
        CommandTable::requestColumns();
        auto row = [](const char *name, Request r, const char *hex) { CommandTable::requestRow(name, r, hex); };

        row(
            "fsw truncated", [](Commands &c) { c.gpdSetFsw(20000.9f); }, "2600004e20");
        row(
            "fsw negative toward zero", [](Commands &c) { c.gpdSetFsw(-2.5f); }, "26fffffffe");
        row(
            "fsw too large saturates", [](Commands &c) { c.gpdSetFsw(1e12f); }, "267fffffff");
        row(
            "fsw not a number", [](Commands &c) { c.gpdSetFsw(std::numeric_limits<float>::quiet_NaN()); },
            "2600000000");
        row(
            "buffer size left", [](Commands &c) { c.getGpdBufferSizeLeft(); }, "28");
        row(
            "output sample", [](Commands &c) { c.gpdOutputSample(-1.5f); }, "2abfc00000");
        row(
            "set mode", [](Commands &c) { c.gpdSetMode(gpd_output_mode(2)); }, "2b02");
        row(
            "int scale", [](Commands &c) { c.gpdSetBufferIntScale(0.25f); }, "2e3e800000");
        row(
            "fill buffer",
            [](Commands &c) {
                c.gpdFillBuffer({1.0f, 0.5f});
            },
            "293f8000003f000000");
        row(
            "fill int8",
            [](Commands &c) {
                c.gpdFillBufferInt8({1, -1, 127});
            },
            "2c01ff7f");
        row(
            "fill int16",
            [](Commands &c) {
                c.gpdFillBufferInt16({1, -2});
            },
            "2d0001fffe");
    }

    void requests() { CommandTable::checkRequest(); }

    // Each packet closes once its samples reach 401 bytes.
    void batching_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("sizes");

        QTest::newRow("float 250") << 41 << 250 << QList<int>{405, 405, 193};
        QTest::newRow("float 101") << 41 << 101 << QList<int>{405};
        QTest::newRow("float empty") << 41 << 0 << QList<int>();
        QTest::newRow("int8 401") << 44 << 401 << QList<int>{402};
        QTest::newRow("int8 402") << 44 << 402 << QList<int>{402, 2};
        QTest::newRow("int16 200") << 45 << 200 << QList<int>{401};
        QTest::newRow("int16 201") << 45 << 201 << QList<int>{403};
        QTest::newRow("int16 202") << 45 << 202 << QList<int>{403, 3};
    }

    void batching()
    {
        QFETCH(int, kind);
        QFETCH(int, count);
        QFETCH(QList<int>, sizes);

        Commands c;
        c.setSendCan(true, 3);
        QList<QByteArray> out;
        connect(&c, &Commands::dataToSend, this, [&](QByteArray &d) { out.append(d); });

        // Sample i carries the value i so the order can be checked.
        QByteArray expectedSamples;
        if (kind == 41) {
            QList<float> s;
            KByteArray e;
            for (int i = 0; i < count; i++) {
                s.append(float(i));
                e.appendFloat32(i);
            }
            expectedSamples = e;
            c.gpdFillBuffer(s);
        } else if (kind == 44) {
            QList<qint8> s;
            for (int i = 0; i < count; i++) {
                s.append(qint8(i));
                expectedSamples.append(char(i));
            }
            c.gpdFillBufferInt8(s);
        } else {
            QList<qint16> s;
            KByteArray e;
            for (int i = 0; i < count; i++) {
                s.append(qint16(i));
                e.appendInt16(qint16(i));
            }
            expectedSamples = e;
            c.gpdFillBufferInt16(s);
        }

        QCOMPARE(out.size(), sizes.size());
        QByteArray joined;
        for (int i = 0; i < out.size(); i++) {
            // Every packet goes to the selected board behind the controller.
            QCOMPARE(out.at(i).left(3), QByteArray::fromHex("2203") + QByteArray(1, char(kind)));
            QCOMPARE(out.at(i).size() - 2, sizes.at(i));
            joined.append(out.at(i).mid(3));
        }
        QCOMPARE(joined, expectedSamples);
    }

    void bufferReplies()
    {
        Commands c;
        QSignalSpy notify(&c, &Commands::gpdBufferNotifyReceived);
        QSignalSpy left(&c, &Commands::gpdBufferSizeLeftReceived);
        c.processPacket(QByteArray::fromHex("27"));
        c.processPacket(QByteArray::fromHex("28ffff"));
        c.processPacket(QByteArray::fromHex("280190"));
        QCOMPARE(notify.size(), 1);
        QCOMPARE(left.size(), 2);
        QCOMPARE(left.at(0).at(0).toInt(), -1);
        QCOMPARE(left.at(1).at(0).toInt(), 400);
    }

    void logStartStop()
    {
        Commands c;
        QSignalSpy start(&c, &Commands::logStart);
        QSignalSpy stop(&c, &Commands::logStop);
        c.processPacket(QByteArray::fromHex("91"
                                            "0014"
                                            "41200000"
                                            "01"
                                            "00"
                                            "07"));
        c.processPacket(QByteArray::fromHex("92"));
        QCOMPARE(start.size(), 1);
        QCOMPARE(start.at(0).at(0).toInt(), 20);
        QCOMPARE(start.at(0).at(1).toDouble(), 10.0);
        QCOMPARE(start.at(0).at(2).toBool(), true);
        QCOMPARE(start.at(0).at(3).toBool(), false);
        QCOMPARE(start.at(0).at(4).toBool(), true);
        QCOMPARE(stop.size(), 1);
    }

    void logConfigField()
    {
        Commands c;
        QSignalSpy spy(&c, &Commands::logConfigField);
        c.processPacket(QByteArray::fromHex("93"
                                            "0003")
                        + QByteArray("v_in\0Voltage\0V\0", 15) + QByteArray::fromHex("ff0100"));
        c.processPacket(QByteArray::fromHex("93"
                                            "fffe"));
        QCOMPARE(spy.size(), 2);

        QCOMPARE(spy.at(0).at(0).toInt(), 3);
        const auto h = spy.at(0).at(1).value<LOG_HEADER>();
        QCOMPARE(h.key, QStringLiteral("v_in"));
        QCOMPARE(h.name, QStringLiteral("Voltage"));
        QCOMPARE(h.unit, QStringLiteral("V"));
        QCOMPARE(h.precision, -1);
        QCOMPARE(h.isTimeStamp, true);
        QCOMPARE(h.isRelativeToFirst, false);
        QCOMPARE(h.scaleStep, 0.1);
        QCOMPARE(h.scaleMax, 99.99);

        // Cut short after the index: the header keeps its defaults.
        QCOMPARE(spy.at(1).at(0).toInt(), -2);
        const auto d = spy.at(1).at(1).value<LOG_HEADER>();
        QVERIFY(d.key.isEmpty() && d.name.isEmpty() && d.unit.isEmpty());
        QCOMPARE(d.precision, 0);
        QCOMPARE(d.isTimeStamp, false);
    }

    void logSamples_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("fieldStart");
        QTest::addColumn<QList<double>>("samples");

        QTest::newRow("two floats and two stray bytes") << QByteArray::fromHex("94"
                                                                               "0005"
                                                                               "3fc00000"
                                                                               "c0200000"
                                                                               "abcd")
                                                        << 5 << QList<double>{1.5, -2.5};
        QTest::newRow("three stray bytes only") << QByteArray::fromHex("94"
                                                                       "0000"
                                                                       "abcdef")
                                                << 0 << QList<double>();
        QTest::newRow("index only") << QByteArray::fromHex("94"
                                                           "ffff")
                                    << -1 << QList<double>();
        QTest::newRow("float pair") << QByteArray::fromHex("97"
                                                           "0002"
                                                           "3f800000"
                                                           "3e800000")
                                    << 2 << QList<double>{1.25};
        QTest::newRow("float pairs and seven stray bytes") << QByteArray::fromHex("97"
                                                                                  "0000"
                                                                                  "40000000"
                                                                                  "00000000"
                                                                                  "bf800000"
                                                                                  "3f000000"
                                                                                  "01020304050607")
                                                           << 0 << QList<double>{2.0, -0.5};
        QTest::newRow("float pair cut short") << QByteArray::fromHex("97"
                                                                     "0001"
                                                                     "3f800000")
                                              << 1 << QList<double>();
    }

    void logSamples()
    {
        QFETCH(QByteArray, payload);
        QFETCH(int, fieldStart);
        QFETCH(QList<double>, samples);

        Commands c;
        QSignalSpy spy(&c, &Commands::logSamples);
        c.processPacket(payload);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), fieldStart);
        QCOMPARE(spy.at(0).at(1).value<QList<double>>(), samples);
    }
};

QTEST_GUILESS_MAIN(TestCommandsSignalOutput)
#include "tst_commands_signaloutput.moc"
