/*
 * Checks how Commands requests decoded PPM, ADC and nunchuk input, turns the raw replies into
 * signals, and words the PPM feature masks. Packets are hex with the command id first and
 * big-endian numbers after it. Qt Test runs a slot ending in _data first, then its partner once
 * per row, where QFETCH reads the row's columns. Each test builds its own Commands, so no guard or
 * CAN setting carries over to the next row.
 */
#include "commands.h"
#include "commandtable.h"

#include <QtTest/QtTest>

#include <functional>

using Request = CommandTable::Request;

static const char *const CppmWarning
    = "CPPM is configured but the cppm_input package is not running: the PPM app brakes. "
      "Install the CPPM Input package from the package store, or set Input Mode back to Single Pulse.";

class TestCommandsInput : public QObject
{
    Q_OBJECT

private slots:
    void requestsAndGuards_data()
    {
        QTest::addColumn<Request>("request");
        // The same single byte serves twice: as the request expected on the wire and as the bare
        // reply that ends the wait.
        QTest::addColumn<QByteArray>("payload");

        QTest::newRow("ppm") << Request([](Commands &c) { c.getDecodedPpm(); }) << QByteArray::fromHex("1f");
        QTest::newRow("adc") << Request([](Commands &c) { c.getDecodedAdc(); }) << QByteArray::fromHex("20");
        QTest::newRow("nunchuk") << Request([](Commands &c) { c.getDecodedChuk(); }) << QByteArray::fromHex("21");
    }

    // Each kind keeps one request outstanding until its own reply arrives.
    void requestsAndGuards()
    {
        QFETCH(Request, request);
        QFETCH(QByteArray, payload);

        Commands c;
        // With CAN forwarding to id 5 a request goes out behind the bytes 22 05, so the ppm row
        // expects 22 05 1f.
        c.setSendCan(true, 5);
        CommandTable::Log log(&c);
        // A reference, so later sends show up in it; a copy taken here would stay empty.
        const QList<QByteArray> &sent = log.sent;

        request(c);
        request(c);
        QCOMPARE(sent, QList<QByteArray>{QByteArray::fromHex("2205") + payload});

        // A reply of another input kind leaves this guard alone.
        const char other
            = payload.at(0) == char(COMM_GET_DECODED_PPM) ? char(COMM_GET_DECODED_ADC) : char(COMM_GET_DECODED_PPM);
        c.processPacket(QByteArray(1, other));
        request(c);
        QCOMPARE(sent.size(), 1);

        // The id without a body is enough to release the guard, so the next request goes out.
        c.processPacket(payload);
        request(c);
        QCOMPARE(sent.size(), 2);
    }

    // After the id come two int32 in millionths: 000f4240 is 1000000, giving 1.0, and 00016e36 is
    // 93750, giving 0.09375. Four more bytes, if present, hold two 16-bit masks.
    void ppm_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("reported");
        QTest::addColumn<uint>("running");
        QTest::addColumn<uint>("missing");

