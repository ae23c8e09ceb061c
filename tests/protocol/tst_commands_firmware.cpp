#include "commands.h"
#include "commandtable.h"

#include <QtTest/QtTest>

using Request = CommandTable::Request;

static FW_RX_PARAMS decodeFw(const QByteArray &reply)
{
    Commands c;
    QSignalSpy spy(&c, &Commands::fwVersionReceived);
    c.processPacket(reply);
    if (spy.size() != 1) {
        qWarning("expected one fwVersionReceived, got %d", int(spy.size()));
        return {};
    }
    return spy.at(0).at(0).value<FW_RX_PARAMS>();
}

class TestCommandsFirmware : public QObject
{
    Q_OBJECT

private slots:
    void requests_data()
    {
        CommandTable::requestColumns();
        const QByteArray chunk = QByteArray::fromHex("aabb");
        auto row = [](const char *name, Request r, const char *hex) { CommandTable::requestRow(name, r, hex); };
        row(
            "erase local", [](Commands &c) { c.eraseNewApp(false, 1000, HW_TYPE_KELB_BMS, "a"); }, "02000003e8");
        row(
            "erase all-can, type 0 never typed", [](Commands &c) { c.eraseNewApp(true, 1000, HW_TYPE_KELB, "a"); },
            "3c000003e8");
        row(
            "erase all-can, empty name", [](Commands &c) { c.eraseNewApp(true, 1000, HW_TYPE_KELB_BMS, ""); },
            "3c000003e8");
        row(
            "erase typed", [](Commands &c) { c.eraseNewApp(true, 1000, HW_TYPE_KELB_BMS, "a"); }, "6b016100000003e8");
        row(
            "write local", [chunk](Commands &c) { c.writeNewAppData(chunk, 256, false, HW_TYPE_KELB, ""); },
            "0300000100aabb");
        row(
            "write all-can", [chunk](Commands &c) { c.writeNewAppData(chunk, 256, true, HW_TYPE_KELB, "x"); },
            "3d00000100aabb");
        row(
            "write typed", [chunk](Commands &c) { c.writeNewAppData(chunk, 256, true, HW_TYPE_CUSTOM_MODULE, "b"); },
            "6c02620000000100aabb");
        row(
            "write lzo all-can", [chunk](Commands &c) { c.writeNewAppDataLzo(chunk, 0, 512, true); },
            "52000000000200aabb");
        row(
            "write lzo local", [chunk](Commands &c) { c.writeNewAppDataLzo(chunk, 16, 512, false); },
            "51000000100200aabb");
        row(
            "erase bootloader local ignores type",
            [](Commands &c) { c.eraseBootloader(false, HW_TYPE_CUSTOM_MODULE, "m"); }, "49");
        row(
            "erase bootloader all-can", [](Commands &c) { c.eraseBootloader(true, HW_TYPE_KELB, "m"); }, "4a");
        row(
            "erase bootloader typed", [](Commands &c) { c.eraseBootloader(true, HW_TYPE_CUSTOM_MODULE, "ab"); },
            "6d02616200");
        row(
            "jump local", [](Commands &c) { c.jumpToBootloader(false, HW_TYPE_KELB_BMS, "x"); }, "01");
        row(
            "jump all-can", [](Commands &c) { c.jumpToBootloader(true, HW_TYPE_KELB, "x"); }, "3b");
        row(
            "jump typed", [](Commands &c) { c.jumpToBootloader(true, HW_TYPE_KELB_BMS, "x"); }, "6a017800");
        row(
            "can baud", [](Commands &c) { c.canUpdateBaudAll(500, 1000); }, "9e01f403e8");
        row(
            "can baud keeps low 16 bits", [](Commands &c) { c.canUpdateBaudAll(-1, 70000); }, "9effff1170");
    }

    void requests() { CommandTable::checkRequest(); }

    void forwardedRequestIsWrapped()
    {
        const auto erase = [](Commands &c) { c.eraseNewApp(true, 1000, HW_TYPE_KELB_BMS, "a"); };
        const auto sent = CommandTable::sentBy(erase, 7);
        QCOMPARE(sent, QList<QByteArray>{QByteArray::fromHex("22076b016100000003e8")});
    }

    void fwVersionGuard()
    {
        Commands c;
        CommandTable::Log log(&c);
        c.getFwVersion();
        c.getFwVersion();
        QCOMPARE(log.sent, QList<QByteArray>{QByteArray(1, '\0')});
        c.processPacket(QByteArray::fromHex("000605"));
        c.getFwVersion();
        QCOMPARE(log.sent.size(), 2);
    }

