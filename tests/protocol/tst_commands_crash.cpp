#include "commands.h"
#include "commandtable.h"

#include <QtTest/QtTest>

#include <functional>

using Request = CommandTable::Request;

// The fixed head of a crash report, up to and including the halt reason.
static KByteArray reportHead()
{
    KByteArray vb;
    vb.appendUint8(COMM_GET_CRASH_REPORT);
    vb.appendUint32(1);
    vb.appendUint32(42);
    vb.appendUint32(0x0c);
    vb.appendUint32(3);
    vb.appendUint8(1);
    vb.appendUint32(40);
    vb.appendUint32(2);
    vb.appendUint32(3600);
    vb.appendString("stack overflow");
    return vb;
}

class TestCommandsCrash : public QObject
{
    Q_OBJECT

private slots:
    void requests_data()
    {
        CommandTable::requestColumns();
        auto row = [](const char *name, Request r, const char *hex) { CommandTable::requestRow(name, r, hex); };
        row(
            "dump info", [](Commands &c) { c.crashDumpInfo(2); }, "a10002");
        row(
            "dump info, default slot", [](Commands &c) { c.crashDumpInfo(); }, "a10000");
        row(
            "dump read", [](Commands &c) { c.crashDumpRead(0x100, 0, 1); }, "a10100000100000001");
        row(
            "dump read, default slot", [](Commands &c) { c.crashDumpRead(16, 512); }, "a10100000010020000");
        row(
            "dump erase", [](Commands &c) { c.crashDumpErase(); }, "a102");
        row(
            "dump list", [](Commands &c) { c.crashDumpList(); }, "a103");
        row(
            "report", [](Commands &c) { c.crashReportGet(); }, "a2");
        row(
            "collected list", [](Commands &c) { c.crashCollectedGetList(); }, "a300");
        row(
            "collected chunk", [](Commands &c) { c.crashCollectedGetChunk(3, 16, 0); }, "a30103000000100000");
    }

    void requests() { CommandTable::checkRequest(); }

    void replies_data()
    {
        CommandTable::replyColumns();

        const auto info = &Commands::crashDumpInfoRx;
        const auto read = &Commands::crashDumpReadRx;
        const auto list = &Commands::crashDumpListRx;
        const auto chunk = &Commands::crashCollectedReadRx;
        auto row = [](const char *name, const char *hex, auto signal, const QVariantList &args) {
            CommandTable::replyRow(name, hex, signal, args);
        };
        row("info", "a1000000000010003f40000061626300", info, {short(0), 4096u, 0x3f400000u, QStringLiteral("abc")});
        row("info without sha", "a100fffe000000003f400000", info, {short(-2), 0u, 0x3f400000u, QString()});
        row("read", "a101 0000 00000010 00000100 aabb", read, {short(0), 16u, 256u, QByteArray::fromHex("aabb")});
        row("read error drops the data", "a101 0005 00000010 00000100 aabb", read, {short(5), 16u, 256u, QByteArray()});
        row("erase", "a102fffb", &Commands::crashDumpEraseRx, {short(-5)});
        row("list ends early", "a1030000 04 03 00000100 733100 00000200 733200", list,
            {short(0), 4, QVariant::fromValue(QList<int>{256, 512}), QStringList{"s1", "s2"}});
        row("list, size without sha", "a1030000 01 02 00000100 733100 00000300", list,
            {short(0), 1, QVariant::fromValue(QList<int>{256, 768}), QStringList{"s1", QString()}});
        row("list, too short for a size", "a1030000 01 02 00000100 733100 000003", list,
            {short(0), 1, QVariant::fromValue(QList<int>{256}), QStringList{"s1"}});
        row("collected chunk", "a3010000 02 00000000 00000064 0102", chunk,
            {short(0), 2, 0u, 100u, QByteArray::fromHex("0102")});
        row("collected chunk error", "a30100fe 02 00000000 00000064 0102", chunk,
            {short(254), 2, 0u, 100u, QByteArray()});
    }

    void replies() { CommandTable::checkReply(); }

