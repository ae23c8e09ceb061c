#include "commands.h"
#include "commandtable.h"

#include <QtTest/QtTest>

#include <functional>

using Request = CommandTable::Request;

class TestCommandsDetect : public QObject
{
    Q_OBJECT

private slots:
    void requests_data()
    {
        CommandTable::requestColumns();
        auto row = [](const char *name, Request r, const char *hex) { CommandTable::requestRow(name, r, hex); };
        row(
            "sample print", [](Commands &c) { c.samplePrint(DEBUG_SAMPLING_START, 1000, 1, false); }, "130203e80100");
        row(
            "sample print keeps low bits", [](Commands &c) { c.samplePrint(DEBUG_SAMPLING_RESEND, 70000, 300, true); },
            "130811702c01");
        row(
            "bldc detection", [](Commands &c) { c.detectMotorParam(5.0, 700.0, 0.05); }, "1800001388000aae6000000032");
        row(
            "measure rl", [](Commands &c) { c.measureRL(); }, "19");
        row(
            "measure linkage", [](Commands &c) { c.measureLinkage(10.0, 1000.0, 0.1, 0.05); },
            "1a00002710000f4240000000640000c350");
        row(
            "measure encoder", [](Commands &c) { c.measureEncoder(15.0); }, "1b00003a98");
        row(
            "measure hall foc", [](Commands &c) { c.measureHallFoc(-2.5); }, "1cfffff63c");
        row(
            "linkage open loop", [](Commands &c) { c.measureLinkageOpenloop(10.0, 500.0, 0.1, 0.015, 0.00001); },
            "39000027100007a1200000006400003a98000003e8");
        row(
            "detect all foc", [](Commands &c) { c.detectAllFoc(true, 50.0, -30.0, 60.0, 1000.0, 2500.0); },
            "3a010000c350ffff8ad00000ea60000f4240002625a0");
        row(
            "detect all foc, power-loss bug",
            [](Commands &c) {
                c.setMaxPowerLossBug(true);
                c.detectAllFoc(false, 50.0, -30.0, 60.0, 1000.0, 2500.0);
            },
            "3a00000061a8ffff8ad00000ea60000f4240002625a0");
    }

    void requests() { CommandTable::checkRequest(5); }

    void maxPowerLossBugOnlyTouchesDetectAllFoc()
    {
        Commands c;
        QCOMPARE(c.getMaxPowerLossBug(), false);
        c.setMaxPowerLossBug(true);
        QCOMPARE(c.getMaxPowerLossBug(), true);

        QList<QByteArray> sent;
        connect(&c, &Commands::dataToSend, this, [&sent](QByteArray &d) { sent.append(d); });
        c.measureLinkage(10.0, 1000.0, 0.1, 0.05);
        c.setMaxPowerLossBug(false);
        c.detectAllFoc(true, 50.0, -30.0, 60.0, 1000.0, 2500.0);
        QCOMPARE(sent.at(0), QByteArray::fromHex("1a00002710000f4240000000640000c350"));
        QCOMPARE(sent.at(1).mid(2, 4), QByteArray::fromHex("0000c350"));
    }

    void samplePrintQmlAnnouncesLengthFirst()
    {
        Commands c;
        QStringList events;
        connect(&c, &Commands::sampleDataQmlStarted, this,
                [&events](int len) { events.append(QStringLiteral("started %1").arg(len)); });
        connect(&c, &Commands::dataToSend, this,
                [&events](QByteArray &d) { events.append(QString::fromLatin1(d.toHex())); });

        c.samplePrintQml(2, 1000, 1, false);
        QCOMPARE(events, (QStringList{QStringLiteral("started 1000"), QStringLiteral("130203e80100")}));
    }

