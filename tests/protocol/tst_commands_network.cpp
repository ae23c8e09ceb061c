/*
 * Checks the network status reply of a bridge board: its decoding into a QVariantMap and the
 * wording built from that map, plus the hub-provisioning packets. Status packets are written in
 * hex or built by modemStatus() from a Modem, then go through decode(), which returns the map
 * carried by the signal. The static text functions take such a map, so some tests hand them one
 * directly. The reply is read front to back with optional blocks, so a skipped block shifts the
 * meaning of the bytes after it.
 */
#include "commands.h"
#include "commandtable.h"

#include <QtTest/QtTest>

namespace {

// Field values for the modem block of a status reply, with defaults that decode to a registered
// LTE link. rsrq is in tenths of a dB, so -105 reads as -10.5. The fields are plain int;
// modemStatus() narrows them to their width on the wire.
struct Modem
{
    int state = 7;
    int fault = 0;
    int registration = 1;
    int access = 7;
    int rsrp = -100;
    int rsrq = -105;
    int rssi = -75;
    QByteArray op = "Telco";
};

// A status reply with the modem flag set and the whole modem block.
QByteArray modemStatus(int version, const Modem &m, const QByteArray &tail = QByteArray())
{
    KByteArray vb;
    vb.appendUint8(COMM_GET_NET_STATUS);
    // The version decides what is read after the modem part: version 1 stops there, version 2 goes
    // on to GNSS and battery, version 3 also to hubWaiting.
    vb.appendUint8(quint8(version));
    // Access point, not connected, 10.0.0.1, hub session open, modem present.
    vb.append(QByteArray::fromHex("02"
                                  "00"
                                  "0a000001"
                                  "01"
                                  "01"));
    // From here the block has 27 fixed bytes: four single bytes, three int16, one flag and four
    // uint32. The operator name and its closing zero byte follow.
    vb.appendUint8(quint8(m.state));
    vb.appendUint8(quint8(m.fault));
    vb.appendInt8(qint8(m.registration));
    vb.appendInt8(qint8(m.access));
    vb.appendInt16(qint16(m.rsrp));
    vb.appendInt16(qint16(m.rsrq));
    vb.appendInt16(qint16(m.rssi));
    vb.appendUint8(1);
    vb.appendUint32(3);
    vb.appendUint32(1);
    vb.appendUint32(0);
    vb.appendUint32(3600);
    vb.append(m.op);
    vb.append('\0');
    vb.append(tail);
    return vb;
}

// Feeds one packet to a fresh Commands and returns the map from netStatusRx, or an empty map
// unless the signal came exactly once. An absent key reads as 0 or false, so presence is checked
// through key lists, sizes and contains().
QVariantMap decode(const QByteArray &payload)
{
    Commands c;
    QSignalSpy spy(&c, &Commands::netStatusRx);
    c.processPacket(payload);
    return spy.size() == 1 ? spy.at(0).at(0).toMap() : QVariantMap();
}

// Sorted so that callers can list keys in packet order and still compare them with the sorted keys
// of a map.
QStringList keys(std::initializer_list<const char *> list)
{
    QStringList l;
    for (const char *k : list) {
        l.append(QString::fromLatin1(k));
    }
    l.sort();
    return l;
}

} // namespace

// Network status of a bridge board and hub-provisioning pass-through.
class TestCommandsNetwork : public QObject
{
    Q_OBJECT

private slots:
    // Provisioning bytes follow the id a0 unchanged. After setSendCan(true, 2) the prefix 22 02 is
    // added, so 00 goes out as 22 02 a0 00.
    void requests()
    {
        Commands c;
        CommandTable::Log log(&c);
        const QList<QByteArray> &out = log.sent;
        c.getNetStatus();
        c.sendHubProvision(QByteArray::fromHex("0207"));
        c.setSendCan(true, 2);
        c.sendHubProvision(QByteArray::fromHex("00"));
        QCOMPARE(out,
                 (QList<QByteArray>{QByteArray::fromHex("a5"), QByteArray::fromHex("a00207"),
                                    QByteArray::fromHex("2202a000")}));
    }