    void unknownSubCommandsAreDropped_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("dump 9") << QByteArray::fromHex("a109000000");
        QTest::newRow("dump without sub-command") << QByteArray::fromHex("a1");
        QTest::newRow("collected 2") << QByteArray::fromHex("a3020000");
        QTest::newRow("collected without sub-command") << QByteArray::fromHex("a3");
    }

    void unknownSubCommandsAreDropped()
    {
        QFETCH(QByteArray, reply);
        Commands c;
        QList<QSignalSpy *> spies;
        const QMetaObject *mo = c.metaObject();
        for (int i = mo->methodOffset(); i < mo->methodCount(); i++) {
            const QMetaMethod m = mo->method(i);
            if (m.methodType() == QMetaMethod::Signal && m.name().startsWith("crash")) {
                spies.append(new QSignalSpy(&c, m));
            }
        }
        QCOMPARE(spies.size(), 7);
        c.processPacket(reply);
        for (QSignalSpy *spy : spies) {
            QCOMPARE(spy->size(), 0);
        }
        qDeleteAll(spies);
    }

    void crashReport_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<QString>("buildId");
        QTest::addColumn<bool>("hasRegs");

        QByteArray regs;
        for (quint32 i = 1; i <= 14; i++) {
            KByteArray r;
            r.appendUint32(0x1000 * i + i);
            regs.append(r);
        }
        const QByteArray id = QByteArray::fromHex("04deadbeef");
        QTest::newRow("ends after the halt reason") << QByteArray() << QString() << false;
        QTest::newRow("build id only") << id << "deadbeef" << false;
        QTest::newRow("55 bytes are not registers") << id + regs.left(55) << "deadbeef" << false;
        QTest::newRow("registers") << id + regs << "deadbeef" << true;
        QTest::newRow("empty build id, registers") << QByteArray(1, '\0') + regs << QString() << true;
        QTest::newRow("build id cut short") << QByteArray::fromHex("08aabb") << "aabb" << false;
    }

    void crashReport()
    {
        QFETCH(QByteArray, tail);
        QFETCH(QString, buildId);
        QFETCH(bool, hasRegs);

        Commands c;
        QSignalSpy spy(&c, &Commands::crashReportRx);
        c.processPacket(reportHead() + tail);
        QCOMPARE(spy.size(), 1);
        const auto r = spy.at(0).at(0).value<CRASH_REPORT>();
        QCOMPARE(r.stored, true);
        QCOMPARE(r.boots, 42u);
        QCOMPARE(r.reset_flags, 0x0cu);
        QCOMPARE(r.crash_streak, 3u);
        QCOMPARE(r.crash_type, 1u);
        QCOMPARE(r.crash_boot, 40u);
        QCOMPARE(r.supply_dips, 2u);
        QCOMPARE(r.last_dip_s, 3600u);
        QCOMPARE(r.halt_reason, QStringLiteral("stack overflow"));
        QCOMPARE(r.build_id, buildId);
        QCOMPARE(r.has_regs, hasRegs);
        const QList<quint32> regs{r.r0,  r.r1,   r.r2,   r.r3,    r.r12,  r.lr,   r.pc,
                                  r.psr, r.cfsr, r.hfsr, r.mmfar, r.bfar, r.afsr, r.shcsr};
        for (int i = 0; i < regs.size(); i++) {
            QCOMPARE(regs.at(i), hasRegs ? 0x1000u * (i + 1) + (i + 1) : 0u);
        }
    }

    void collectedList()
    {
        Commands c;
        QSignalSpy spy(&c, &Commands::crashCollectedListRx);
        // Count 2, but only 20 bytes of entries: the second needs 16.
        c.processPacket(QByteArray::fromHex("a30002 05 01 0200 0000ea60 0102030405060708 aabbccdd"));
        c.processPacket(QByteArray::fromHex("a300"));
        QCOMPARE(spy.size(), 2);
        const auto entries = spy.at(0).at(0).value<QList<CRASH_COLLECTED_ENTRY>>();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.at(0).can_id, 5);
        QCOMPARE(entries.at(0).sealed, true);
        QCOMPARE(entries.at(0).size, 512);
        QCOMPARE(entries.at(0).collected_at_s, 60000u);
        QCOMPARE(entries.at(0).fingerprint, QStringLiteral("0102030405060708"));
        QVERIFY(spy.at(1).at(0).value<QList<CRASH_COLLECTED_ENTRY>>().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCommandsCrash)
#include "tst_commands_crash.moc"
