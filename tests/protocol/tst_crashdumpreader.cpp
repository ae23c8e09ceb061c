/*
 * The helpers at the top build reply payloads byte by byte and take requests apart; the tests
 * install them as handlers on the fake board and then call the blocking methods of
 * CrashDumpReader. Such a call returns only when its transfer has ended, so the handlers run while
 * it waits, and all scripting must be in place beforehand. A dump is read as one info request
 * followed by chunk requests at growing offsets, a collected report by chunk requests alone.
 * Result variables start with values the call must overwrite, and request counts show that nothing
 * was sent again.
 */
#include "boardfiletransfer.h"
#include "boardrig.h"
#include "commands.h"
#include "commandwaits.h"
#include "crashdumpreader.h"

#include <QtTest/QtTest>

#include <functional>

using Reply = FakeBoard::Reply;
using Replies = QList<Reply>;

// Answers subcommand 0: a signed 16-bit result, the dump's total size and a zero-terminated build
// hash. The size decides whether, and for how long, chunks are asked for.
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

// Answers subcommand 1. The size is that of the whole dump, not of this chunk; the chunk's own
// length follows from where the message ends. The repeated offset lets the reader tell a late
// reply from the one it waits for.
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

// Unlike a dump chunk, this one also repeats the index of the report, so a reply must match on
// index as well as offset. Here len is the announced length of the whole report.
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
    // The fields must keep this order, as the parser reads them by position; the second 32-bit
    // value, 42, is what the test finds in boots. The build id that follows the head is added by
    // the test.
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
        // The bytes run 1, 14, 27 and so on, and repeat only after 256 since 13 is odd. The chunk
        // offsets used here are no multiples of 256, so a chunk put in the wrong place changes the
        // result.
        d.append(char(i * 13 + 1));
    }
    return d;
}

// What the board sees in a dump chunk request: offset, len and slot index.
static QList<quint32> chunkRequest(const QByteArray &payload)
{
    // The fields have to be popped in the order they were sent: id and subcommand are dropped,
    // then come a 32-bit offset, a 16-bit length and the slot byte.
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
    // The dump is captured by value because the handler outlives this call. For 1000 bytes in
    // steps of 300 the last chunk, from offset 900, is the 100 bytes that are left, as mid stops
    // at the end.
    return [dump, chunkLen](const QByteArray &req) {
        const quint32 offset = chunkRequest(req).at(0);
        return Replies{Reply::payload(dumpChunkReply(0, offset, quint32(dump.size()), dump.mid(offset, chunkLen)))};
    };
}

