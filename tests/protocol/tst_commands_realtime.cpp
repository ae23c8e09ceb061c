#include "commands.h"
#include "commandtable.h"

#include <QtTest/QtTest>

#include <functional>

using Request = CommandTable::Request;

// A full values reply (id 4) in the segments that firmware has added over time.
static QList<QByteArray> valuesSegments()
{
    KByteArray base;
    base.appendInt16(255);     // temp_mos
    base.appendInt16(-105);    // temp_motor
    base.appendInt32(1234);    // current_motor
    base.appendInt32(-567);    // current_in
    base.appendInt32(100);     // id
    base.appendInt32(250);     // iq
    base.appendInt16(500);     // duty_now
    base.appendInt32(-12000);  // rpm
    base.appendInt16(480);     // v_in
    base.appendInt32(12345);   // amp_hours
    base.appendInt32(5000);    // amp_hours_charged
    base.appendInt32(600000);  // watt_hours
    base.appendInt32(10000);   // watt_hours_charged
    base.appendInt32(1000000); // tachometer
    base.appendInt32(2000000); // tachometer_abs
    base.appendInt8(6);        // fault_code

    KByteArray position;
    position.appendInt32(90000000);

    KByteArray kelbId;
    kelbId.appendUint8(17);

    KByteArray temps;
    temps.appendInt16(301);
    temps.appendInt16(302);
    temps.appendInt16(303);

    KByteArray dq;
    dq.appendInt32(1500);
    dq.appendInt32(-2500);

    KByteArray flags;
    flags.appendUint8(0x02);

    KByteArray pas;
    pas.appendInt16(805);
    pas.appendInt16(123);
    pas.appendInt16(250);
    pas.appendInt16(-500);
    pas.appendInt16(750);
    pas.appendUint16(0xFFFF);

    KByteArray cold;
    cold.appendInt16(-55);
    cold.appendUint8(80);

    return {base, position, kelbId, temps, dq, flags, pas, cold};
}

static QByteArray valuesReply(int segments)
{
    QByteArray reply(1, char(COMM_GET_VALUES));
    const QList<QByteArray> all = valuesSegments();
    for (int i = 0; i < segments; i++) {
        reply += all.at(i);
    }
    return reply;
}

static MC_VALUES decodedValues(const QByteArray &reply, uint *mask = nullptr)
{
    Commands c;
    QSignalSpy spy(&c, &Commands::valuesReceived);
    c.processPacket(reply);
    if (spy.size() != 1) {
        qWarning("expected one valuesReceived, got %d", int(spy.size()));
        return MC_VALUES();
    }
    if (mask) {
        *mask = spy.at(0).at(1).toUInt();
    }
    return spy.at(0).at(0).value<MC_VALUES>();
}

class TestCommandsRealtime : public QObject
{
    Q_OBJECT

private slots:
    void requests_data()
    {
        CommandTable::requestColumns();
        auto row = [](const char *name, Request r, const char *hex) { CommandTable::requestRow(name, r, hex); };
        row(
            "values", [](Commands &c) { c.getValues(); }, "04");
        row(
            "selective values", [](Commands &c) { c.getValuesSelective(0x12345678); }, "3212345678");
        row(
            "setup values", [](Commands &c) { c.getValuesSetup(); }, "2f");
        row(
            "selective setup values", [](Commands &c) { c.getValuesSetupSelective(0xFFFFFFFF); }, "33ffffffff");
        row(
            "imu mask is 16 bits", [](Commands &c) { c.getImuData(0x1FFFF); }, "41ffff");
        row(
            "imu calibration", [](Commands &c) { c.getImuCalibration(-90.5); }, "5afffe9e7c");
        row(
            "stats mask is 16 bits", [](Commands &c) { c.getStats(0x12345); }, "802345");
        row(
            "reset stats", [](Commands &c) { c.resetStats(true); }, "8101");
        row(
            "gnss", [](Commands &c) { c.getGnss(0x3FF); }, "9603ff");
        row(
            "odometer", [](Commands &c) { c.setOdometer(123456); }, "6e0001e240");
    }

