#include "commands.h"
#include "commandtable.h"

#include <QtTest/QtTest>

#include <functional>

using Request = CommandTable::Request;

namespace {

// The fixed part of a battery values reply up to temp_cells_highest: two
// cells (3.3 V balancing, 3.25 V not), one temperature of 21.5 degrees.
KByteArray bmsCore()
{
    KByteArray vb;
    vb.appendUint8(COMM_BMS_GET_VALUES);
    vb.appendInt32(48500000); // v_tot 48.5
    vb.appendInt32(50000000); // v_charge 50
    vb.appendInt32(-2500000); // i_in -2.5
    vb.appendInt32(1250000);  // i_in_ic 1.25
    vb.appendInt32(12345);    // ah_cnt 12.345
    vb.appendInt32(-600);     // wh_cnt -0.6
    vb.appendUint8(2);
    vb.appendInt16(3300);
    vb.appendInt16(3250);
    vb.appendUint8(1);
    vb.appendUint8(0);
    vb.appendUint8(1);
    vb.appendInt16(2150);
    vb.appendInt16(3000); // temp_ic 30
    vb.appendInt16(2500); // temp_hum_sensor 25
    vb.appendInt16(4000); // humidity 40
    vb.appendInt16(3100); // temp_cells_highest 31
    return vb;
}

// A message of id 113 as the controller passes it on from the bus.
QByteArray canMsg(int canId, int kind, const KByteArray &fields)
{
    KByteArray vb;
    vb.appendUint8(COMM_BMS_CAN_VALUES);
    vb.appendUint8(quint8(canId));
    vb.appendUint8(quint8(kind));
    vb.append(fields);
    return vb;
}

} // namespace

