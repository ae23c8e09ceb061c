#include "boardfiletransfer.h"
#include "boardrig.h"
#include "commands.h"
#include "commandtable.h"
#include "commandwaits.h"

#include <QtTest/QtTest>

#include <functional>

using Reply = FakeBoard::Reply;
using Replies = QList<Reply>;

static QByteArray readReply(qint32 offset, qint32 size, const QByteArray &data)
{
    KByteArray vb;
    vb.appendUint8(COMM_FILE_READ);
    vb.appendInt32(offset);
    vb.appendInt32(size);
    vb.append(data);
    return vb;
}

static QByteArray writeReply(qint32 offset, bool ok)
{
    KByteArray vb;
    vb.appendUint8(COMM_FILE_WRITE);
    vb.appendInt32(offset);
    vb.appendUint8(ok);
    return vb;
}

// The fields of a request as the board sees them.
struct FileRequest
{
    QString path;
    QString from;
    qint32 offset = 0;
    qint32 size = 0;
    QByteArray data;

    explicit FileRequest(const QByteArray &payload)
    {
        KByteArray vb(payload);
        const int id = vb.popFrontUint8();
        path = vb.popFrontString();
        if (id == COMM_FILE_LIST) {
            from = vb.popFrontString();
        } else if (id == COMM_FILE_READ) {
            offset = vb.popFrontInt32();
        } else if (id == COMM_FILE_WRITE) {
            offset = vb.popFrontInt32();
            size = vb.popFrontInt32();
            data = vb;
        }
    }
};

static QByteArray pattern(int len)
{
    QByteArray d;
    for (int i = 0; i < len; i++) {
        d.append(char(i * 7 + 3));
    }
    return d;
}

// Serves reads of one file in chunks of at most chunkLen bytes.
static FakeBoard::Handler fileServer(const QByteArray &file, int chunkLen)
{
    return [file, chunkLen](const QByteArray &req) {
        const FileRequest r(req);
        return Replies{Reply::payload(readReply(r.offset, qint32(file.size()), file.mid(r.offset, chunkLen)))};
    };
}

// Whole board-file operations against the scripted board: paging, chunks,
// re-sends, progress, cancel and the stops on replies that do not move on.
class TestBoardFileTransfer : public QObject
{
    Q_OBJECT

private slots:
    void listEmptyDirectory()
    {
        BoardRig rig;
        QVERIFY(rig.start());
        rig.board.setReply(COMM_FILE_LIST, CommandTable::fileListPage(false, {}));
        QTest::failOnWarning(QRegularExpression(".*"));

        QVERIFY(rig.commands.fileTransfer()->list("/").isEmpty());
        QCOMPARE(rig.board.receivedCount(COMM_FILE_LIST), 1);
        QCOMPARE(rig.commands.waits()->lastTimedOut(), false);
    }

    // The second page is asked for from the last name received, comes in
    // pieces behind a corrupt frame, and the result is sorted by lower-case name.
    void listTwoPages()
    {
        BoardRig rig;
        QVERIFY(rig.start());
        rig.board.setHandler(COMM_FILE_LIST, [](const QByteArray &req) {
            const FileRequest r(req);
            if (r.from.isEmpty()) {
                return Replies{Reply::payload(CommandTable::fileListPage(
                    true, {CommandTable::fileEntry("b"), CommandTable::fileEntry("A", 5, true)}))};
            }
            return Replies{Reply::corrupted(CommandTable::fileListPage(false, {CommandTable::fileEntry("zzz")})),
                           Reply::chunked(CommandTable::fileListPage(false, {CommandTable::fileEntry("c", 7)}), 4)};
        });

        const QVariantList list = rig.commands.fileTransfer()->list("/logs");
        QStringList names;
        for (const QVariant &v : list) {
            names.append(v.value<FILE_LIST_ENTRY>().name);
        }
        QCOMPARE(names, (QStringList{"A", "b", "c"}));
        QCOMPARE(list.at(0).value<FILE_LIST_ENTRY>().isDir, true);
        QCOMPARE(list.at(2).value<FILE_LIST_ENTRY>().size, 7);

        const QList<QByteArray> asked = rig.board.received(COMM_FILE_LIST);
        QCOMPARE(asked.size(), 2);
        QCOMPARE(FileRequest(asked.at(0)).from, QString());
        QCOMPARE(FileRequest(asked.at(1)).from, QStringLiteral("A"));
        QCOMPARE(FileRequest(asked.at(1)).path, QStringLiteral("/logs"));
    }

