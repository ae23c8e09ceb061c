/*
 * Checks the functions that turn vehicle data into Home Assistant messages, without a broker or a
 * bridge. One group compares discovery, state and location payloads with literal bytes, so key
 * order, spacing and number format count as much as the values. The other feeds raw uuids and
 * settings records to the parsers that yield the device id on which the topics are built. The
 * data-driven tests come in pairs: a function ending in _data fills the table, and its namesake
 * runs once per row.
 */
#include "hapayloads.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QtTest>

#include <cmath>

// The discovery, state and location payloads must match the vehicle's own
// package byte for byte, or Home Assistant sees two devices.
class TstHaPayloads : public QObject
{
    Q_OBJECT

private slots:
    void batteryConfigIsByteExact()
    {
        const auto entities = haEntities("0123456789ab", true);
        QCOMPARE(entities.size(), 9);
        QCOMPARE(haConfigTopic("0123456789ab", entities[0]),
                 QString("homeassistant/sensor/fernwick_0123456789ab/battery/config"));
        // The empty name makes the device name fall back to "Fernwick". The id appears in the
        // topics, the unique id and the device block, and all of them have to agree.
        QCOMPARE(haConfigPayload("0123456789ab", QString(), "M", entities[0]),
                 QByteArray("{\"name\":\"Battery\",\"uniq_id\":\"fernwick_0123456789ab_battery\","
                            "\"avty_t\":\"fernwick/0123456789ab/status\","
                            "\"stat_t\":\"fernwick/0123456789ab/state\","
                            "\"dev_cla\":\"battery\",\"unit_of_meas\":\"%\","
                            "\"stat_cla\":\"measurement\",\"val_tpl\":\"{{ value_json.soc }}\","
                            "\"dev\":{\"ids\":[\"fernwick_0123456789ab\"],\"name\":\"Fernwick\","
                            "\"mf\":\"Fernwick\",\"mdl\":\"M\",\"sw\":\"ha_mqtt 0.1.0\"},"
                            "\"o\":{\"name\":\"Fernwick ha_mqtt\",\"sw\":\"0.1.0\"}}"));
    }

    void trackerAndButtonShape()
    {
        const auto noFix = haEntities("0123456789ab", false);
        // Entities are picked by position throughout these tests: 0 is the battery, 4 a
        // temperature, 7 the button and 8 the tracker. Reordering the list breaks them.
        const QByteArray tracker = haConfigPayload("0123456789ab", "Bike", "M", noFix[8]);
        // The name is null even though the vehicle is called "Bike": Home Assistant then shows the
        // entity under the device's own name.
        QVERIFY(tracker.startsWith("{\"name\":null,\"uniq_id\":\"fernwick_0123456789ab_location\","
                                   "\"avty_t\":\"fernwick/0123456789ab/status\","
                                   "\"stat_t\":\"fernwick/0123456789ab/where\""));
        QVERIFY(tracker.contains("\"src_type\":\"router\""));
        QVERIFY(haConfigPayload("x", "", "", haEntities("x", true)[8]).contains("\"src_type\":\"gps\""));

        const QByteArray button = haConfigPayload("0123456789ab", "Bike", "M", noFix[7]);
        // A button has nothing to report, so its payload names a command topic and no state topic.
        QVERIFY(!button.contains("fernwick/0123456789ab/state"));
        QVERIFY(button.contains("\"cmd_t\":\"fernwick/0123456789ab/cmd\",\"pl_prs\":\"find\""));
        // The degree sign is sent as a six-character ASCII escape. Raw UTF-8 would mean the same
        // to a JSON parser but differ in bytes.
        QVERIFY(haConfigPayload("i", "", "", noFix[4]).contains("\"unit_of_meas\":\"\\u00b0C\""));
    }

    // Every payload must parse as JSON, whatever name or model the vehicle
    // sends: quotes, backslashes and control characters included.
    void everyPayloadParses()
    {
        // The last character has no short JSON escape like those for newline and tab, so it tests
        // the general form.
        const QString nasty = QString("Bob's \"fast\" bike\\\nline\ttab") + QChar(0x01);
        for (const HaEntity &e : haEntities("0123456789ab", false)) {
            QJsonParseError err;
            const auto doc = QJsonDocument::fromJson(haConfigPayload("0123456789ab", nasty, nasty, e), &err);
            QCOMPARE(err.error, QJsonParseError::NoError);
            // Reading the name back shows that escaping neither dropped nor doubled a character,
            // which a parse without error would not show.
            QCOMPARE(doc.object().value("dev").toObject().value("name").toString(), nasty);
        }
        HaState s;
        s.fault = nasty;
        QJsonParseError err;
        QJsonDocument::fromJson(haStateJson(s), &err);
        QCOMPARE(err.error, QJsonParseError::NoError);
        // Each backslash and each quote gains one backslash, so these five characters become
        // seven.
        QCOMPARE(jsonEscape("a\\b\"c"), QString("a\\\\b\\\"c"));
    }