    void requests() { CommandTable::checkRequest(5); }

    void guards_data()
    {
        QTest::addColumn<Request>("first");
        QTest::addColumn<Request>("second");
        QTest::addColumn<int>("replyId");
        QTest::addColumn<bool>("guarded");

        QTest::newRow("values shared with selective, freed by 50")
            << Request([](Commands &c) { c.getValues(); }) << Request([](Commands &c) { c.getValuesSelective(1); })
            << 50 << true;
        QTest::newRow("selective shared with values, freed by 4")
            << Request([](Commands &c) { c.getValuesSelective(1); }) << Request([](Commands &c) { c.getValues(); }) << 4
            << true;
        QTest::newRow("setup shared with selective, freed by 51")
            << Request([](Commands &c) { c.getValuesSetup(); })
            << Request([](Commands &c) { c.getValuesSetupSelective(1); }) << 51 << true;
        QTest::newRow("selective setup, freed by 47") << Request([](Commands &c) { c.getValuesSetupSelective(1); })
                                                      << Request([](Commands &c) { c.getValuesSetup(); }) << 47 << true;
        QTest::newRow("imu") << Request([](Commands &c) { c.getImuData(1); })
                             << Request([](Commands &c) { c.getImuData(1); }) << 65 << true;
        QTest::newRow("stats") << Request([](Commands &c) { c.getStats(1); })
                               << Request([](Commands &c) { c.getStats(1); }) << 128 << true;
        QTest::newRow("gnss has no guard")
            << Request([](Commands &c) { c.getGnss(1); }) << Request([](Commands &c) { c.getGnss(1); }) << 150 << false;
        QTest::newRow("imu calibration has no guard")
            << Request([](Commands &c) { c.getImuCalibration(0); })
            << Request([](Commands &c) { c.getImuCalibration(0); }) << 90 << false;
    }

    void guards()
    {
        QFETCH(Request, first);
        QFETCH(Request, second);
        QFETCH(int, replyId);
        QFETCH(bool, guarded);

        Commands c;
        int sent = 0;
        connect(&c, &Commands::dataToSend, this, [&sent](QByteArray &) { sent++; });
        first(c);
        second(c);
        QCOMPARE(sent, guarded ? 1 : 2);

        c.processPacket(QByteArray(1, char(replyId)));
        second(c);
        QCOMPARE(sent, guarded ? 2 : 3);
    }

    void fullValues()
    {
        uint mask = 0;
        const MC_VALUES v = decodedValues(valuesReply(8), &mask);
        QCOMPARE(mask, 0xFFFFFFFFu);
        QCOMPARE(v.temp_mos, 25.5);
        QCOMPARE(v.temp_motor, -10.5);
        QCOMPARE(v.current_motor, 12.34);
        QCOMPARE(v.current_in, -5.67);
        QCOMPARE(v.id, 1.0);
        QCOMPARE(v.iq, 2.5);
        QCOMPARE(v.duty_now, 0.5);
        QCOMPARE(v.rpm, -12000.0);
        QCOMPARE(v.v_in, 48.0);
        QCOMPARE(v.amp_hours, 1.2345);
        QCOMPARE(v.amp_hours_charged, 0.5);
        QCOMPARE(v.watt_hours, 60.0);
        QCOMPARE(v.watt_hours_charged, 1.0);
        QCOMPARE(v.tachometer, 1000000);
        QCOMPARE(v.tachometer_abs, 2000000);
        QCOMPARE(v.fault_code, FAULT_CODE_OVER_TEMP_MOTOR);
        QCOMPARE(v.fault_str, QStringLiteral("FAULT_CODE_OVER_TEMP_MOTOR"));
        QCOMPARE(v.position, 90.0);
        QCOMPARE(v.kelb_id, 17);
        QCOMPARE(v.temp_mos_1, 30.1);
        QCOMPARE(v.temp_mos_2, 30.2);
        QCOMPARE(v.temp_mos_3, 30.3);
        QCOMPARE(v.vd, 1.5);
        QCOMPARE(v.vq, -2.5);
        QCOMPARE(v.has_timeout, false);
        QCOMPARE(v.kill_sw_active, true);
        QCOMPARE(v.pas_cadence, 80.5);
        QCOMPARE(v.pas_torque, 12.3);
        QCOMPARE(v.pas_rider_power, 250.0);
        QCOMPARE(v.pas_assist_power, -500.0);
        QCOMPARE(v.pas_output, 0.75);
        QCOMPARE(v.pas_flags, 65535);
        QCOMPARE(v.bms_cold_known, true);
        QCOMPARE(v.bms_temp_cell_min, -5.5);
        QCOMPARE(v.bms_cold_regen_scale, 0.8);
    }