    void fwVersionFull()
    {
        KByteArray r;
        r.appendUint8(COMM_GET_FW_VERSION);
        r.appendInt8(6);
        r.appendInt8(5);
        r.appendString("HW 60");
        const QByteArray uuid = QByteArray::fromHex("0102030405060708090a0b0c");
        r.append(uuid);
        r.appendUint8(1);    // paired
        r.appendInt8(-2);    // test build
        r.appendInt8(1);     // battery board
        r.appendInt8(2);     // custom configurations
        r.appendUint8(1);    // phase filters
        r.appendInt8(2);     // QML hardware, fullscreen
        r.appendInt8(1);     // QML app
        r.appendUint8(0x03); // NRF name and pin
        r.appendString("release");
        r.appendUint32(0xdeadbeef);

        const FW_RX_PARAMS p = decodeFw(r);
        QCOMPARE(p.major, 6);
        QCOMPARE(p.minor, 5);
        QCOMPARE(p.hw, QStringLiteral("HW 60"));
        QCOMPARE(p.uuid, uuid);
        QCOMPARE(p.isPaired, true);
        QCOMPARE(p.isTestFw, -2);
        QCOMPARE(p.hwType, HW_TYPE_KELB_BMS);
        QCOMPARE(p.customConfigNum, 2);
        QCOMPARE(p.hasPhaseFilters, true);
        QCOMPARE(p.hasQmlHw, true);
        QCOMPARE(p.qmlHwFullscreen, true);
        QCOMPARE(p.hasQmlApp, true);
        QCOMPARE(p.qmlAppFullscreen, false);
        QCOMPARE(p.nrfNameSupported, true);
        QCOMPARE(p.nrfPinSupported, true);
        QCOMPARE(p.fwName, QStringLiteral("release"));
        QCOMPARE(p.hwConfCrc, 0xdeadbeefu);
    }

    void fwVersionFromOlderFirmware_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("major");
        QTest::addColumn<QString>("hw");
        QTest::addColumn<QString>("fwName");

        const QByteArray head = QByteArray::fromHex("000605") + QByteArray("hw", 3);
        const QByteArray middle = QByteArray(12, '\x11') + QByteArray::fromHex("0000000000000000");
        QTest::newRow("empty") << QByteArray(1, '\0') << -1 << QString() << QString();
        QTest::newRow("version and hardware only") << head << 6 << "hw" << QString();
        QTest::newRow("ends with the name") << head + middle + QByteArray("fw", 3) << 6 << "hw"
                                            << "fw";
        QTest::newRow("three bytes after the name")
            << head + middle + QByteArray("fw", 3) + QByteArray::fromHex("aabbcc") << 6 << "hw"
            << "fw";
    }

    void fwVersionFromOlderFirmware()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, major);
        QFETCH(QString, hw);
        QFETCH(QString, fwName);

        const FW_RX_PARAMS p = decodeFw(reply);
        QCOMPARE(p.major, major);
        QCOMPARE(p.minor, major < 0 ? -1 : 5);
        QCOMPARE(p.hw, hw);
        QCOMPARE(p.fwName, fwName);
        QCOMPARE(p.hwConfCrc, 0u);
        QCOMPARE(p.hwType, HW_TYPE_KELB);
        QCOMPARE(p.customConfigNum, 0);
        QCOMPARE(p.isPaired, false);
        QCOMPARE(p.hasPhaseFilters, false);
        QCOMPARE(p.hasQmlHw, false);
        QCOMPARE(p.nrfNameSupported, false);
        if (fwName.isEmpty()) {
            QVERIFY(p.uuid.isEmpty());
        }
    }

    void results_data()
    {
        CommandTable::replyColumns();
        const auto erase = &Commands::eraseNewAppResReceived;
        const auto eraseBl = &Commands::eraseBootloaderResReceived;
        const auto write = &Commands::writeNewAppDataResReceived;
        const auto baud = &Commands::canUpdateBaudRx;
        auto row = [](const char *name, const char *hex, auto signal, const QVariantList &args) {
            CommandTable::replyRow(name, hex, signal, args);
        };
        row("erase ok", "0201", erase, {true});
        row("erase failed", "0200", erase, {false});
        row("erase without result", "02", erase, {false});
        row("bootloader erase ok", "4902", eraseBl, {true});
        row("bootloader erase without result", "49", eraseBl, {false});
        row("write ok", "0301", write, {true, false, 0u});
        row("write ok with offset", "030100000100", write, {true, true, 256u});
        row("write refused", "0300", write, {false, false, 0u});
        row("write, offset cut short", "0301000001", write, {true, false, 0u});
        row("baud ok", "9e01", baud, {true});
        row("baud failed", "9e00", baud, {false});
    }

    void results() { CommandTable::checkReply(); }
};

QTEST_MAIN(TestCommandsFirmware)
#include "tst_commands_firmware.moc"
