#include "commands.h"
#include "fakeboard.h"
#include "fakeboardlink.h"

#include <QtTest/QtTest>

#include <functional>

using Request = std::function<void(Commands &)>;
Q_DECLARE_METATYPE(Request)
using Reply = FakeBoard::Reply;
using Replies = QList<Reply>;

struct BoardRig {
    Commands commands;
    FakeBoard board;
    FakeBoardLink link{&commands};

    bool start() { return board.listen() && link.connectTo(&board); }
};

static QByteArray dumpInfoReply(qint16 res, quint32 size, const QString &sha)
{
    KByteArray vb;
    vb.appendUint8(COMM_CRASH_DUMP);
    vb.appendUint8(0);
    vb.appendInt16(res);
    vb.appendUint32(size);
    vb.appendUint32(0x3f400000);
    vb.appendString(sha);
    return vb;
}

static QByteArray dumpChunkReply(qint16 res, quint32 offset, quint32 size, const QByteArray &data)
{
    KByteArray vb;
    vb.appendUint8(COMM_CRASH_DUMP);
    vb.appendUint8(1);
    vb.appendInt16(res);
    vb.appendUint32(offset);
    vb.appendUint32(size);
    vb.append(data);
    return vb;
}

static QByteArray collectedChunkReply(qint16 res, int index, quint32 offset, quint32 len, const QByteArray &data)
{
    KByteArray vb;
    vb.appendUint8(COMM_CRASH_COLLECTED);
    vb.appendUint8(1);
    vb.appendInt16(res);
    vb.appendUint8(quint8(index));
    vb.appendUint32(offset);
    vb.appendUint32(len);
    vb.append(data);
    return vb;
}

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

static QByteArray pattern(int len)
{
    QByteArray d;
    for (int i = 0; i < len; i++) {
        d.append(char(i * 13 + 1));
    }
    return d;
}

// What the board sees in a dump chunk request: offset, len and slot index.
static QList<quint32> chunkRequest(const QByteArray &payload)
{
    KByteArray vb(payload);
    vb.popFrontUint8();
    vb.popFrontUint8();
    const quint32 offset = vb.popFrontUint32();
    const quint32 len = vb.popFrontUint16();
    return {offset, len, vb.popFrontUint8()};
}

// Serves the dump chunks of one slot, at most chunkLen bytes each.
static FakeBoard::Handler dumpServer(const QByteArray &dump, int chunkLen)
{
    return [dump, chunkLen](const QByteArray &req) {
        const quint32 offset = chunkRequest(req).at(0);
        return Replies{Reply::payload(dumpChunkReply(0, offset, quint32(dump.size()), dump.mid(offset, chunkLen)))};
    };
}

class TestCommandsCrash : public QObject
{
    Q_OBJECT

private slots:
    void requests_data()
    {
        QTest::addColumn<Request>("request");
        QTest::addColumn<QByteArray>("payload");

        auto row = [](const char *name, Request r, const char *hex) {
            QTest::newRow(name) << r << QByteArray::fromHex(hex);
        };
        row("dump info", [](Commands &c) { c.crashDumpInfo(2); }, "a10002");
        row("dump info, default slot", [](Commands &c) { c.crashDumpInfo(); }, "a10000");
        row("dump read", [](Commands &c) { c.crashDumpRead(0x100, 0, 1); }, "a10100000100000001");
        row("dump read, default slot", [](Commands &c) { c.crashDumpRead(16, 512); }, "a10100000010020000");
        row("dump erase", [](Commands &c) { c.crashDumpErase(); }, "a102");
        row("dump list", [](Commands &c) { c.crashDumpList(); }, "a103");
        row("report", [](Commands &c) { c.crashReportGet(); }, "a2");
        row("collected list", [](Commands &c) { c.crashCollectedGetList(); }, "a300");
        row("collected chunk", [](Commands &c) { c.crashCollectedGetChunk(3, 16, 0); }, "a30103000000100000");
    }