    // A board that says "more" without moving the listing on would be asked
    // the same question for ever.
    void listThatDoesNotAdvanceStops_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<int>("expected");
        QTest::newRow("empty page") << CommandTable::fileListPage(true, {}) << 0;
        QTest::newRow("same page") << CommandTable::fileListPage(true, {CommandTable::fileEntry("a")}) << 2;
    }

    void listThatDoesNotAdvanceStops()
    {
        QFETCH(QByteArray, page);
        QFETCH(int, expected);

        BoardRig rig;
        QVERIFY(rig.start());
        rig.board.setHandler(COMM_FILE_LIST, [page](const QByteArray &req) {
            // The first page is answered normally; later pages repeat the last one.
            return FileRequest(req).from.isEmpty() && page.size() > 2
                ? Replies{Reply::payload(CommandTable::fileListPage(true, {CommandTable::fileEntry("a")}))}
                : Replies{Reply::payload(page)};
        });
        QTest::ignoreMessage(QtWarningMsg, "Could not list files");
        QCOMPARE(rig.commands.fileTransfer()->list("/").size(), expected);
        QVERIFY(rig.board.receivedCount(COMM_FILE_LIST) <= 2);
    }

    void readInChunks()
    {
        BoardRig rig;
        QVERIFY(rig.start());
        const QByteArray file = pattern(1000);
        const auto serve = fileServer(file, 300);
        int requests = 0;
        // One chunk comes in pieces, behind a corrupt copy of itself.
        rig.board.setHandler(COMM_FILE_READ, [serve, &requests](const QByteArray &req) {
            Replies replies = serve(req);
            if (++requests == 2) {
                const QByteArray p = replies.first().bytes;
                replies = {Reply::corrupted(p), Reply::chunked(p, 64, 5)};
            }
            return replies;
        });
        QSignalSpy progress(&rig.commands, &Commands::fileProgress);

        QCOMPARE(rig.commands.fileTransfer()->read("/f"), file);
        QList<qint32> offsets;
        for (const QByteArray &r : rig.board.received(COMM_FILE_READ)) {
            offsets.append(FileRequest(r).offset);
        }
        QCOMPARE(offsets, (QList<qint32>{0, 300, 600, 900}));
        QCOMPARE(progress.size(), 3);
        QCOMPARE(progress.at(0).at(0).toInt(), 300);
        QCOMPARE(progress.at(2).at(0).toInt(), 900);
        QCOMPARE(progress.at(2).at(1).toInt(), 1000);
        QCOMPARE(progress.at(2).at(2).toDouble(), 90.0);
        QCOMPARE(rig.commands.fileTransfer()->percentage(), 90.0);
        QVERIFY(rig.commands.fileTransfer()->speed() >= 0.0);
        QCOMPARE(rig.commands.fileTransfer()->didCancel(), false);
    }

    void readFailures_data()
    {
        QTest::addColumn<Replies>("replies");
        QTest::addColumn<QStringList>("warnings");
        QTest::addColumn<int>("requests");

        QTest::newRow("empty file") << Replies{Reply::payload(readReply(0, 0, {}))} << QStringList() << 1;
        QTest::newRow("refused") << Replies{Reply::payload(readReply(0, -1, {}))} << QStringList{"Could not read file"}
                                 << 1;
        QTest::newRow("wrong offset, no re-send") << Replies{Reply::payload(readReply(5, 10, "abc"))}
                                                  << QStringList{"Wrong offset", "Could not read file"} << 1;
        // A board that keeps answering without data would be asked for ever.
        QTest::newRow("no data") << Replies{Reply::payload(readReply(0, 10, {}))} << QStringList{"Could not read file"}
                                 << 2;
    }

    void readFailures()
    {
        QFETCH(Replies, replies);
        QFETCH(QStringList, warnings);
        QFETCH(int, requests);

        BoardRig rig;
        QVERIFY(rig.start());
        rig.board.setReplies(COMM_FILE_READ, replies);
        QSignalSpy progress(&rig.commands, &Commands::fileProgress);
        for (const QString &w : warnings) {
            QTest::ignoreMessage(QtWarningMsg, qPrintable(w));
        }
        if (warnings.isEmpty()) {
            QTest::failOnWarning(QRegularExpression(".*"));
        }

        QVERIFY(rig.commands.fileTransfer()->read("/f").isEmpty());
        QCOMPARE(rig.board.receivedCount(COMM_FILE_READ), requests);
        QCOMPARE(rig.commands.waits()->lastTimedOut(), false);
        if (requests == 1) {
            QCOMPARE(progress.size(), 0);
        }
    }

    // Two copies of the last chunk in one read must not be appended twice.
    void duplicateReplyCountsOnce()
    {
        BoardRig rig;
        QVERIFY(rig.start());
        const QByteArray frame = FakeBoard::frame(readReply(0, 5, "hello"));
        rig.board.setReply(COMM_FILE_READ, Reply::rawBytes(frame + frame));
        QCOMPARE(rig.commands.fileTransfer()->read("/f"), QByteArray("hello"));
    }

    void cancelDuringRead()
    {
        BoardRig rig;
        QVERIFY(rig.start());
        const auto serve = fileServer(pattern(1000), 100);
        Commands *commands = &rig.commands;
        rig.board.setHandler(COMM_FILE_READ, [serve, commands](const QByteArray &req) {
            if (FileRequest(req).offset == 200) {
                // As a cancel button would, while the read waits.
                commands->fileTransfer()->cancel();
            }
            return serve(req);
        });
        QSignalSpy progress(&rig.commands, &Commands::fileProgress);

        QVERIFY(rig.commands.fileTransfer()->read("/f").isEmpty());
        QCOMPARE(rig.commands.fileTransfer()->didCancel(), true);
        QCOMPARE(rig.board.receivedCount(COMM_FILE_READ), 3);
        QCOMPARE(progress.last(), (QVariantList{0, 0, 0.0, 0.0}));
        QCOMPARE(rig.commands.fileTransfer()->percentage(), 0.0);

        // The next operation starts with the flag cleared.
        rig.board.setReply(COMM_FILE_MKDIR, QByteArray::fromHex("8f01"));
        QVERIFY(rig.commands.fileTransfer()->mkdir("/d"));
        QCOMPARE(rig.commands.fileTransfer()->didCancel(), false);
    }

    void writeInChunks()
    {
        BoardRig rig;
        QVERIFY(rig.start());
        QByteArray stored;
        rig.board.setHandler(COMM_FILE_WRITE, [&stored](const QByteArray &req) {
            const FileRequest r(req);
            stored.append(r.data);
            return Replies{Reply::chunked(writeReply(r.offset, true), 3)};
        });
        QSignalSpy progress(&rig.commands, &Commands::fileProgress);

        const QByteArray file = pattern(1000);
        QVERIFY(rig.commands.fileTransfer()->write("/f", file));
        QCOMPARE(stored, file);

        QList<QList<qint32>> asked;
        for (const QByteArray &req : rig.board.received(COMM_FILE_WRITE)) {
            const FileRequest r(req);
            asked.append({r.offset, qint32(r.data.size()), r.size});
        }
        QCOMPARE(asked, (QList<QList<qint32>>{{0, 384, 1000}, {384, 384, 1000}, {768, 232, 1000}}));
        QCOMPARE(progress.size(), 2);
        QCOMPARE(progress.at(0).mid(0, 2), (QVariantList{384, 1000}));
        QCOMPARE(progress.at(1).mid(0, 2), (QVariantList{768, 1000}));
    }

    void writeEmptyFile()
    {
        BoardRig rig;
        QVERIFY(rig.start());
        rig.board.setReply(COMM_FILE_WRITE, writeReply(0, true));
        QVERIFY(rig.commands.fileTransfer()->write("/empty", {}));
        QCOMPARE(rig.board.received(), QList<QByteArray>{QByteArray::fromHex("8e2f656d707479000000000000000000")});
    }

    void writeRefusedStopsAtOnce()
    {
        BoardRig rig;
        QVERIFY(rig.start());
        int n = 0;
        rig.board.setHandler(COMM_FILE_WRITE, [&n](const QByteArray &req) {
            return Replies{Reply::payload(writeReply(FileRequest(req).offset, ++n != 2))};
        });
        QVERIFY(!rig.commands.fileTransfer()->write("/f", pattern(1000)));
        QCOMPARE(rig.board.receivedCount(COMM_FILE_WRITE), 2);
        QCOMPARE(rig.commands.waits()->lastTimedOut(), false);
    }

    void mkdirAndRemove_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("ok") << true;
        QTest::newRow("refused") << false;
    }

    void mkdirAndRemove()
    {
        QFETCH(bool, ok);
        BoardRig rig;
        QVERIFY(rig.start());
        rig.board.setReply(COMM_FILE_MKDIR, QByteArray(1, char(COMM_FILE_MKDIR)) + char(ok));
        rig.board.setReply(COMM_FILE_REMOVE, QByteArray(1, char(COMM_FILE_REMOVE)) + char(ok));
        QCOMPARE(rig.commands.fileTransfer()->mkdir("/d"), ok);
        QCOMPARE(rig.commands.fileTransfer()->remove("/d"), ok);
        QCOMPARE(rig.board.received(),
                 (QList<QByteArray>{QByteArray::fromHex("8f2f6400"), QByteArray::fromHex("902f6400")}));
    }
};

QTEST_MAIN(TestBoardFileTransfer)
#include "tst_boardfiletransfer.moc"