    void hubProvisionReply()
    {
        Commands c;
        QSignalSpy spy(&c, &Commands::hubProvisionRx);
        c.processPacket(QByteArray::fromHex("a00301"));
        c.processPacket(QByteArray::fromHex("a0"));
        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy.at(0).at(0).toByteArray(), QByteArray::fromHex("0301"));
        QCOMPARE(spy.at(1).at(0).toByteArray(), QByteArray());
    }

    void idOnlyReply()
    {
        const QVariantMap st = decode(QByteArray::fromHex("a5"));
        QStringList k = st.keys();
        k.sort();
        QCOMPARE(k, keys({"version", "wifiMode", "wifiUp", "wifiIp", "hub", "modem"}));
        QCOMPARE(st["version"].toInt(), 0);
        QCOMPARE(st["wifiMode"].toInt(), 0);
        QCOMPARE(st["wifiUp"].toBool(), false);
        QCOMPARE(st["wifiIp"].toString(), QStringLiteral("0.0.0.0"));
        QCOMPARE(st["hub"].toBool(), false);
        QCOMPARE(st["modem"].toBool(), false);
        QCOMPARE(Commands::netStatusText(st), QStringLiteral("WiFi: off, not connected\nHub: no session\nModem: none"));
    }

    void version3WithGnss()
    {
        const QVariantMap st = decode(QByteArray::fromHex("a5"
                                                          "03"
                                                          "01"
                                                          "01"
                                                          "c0a80401"
                                                          "00"
                                                          "00"
                                                          "01"
                                                          "01"
                                                          "0000000c"
                                                          "0005"
                                                          "00"
                                                          "01"));
        QStringList k = st.keys();
        k.sort();
        QCOMPARE(k,
                 keys({"version", "wifiMode", "wifiUp", "wifiIp", "hub", "modem", "gnss", "gnssOn", "gnssFixes",
                       "gnssAgeSeconds", "battery", "hubWaiting"}));
        QCOMPARE(st["version"].toInt(), 3);
        QCOMPARE(st["wifiMode"].toInt(), 1);
        QCOMPARE(st["wifiUp"].toBool(), true);
        QCOMPARE(st["wifiIp"].toString(), QStringLiteral("192.168.4.1"));
        QCOMPARE(st["gnssOn"].toBool(), true);
        QCOMPARE(st["gnssFixes"].toUInt(), 12u);
        QCOMPARE(st["gnssAgeSeconds"].toInt(), 5);
        QCOMPARE(st["battery"].toBool(), false);
        QCOMPARE(st["hubWaiting"].toBool(), true);
        QCOMPARE(Commands::netStatusText(st),
                 QStringLiteral("WiFi: station, connected 192.168.4.1\n"
                                "Hub: waiting at the relay, reachable\n"
                                "Modem: none\n"
                                "GNSS: on, 12 fixes, last 5 s ago"));
    }

    void version1FullModem()
    {
        Modem m;
        m.state = 3;
        m.fault = 2;
        // The tail 010101 would be read as GNSS data in a newer reply. Version 1 must ignore it,
        // which the 19 keys confirm: six basic ones and 13 from the modem block.
        const QVariantMap st = decode(modemStatus(1, m, QByteArray::fromHex("010101")));
        QCOMPARE(st.size(), 19);
        QVERIFY(!st.contains("gnss"));
        QVERIFY(!st.contains("battery"));
        QVERIFY(!st.contains("hubWaiting"));
        QCOMPARE(st["modemState"].toString(), QStringLiteral("starting"));
        QCOMPARE(st["modemFault"].toString(), QStringLiteral("no SIM"));
        QCOMPARE(st["registration"].toInt(), 1);
        QCOMPARE(st["access"].toString(), QStringLiteral("LTE"));
        QCOMPARE(st["rsrp"].toInt(), -100);
        QCOMPARE(st["rsrq"].toDouble(), -10.5);
        QCOMPARE(st["rssi"].toInt(), -75);
        QCOMPARE(st["dataUp"].toBool(), true);
        QCOMPARE(st["connects"].toUInt(), 3u);
        QCOMPARE(st["drops"].toUInt(), 1u);
        QCOMPARE(st["resets"].toUInt(), 0u);
        QCOMPARE(st["onlineSeconds"].toUInt(), 3600u);
        QCOMPARE(st["operator"].toString(), QStringLiteral("Telco"));
        QCOMPARE(Commands::netStatusText(st),
                 QStringLiteral("WiFi: access point, not connected\n"
                                "Hub: session open\n"
                                "Modem: starting (no SIM)\n"
                                "Network: Telco LTE, registration 1\n"
                                "Signal: RSRP -100 dBm, RSRQ -10.5 dB\n"
                                "Data: up, online 3600 s, connects 3, drops 1, resets 0"));
    }

    void version2AfterModem()
    {
        // No modem: the next byte is the GNSS flag; a battery follows.
        QVariantMap st = decode(QByteArray::fromHex("a5"
                                                    "02"
                                                    "01"
                                                    "01"
                                                    "c0a80401"
                                                    "00"
                                                    "00"
                                                    "01"
                                                    "00"
                                                    "00000005"
                                                    "ffff"
                                                    "01"
                                                    "41480000"
                                                    "42a00000"
                                                    "01"));
        QCOMPARE(st["gnss"].toBool(), true);
        QCOMPARE(st["gnssOn"].toBool(), false);
        // An age of ffff keeps its key but holds an invalid value, and the text then drops the
        // age. st isn't const here, so reading a missing key with [] would insert it; contains()
        // therefore has to come first.
        QVERIFY(st.contains("gnssAgeSeconds"));
        QVERIFY(!st["gnssAgeSeconds"].isValid());
        QCOMPARE(st["batteryVolts"].toDouble(), 12.5);
        QCOMPARE(st["batteryPercent"].toDouble(), 80.0);
        // The final 01 in the packet belongs to no version 2 field, so it must not turn into
        // hubWaiting.
        QVERIFY(!st.contains("hubWaiting"));
        QCOMPARE(Commands::netStatusText(st),
                 QStringLiteral("WiFi: station, connected 192.168.4.1\n"
                                "Hub: no session\n"
                                "Modem: none\n"
                                "GNSS: off, 5 fixes\n"
                                "Battery: 12.50 V, 80 %"));

        // A modem flag with only 24 bytes behind it: the block is skipped and
        // its first byte is read as the GNSS flag.
        st = decode(QByteArray::fromHex("a5"
                                        "02"
                                        "00"
                                        "00"
                                        "00000000"
                                        "00"
                                        "01"
                                        "01"
                                        "01"
                                        "00000002"
                                        "0000"
                                        "00")
                    + QByteArray(15, '\0'));
        // The 24 bytes are too few for the 27 fixed ones of a modem block. Read as GNSS instead,
        // they give present, on, 2 fixes, age 0, then no battery; the 15 zeros left over are
        // ignored.
        QCOMPARE(st["modem"].toBool(), true);
        QVERIFY(!st.contains("modemState"));
        QVERIFY(!st.contains("operator"));
        QCOMPARE(st["gnss"].toBool(), true);
        QCOMPARE(st["gnssFixes"].toUInt(), 2u);
        QCOMPARE(st["gnssAgeSeconds"].toInt(), 0);
        QCOMPARE(st["battery"].toBool(), false);
        // Six basic keys, four for GNSS and one for battery make 11. The size holds because the []
        // reads above touched existing keys and so inserted none.
        QCOMPARE(st.size(), 11);
    }

    // Blocks whose bytes are missing are skipped whole.
    void shortBlocks()
    {
        // GNSS flag set but only six bytes left: the block is skipped and the
        // next byte is the battery flag.
        QVariantMap st = decode(QByteArray::fromHex("a5"
                                                    "02"
                                                    "00"
                                                    "00"
                                                    "00000000"
                                                    "00"
                                                    "00"
                                                    "01"
                                                    "01"
                                                    "0000000000"));
        // The GNSS data needs 7 bytes: the on flag, 4 for fixes, 2 for age. With 6 left, 01
        // becomes the battery flag, and the 5 zeros after it fall short of the 8 bytes for two
        // float32.
        QVERIFY(!st.contains("gnssOn"));
        QCOMPARE(st["battery"].toBool(), true);
        QVERIFY(!st.contains("batteryVolts"));

        // Battery set with fewer than 8 bytes: no values; version 3 then reads
        // the next byte as hubWaiting.
        st = decode(QByteArray::fromHex("a5"
                                        "03"
                                        "00"
                                        "00"
                                        "00000000"
                                        "00"
                                        "00"
                                        "00"
                                        "01"
                                        "01"));
        QCOMPARE(st["battery"].toBool(), true);
        QVERIFY(!st.contains("batteryVolts"));
        QCOMPARE(st["hubWaiting"].toBool(), true);
    }

    // Numbers with a name become text and others show as digits, such as state 10 or access 4.
    // Fault 0 and a negative access give an empty string. State and fault are unsigned, so 255
    // stays 255, while access is signed.
    void modemTexts_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("access");
        QTest::addColumn<QString>("stateText");
        QTest::addColumn<QString>("faultText");
        QTest::addColumn<QString>("accessText");

        QTest::newRow("off") << 0 << 0 << 7 << "off"
                             << ""
                             << "LTE";
        QTest::newRow("starting") << 3 << 1 << 9 << "starting"
                                  << "modem not answering"
                                  << "NB-IoT";
        QTest::newRow("sim") << 4 << 3 << -1 << "waiting for the SIM"
                             << "the SIM wants a PIN"
                             << "";
        QTest::newRow("fault") << 9 << 4 << 4 << "fault"
                               << "the network refused registration"
                               << "4";
        QTest::newRow("unknown numbers") << 10 << 5 << 0 << "10"
                                         << "5"
                                         << "0";
        QTest::newRow("high numbers") << 255 << 255 << -128 << "255"
                                      << "255"
                                      << "";
    }

    void modemTexts()
    {
        QFETCH(int, state);
        QFETCH(int, fault);
        QFETCH(int, access);
        QFETCH(QString, stateText);
        QFETCH(QString, faultText);
        QFETCH(QString, accessText);

        Modem m;
        m.state = state;
        m.fault = fault;
        m.access = access;
        const QVariantMap st = decode(modemStatus(1, m));
        QCOMPARE(st["modemState"].toString(), stateText);
        QCOMPARE(st["modemFault"].toString(), faultText);
        QCOMPARE(st["access"].toString(), accessText);

        // The text starts with WiFi, Hub, Modem and Network, so fixed positions work as long as
        // the modem block was decoded. A fault text goes in brackets; without one the brackets
        // disappear too.
        const QStringList lines = Commands::netStatusText(st).split('\n');
        QCOMPARE(lines.at(2),
                 faultText.isEmpty() ? QStringLiteral("Modem: %1").arg(stateText)
                                     : QStringLiteral("Modem: %1 (%2)").arg(stateText, faultText));
        // An empty access text leaves its space behind: the sim row expects "Network: Telco ,
        // registration 1".
        QCOMPARE(lines.at(3), QStringLiteral("Network: Telco %1, registration 1").arg(accessText));
    }

    // -32768, the smallest int16, stands for not measured. RSRP decides the form: with it the line
    // shows RSRP and RSRQ, without it RSSI takes over, and with neither the line is left out.
    void signalLines_data()
    {
        QTest::addColumn<int>("rsrp");
        QTest::addColumn<int>("rsrq");
        QTest::addColumn<int>("rssi");
        QTest::addColumn<QString>("line");

        QTest::newRow("rsrp and rsrq") << -100 << -105 << -75 << "Signal: RSRP -100 dBm, RSRQ -10.5 dB";
        // An invalid RSRQ converts to 0, so it prints as 0.0 dB beside a measured RSRP.
        QTest::newRow("rsrq invalid") << -90 << -32768 << -75 << "Signal: RSRP -90 dBm, RSRQ 0.0 dB";
        QTest::newRow("rssi only") << -32768 << -32768 << -75 << "Signal: RSSI -75 dBm";
        QTest::newRow("nothing measured") << -32768 << -32768 << -32768 << "";
    }

    void signalLines()
    {
        QFETCH(int, rsrp);
        QFETCH(int, rsrq);
        QFETCH(int, rssi);
        QFETCH(QString, line);

        Modem m;
        m.rsrp = rsrp;
        m.rsrq = rsrq;
        m.rssi = rssi;
        const QVariantMap st = decode(modemStatus(1, m));
        QCOMPARE(st["rsrp"].isValid(), rsrp != -32768);
        QCOMPARE(st["rsrq"].isValid(), rsrq != -32768);
        QCOMPARE(st["rssi"].isValid(), rssi != -32768);

        const QStringList lines = Commands::netStatusText(st).split('\n');
        // Collecting the matches rather than using a fixed position lets the empty row pass when
        // no line exists, and a second Signal line would fail.
        QStringList signal;
        for (const QString &l : lines) {
            if (l.startsWith("Signal:")) {
                signal.append(l);
            }
        }
        QCOMPARE(signal, line.isEmpty() ? QStringList() : QStringList{line});
    }

    void gnssAndTextEdges()
    {
        QVariantMap st{{"gnss", true}, {"gnssOn", true}, {"gnssFixes", 7u}, {"gnssAgeSeconds", 0}};
        // Age 0 is a real value and is shown; an invalid age drops the last part. The map needs
        // just the keys under test, since absent ones read as 0, false or empty.
        QVERIFY(Commands::netStatusText(st).endsWith("\nGNSS: on, 7 fixes, last 0 s ago"));
        st["gnssAgeSeconds"] = QVariant();
        QVERIFY(Commands::netStatusText(st).endsWith("\nGNSS: on, 7 fixes"));

        st = {{"wifiMode", 3}};
        QVERIFY(Commands::netStatusText(st).startsWith("WiFi: ?, not connected\n"));
        st = {{"wifiMode", -1}, {"wifiUp", true}, {"wifiIp", "10.0.0.1"}};
        QVERIFY(Commands::netStatusText(st).startsWith("WiFi: ?, connected 10.0.0.1\n"));

        // A board's operator name is shown as it is, never read as a format.
        Modem m;
        m.op = "%2 %1";
        // Chained arg() calls would replace the %1 inside an already inserted name; the expected
        // line keeps %2 %1 as typed.
        const QStringList lines = Commands::netStatusText(decode(modemStatus(1, m))).split('\n');
        QCOMPARE(lines.at(3), QStringLiteral("Network: %2 %1 LTE, registration 1"));
        m.op = QByteArray();
        QCOMPARE(Commands::netStatusText(decode(modemStatus(1, m))).split('\n').at(3),
                 QStringLiteral("Network: - LTE, registration 1"));
    }

    void hubAndBatteryTexts()
    {
        QCOMPARE(Commands::hubText({}), QStringLiteral("no session"));
        QCOMPARE(Commands::hubText({{"hubWaiting", true}}), QStringLiteral("waiting at the relay, reachable"));
        QCOMPARE(Commands::hubText({{"hub", true}, {"hubWaiting", true}}), QStringLiteral("session open"));

        QCOMPARE(Commands::batteryText({{"batteryVolts", 12.34}, {"batteryPercent", 102.0}}),
                 QStringLiteral("12.34 V, 102 %"));
        // 102 % still counts as a battery, 102.5 % no longer does, and the voltage is then
        // described as that at the charger.
        QCOMPARE(Commands::batteryText({{"batteryVolts", 12.34}, {"batteryPercent", 102.5}}),
                 QStringLiteral("none found (12.34 V at the charger)"));
        // Without values both numbers read as 0, which is within range, so the normal form is
        // used.
        QCOMPARE(Commands::batteryText({}), QStringLiteral("0.00 V, 0 %"));
    }
};

// The moc output is included after the class because a Q_OBJECT class declared in a .cpp file
// needs its meta-object code there. The macro supplies a main() that needs no GUI.
QTEST_GUILESS_MAIN(TestCommandsNetwork)
#include "tst_commands_network.moc"