    void requests()
    {
        QFETCH(Request, request);
        QFETCH(QByteArray, payload);

        Commands c;
        QList<QByteArray> sent;
        connect(&c, &Commands::dataToSend, &c, [&sent](QByteArray &d) { sent.append(d); });
        request(c);
        QCOMPARE(sent, QList<QByteArray>{payload});
    }

    void replies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<QVariantList>("args");

        const QByteArray info = SIGNAL(crashDumpInfoRx(short, uint, uint, QString));
        const QByteArray read = SIGNAL(crashDumpReadRx(short, uint, uint, QByteArray));
        const QByteArray list = SIGNAL(crashDumpListRx(short, int, QList<int>, QStringList));
        const QByteArray chunk = SIGNAL(crashCollectedReadRx(short, int, uint, uint, QByteArray));
        auto row = [](const char *name, const QByteArray &hex, const QByteArray &signal, const QVariantList &args) {
            QTest::newRow(name) << QByteArray::fromHex(hex) << signal << args;
        };
        row("info", "a1000000000010003f40000061626300", info,
            {short(0), 4096u, 0x3f400000u, QStringLiteral("abc")});
        row("info without sha", "a100fffe000000003f400000", info, {short(-2), 0u, 0x3f400000u, QString()});
        row("read", "a101 0000 00000010 00000100 aabb", read,
            {short(0), 16u, 256u, QByteArray::fromHex("aabb")});
        row("read error drops the data", "a101 0005 00000010 00000100 aabb", read,
            {short(5), 16u, 256u, QByteArray()});
        row("erase", "a102fffb", SIGNAL(crashDumpEraseRx(short)), {short(-5)});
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