    // Replies of older firmware end after one of the segments.
    void shortValues_data()
    {
        QTest::addColumn<int>("segments");
        QTest::addColumn<double>("position");
        QTest::addColumn<int>("kelbId");
        QTest::addColumn<double>("tempMos3");
        QTest::addColumn<double>("vq");
        QTest::addColumn<bool>("killSw");
        QTest::addColumn<int>("pasFlags");

        QTest::newRow("ends after fault code") << 1 << -1.0 << 255 << 0.0 << 0.0 << false << 0;
        QTest::newRow("ends after position") << 2 << 90.0 << 255 << 0.0 << 0.0 << false << 0;
        QTest::newRow("ends after kelb id") << 3 << 90.0 << 17 << 0.0 << 0.0 << false << 0;
        QTest::newRow("ends after temperatures") << 4 << 90.0 << 17 << 30.3 << 0.0 << false << 0;
        QTest::newRow("ends after vd vq") << 5 << 90.0 << 17 << 30.3 << -2.5 << false << 0;
        QTest::newRow("ends after flags") << 6 << 90.0 << 17 << 30.3 << -2.5 << true << 0;
        QTest::newRow("ends after assist") << 7 << 90.0 << 17 << 30.3 << -2.5 << true << 65535;
    }

    void shortValues()
    {
        QFETCH(int, segments);
        QFETCH(double, position);
        QFETCH(int, kelbId);
        QFETCH(double, tempMos3);
        QFETCH(double, vq);
        QFETCH(bool, killSw);
        QFETCH(int, pasFlags);

        const MC_VALUES v = decodedValues(valuesReply(segments));
        QCOMPARE(v.fault_str, QStringLiteral("FAULT_CODE_OVER_TEMP_MOTOR"));
        QCOMPARE(v.position, position);
        QCOMPARE(v.kelb_id, kelbId);
        QCOMPARE(v.temp_mos_3, tempMos3);
        QCOMPARE(v.vq, vq);
        QCOMPARE(v.kill_sw_active, killSw);
        QCOMPARE(v.pas_flags, pasFlags);
        QCOMPARE(v.bms_cold_known, false);
        QCOMPARE(v.bms_temp_cell_min, -1000.0);
        QCOMPARE(v.bms_cold_regen_scale, 1.0);
    }