        QTest::newRow("older firmware") << QByteArray::fromHex("1f000f424000016e36") << false << 0u << 0u;
        // The missing mask comes first on the wire, 0001 then 0000, while the signal passes
        // running before missing.
        QTest::newRow("cppm missing") << QByteArray::fromHex("1f000f424000016e3600010000") << true << 0u << 1u;
        // The top bit is set in both masks, so a signed read would widen 8001 to ffff8001 and
        // fail.
        QTest::newRow("both halves") << QByteArray::fromHex("1f000f424000016e36ffff8001") << true << 0x8001u << 0xFFFFu;
        QTest::newRow("three stray bytes") << QByteArray::fromHex("1f000f424000016e36000100") << false << 0u << 0u;
    }

    void ppm()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, reported);
        QFETCH(uint, running);
        QFETCH(uint, missing);

        Commands c;
        QStringList order;
        connect(&c, &Commands::decodedPpmReceived, this, [&order](double, double) { order.append("ppm"); });
        connect(&c, &Commands::decodedPpmFeaturesReceived, this,
                [&order](bool, uint, uint) { order.append("features"); });
        QSignalSpy ppm(&c, &Commands::decodedPpmReceived);
        QSignalSpy features(&c, &Commands::decodedPpmFeaturesReceived);

        c.processPacket(reply);
        // Comparing the whole list proves that each signal came once, also for replies without
        // masks. QCOMPARE leaves the slot on a mismatch, so at(0) below is not reached with an
        // empty spy.
        QCOMPARE(order, (QStringList{"ppm", "features"}));
        QCOMPARE(ppm.at(0).at(0).toDouble(), 1.0);
        QCOMPARE(ppm.at(0).at(1).toDouble(), 0.09375);
        QCOMPARE(features.at(0).at(0).toBool(), reported);
        QCOMPARE(features.at(0).at(1).toUInt(), running);
        QCOMPARE(features.at(0).at(2).toUInt(), missing);
    }

    // Row names count the bytes after the id, 16 of them for the four values. A tail of six or
    // more bytes starts with a cruise record: one byte, an int32 in thousandths, one byte. The
    // next byte, or the first byte of a shorter tail, is the feature mask.
    void adc_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<bool>("cruiseReported");
        QTest::addColumn<bool>("featuresReported");
        QTest::addColumn<int>("features");

        QTest::newRow("16 bytes") << QByteArray() << false << false << 0;
        QTest::newRow("17 bytes") << QByteArray::fromHex("02") << false << true << 2;
        // Five bytes are one short of a cruise record, so 05 is read as the feature mask.
        QTest::newRow("21 bytes") << QByteArray::fromHex("05000030d4") << false << true << 5;
        QTest::newRow("22 bytes") << QByteArray::fromHex("05000030d403") << true << false << 0;
        QTest::newRow("23 bytes") << QByteArray::fromHex("05000030d40303") << true << true << 3;
    }

    void adc()
    {
        QFETCH(QByteArray, tail);
        QFETCH(bool, cruiseReported);
        QFETCH(bool, featuresReported);
        QFETCH(int, features);

        Commands c;
        QStringList order;
        connect(&c, &Commands::decodedAdcReceived, this,
                [&order](double, double, double, double) { order.append("adc"); });
        connect(&c, &Commands::adcCruiseReceived, this, [&order](bool, int, double, int) { order.append("cruise"); });
        connect(&c, &Commands::adcFeaturesReceived, this, [&order](bool, int) { order.append("features"); });
        QSignalSpy adc(&c, &Commands::decodedAdcReceived);
        QSignalSpy cruise(&c, &Commands::adcCruiseReceived);
        QSignalSpy feat(&c, &Commands::adcFeaturesReceived);

        // Values are in millionths: 0007a120 is 500000, giving 0.5, and the signed fffc2f70 is
        // -250000, giving -0.25.
        c.processPacket(QByteArray::fromHex("20"
                                            "0007a120"
                                            "00192d50"
                                            "fffc2f70"
                                            "00325aa0")
                        + tail);
        QCOMPARE(order, (QStringList{"adc", "cruise", "features"}));

        const QList<QVariant> values = adc.at(0);
        QCOMPARE(values.at(0).toDouble(), 0.5);
        QCOMPARE(values.at(1).toDouble(), 1.65);
        QCOMPARE(values.at(2).toDouble(), -0.25);
        QCOMPARE(values.at(3).toDouble(), 3.3);

        QCOMPARE(cruise.at(0).at(0).toBool(), cruiseReported);
        QCOMPARE(cruise.at(0).at(1).toInt(), cruiseReported ? 5 : 0);
        QCOMPARE(cruise.at(0).at(2).toDouble(), cruiseReported ? 12.5 : 0.0);
        QCOMPARE(cruise.at(0).at(3).toInt(), cruiseReported ? 3 : 0);

        QCOMPARE(feat.at(0).at(0).toBool(), featuresReported);
        QCOMPARE(feat.at(0).at(1).toInt(), features);
    }

    void nunchuk()
    {
        Commands c;
        QSignalSpy spy(&c, &Commands::decodedChukReceived);
        c.processPacket(QByteArray::fromHex("21fff0bdc0"));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toDouble(), -1.0);
    }

    // Bit 0 decides: masks 1 and 3 give the warning, 2 and 0 an empty string.
    void featureTexts()
    {
        Commands c;
        QCOMPARE(c.ppmFeaturesWarning(1), QString::fromLatin1(CppmWarning));
        QCOMPARE(c.ppmFeaturesWarning(3), QString::fromLatin1(CppmWarning));
        QCOMPARE(c.ppmFeaturesWarning(2), QString());
        QCOMPARE(c.ppmFeaturesWarning(0), QString());

        QCOMPARE(c.ppmFeaturesRunningText(1), QStringLiteral("Provided by packages: CPPM (cppm_input)"));
        QCOMPARE(c.ppmFeaturesRunningText(0), QString());
        QCOMPARE(c.ppmFeaturesRunningText(2), QString());

        QCOMPARE(c.cppmMovedNote(),
                 QStringLiteral("The firmware no longer decodes CPPM itself. The CPPM channels, steering "
                                "mixing, brake and aux switch settings are on the CPPM Input package's "
                                "page: install cppm_input from the package store. Input Mode here "
                                "selects CPPM for the PPM app."));
    }
};

QTEST_GUILESS_MAIN(TestCommandsInput)
#include "tst_commands_input.moc"