    void replies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, signal);
        QFETCH(QVariantList, args);

        Commands c;
        QSignalSpy spy(&c, signal.constData());
        c.processPacket(reply);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0), args);
    }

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
        const QList<quint32> regs{r.r0, r.r1, r.r2, r.r3, r.r12, r.lr, r.pc,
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

    // The chunks come in pieces behind a corrupt frame; progress is reported
    // after every chunk, the last one included.
    void dumpRead()
    {
        BoardRig rig;
        QVERIFY(rig.start());
        const QByteArray dump = pattern(1000);
        const auto serve = dumpServer(dump, 300);
        rig.board.setHandler(COMM_CRASH_DUMP, [serve](const QByteArray &req) {
            if (req.at(1) == 0) {
                return Replies{Reply::corrupted(dumpInfoReply(0, 5, "bad")),
                               Reply::payload(dumpInfoReply(0, 1000, "0123abcd"))};
            }
            Replies r = serve(req);
            r.first().chunkSize = 70;
            return r;
        });
        QSignalSpy progress(&rig.commands, &Commands::fileProgress);

        int res = 99;
        QString sha = "old";
        QCOMPARE(rig.commands.crashDumpBlockRead(&res, &sha, 2), dump);
        QCOMPARE(res, 0);
        QCOMPARE(sha, QStringLiteral("0123abcd"));
        QCOMPARE(rig.commands.lastWaitTimedOut(), false);

        const QList<QByteArray> asked = rig.board.received(COMM_CRASH_DUMP);
        QCOMPARE(asked.first(), QByteArray::fromHex("a10002"));
        QList<QList<quint32>> chunks;
        for (const QByteArray &req : asked.mid(1)) {
            chunks.append(chunkRequest(req));
        }
        QCOMPARE(chunks, (QList<QList<quint32>>{{0, 0, 2}, {300, 0, 2}, {600, 0, 2}, {900, 0, 2}}));
        QCOMPARE(progress.size(), 4);
        QCOMPARE(progress.last().mid(0, 3), (QVariantList{1000, 1000, 100.0}));
    }

    void dumpReadEnds_data()
    {
        QTest::addColumn<Replies>("chunkReplies");
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<int>("expectedRes");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<int>("chunkRequests");

        QTest::newRow("empty slot") << Replies{} << dumpInfoReply(0, 0, "") << 0 << QString() << 0;
        QTest::newRow("board error on info") << Replies{} << dumpInfoReply(-3, 100, "") << -3 << QString() << 0;
        QTest::newRow("board error on a chunk, no re-send")
            << Replies{Reply::payload(dumpChunkReply(5, 0, 100, {}))} << dumpInfoReply(0, 100, "")
            << 5 << "crash dump: stalled at offset 0 of 100 res 5" << 1;
        QTest::newRow("chunk without data")
            << Replies{Reply::payload(dumpChunkReply(0, 0, 100, {}))} << dumpInfoReply(0, 100, "")
            << -1 << "crash dump: stalled at offset 0 of 100 res -1" << 1;
    }

    void dumpReadEnds()
    {
        QFETCH(Replies, chunkReplies);
        QFETCH(QByteArray, info);
        QFETCH(int, expectedRes);
        QFETCH(QString, warning);
        QFETCH(int, chunkRequests);

        BoardRig rig;
        QVERIFY(rig.start());
        rig.board.setHandler(COMM_CRASH_DUMP, [info, chunkReplies](const QByteArray &req) {
            return req.at(1) == 0 ? Replies{Reply::payload(info)} : chunkReplies;
        });
        if (warning.isEmpty()) {
            QTest::failOnWarning(QRegularExpression(".*"));
        } else {
            QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        }

        int res = 99;
        QVERIFY(rig.commands.crashDumpBlockRead(&res).isEmpty());
        QCOMPARE(res, expectedRes);
        QCOMPARE(rig.board.receivedCount(COMM_CRASH_DUMP), 1 + chunkRequests);
    }

    void dumpReadSkipsChunksForOtherOffsets()
    {
        BoardRig rig;
        QVERIFY(rig.start());
        const QByteArray dump = pattern(200);
        const auto serve = dumpServer(dump, 100);
        rig.board.setHandler(COMM_CRASH_DUMP, [serve, dump](const QByteArray &req) {
            if (req.at(1) == 0) {
                return Replies{Reply::payload(dumpInfoReply(0, 200, ""))};
            }
            Replies r = serve(req);
            if (chunkRequest(req).at(0) == 100) {
                r.prepend(Reply::payload(dumpChunkReply(0, 0, 200, dump.left(100))));
            }
            return r;
        });
        QTest::ignoreMessage(QtWarningMsg, "crash dump: chunk for offset 0 while waiting for 100");

        QCOMPARE(rig.commands.crashDumpBlockRead(), dump);
        QCOMPARE(rig.board.receivedCount(COMM_CRASH_DUMP), 3);
    }

    void dumpReadCancel()
    {
        BoardRig rig;
        QVERIFY(rig.start());
        const auto serve = dumpServer(pattern(1000), 100);
        Commands *commands = &rig.commands;
        rig.board.setHandler(COMM_CRASH_DUMP, [serve, commands](const QByteArray &req) {
            if (req.at(1) == 0) {
                return Replies{Reply::payload(dumpInfoReply(0, 1000, ""))};
            }
            commands->fileBlockCancel();
            return serve(req);
        });
        QVERIFY(rig.commands.crashDumpBlockRead().isEmpty());
        QCOMPARE(rig.commands.fileBlockDidCancel(), true);
        QCOMPARE(rig.board.receivedCount(COMM_CRASH_DUMP), 2);
    }

    void dumpListAndErase()
    {
        BoardRig rig;
        QVERIFY(rig.start());
        rig.board.setHandler(COMM_CRASH_DUMP, [](const QByteArray &req) {
            if (req.at(1) == 3) {
                return Replies{Reply::chunked(QByteArray::fromHex("a1030000 04 02 00000100 733100 00000200 733200"), 5)};
            }
            return Replies{Reply::payload(QByteArray::fromHex("a102fffe"))};
        });

        int slotCount = 0;
        QList<int> sizes;
        QStringList shas;
        QCOMPARE(rig.commands.crashDumpBlockList(&slotCount, &sizes, &shas), 0);
        QCOMPARE(slotCount, 4);
        QCOMPARE(sizes, (QList<int>{256, 512}));
        QCOMPARE(shas, (QStringList{"s1", "s2"}));
        QCOMPARE(rig.commands.crashDumpBlockList(), 0);
        QCOMPARE(rig.commands.crashDumpBlockErase(), -2);
        QCOMPARE(rig.board.received(), (QList<QByteArray>{QByteArray::fromHex("a103"), QByteArray::fromHex("a103"),
                                                          QByteArray::fromHex("a102")}));
    }

    void reportAndCollectedList()
    {
        BoardRig rig;
        QVERIFY(rig.start());
        rig.board.setReplies(COMM_GET_CRASH_REPORT, {Reply::corrupted(reportHead()),
                                                     Reply::chunked(reportHead() + QByteArray::fromHex("01ab"), 6)});
        rig.board.setReply(COMM_CRASH_COLLECTED,
                           QByteArray::fromHex("a30001 07 00 0010 00000001 1122334455667788"));

        bool ok = false;
        const CRASH_REPORT report = rig.commands.crashReportBlocking(&ok);
        QVERIFY(ok);
        QCOMPARE(report.boots, 42u);
        QCOMPARE(report.build_id, QStringLiteral("ab"));

        ok = false;
        const auto entries = rig.commands.crashCollectedList(&ok);
        QVERIFY(ok);
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.at(0).can_id, 7);
        QCOMPARE(entries.at(0).sealed, false);
        QCOMPARE(entries.at(0).fingerprint, QStringLiteral("1122334455667788"));
        QCOMPARE(rig.board.received(), (QList<QByteArray>{QByteArray::fromHex("a2"), QByteArray::fromHex("a300")}));
    }

    void collectedRead_data()
    {
        QTest::addColumn<int>("len");
        QTest::addColumn<int>("chunkLen");
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("requests");

        QTest::newRow("one chunk") << 100 << 100 << 100 << true << 1;
        QTest::newRow("three chunks") << 100 << 40 << 100 << true << 3;
        QTest::newRow("more bytes than announced") << 100 << 120 << 120 << false << 1;
        QTest::newRow("length 0") << 0 << 10 << 10 << false << 64;
    }

    void collectedRead()
    {
        QFETCH(int, len);
        QFETCH(int, chunkLen);
        QFETCH(int, stored);
        QFETCH(bool, ok);
        QFETCH(int, requests);

        BoardRig rig;
        QVERIFY(rig.start());
        const QByteArray report = pattern(stored);
        rig.board.setHandler(COMM_CRASH_COLLECTED, [=](const QByteArray &req) {
            KByteArray vb(req);
            vb.popFrontUint16();
            const int index = vb.popFrontUint8();
            const quint32 offset = vb.popFrontUint32();
            // A reply for another index goes first and must be passed over.
            return Replies{Reply::payload(collectedChunkReply(0, index + 1, offset, 1, "x")),
                           Reply::payload(collectedChunkReply(0, index, offset, quint32(len),
                                                              offset < quint32(stored)
                                                                  ? report.mid(offset, chunkLen)
                                                                  : QByteArray(chunkLen, 'z')))};
        });

        bool gotOk = !ok;
        const QByteArray got = rig.commands.crashCollectedRead(4, &gotOk);
        QCOMPARE(gotOk, ok);
        QCOMPARE(rig.board.receivedCount(COMM_CRASH_COLLECTED), requests);
        QCOMPARE(rig.board.received().first(), QByteArray::fromHex("a30104000000000000"));
        if (requests < 64) {
            QCOMPARE(got, report);
        } else {
            QCOMPARE(got.size(), 64 * chunkLen);
        }
    }

    void collectedReadFailures_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("board error") << collectedChunkReply(3, 0, 0, 100, "abc");
        QTest::newRow("no data") << collectedChunkReply(0, 0, 0, 100, {});
    }

    void collectedReadFailures()
    {
        QFETCH(QByteArray, reply);
        BoardRig rig;
        QVERIFY(rig.start());
        rig.board.setReply(COMM_CRASH_COLLECTED, reply);
        bool ok = true;
        QVERIFY(rig.commands.crashCollectedRead(0, &ok).isEmpty());
        QCOMPARE(ok, false);
        QCOMPARE(rig.board.receivedCount(COMM_CRASH_COLLECTED), 1);
    }
};

QTEST_MAIN(TestCommandsCrash)
#include "tst_commands_crash.moc"