    void selectiveValues()
    {
        // vq selected without vd, with only four bytes left: older firmware layout, not read.
        uint mask = 0;
        MC_VALUES v = decodedValues(QByteArray::fromHex("3200100000fffff63c"), &mask);
        QCOMPARE(mask, 0x100000u);
        QCOMPARE(v.vq, 0.0);
        QCOMPARE(v.position, 0.0);
        QCOMPARE(v.kelb_id, 0);
        QVERIFY(v.fault_str.isEmpty());

        // Fault code alone, a byte above 127 reads as a negative, unknown code.
        v = decodedValues(QByteArray::fromHex("320000800080"), &mask);
        QCOMPARE(mask, 0x8000u);
        QCOMPARE(int(v.fault_code), -128);
        QCOMPARE(v.fault_str, QStringLiteral("Unknown fault"));
        QCOMPARE(v.position, -1.0);
        QCOMPARE(v.kelb_id, 255);

        // Input voltage, kelb id and the battery-cold limits only.
        v = decodedValues(QByteArray::fromHex("3200820100"
                                              "01e0"
                                              "2a"
                                              "ff9c32"),
                          &mask);
        QCOMPARE(mask, 0x820100u);
        QCOMPARE(v.v_in, 48.0);
        QCOMPARE(v.temp_mos, 0.0);
        QCOMPARE(v.position, 0.0);
        QCOMPARE(v.kelb_id, 42);
        QCOMPARE(v.bms_cold_known, true);
        QCOMPARE(v.bms_temp_cell_min, -10.0);
        QCOMPARE(v.bms_cold_regen_scale, 0.5);

        // Too few bytes for the three extra temperatures: they are skipped, not half-read.
        v = decodedValues(QByteArray::fromHex("3200840000"
                                              "ff9c32"),
                          &mask);
        QCOMPARE(v.temp_mos_1, 0.0);
        QCOMPARE(v.bms_cold_known, true);
        QCOMPARE(v.bms_temp_cell_min, -10.0);
        QCOMPARE(v.bms_cold_regen_scale, 0.5);
    }

    void setupValues()
    {
        KByteArray full;
        full.appendUint8(COMM_GET_VALUES_SETUP);
        full.appendInt16(255);         // temp_mos
        full.appendInt16(-105);        // temp_motor
        full.appendInt32(1234);        // current_motor
        full.appendInt32(-567);        // current_in
        full.appendInt16(500);         // duty_now
        full.appendInt32(-12000);      // rpm
        full.appendInt32(12500);       // speed
        full.appendInt16(480);         // v_in
        full.appendInt16(750);         // battery_level
        full.appendInt32(12345);       // amp_hours
        full.appendInt32(5000);        // amp_hours_charged
        full.appendInt32(600000);      // watt_hours
        full.appendInt32(10000);       // watt_hours_charged
        full.appendInt32(1500);        // tachometer
        full.appendInt32(-2500);       // tachometer_abs
        full.appendInt32(-45000000);   // position
        full.appendInt8(34);           // fault_code
        full.appendUint8(200);         // kelb_id
        full.appendUint8(2);           // num_kelbs
        full.appendInt32(777000);      // battery_wh
        full.appendUint32(0xFFFFFFFF); // odometer
        full.appendUint32(90061000);   // uptime_ms

        Commands c;
        QSignalSpy spy(&c, &Commands::valuesSetupReceived);
        c.processPacket(full);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(1).toUInt(), 0xFFFFFFFFu);
        const auto v = spy.at(0).at(0).value<SETUP_VALUES>();
        QCOMPARE(v.temp_mos, 25.5);
        QCOMPARE(v.temp_motor, -10.5);
        QCOMPARE(v.current_motor, 12.34);
        QCOMPARE(v.current_in, -5.67);
        QCOMPARE(v.duty_now, 0.5);
        QCOMPARE(v.rpm, -12000.0);
        QCOMPARE(v.speed, 12.5);
        QCOMPARE(v.v_in, 48.0);
        QCOMPARE(v.battery_level, 0.75);
        QCOMPARE(v.amp_hours, 1.2345);
        QCOMPARE(v.amp_hours_charged, 0.5);
        QCOMPARE(v.watt_hours, 60.0);
        QCOMPARE(v.watt_hours_charged, 1.0);
        QCOMPARE(v.tachometer, 1.5);
        QCOMPARE(v.tachometer_abs, -2.5);
        QCOMPARE(v.position, -45.0);
        QCOMPARE(v.fault_code, FAULT_CODE_THROTTLE_RANGE);
        QCOMPARE(v.fault_str, QStringLiteral("FAULT_CODE_THROTTLE_RANGE"));
        QCOMPARE(v.kelb_id, 200);
        QCOMPARE(v.num_kelbs, 2);
        QCOMPARE(v.battery_wh, 777.0);
        QCOMPARE(v.odometer, 0xFFFFFFFFu);
        QCOMPARE(v.uptime_ms, 90061000u);
        QCOMPARE(v.uptimeString(), QStringLiteral("01:01:01"));

