/*
 * Checks the exact bytes of motor and setup requests, the nRF pairing result and the write
 * acknowledgements. A request row pairs a call on Commands with its expected packet in hex, and
 * CommandTable does the comparison. Values such as duty and current travel as scaled big-endian
 * integers, the temporary limits as float32. The reply tests feed a packet to processPacket and
 * watch the signals.
 */
#include "commands.h"
#include "commandtable.h"

#include <QtCore/QMetaMethod>
#include <QtTest/QtTest>

#include <functional>
#include <memory>
#include <vector>

using Request = CommandTable::Request;

// The eight limits of limits() as float32, in record order.
static const char *const LimitsHex = "3f0000003f800000c4fa000044fa0000be8000003f733333c3fa000044bb8000";

// Values must match LimitsHex field by field: current_min_scale 0.5 is 3f000000 and watt_max 1500
// is 44bb8000. The name is filled to show that it stays out of the packet.
static MCCONF_TEMP limits()
{
    MCCONF_TEMP conf;
    conf.current_min_scale = 0.5;
    conf.current_max_scale = 1.0;
    conf.erpm_or_speed_min = -2000.0;
    conf.erpm_or_speed_max = 2000.0;
    conf.duty_min = -0.25;
    conf.duty_max = 0.95;
    conf.watt_min = -500.0;
    conf.watt_max = 1500.0;
    conf.name = QStringLiteral("never sent");
    return conf;
}

class TestCommandsMotor : public QObject
{
    Q_OBJECT

private slots:
    void requests_data()
    {
        CommandTable::requestColumns();
        auto row = [](const char *name, Request r, const QByteArray &hex) {
            CommandTable::requestRow(name, r, hex.constData());
        };
        // Duty is sent in 1/100000: 0.5 becomes 50000, which is c350.
        row(
            "duty 0.5", [](Commands &c) { c.setDutyCycle(0.5); }, "050000c350");
        // -0.000005 scales to -0.5 and must round to -1, ffffffff; cutting off the fraction would
        // send 0.
        row(
            "duty half rounds away from zero", [](Commands &c) { c.setDutyCycle(-0.000005); }, "05ffffffff");
        row(
            "current 0", [](Commands &c) { c.setCurrent(0); }, "0600000000");
        row(
            "brake -12.5", [](Commands &c) { c.setCurrentBrake(-12.5); }, "07ffffcf2c");
        row(
            "rpm -1000", [](Commands &c) { c.setRpm(-1000); }, "08fffffc18");
        row(
            "pos 90", [](Commands &c) { c.setPos(90.0); }, "09055d4a80");
        row(
            "handbrake 3", [](Commands &c) { c.setHandbrake(3.0); }, "0a00000bb8");
        row(
            "detect encoder", [](Commands &c) { c.setDetect(DISP_POS_MODE_ENCODER); }, "0b03");
        row(
            "servo 0.5", [](Commands &c) { c.setServoPos(0.5); }, "0c01f4");
        row(
            "relative current", [](Commands &c) { c.setCurrentRel(-0.25); }, "54ffff9e58");
        row(
            "reboot", [](Commands &c) { c.reboot(); }, "1d");
        row(
            "shutdown", [](Commands &c) { c.shutdown(); }, "9c0000");
        row(
            "alive", [](Commands &c) { c.sendAlive(); }, "1e");
        row(
            "estop keeps low 16 bits", [](Commands &c) { c.motorEstop(70000); }, "9f1170");
        // The flag goes before the time on the wire, opposite to the argument order; 1000 is 03e8.
        row(
            "disable app output", [](Commands &c) { c.disableAppOutput(1000, true); }, "3f01000003e8");
        row(
            "nunchuk",
            [](Commands &c) {
                // The two flags come last in the struct but go out before the three 16-bit values.
                // 300 is cut to 2c and 70000 to 1170.
                chuck_data d{128, 300, -2, 1000, 70000, true, false};
                c.setChukData(d);
            },
            "23802c0100fffe03e81170");
        row(
            "pair nrf", [](Commands &c) { c.pairNrf(10000); }, "2500002710");
        // The first bool picks the id, 31 for setup and 30 otherwise. The other four are not sent
        // in argument order: false, true, false, true goes out as 00 01 01 00.
        row(
            "mcconf temp, setup", [](Commands &c) { c.setMcconfTemp(limits(), true, false, true, false, true); },
            QByteArray("3100010100") + LimitsHex);
        row(
            "mcconf temp, flag order", [](Commands &c) { c.setMcconfTemp(limits(), false, true, false, true, false); },
            QByteArray("3001000001") + LimitsHex);
        // The two extra numbers follow the limits as float32: -10 is c1200000 and 20 is 41a00000.
        row(
            "mcconf temp battery", [](Commands &c) { c.setMcconfTempBattery(limits(), true, -10.0, 20.0); },
            QByteArray("3001000100") + LimitsHex + "c120000041a00000");
        row(
            "battery cut", [](Commands &c) { c.setBatteryCut(40.5, 38.0, true, false); }, "5600009e34000094700100");
    }

    void requests() { CommandTable::checkRequest(5); }

    void nrfPairingResult_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("result");
        QTest::newRow("ok") << QByteArray::fromHex("2502") << 2;
        QTest::newRow("sign-extended") << QByteArray::fromHex("25ff") << -1;
        // A missing result byte still raises the signal, with 0.
        QTest::newRow("short") << QByteArray::fromHex("25") << 0;
    }

    void nrfPairingResult()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, result);

        Commands c;
        QSignalSpy spy(&c, &Commands::nrfPairingRes);
        c.processPacket(reply);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), result);
    }

    void acks_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("text");
        QTest::newRow("48") << QByteArray::fromHex("30") << "COMM_SET_MCCONF_TEMP Write OK";
        QTest::newRow("49") << QByteArray::fromHex("31") << "COMM_SET_MCCONF_TEMP_SETUP Write OK";
        QTest::newRow("86 with trailing bytes") << QByteArray::fromHex("56010203") << "COMM_SET_BATTERY_CUT Write OK";
    }

    // An ack raises its text and nothing else.
    void acks()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, text);

        Commands c;
        int signalsRaised = 0;
        const QMetaObject *mo = c.metaObject();
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        // methodOffset() skips what Commands inherits, such as QObject's destroyed(), so the spies
        // cover the signals of Commands itself. They sit in unique_ptr because a QSignalSpy can't
        // be copied into the vector.
        for (int i = mo->methodOffset(); i < mo->methodCount(); i++) {
            if (mo->method(i).methodType() == QMetaMethod::Signal) {
                spies.push_back(std::make_unique<QSignalSpy>(&c, mo->method(i)));
            }
        }
        // An extra spy for the text; its hits aren't added to signalsRaised, which must come to 1.
        QSignalSpy ack(&c, &Commands::ackReceived);

        c.processPacket(reply);
        for (const auto &spy : spies) {
            signalsRaised += spy->size();
        }
        QCOMPARE(signalsRaised, 1);
        QCOMPARE(ack.size(), 1);
        QCOMPARE(ack.at(0).at(0).toString(), text);
    }
};

QTEST_GUILESS_MAIN(TestCommandsMotor)
#include "tst_commands_motor.moc"