    void samplesPassedOnUndecoded()
    {
        Commands c;
        QSignalSpy spy(&c, &Commands::samplesReceived);
        c.processPacket(QByteArray::fromHex("13") + QByteArray("raw\x00\xff", 5));
        c.processPacket(QByteArray::fromHex("13"));
        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy.at(0).at(0).toByteArray(), QByteArray("raw\x00\xff", 5));
        QCOMPARE(spy.at(1).at(0).toByteArray(), QByteArray());
    }

    void rotorPosition()
    {
        Commands c;
        QSignalSpy spy(&c, &Commands::rotorPosReceived);
        c.processPacket(QByteArray::fromHex("16ffe79600"));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toDouble(), -16.0);
    }

    void experimentSamples_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QList<double>>("samples");
        QTest::newRow("two and a stray byte")
            << QByteArray::fromHex("1700002710ffffd8f0ff") << QList<double>{1.0, -1.0};
        QTest::newRow("empty") << QByteArray::fromHex("17") << QList<double>{};
        QTest::newRow("three bytes only") << QByteArray::fromHex("17000027") << QList<double>{};
    }

    void experimentSamples()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QList<double>, samples);

        Commands c;
        QSignalSpy spy(&c, &Commands::experimentSamplesReceived);
        c.processPacket(reply);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).value<QList<double>>(), samples);
    }

    void bldcDetection_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<double>("cycleIntLimit");
        QTest::addColumn<double>("bemfCouplingK");
        QTest::addColumn<QList<int>>("hallTable");
        QTest::addColumn<int>("hallRes");

        QTest::newRow("full, table bytes unsigned") << QByteArray::fromHex("18000003e8fffffc18ff0103020604050002")
                                                    << 1.0 << -1.0 << QList<int>{255, 1, 3, 2, 6, 4, 5, 0} << 2;
        QTest::newRow("failed halls are a negative code") << QByteArray::fromHex("18000003e8fffffc18ff01030206040500ff")
                                                          << 1.0 << -1.0 << QList<int>{255, 1, 3, 2, 6, 4, 5, 0} << -1;
        QTest::newRow("short keeps eight entries")
            << QByteArray::fromHex("18000003e8") << 1.0 << 0.0 << QList<int>(8, 0) << 0;
    }

    void bldcDetection()
    {
        QFETCH(QByteArray, reply);
        QFETCH(double, cycleIntLimit);
        QFETCH(double, bemfCouplingK);
        QFETCH(QList<int>, hallTable);
        QFETCH(int, hallRes);

        Commands c;
        QSignalSpy spy(&c, &Commands::bldcDetectReceived);
        c.processPacket(reply);
        QCOMPARE(spy.size(), 1);
        const auto param = spy.at(0).at(0).value<bldc_detect>();
        QCOMPARE(param.cycle_int_limit, cycleIntLimit);
        QCOMPARE(param.bemf_coupling_k, bemfCouplingK);
        QCOMPARE(param.hall_table, hallTable);
        QCOMPARE(param.hall_res, hallRes);
    }

    void resistanceInductance_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<double>("ldLqDiff");
        QTest::newRow("older firmware") << QByteArray::fromHex("190000c35000000032") << 0.0;
        QTest::newRow("with ld-lq difference") << QByteArray::fromHex("190000c35000000032fffffff6") << -0.01;
        QTest::newRow("three stray bytes") << QByteArray::fromHex("190000c35000000032ffffff") << 0.0;
    }

    void resistanceInductance()
    {
        QFETCH(QByteArray, reply);
        QFETCH(double, ldLqDiff);

        Commands c;
        QSignalSpy spy(&c, &Commands::motorRLReceived);
        c.processPacket(reply);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toDouble(), 0.05);
        QCOMPARE(spy.at(0).at(1).toDouble(), 0.05);
        QCOMPARE(spy.at(0).at(2).toDouble(), ldLqDiff);
    }

    void fluxLinkage()
    {
        Commands c;
        QSignalSpy spy(&c, &Commands::motorLinkageReceived);
        c.processPacket(QByteArray::fromHex("1a00989680"));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toDouble(), 1.0);
    }

    void encoderDetection()
    {
        Commands c;
        QSignalSpy spy(&c, &Commands::encoderParamReceived);
        c.processPacket(QByteArray::fromHex("1b0a21fe80006acfc002"));
        QCOMPARE(spy.size(), 1);
        const auto res = spy.at(0).at(0).value<ENCODER_DETECT_RES>();
        QCOMPARE(res.offset, 170.0);
        QCOMPARE(res.ratio, 7.0);
        QCOMPARE(res.inverted, true);
        QCOMPARE(res.detect_rx, true);
    }

    void focHallTable()
    {
        Commands c;
        QSignalSpy spy(&c, &Commands::focHallTableReceived);
        c.processPacket(QByteArray::fromHex("1cff6e2a8c3e14b4ff01"));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).value<QList<int>>(), (QList<int>{255, 110, 42, 140, 62, 20, 180, 255}));
        QCOMPARE(spy.at(0).at(1).toInt(), 1);
    }

    void openLoopLinkage_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("withEncoder");
        QTest::newRow("linkage only") << QByteArray::fromHex("3900989680") << false;
        QTest::newRow("encoder result one byte short") << QByteArray::fromHex("39009896800a21fe80006acfc0") << false;
        QTest::newRow("with encoder result") << QByteArray::fromHex("39009896800a21fe80006acfc000") << true;
    }

    void openLoopLinkage()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, withEncoder);

        Commands c;
        QStringList order;
        connect(&c, &Commands::motorLinkageReceived, this, [&order](double) { order.append("linkage"); });
        connect(&c, &Commands::encoderParamReceived, this, [&order](ENCODER_DETECT_RES) { order.append("encoder"); });
        QSignalSpy linkage(&c, &Commands::motorLinkageReceived);
        QSignalSpy encoder(&c, &Commands::encoderParamReceived);

        c.processPacket(reply);
        QCOMPARE(linkage.size(), 1);
        QCOMPARE(linkage.at(0).at(0).toDouble(), 1.0);
        if (!withEncoder) {
            QCOMPARE(order, QStringList{"linkage"});
            return;
        }
        QCOMPARE(order, (QStringList{"linkage", "encoder"}));
        const auto res = encoder.at(0).at(0).value<ENCODER_DETECT_RES>();
        QCOMPARE(res.offset, 170.0);
        QCOMPARE(res.ratio, 7.0);
        QCOMPARE(res.inverted, false);
        QCOMPARE(res.detect_rx, true);
    }

    void detectAllFocResult_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("result");
        QTest::newRow("negative") << QByteArray::fromHex("3afffe") << -2;
        QTest::newRow("ok") << QByteArray::fromHex("3a0001") << 1;
    }

    void detectAllFocResult()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, result);

        Commands c;
        QSignalSpy spy(&c, &Commands::detectAllFocReceived);
        c.processPacket(reply);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), result);
    }
};

QTEST_GUILESS_MAIN(TestCommandsDetect)
#include "tst_commands_detect.moc"