// CAN bus, battery, power switch and IO board commands.
class TestCommandsCan : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qRegisterMetaType<BMS_VALUES>();
        qRegisterMetaType<PSW_STATUS>();
        qRegisterMetaType<IO_BOARD_VALUES>();
    }

    void requests_data()
    {
        CommandTable::requestColumns();
        auto row = [](const char *name, Request r, const char *hex) { CommandTable::requestRow(name, r, hex); };

        row(
            "forward frame extended",
            [](Commands &c) { c.forwardCanFrame(QByteArray::fromHex("0102"), 0x1234567, true); }, "5501234567010102");
        row(
            "forward frame standard, no data", [](Commands &c) { c.forwardCanFrame(QByteArray(), 0x7ff, false); },
            "55000007ff00");
        row(
            "bms values", [](Commands &c) { c.bmsGetValues(); }, "60");
        row(
            "charge allowed", [](Commands &c) { c.bmsSetChargeAllowed(true); }, "6101");
        row(
            "balance override", [](Commands &c) { c.bmsSetBalanceOverride(3, 2); }, "620302");
        row(
            "reset counters", [](Commands &c) { c.bmsResetCounters(true, false); }, "630100");
        row(
            "force balance", [](Commands &c) { c.bmsForceBalance(false); }, "6400");
        row(
            "zero current offset", [](Commands &c) { c.bmsZeroCurrentOffset(); }, "65");
        row(
            "psw status by index", [](Commands &c) { c.pswGetStatus(false, 2); }, "6f000002");
        row(
            "psw status by id", [](Commands &c) { c.pswGetStatus(true, -2); }, "6f01fffe");
        row(
            "psw switch", [](Commands &c) { c.pswSwitch(300, true, false); }, "70012c0100");
        row(
            "io board get all", [](Commands &c) { c.ioBoardGetAll(7); }, "7a0007");
        row(
            "io board pwm", [](Commands &c) { c.ioBoardSetPwm(1, 2, 0.5); }, "7b000100023f000000");
        row(
            "io board digital", [](Commands &c) { c.ioBoardSetDigital(1, 3, true); }, "7c0001000301");
        row(
            "ble name", [](Commands &c) { c.setBleName(QStringLiteral("Bike")); }, "5742696b6500");
        row(
            "ble pin", [](Commands &c) { c.setBlePin(QStringLiteral("001234")); }, "5830303132333400");
        row(
            "ble pin empty", [](Commands &c) { c.setBlePin(QString()); }, "5800");
    }

    void requests() { CommandTable::checkRequest(12); }

    void bmsValuesGuard()
    {
        Commands c;
        int sent = 0;
        connect(&c, &Commands::dataToSend, this, [&](QByteArray &) { sent++; });
        c.bmsGetValues();
        c.bmsGetValues();
        QCOMPARE(sent, 1);
        c.processPacket(bmsCore());
        c.bmsGetValues();
        QCOMPARE(sent, 2);
    }

    void canFrameReply()
    {
        Commands c;
        QSignalSpy spy(&c, &Commands::canFrameRx);
        c.processPacket(QByteArray::fromHex("55800001230201020304"));
        c.processPacket(QByteArray::fromHex("5500000123"));
        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy.at(0).at(0).toByteArray(), QByteArray::fromHex("01020304"));
        QCOMPARE(spy.at(0).at(1).toUInt(), 0x80000123u);
        QCOMPARE(spy.at(0).at(2).toBool(), true);
        QCOMPARE(spy.at(1).at(0).toByteArray(), QByteArray());
        QCOMPARE(spy.at(1).at(2).toBool(), false);
    }

    void bmsValuesFullReply()
    {
        KByteArray vb = bmsCore();
        vb.appendInt16(875); // soc 0.875
        vb.appendInt16(990); // soh 0.99
        vb.appendUint8(17);  // can_id
        vb.appendFloat32(1.5);
        vb.appendFloat32(2.5);
        vb.appendFloat32(3.5);
        vb.appendFloat32(4.5);
        vb.appendInt16(1013); // pressure x 10
        vb.appendUint8(2);    // data_version
        vb.append(QByteArray("OK\0", 3));

        Commands c;
        QSignalSpy spy(&c, &Commands::bmsValuesRx);
        c.processPacket(vb);
        QCOMPARE(spy.size(), 1);
        const auto v = spy.at(0).at(0).value<BMS_VALUES>();
        QCOMPARE(v.v_tot, 48.5);
        QCOMPARE(v.v_charge, 50.0);
        QCOMPARE(v.i_in, -2.5);
        QCOMPARE(v.i_in_ic, 1.25);
        QCOMPARE(v.ah_cnt, 12.345);
        QCOMPARE(v.wh_cnt, -0.6);
        QCOMPARE(v.v_cells, (QList<double>{3.3, 3.25}));
        QCOMPARE(v.is_balancing, (QList<bool>{true, false}));
        QCOMPARE(v.temps, QList<double>{21.5});
        QCOMPARE(v.temp_ic, 30.0);
        QCOMPARE(v.temp_hum_sensor, 25.0);
        QCOMPARE(v.humidity, 40.0);
        QCOMPARE(v.temp_cells_highest, 31.0);
        QCOMPARE(v.soc, 0.875);
        QCOMPARE(v.soh, 0.99);
        QCOMPARE(v.can_id, 17);
        QCOMPARE(v.ah_cnt_chg_total, 1.5);
        QCOMPARE(v.wh_cnt_chg_total, 2.5);
        QCOMPARE(v.ah_cnt_dis_total, 3.5);
        QCOMPARE(v.wh_cnt_dis_total, 4.5);
        QCOMPARE(v.pressure, 10130.0);
        QCOMPARE(v.data_version, 2);
        QCOMPARE(v.status, QStringLiteral("OK"));
        QVERIFY(v.age() >= 0);
    }

    // Older firmware stops after any of the optional fields.
    void bmsValuesShortReplies_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<double>("soc");
        QTest::addColumn<double>("soh");
        QTest::addColumn<int>("canId");
        QTest::addColumn<double>("chgTotal");
        QTest::addColumn<double>("pressure");
        QTest::addColumn<int>("version");

        QTest::newRow("ends after temperatures") << QByteArray() << 0.0 << 0.0 << -1 << 0.0 << 0.0 << 0;
        QTest::newRow("soc only") << QByteArray::fromHex("01f4") << 0.5 << 0.0 << -1 << 0.0 << 0.0 << 0;
        QTest::newRow("soc and soh") << QByteArray::fromHex("01f403e8") << 0.5 << 1.0 << -1 << 0.0 << 0.0 << 0;
        QTest::newRow("can id, no totals, pressure") << QByteArray::fromHex("01f403e8"
                                                                            "09"
                                                                            "03f5")
                                                     << 0.5 << 1.0 << 9 << 0.0 << 10130.0 << 0;
        QTest::newRow("can id, totals, nothing more") << QByteArray::fromHex("01f403e8"
                                                                             "09"
                                                                             "3fc00000000000000000000000000000")
                                                      << 0.5 << 1.0 << 9 << 1.5 << 0.0 << 0;
        QTest::newRow("version without status") << QByteArray::fromHex("01f403e8"
                                                                       "09"
                                                                       "3fc00000000000000000000000000000"
                                                                       "0000"
                                                                       "03")
                                                << 0.5 << 1.0 << 9 << 1.5 << 0.0 << 3;
    }

    void bmsValuesShortReplies()
    {
        QFETCH(QByteArray, tail);
        QFETCH(double, soc);
        QFETCH(double, soh);
        QFETCH(int, canId);
        QFETCH(double, chgTotal);
        QFETCH(double, pressure);
        QFETCH(int, version);

        Commands c;
        QSignalSpy spy(&c, &Commands::bmsValuesRx);
        c.processPacket(bmsCore() + tail);
        QCOMPARE(spy.size(), 1);
        const auto v = spy.at(0).at(0).value<BMS_VALUES>();
        QCOMPARE(v.temp_cells_highest, 31.0);
        QCOMPARE(v.soc, soc);
        QCOMPARE(v.soh, soh);
        QCOMPARE(v.can_id, canId);
        QCOMPARE(v.ah_cnt_chg_total, chgTotal);
        QCOMPARE(v.pressure, pressure);
        QCOMPARE(v.data_version, version);
        QVERIFY(v.status.isEmpty());
        QVERIFY(v.age() >= 0);
    }

    // A cell or sensor count larger than the reply can hold never produces
    // values that the board did not send.
    void bmsValuesHostileCounts_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("cells");
        QTest::addColumn<int>("temps");

        QByteArray header(24, '\0');
        QTest::newRow("255 cells, nothing behind") << header + QByteArray::fromHex("ff") << 0 << 0;
        QTest::newRow("255 cells, two cells of bytes") << header
                + QByteArray::fromHex("ff"
                                      "0ce4"
                                      "0cb2"
                                      "01"
                                      "00") << 2 << 0;
        QTest::newRow("255 temps, nothing behind") << header
                + QByteArray::fromHex("00"
                                      "ff") << 0 << 0;
        QTest::newRow("200 temps, three sensors of bytes") << header
                + QByteArray::fromHex("00"
                                      "c8"
                                      "0001"
                                      "0002"
                                      "0003") << 0 << 3;
    }

    void bmsValuesHostileCounts()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, cells);
        QFETCH(int, temps);

        Commands c;
        QSignalSpy spy(&c, &Commands::bmsValuesRx);
        c.processPacket(QByteArray(1, char(COMM_BMS_GET_VALUES)) + body);
        QCOMPARE(spy.size(), 1);
        const auto v = spy.at(0).at(0).value<BMS_VALUES>();
        QCOMPARE(v.v_cells.size(), cells);
        QCOMPARE(v.is_balancing.size(), cells);
        QCOMPARE(v.temps.size(), temps);
        if (cells == 2) {
            QCOMPARE(v.v_cells, (QList<double>{3.3, 3.25}));
            QCOMPARE(v.is_balancing, (QList<bool>{true, false}));
        }
    }

    void bmsFromBus()
    {
        Commands c;
        QSignalSpy anySignal(&c, &Commands::bmsValuesRx);
        KByteArray f;

        f.clear();
        f.appendFloat32(50.5);
        f.appendFloat32(54.5);
        c.processPacket(canMsg(10, 38, f));
        f.clear();
        f.appendFloat32(-3.5);
        f.appendFloat32(0.25);
        c.processPacket(canMsg(10, 39, f));
        f.clear();
        f.appendFloat32(12.5);
        f.appendFloat32(600.0);
        c.processPacket(canMsg(10, 40, f));
        f.clear();
        f.appendUint8(0);
        f.appendUint8(3);
        f.appendInt16(3300);
        f.appendInt16(3310);
        f.appendInt16(3320);
        f.appendUint8(7);
        c.processPacket(canMsg(10, 41, f));
        f.clear();
        f.appendUint8(1);
        f.appendUint8(2);
        f.appendInt16(2150);
        f.appendInt16(-500);
        c.processPacket(canMsg(10, 43, f));
        f.clear();
        f.appendInt16(2500);
        f.appendInt16(4500);
        f.appendInt16(3000);
        c.processPacket(canMsg(10, 44, f));
        f.clear();
        f.appendInt16(1000);
        f.appendInt16(2000);
        f.appendUint8(255);
        f.appendUint8(0);
        f.appendUint8(35);
        c.processPacket(canMsg(10, 45, f));
        f.clear();
        f.appendFloat32(1.5);
        f.appendFloat32(2.5);
        c.processPacket(canMsg(10, 53, f));
        f.clear();
        f.appendFloat32(3.5);
        f.appendFloat32(4.5);
        c.processPacket(canMsg(10, 54, f));

        QCOMPARE(anySignal.size(), 0);
        QCOMPARE(c.bmsGetCanDevNum(), 1);
        QVERIFY(c.bmsHasCanValues(10));
        const BMS_VALUES v = c.bmsGetCanValues(10);
        QCOMPARE(v.can_id, 10);
        QCOMPARE(v.v_tot, 50.5);
        QCOMPARE(v.v_charge, 54.5);
        QCOMPARE(v.i_in, -3.5);
        QCOMPARE(v.i_in_ic, 0.25);
        QCOMPARE(v.ah_cnt, 12.5);
        QCOMPARE(v.wh_cnt, 600.0);
        QCOMPARE(v.v_cells, (QList<double>{3.3, 3.31, 3.32}));
        QCOMPARE(v.temps, (QList<double>{0.0, 21.5}));
        QCOMPARE(v.temp_hum_sensor, 25.0);
        QCOMPARE(v.humidity, 45.0);
        QCOMPARE(v.temp_ic, 30.0);
        QCOMPARE(v.soc, 1.0);
        QCOMPARE(v.soh, 0.0);
        QCOMPARE(v.temp_cells_highest, 35.0);
        QCOMPARE(v.ah_cnt_chg_total, 1.5);
        QCOMPARE(v.wh_cnt_chg_total, 2.5);
        QCOMPARE(v.ah_cnt_dis_total, 3.5);
        QCOMPARE(v.wh_cnt_dis_total, 4.5);
        QVERIFY(v.age() >= 0);
    }

    void bmsCellSlices_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("values");
        QTest::addColumn<int>("expectedSize");
        QTest::addColumn<QList<int>>("filled");

        QTest::newRow("slice past the count is dropped") << 10 << 12 << 3 << 12 << QList<int>{10, 11};
        QTest::newRow("first index beyond the count") << 200 << 4 << 2 << 4 << QList<int>();
        QTest::newRow("count 0") << 0 << 0 << 3 << 0 << QList<int>();
        QTest::newRow("count 255") << 250 << 255 << 5 << 255 << QList<int>{250, 251, 252, 253, 254};
    }

    void bmsCellSlices()
    {
        QFETCH(int, first);
        QFETCH(int, count);
        QFETCH(int, values);
        QFETCH(int, expectedSize);
        QFETCH(QList<int>, filled);

        for (int kind : {41, 43}) {
            Commands c;
            KByteArray f;
            f.appendUint8(quint8(first));
            f.appendUint8(quint8(count));
            for (int i = 0; i < values; i++) {
                f.appendInt16(qint16(1000 + i));
            }
            c.processPacket(canMsg(3, kind, f));
            const BMS_VALUES v = c.bmsGetCanValues(3);
            const QList<double> &list = kind == 41 ? v.v_cells : v.temps;
            const double scale = kind == 41 ? 1000.0 : 100.0;
            QCOMPARE(list.size(), expectedSize);
            for (int i = 0; i < list.size(); i++) {
                const int k = filled.indexOf(i);
                QCOMPARE(list.at(i), k < 0 ? 0.0 : (1000 + k) / scale);
            }
        }
    }

    void bmsBalancingBits_data()
    {
        QTest::addColumn<quint32>("w1");
        QTest::addColumn<quint32>("w2");
        QTest::addColumn<QList<int>>("onCells");
        QTest::addColumn<int>("count");

        QTest::newRow("three cells") << 0x03000000u << 5u << QList<int>{0, 2} << 3;
        QTest::newRow("cell 32 from the high word") << 0x21000001u << 0u << QList<int>{32} << 33;
        QTest::newRow("cells beyond 56 are off") << 0xFFFFFFFFu << 0xFFFFFFFFu << [] {
            QList<int> l;
            for (int i = 0; i < 56; i++)
                l.append(i);
            return l;
        }() << 255;
        QTest::newRow("no cells") << 0x00FFFFFFu << 0xFFFFFFFFu << QList<int>() << 0;
    }

    void bmsBalancingBits()
    {
        QFETCH(quint32, w1);
        QFETCH(quint32, w2);
        QFETCH(QList<int>, onCells);
        QFETCH(int, count);

        Commands c;
        KByteArray f;
        f.appendUint32(w1);
        f.appendUint32(w2);
        c.processPacket(canMsg(4, 42, f));
        const QList<bool> bal = c.bmsGetCanValues(4).is_balancing;
        QCOMPARE(bal.size(), count);
        for (int k = 0; k < count; k++) {
            QCOMPARE(bal.at(k), onCells.contains(k));
        }
    }

    void bmsMapEntries()
    {
        Commands c;
        QCOMPARE(c.bmsGetCanDevNum(), 0);
        QVERIFY(!c.bmsHasCanValues(3));
        BMS_VALUES none = c.bmsGetCanValues(3);
        QCOMPARE(none.can_id, -1);
        QCOMPARE(none.age(), -1.0);

        // An unhandled kind still makes the entry, but leaves it untouched.
        c.processPacket(canMsg(7, 99, KByteArray(QByteArray::fromHex("01020304"))));
        QVERIFY(c.bmsHasCanValues(7));
        QCOMPARE(c.bmsGetCanValues(7).can_id, -1);
        QCOMPARE(c.bmsGetCanValues(7).age(), -1.0);

        // A message without even a CAN id belongs to no board.
        c.processPacket(QByteArray(1, char(COMM_BMS_CAN_VALUES)));
        QCOMPARE(c.bmsGetCanDevNum(), 1);
        QVERIFY(!c.bmsHasCanValues(0));

        KByteArray f;
        f.appendFloat32(40.0);
        f.appendFloat32(42.0);
        c.processPacket(canMsg(255, 38, f));
        c.processPacket(canMsg(7, 38, f));
        QCOMPARE(c.bmsGetCanDevNum(), 2);
        QCOMPARE(c.bmsGetCanValues(255).v_tot, 40.0);
        QCOMPARE(c.bmsGetCanValues(7).can_id, 7);
    }

    void pswStatusReply()
    {
        KByteArray vb;
        vb.appendUint8(COMM_PSW_GET_STATUS);
        vb.appendInt16(-3);
        vb.appendInt16(4);
        vb.appendFloat32(0.5);
        vb.appendFloat32(48.0);
        vb.appendFloat32(47.5);
        vb.appendFloat32(35.25);
        vb.append(QByteArray::fromHex("010002"));

        Commands c;
        QSignalSpy spy(&c, &Commands::pswStatusRx);
        c.processPacket(vb);
        c.processPacket(QByteArray::fromHex("6f0005"));
        QCOMPARE(spy.size(), 2);
        const auto s = spy.at(0).at(0).value<PSW_STATUS>();
        QCOMPARE(s.id, -3);
        QCOMPARE(s.psws_num, 4);
        QCOMPARE(s.age_seconds, 0.5);
        QCOMPARE(s.v_in, 48.0);
        QCOMPARE(s.v_out, 47.5);
        QCOMPARE(s.temp, 35.25);
        QCOMPARE(s.is_out_on, true);
        QCOMPARE(s.is_pch_on, false);
        QCOMPARE(s.is_dsc_on, true);
        const auto shortOne = spy.at(1).at(0).value<PSW_STATUS>();
        QCOMPARE(shortOne.id, 5);
        QCOMPARE(shortOne.age_seconds, 0.0);
        QCOMPARE(shortOne.is_out_on, false);
    }

    void ioBoardReply()
    {
        KByteArray vb;
        vb.appendUint8(COMM_IO_BOARD_GET_ALL);
        vb.appendInt16(2);
        vb.appendUint8(1);
        vb.appendFloat32(0.5);
        for (int v : {100, 200, -300, 400}) {
            vb.appendInt16(qint16(v));
        }
        vb.appendUint8(9); // unknown kind, skipped on its own
        vb.appendUint8(2);
        vb.appendFloat32(1.5);
        for (int v : {1, 2, 3, 4}) {
            vb.appendInt16(qint16(v));
        }
        vb.appendUint8(3);
        vb.appendFloat32(2.5);
        vb.appendUint32(0x80000000u);
        vb.appendUint32(0x00000005u);
        vb.appendUint8(3);
        vb.appendFloat32(3.5);
        vb.appendUint32(0);
        vb.appendUint32(1);

        Commands c;
        QSignalSpy spy(&c, &Commands::ioBoardValRx);
        c.processPacket(vb);
        QCOMPARE(spy.size(), 1);
        const auto v = spy.at(0).at(0).value<IO_BOARD_VALUES>();
        QCOMPARE(v.id, 2);
        QCOMPARE(v.adc_1_4_age, 0.5);
        QCOMPARE(v.adc_1_4, (QList<double>{1.0, 2.0, -3.0, 4.0}));
        QCOMPARE(v.adc_5_8_age, 1.5);
        QCOMPARE(v.adc_5_8, (QList<double>{0.01, 0.02, 0.03, 0.04}));
        QCOMPARE(v.digital_age, 3.5);
        QCOMPARE(v.digital.size(), 128);
        for (int k = 0; k < 128; k++) {
            const bool on = k == 0 || k == 2 || k == 63 || k == 64;
            QCOMPARE(v.digital.at(k), on);
        }
    }

    void ioBoardUnknownKindOnly()
    {
        Commands c;
        QSignalSpy spy(&c, &Commands::ioBoardValRx);
        c.processPacket(QByteArray::fromHex("7a000609"));
        QCOMPARE(spy.size(), 1);
        const auto v = spy.at(0).at(0).value<IO_BOARD_VALUES>();
        QCOMPARE(v.id, 6);
        QVERIFY(v.adc_1_4.isEmpty());
        QVERIFY(v.adc_5_8.isEmpty());
        QVERIFY(v.digital.isEmpty());
        QCOMPARE(v.adc_1_4_age, -1.0);
        QCOMPARE(v.adc_5_8_age, -1.0);
        QCOMPARE(v.digital_age, -1.0);
    }
};

QTEST_GUILESS_MAIN(TestCommandsCan)
#include "tst_commands_can.moc"