    // setupOk and bmsOk tell which of the two answers arrived. Values from an answer that did not
    // arrive must not reach the JSON.
    void stateJson_data()
    {
        QTest::addColumn<bool>("setupOk");
        QTest::addColumn<bool>("bmsOk");
        QTest::addColumn<double>("batteryLevel");
        QTest::addColumn<double>("bmsSoc");
        QTest::addColumn<double>("currentIn");
        QTest::addColumn<double>("rpm");
        QTest::addColumn<double>("tempMotor");
        QTest::addColumn<QByteArray>("json");

        const double nan = std::nan("");
        // Both levels are 0.5 here, yet soc is null: the flags decide, not the numbers.
        QTest::newRow("neither") << false << false << 0.5 << 0.5 << 0.0 << 0.0 << 20.0
                                 << QByteArray("{\"soc\":null,\"v\":null,\"chg\":null,\"odo\":null,"
                                               "\"t_fet\":null,\"t_mot\":null,\"fault\":null}");
        // The BMS level is a fraction and is not clamped, so 1.2 gives 120. The BMS supplies soc
        // and chg only; the rest stays null.
        QTest::newRow("bms only") << false << true << 0.0 << 1.2 << 0.0 << 0.0 << 20.0
                                  << QByteArray("{\"soc\":120,\"v\":null,\"chg\":\"OFF\",\"odo\":"
                                                "null,\"t_fet\":null,\"t_mot\":null,\"fault\":null}");
        // The setup level is clamped, so 1.2 gives 100 where the BMS gave 120. A current of -2 at
        // 10 rpm counts as charging, and -40 degrees is still a valid motor reading.
        QTest::newRow("setup clamps, charging at standstill")
            << true << false << 1.2 << 0.0 << -2.0 << 10.0 << -40.0
            << QByteArray("{\"soc\":100,\"v\":50.3,\"chg\":\"ON\",\"odo\":123.5,\"t_fet\":-0.0,"
                          "\"t_mot\":-40.0,\"fault\":\"FAULT_34\"}");
        // 0.876 rounds to 88. The same -2 current at -300 rpm is not charging, so speed counts in
        // either direction. At -50 degrees the motor sensor is taken as missing and gives null.
        QTest::newRow("rolling is not charging, missing motor sensor")
            << true << false << 0.876 << 0.0 << -2.0 << -300.0 << -50.0
            << QByteArray("{\"soc\":88,\"v\":50.3,\"chg\":\"OFF\",\"odo\":123.5,\"t_fet\":-0.0,"
                          "\"t_mot\":null,\"fault\":\"FAULT_34\"}");
        // A NaN level becomes 0, since NaN cannot be written in JSON. A NaN current gives OFF.
        QTest::newRow("battery level NaN") << true << false << nan << 0.0 << nan << 0.0 << 0.0
                                           << QByteArray("{\"soc\":0,\"v\":50.3,\"chg\":\"OFF\","
                                                         "\"odo\":123.5,\"t_fet\":-0.0,\"t_mot\":"
                                                         "0.0,\"fault\":\"FAULT_34\"}");
    }

    void stateJson()
    {
        QFETCH(bool, setupOk);
        QFETCH(bool, bmsOk);
        QFETCH(double, batteryLevel);
        QFETCH(double, bmsSoc);
        QFETCH(double, currentIn);
        QFETCH(double, rpm);
        QFETCH(double, tempMotor);
        QFETCH(QByteArray, json);
        SETUP_VALUES setup;
        setup.battery_level = batteryLevel;
        setup.current_in = currentIn;
        setup.rpm = rpm;
        // Fixed for all rows: 50.27 rounds to 50.3, 123456 is divided by 1000 and rounds to 123.5,
        // and -0.04 rounds to -0.0 with its sign kept.
        setup.v_in = 50.27;
        setup.odometer = 123456;
        setup.temp_mos = -0.04;
        setup.temp_motor = tempMotor;
        setup.fault_code = mc_fault_code(34);
        BMS_VALUES bms;
        bms.soc = bmsSoc;
        QCOMPARE(haStateJson(haState(setupOk, setup, bmsOk, bms)), json);
    }

    void emptySetupStateIsAllZero()
    {
        // An answer that arrived with default values gives zeros and "NONE", not nulls. The bridge
        // test expects this same string from the simulated controller.
        QCOMPARE(haStateJson(haState(true, SETUP_VALUES(), false, BMS_VALUES())),
                 QByteArray("{\"soc\":0,\"v\":0.0,\"chg\":\"OFF\",\"odo\":0.0,\"t_fet\":0.0,"
                            "\"t_mot\":0.0,\"fault\":\"NONE\"}"));
    }