// Blocking reads of crash dumps, the crash report and collected reports
// against the scripted board.
class TestCrashDumpReader : public QObject
{
    Q_OBJECT

private slots:
    // The chunks come in pieces behind a corrupt frame; progress is reported
    // after every chunk, the last one included.
    void dumpRead()
    {
        BoardRig rig;
        QVERIFY(rig.start());
        const QByteArray dump = pattern(1000);
        const auto serve = dumpServer(dump, 300);
        rig.board.setHandler(COMM_CRASH_DUMP, [serve](const QByteArray &req) {
            // Byte 1 is the subcommand, 0 for info. The damaged frame announces 5 bytes and
            // another hash, so using it would show in both the dump and the sha; the good frame
            // behind it must still be found.
            if (req.at(1) == 0) {
                return Replies{Reply::corrupted(dumpInfoReply(0, 5, "bad")),
                               Reply::payload(dumpInfoReply(0, 1000, "0123abcd"))};
            }
            Replies r = serve(req);
            // Delivers the frame in pieces of 70 bytes, so the receiver has to join several
            // arrivals before a chunk is complete.
            r.first().chunkSize = 70;
            return r;
        });
        QSignalSpy progress(&rig.commands, &Commands::fileProgress);

        int res = 99;
        QString sha = "old";
        QCOMPARE(rig.commands.crashDumpReader()->readDump(&res, &sha, 2), dump);
        QCOMPARE(res, 0);
        QCOMPARE(sha, QStringLiteral("0123abcd"));
        QCOMPARE(rig.commands.waits()->lastTimedOut(), false);

        const QList<QByteArray> asked = rig.board.received(COMM_CRASH_DUMP);
        // The info request is id a1, subcommand 00 and slot 02. The chunk requests carry length 0,
        // so the board picks the chunk size and the next offset follows from the bytes received:
        // 0, 300, 600, 900.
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

        // A size of 0 with result 0 is a valid end: an empty dump, no chunk request and no
        // warning. A failed info stops just as early although it names 100 bytes, so the result
        // counts before the size.
        QTest::newRow("empty slot") << Replies{} << dumpInfoReply(0, 0, "") << 0 << QString() << 0;
        QTest::newRow("board error on info") << Replies{} << dumpInfoReply(-3, 100, "") << -3 << QString() << 0;
        QTest::newRow("board error on a chunk, no re-send")
            << Replies{Reply::payload(dumpChunkReply(5, 0, 100, {}))} << dumpInfoReply(0, 100, "") << 5
            << "crash dump: stalled at offset 0 of 100 res 5" << 1;
        // The board reports success but sends nothing, so the offset could not advance. The reader
        // ends with -1 in place of the board's 0, which lets the caller tell this from an empty
        // slot.
        QTest::newRow("chunk without data")
            << Replies{Reply::payload(dumpChunkReply(0, 0, 100, {}))} << dumpInfoReply(0, 100, "") << -1
            << "crash dump: stalled at offset 0 of 100 res -1" << 1;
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
        QVERIFY(rig.commands.crashDumpReader()->readDump(&res).isEmpty());
        QCOMPARE(res, expectedRes);
        // The 1 is the info request, which goes out in each row.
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
                // The first chunk comes again ahead of the one asked for. It has to be skipped
                // with a warning and the wait go on, without a new request: one info and two chunk
                // requests make the 3 below.
                r.prepend(Reply::payload(dumpChunkReply(0, 0, 200, dump.left(100))));
            }
            return r;
        });
        QTest::ignoreMessage(QtWarningMsg, "crash dump: chunk for offset 0 while waiting for 100");

        QCOMPARE(rig.commands.crashDumpReader()->readDump(), dump);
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
            // Cancels from inside the handler, while readDump is waiting for this very chunk. The
            // chunk is still delivered, but the dump comes back empty and no request for offset
            // 100 follows, so the count ends at 2.
            commands->fileTransfer()->cancel();
            return serve(req);
        });
        QVERIFY(rig.commands.crashDumpReader()->readDump().isEmpty());
        QCOMPARE(rig.commands.fileTransfer()->didCancel(), true);
        QCOMPARE(rig.board.receivedCount(COMM_CRASH_DUMP), 2);
    }

    void dumpListAndErase()
    {
        BoardRig rig;
        QVERIFY(rig.start());
        rig.board.setHandler(COMM_CRASH_DUMP, [](const QByteArray &req) {
            if (req.at(1) == 3) {
                // Read in order: a1 03, result 0000, 4 slots, 2 entries, then for each a 32-bit
                // size and a zero-terminated string: 100 hex = 256 with s1, 200 hex = 512 with s2.
                // QByteArray::fromHex skips the blanks.
                return Replies{
                    Reply::chunked(QByteArray::fromHex("a1030000 04 02 00000100 733100 00000200 733200"), 5)};
            }
            return Replies{Reply::payload(QByteArray::fromHex("a102fffe"))};
        });

        int slotCount = 0;
        QList<int> sizes;
        QStringList shas;
        QCOMPARE(rig.commands.crashDumpReader()->listDumps(&slotCount, &sizes, &shas), 0);
        QCOMPARE(slotCount, 4);
        QCOMPARE(sizes, (QList<int>{256, 512}));
        QCOMPARE(shas, (QStringList{"s1", "s2"}));
        // The output pointers are optional; without them the same request is sent and just the
        // result comes back. The erase reply holds fffe, which read as a signed 16-bit number is
        // -2.
        QCOMPARE(rig.commands.crashDumpReader()->listDumps(), 0);
        QCOMPARE(rig.commands.crashDumpReader()->eraseDumps(), -2);
        QCOMPARE(
            rig.board.received(),
            (QList<QByteArray>{QByteArray::fromHex("a103"), QByteArray::fromHex("a103"), QByteArray::fromHex("a102")}));
    }

    void reportAndCollectedList()
    {
        BoardRig rig;
        QVERIFY(rig.start());
        // The damaged copy stops before the build id, and the intact one adds 01 ab: one byte,
        // shown as the hex text ab. It arrives in pieces of 6 bytes.
        rig.board.setReplies(
            COMM_GET_CRASH_REPORT,
            {Reply::corrupted(reportHead()), Reply::chunked(reportHead() + QByteArray::fromHex("01ab"), 6)});
        // In this entry 07 is the can_id, the 00 behind it the sealed flag, and the last eight
        // bytes become the fingerprint as hex text.
        rig.board.setReply(COMM_CRASH_COLLECTED, QByteArray::fromHex("a30001 07 00 0010 00000001 1122334455667788"));

        bool ok = false;
        const CRASH_REPORT report = rig.commands.crashDumpReader()->report(&ok);
        QVERIFY(ok);
        QCOMPARE(report.boots, 42u);
        QCOMPARE(report.build_id, QStringLiteral("ab"));

        ok = false;
        const auto entries = rig.commands.crashDumpReader()->collectedList(&ok);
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

        // The third row sends 120 bytes where 100 were announced: reading stops, the bytes are
        // returned, but ok is false. With length 0 there is no end to reach, so the reader gives
        // up after 64 requests.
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
            // Drops id and subcommand in one step, which leaves the index and the offset to be
            // read.
            vb.popFrontUint16();
            const int index = vb.popFrontUint8();
            const quint32 offset = vb.popFrontUint32();
            // A reply for another index goes first and must be passed over.
            return Replies{Reply::payload(collectedChunkReply(0, index + 1, offset, 1, "x")),
                           Reply::payload(collectedChunkReply(0, index, offset, quint32(len),
                                                              offset < quint32(stored) ? report.mid(offset, chunkLen)
                                                                                       : QByteArray(chunkLen, 'z')))};
        });

        // Starts as the opposite of what is expected, so a call that left it untouched would fail.
        bool gotOk = !ok;
        const QByteArray got = rig.commands.crashDumpReader()->collectedRead(4, &gotOk);
        QCOMPARE(gotOk, ok);
        QCOMPARE(rig.board.receivedCount(COMM_CRASH_COLLECTED), requests);
        QCOMPARE(rig.board.received().first(), QByteArray::fromHex("a30104000000000000"));
        if (requests < 64) {
            QCOMPARE(got, report);
        } else {
            // 64 chunks of 10 bytes give 640; only the first 10 are from the report, so the size
            // is compared instead of the content.
            QCOMPARE(got.size(), 64 * chunkLen);
        }
    }

    void collectedReadFailures_data()
    {
        QTest::addColumn<QByteArray>("reply");
        // The error reply does carry data, and the empty result shows that these bytes are thrown
        // away. In both rows a single request means the reader does not try again.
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
        QVERIFY(rig.commands.crashDumpReader()->collectedRead(0, &ok).isEmpty());
        QCOMPARE(ok, false);
        QCOMPARE(rig.board.receivedCount(COMM_CRASH_COLLECTED), 1);
    }
};

QTEST_MAIN(TestCrashDumpReader)
#include "tst_crashdumpreader.moc"