        // Selective: speed and odometer only.
        c.processPacket(QByteArray::fromHex("33"
                                            "00100040"
                                            "000030d4"
                                            "00001000"));
        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy.at(1).at(1).toUInt(), 0x100040u);
        const auto s = spy.at(1).at(0).value<SETUP_VALUES>();
        QCOMPARE(s.speed, 12.5);
        QCOMPARE(s.odometer, 4096u);
        QCOMPARE(s.temp_mos, 0.0);
        QCOMPARE(s.v_in, 0.0);
        QVERIFY(s.fault_str.isEmpty());
    }

    void imuValues()
    {
        Commands c;
        QSignalSpy spy(&c, &Commands::valuesImuReceived);

        c.processPacket(QByteArray::fromHex("410000"));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(1).toUInt(), 0u);
        auto v = spy.at(0).at(0).value<IMU_VALUES>();
        QCOMPARE(v.q0, 1.0);
        QCOMPARE(v.roll, 0.0);
        QCOMPARE(v.kelb_id, 0);

        KByteArray all;
        all.appendUint8(COMM_GET_IMU_DATA);
        all.appendUint16(0xFFFF);
        for (int i = 0; i < 16; i++) {
            all.appendFloat32(i + 0.5);
        }
        all.appendUint8(9);
        c.processPacket(all);
        QCOMPARE(spy.at(1).at(1).toUInt(), 0xFFFFu);
        v = spy.at(1).at(0).value<IMU_VALUES>();
        const QList<double> got = {v.roll,  v.pitch, v.yaw,  v.accX, v.accY, v.accZ, v.gyroX, v.gyroY,
                                   v.gyroZ, v.magX,  v.magY, v.magZ, v.q0,   v.q1,   v.q2,    v.q3};
        for (int i = 0; i < 16; i++) {
            QCOMPARE(got.at(i), i + 0.5);
        }
        QCOMPARE(v.kelb_id, 9);

        // Yaw and q2 only: the other quaternion members keep their defaults.
        KByteArray some;
        some.appendUint8(COMM_GET_IMU_DATA);
        some.appendUint16(0x4004);
        some.appendFloat32(-90.0);
        some.appendFloat32(0.25);
        c.processPacket(some);
        v = spy.at(2).at(0).value<IMU_VALUES>();
        QCOMPARE(v.yaw, -90.0);
        QCOMPARE(v.q2, 0.25);
        QCOMPARE(v.q0, 1.0);
        QCOMPARE(v.roll, 0.0);
        QCOMPARE(v.kelb_id, 0);
    }

    void imuCalibration()
    {
        KByteArray reply;
        reply.appendUint8(COMM_GET_IMU_CALIBRATION);
        QList<double> expected;
        for (int i = 0; i < 9; i++) {
            reply.appendInt32((i - 4) * 250000);
            expected.append((i - 4) * 0.25);
        }

        Commands c;
        QSignalSpy spy(&c, &Commands::imuCalibrationReceived);
        c.processPacket(reply);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).value<QList<double>>(), expected);
    }

    void stats()
    {
        Commands c;
        QSignalSpy spy(&c, &Commands::statsRx);

        c.processPacket(QByteArray::fromHex("800000004042210000"));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(1).toUInt(), 0x40u);
        auto v = spy.at(0).at(0).value<STAT_VALUES>();
        QCOMPARE(v.temp_mos_avg, 40.25);
        QCOMPARE(v.temp_motor_avg, 0.0);

        KByteArray all;
        all.appendUint8(COMM_GET_STATS);
        all.appendUint32(0x7FF);
        for (int i = 1; i <= 11; i++) {
            all.appendFloat32(i);
        }
        c.processPacket(all);
        v = spy.at(1).at(0).value<STAT_VALUES>();
        const QList<double> wireOrder
            = {v.speed_avg,    v.speed_max,    v.power_avg,      v.power_max,      v.current_avg, v.current_max,
               v.temp_mos_avg, v.temp_mos_max, v.temp_motor_avg, v.temp_motor_max, v.count_time};
        QCOMPARE(wireOrder, (QList<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    }

    void gnss()
    {
        KByteArray reply;
        reply.appendUint8(COMM_GET_GNSS);
        reply.appendUint32(0x3FF);
        reply.appendInt64(475000000000000000LL);
        reply.appendInt64(-85000000000000000LL);
        reply.appendFloat32(100.5);
        reply.appendFloat32(12.25);
        reply.appendFloat32(0.75);
        reply.appendInt32(3600000);
        reply.appendInt16(2024);
        reply.appendInt8(-1);
        reply.appendInt8(31);
        reply.appendFloat32(1.5);

        Commands c;
        QSignalSpy spy(&c, &Commands::gnssRx);
        c.processPacket(reply);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(1).toUInt(), 0x3FFu);
        auto v = spy.at(0).at(0).value<GNSS_DATA>();
        QCOMPARE(v.lat, 47.5);
        QCOMPARE(v.lon, -8.5);
        QCOMPARE(v.height, 100.5);
        QCOMPARE(v.speed, 12.25);
        QCOMPARE(v.hdop, 0.75);
        QCOMPARE(v.ms_today, 3600000);
        QCOMPARE(v.yy, 2024);
        QCOMPARE(v.mo, -1);
        QCOMPARE(v.dd, 31);
        QCOMPARE(v.age_s, 1.5);

        c.processPacket(QByteArray::fromHex("9600000020"
                                            "0036ee80"));
        v = spy.at(1).at(0).value<GNSS_DATA>();
        QCOMPARE(v.ms_today, 3600000);
        QCOMPARE(v.lat, 0.0);
        QCOMPARE(v.age_s, 0.0);
    }

    void emptyRecords()
    {
        Commands c;
        int sent = 0;
        connect(&c, &Commands::dataToSend, this, [&sent](QByteArray &) { sent++; });
        QSignalSpy values(&c, &Commands::valuesReceived);
        QSignalSpy setup(&c, &Commands::valuesSetupReceived);
        QSignalSpy stats(&c, &Commands::statsRx);

        c.emitEmptyValues();
        c.emitEmptySetupValues();
        c.emitEmptyStats();
        QCOMPARE(sent, 0);

        QCOMPARE(values.size(), 1);
        QCOMPARE(values.at(0).at(1).toUInt(), 0xFFFFFFFFu);
        const auto v = values.at(0).at(0).value<MC_VALUES>();
        QCOMPARE(v.v_in, 45.0);
        QCOMPARE(v.fault_str, QStringLiteral("FAULT_CODE_NONE"));
        QCOMPARE(v.bms_temp_cell_min, -1000.0);
        QCOMPARE(v.bms_cold_regen_scale, 1.0);
        QCOMPARE(v.temp_mos, 0.0);
        QCOMPARE(v.kelb_id, 0);

        QCOMPARE(setup.size(), 1);
        QCOMPARE(setup.at(0).at(1).toUInt(), 0xFFFFFFFFu);
        const auto s = setup.at(0).at(0).value<SETUP_VALUES>();
        QCOMPARE(s.v_in, 45.0);
        QCOMPARE(s.num_kelbs, 1);
        QCOMPARE(s.fault_str, QStringLiteral("FAULT_CODE_NONE"));
        QCOMPARE(s.battery_level, 0.0);

        QCOMPARE(stats.size(), 1);
        QCOMPARE(stats.at(0).at(1).toUInt(), 0xFFFFFFFFu);
        QCOMPARE(stats.at(0).at(0).value<STAT_VALUES>().count_time, 0.0);
    }
};

QTEST_GUILESS_MAIN(TestCommandsRealtime)
#include "tst_commands_realtime.moc"