    void locationAndFaults()
    {
        // Coordinates get six decimals. The accuracy is 5.0 * 1.3 = 6.5 and must become 7;
        // rounding halves to even would give 6.
        QCOMPARE(haLocationJson(47.123456789, -8.5, 5.0 * 1.3),
                 QByteArray("{\"latitude\":47.123457,\"longitude\":-8.500000,\"gps_accuracy\":7}"));
        QCOMPARE(haFaultName(0), QString("NONE"));
        QCOMPARE(haFaultName(33), QString("ABS_OVERSPEED"));
        // 33 still has a name, 34 does not. Codes without one, negative ones included, are written
        // as numbers.
        QCOMPARE(haFaultName(34), QString("FAULT_34"));
        QCOMPARE(haFaultName(-1), QString("FAULT_-1"));
    }

    void idFromUuid_data()
    {
        QTest::addColumn<QByteArray>("uuid");
        QTest::addColumn<QString>("id");
        const QByteArray zeros(6, '\0');
        // The id is the first six bytes with 1 added to the last: 56 becomes 57. The other six
        // bytes must be zero.
        QTest::newRow("normal") << QByteArray::fromHex("240ac4123456") + zeros << QString("240ac4123457");
        // ff + 1 becomes 00 and the byte before it stays 34; a carry would make it 35.
        QTest::newRow("wraps without carry") << QByteArray::fromHex("240ac41234ff") + zeros << QString("240ac4123400");
        QTest::newRow("16 bytes") << QByteArray::fromHex("240ac4123456") + zeros + "abcd" << QString();
        QTest::newRow("tail not zero") << QByteArray::fromHex("240ac4123456000000000001") << QString();
        // An empty head must give no id, not one that ends in 01.
        QTest::newRow("head zero") << QByteArray(12, '\0') << QString();
    }

    void idFromUuid()
    {
        QFETCH(QByteArray, uuid);
        QFETCH(QString, id);
        QCOMPARE(haIdFromUuid(uuid), id);
    }

    // A board decides what its settings record holds: only a safe device id
    // and a non-negative decimal CAN id are taken from it.
    void settingsRecord_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("canId");
        auto rec = [](const QByteArray &can, const QByteArray &node) {
            // Fields are separated by 0x1f: the name is field 5, the CAN id field 8 and the node
            // name field 10, counted from 0. The literal is split before "Bike" because B is a hex
            // digit and would otherwise be read as part of the escape.
            return QByteArray("settings\x1f\x1f\x1f\x1f\x1f"
                              "Bike\x1f\x1f\x1f")
                + can + "\x1f\x1f" + node;
        };
        // The prefix is removed and the upper case AB is lowered.
        QTest::newRow("good") << rec("12", "fernwick_0123456789AB") << true << QString("0123456789ab") << 12;
        // A refused id leaves the record valid, so its name and CAN id can still be used.
        QTest::newRow("wildcards") << rec("12", "fernwick_0123/+/#9ab") << true << QString() << 12;
        QTest::newRow("no prefix") << rec("x", "0123456789ab") << true << QString() << -1;
        QTest::newRow("negative can") << rec("-3", "") << true << QString() << -1;
        // Nine separators make ten fields, one short of the eleven that rec() builds.
        QTest::newRow("ten fields") << QByteArray("settings").append(9, '\x1f') << false << QString() << -1;
    }

    void settingsRecord()
    {
        QFETCH(QByteArray, record);
        QFETCH(bool, valid);
        QFETCH(QString, id);
        QFETCH(int, canId);
        const HaVehicleSettings s = haParseSettings(record);
        QCOMPARE(s.valid, valid);
        QCOMPARE(s.deviceId, id);
        QCOMPARE(s.canId, canId);
        if (valid)
            QCOMPARE(s.name, QString("Bike"));
        QCOMPARE(haParseMsg("msg\x1fhello\x1fmore"), QString("hello"));
        // Without a second field the result is null, not merely empty.
        QVERIFY(haParseMsg("msg").isNull());
    }

    void deviceIdValidation()
    {
        QVERIFY(haIsValidDeviceId("0123456789ab"));
        // Wrong case, eleven and thirteen digits, then twelve characters with topic separators or
        // wildcards, then nothing. Upper case is refused here although the settings parser accepts
        // it, because that one lowers the id first.
        for (const char *bad : {"0123456789AB", "0123456789a", "0123456789abc", "01234567/9ab", "0123456789+#", ""})
            QVERIFY2(!haIsValidDeviceId(bad), bad);
    }
};

QTEST_GUILESS_MAIN(TstHaPayloads)
#include "tst_hapayloads.moc"
