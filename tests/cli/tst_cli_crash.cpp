/*
 * Runs the crash jobs of the built program against a FakeBoard whose replies are scripted per
 * command, then checks exit codes, printed text and saved files. The first step has the program
 * print its public owner key, and seal() encrypts test reports to that key, so a later run in the
 * same environment can open them. Two static helpers install handlers that play the board's side
 * of the collected-report and core-dump protocols. Much of the checking concerns text from the
 * board, which must not reach the terminal or a file name unfiltered.
 */
#include "clicrash.h"
#include "commands.h"
#include "fakeboard.h"
#include "fakeflash.h"
#include "kbytearray.h"
#include "toolrun.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

// The crash jobs of the built program against a scripted board on loopback
// TCP: collected reports written and opened with the owner key, the crash
// report, and the core-dump listing, saving and decoding.
class TestCliCrash : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mDir;
    // Shared by the runs so that they find the same owner key and the same index of ELF files.
    QProcessEnvironment mEnv;
    // Filled in by initTestCase and needed by seal().
    QString mPublicKey;

    QString path(const QString &name) const { return mDir.filePath(name); }

    // Encrypts a body to the owner key with an outside Python script, so the program has to open
    // something it did not seal itself. The body travels as hex because raw bytes such as zero
    // cannot be passed in a command-line argument. The result is read back from a file and is
    // empty if that file cannot be opened.
    QByteArray seal(const QByteArray &body)
    {
        const QString out = path(QStringLiteral("seal.tmp"));
        QProcess p;
        p.start(QStringLiteral("python3"),
                {QStringLiteral(FW_SEALER_PATH), out, QString::fromLatin1(body.toHex()), mPublicKey});
        p.waitForFinished(30000);
        QFile f(out);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // A missing file reads as empty, so compare against content that is not empty to prove that a
    // file was written.
    static QByteArray readFile(const QString &p)
    {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Puts the address of this board in front of the job's own arguments. It uses mEnv unchanged,
    // so a test that needs another environment calls toolrun::run itself.
    toolrun::Result runJob(FakeBoard &board, const QStringList &args)
    {
        return toolrun::run(
            mEnv, QStringList{QStringLiteral("--kelbTcp"), QStringLiteral("127.0.0.1:%1").arg(board.port())} + args);
    }

    // Collected reports: list and chunked reads, all in one chunk each.
    static void scriptCollected(FakeBoard &board, const QList<QByteArray> &fingerprints, const QList<int> &canIds,
                                const QList<QByteArray> &reports)
    {
        // The lists are captured by value because the handler is called after this function has
        // returned.
        board.setHandler(COMM_CRASH_COLLECTED, [=](const QByteArray &req) {
            KByteArray vb;
            vb.appendUint8(COMM_CRASH_COLLECTED);
            // Second byte 0 asks for the list: a count, then for each report its CAN id, a flag, a
            // 16-bit size, the collection time in seconds and the raw fingerprint. The flag is 1
            // for the first report only, so callers must put the sealed one first. Times are 1000,
            // 1001 and so on.
            if (req.size() >= 2 && req.at(1) == 0) {
                vb.appendUint8(0);
                vb.appendUint8(quint8(reports.size()));
                for (int i = 0; i < reports.size(); i++) {
                    vb.appendUint8(quint8(canIds.at(i)));
                    vb.appendUint8(i == 0 ? 1 : 0);
                    vb.appendUint16(quint16(reports.at(i).size()));
                    vb.appendUint32(1000 + i);
                    vb.append(fingerprints.at(i));
                }
            } else {
                // Other requests read one report, with its index in the third byte. The reply
                // starts at offset 0 and gives the full size as the total, so a single chunk
                // completes the read whatever was asked for.
                const int index = quint8(req.at(2));
                vb.appendUint8(1);
                vb.appendInt16(0);
                vb.appendUint8(quint8(index));
                vb.appendUint32(0);
                vb.appendUint32(quint32(reports.at(index).size()));
                vb.append(reports.at(index));
            }
            return QList<FakeBoard::Reply>{FakeBoard::Reply::payload(vb)};
        });
    }

    // Core dumps: live dump with hash liveHash, one older dump.
    static void scriptDumps(FakeBoard &board, const QByteArray &live, const QString &liveHash, const QByteArray &older,
                            const QString &olderHash)
    {
        // Captured by value, so a test can call scriptDumps again to replace the handler without
        // keeping the old dumps alive.
        board.setHandler(COMM_CRASH_DUMP, [=](const QByteArray &req) {
            KByteArray vb;
            vb.appendUint8(COMM_CRASH_DUMP);
            const int sub = quint8(req.at(1));
            // Drops the command and the sub-command, leaving the arguments to be popped in order.
            KByteArray r(req.mid(2));
            // Describes the ring: 4 slots, 1 of them used, followed by the size and build hash of
            // that older dump.
            if (sub == 3) {
                vb.appendUint8(3);
                vb.appendInt16(0);
                vb.appendUint8(4);
                vb.appendUint8(1);
                vb.appendInt32(int(older.size()));
                vb.appendString(olderHash);
            } else if (sub == 0) {
                // Gives size and hash for one dump; index 0 is the live one and anything else the
                // older one. The older dump's hash here differs from the one in the ring reply, so
                // a file named crash_1_from-read.bin would show that the name came from the wrong
                // place.
                const int index = quint8(req.at(2));
                const QByteArray &dump = index == 0 ? live : older;
                vb.appendUint8(0);
                vb.appendInt16(0);
                vb.appendUint32(quint32(dump.size()));
                vb.appendUint32(0);
                vb.appendString(index == 0 ? liveHash : QStringLiteral("from-read"));
            } else if (sub == 1) {
                // The arguments are offset, length and index, and each pop moves to the next, so
                // the length has to be taken off even though it is not used.
                const quint32 offset = r.popFrontUint32();
                r.popFrontUint16();
                const int index = r.popFrontUint8();
                const QByteArray &dump = index == 0 ? live : older;
                vb.appendUint8(1);
                vb.appendInt16(0);
                vb.appendUint32(offset);
                vb.appendUint32(quint32(dump.size()));
                // Sends everything from the offset to the end, so a read from 0 gets the whole
                // dump at once.
                vb.append(dump.mid(int(offset)));
            } else {
                // Any other sub-command is acknowledged with status 0; the erase job relies on
                // this. The dumps stay available afterwards.
                vb.appendUint8(2);
                vb.appendInt16(0);
            }
            return QList<FakeBoard::Reply>{FakeBoard::Reply::payload(vb)};
        });
    }

private slots:
    void initTestCase()
    {
        mEnv = toolrun::environment(mDir);
        // Creates the key on the program's side as well: collectedReports can open its report
        // because that run uses the same mEnv.
        const toolrun::Result key = toolrun::run(mEnv, {QStringLiteral("--crashOwnerKey")});
        QCOMPARE(key.code, 0);
        mPublicKey = key.out.trimmed();
        QCOMPARE(mPublicKey.size(), 130);
    }

    // A name is kept whole or replaced whole. One character outside letters, digits, underscore
    // and hyphen turns it into "unknown", so a/b does not become ab.
    void namePartsFromTheBoard_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("used");
        QTest::newRow("hex") << "0a1b2c3d"
                             << "0a1b2c3d";
        QTest::newRow("word characters") << "abc_DEF-9"
                                         << "abc_DEF-9";
        QTest::newRow("empty") << ""
                               << "unknown";
        QTest::newRow("parent") << ".."
                                << "unknown";
        QTest::newRow("separator") << "a/b"
                                   << "unknown";
        QTest::newRow("space") << "a b"
                               << "unknown";
    }

    void namePartsFromTheBoard()
    {
        QFETCH(QString, given);
        // QTEST fetches the "used" column by name, which is why no QFETCH is needed for it.
        QTEST(CliCrash::safeNamePart(given), "used");
    }

    void collectedReports()
    {
        FakeBoard board;
        QVERIFY(board.listen());
        FakeFlash flash(&board);
        // Two bytes that are not text plus 40 letters make 42, the number the program must report
        // after opening.
        const QByteArray body = QByteArray::fromHex("b007") + QByteArray(40, 'r');
        const QByteArray sealed = seal(body);
        // Stops here if the sealer did not run, since seal() then returns nothing and the later
        // checks would mislead.
        QVERIFY(sealed.size() > 100);
        scriptCollected(board, {QByteArray::fromHex("0102030405060708"), QByteArray::fromHex("a1a2a3a4a5a6a7a8")},
                        {5, 7}, {sealed, QByteArray("in clear")});

        // Neither level of this folder exists, so the job has to create both.
        const QString dir = path(QStringLiteral("reports/nested"));
        const toolrun::Result r = runJob(board, {QStringLiteral("--saveSealedReports"), dir});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.err.contains(QStringLiteral("[0] CAN 5, %1 bytes sealed, collected at 1000 s, fingerprint "
                                               "0102030405060708")
                                    .arg(sealed.size())),
                 qPrintable(r.err));
        QVERIFY(r.err.contains(QStringLiteral("[1] CAN 7, 8 bytes IN CLEAR, collected at 1001 s")));
        QCOMPARE(readFile(dir + QStringLiteral("/crash_can5_0102030405060708.sealed")), sealed);
        // A report in clear is saved too, unchanged and with the same file ending.
        QCOMPARE(readFile(dir + QStringLiteral("/crash_can7_a1a2a3a4a5a6a7a8.sealed")), QByteArray("in clear"));
        QVERIFY(r.err.contains(QStringLiteral("  opened %1 bytes with the owner key").arg(body.size())));
        // The second report is 8 bytes and cannot be opened, but the file is already saved, so the
        // run still counts as a success.
        QVERIFY(r.err.contains(QStringLiteral("  still sealed: Too short to be a sealed report")));
        QVERIFY(r.out.isEmpty());
    }

    void crashReport()
    {
        FakeBoard board;
        QVERIFY(board.listen());
        FakeFlash flash(&board);
        KByteArray vb;
        vb.appendUint8(COMM_GET_CRASH_REPORT);
        // The second to fourth words are printed as boots 12, reset flags 0x1c and streak 3.
        for (quint32 v : {1u, 12u, 0x1Cu, 3u}) {
            vb.appendUint32(v);
        }
        vb.appendUint8(1);
        // Boot number of the crash, number of supply dips and the uptime of the last one, in that
        // order.
        for (quint32 v : {11u, 2u, 77u}) {
            vb.appendUint32(v);
        }
        // Board text with an escape sequence in it is printed as text.
        vb.appendString(QStringLiteral("ass\x1b[31mert"));
        vb.appendUint8(0);
        // Each register word carries its own position, so a mix-up shows in the output: r12 is
        // word 4 and prints 0xa4, lr is word 5, pc word 6 and bfar word 11.
        for (quint32 w = 0; w < 14; w++) {
            vb.appendUint32(0xA0 + w);
        }
        board.setReply(COMM_GET_CRASH_REPORT, vb);
        const toolrun::Result r = runJob(board, {QStringLiteral("--crashReport")});
        QCOMPARE(r.code, 0);
        const QStringList expected{
            QStringLiteral("boots since wiped : 12"),
            QStringLiteral("reset flags       : 0x0000001c"),
            QStringLiteral("crash streak      : 3"),
            QStringLiteral("supply dips       : 2 (last at 77 s uptime)"),
            QStringLiteral("crashed on boot   : 11"),
            QStringLiteral("halt reason       : ass?[31mert"),
            QStringLiteral("pc 0x000000a6  lr 0x000000a5  psr 0x000000a7"),
            QStringLiteral("cfsr 0x000000a8 hfsr 0x000000a9 mmfar 0x000000aa bfar 0x000000ab"),
            QStringLiteral("r0 0x000000a0 r1 0x000000a1 r2 0x000000a2 r3 0x000000a3 r12 0x000000a4"),
            QStringLiteral("Resolve pc and lr with addr2line against the matching firmware .elf.")};
        // Each search starts where the last line was found, so the lines must appear in this
        // order, with other text allowed between them.
        int at = 0;
        for (const QString &line : expected) {
            const int found = int(r.err.indexOf(line, at));
            QVERIFY2(found >= 0, qPrintable(line + QStringLiteral("\n") + r.err));
            at = found;
        }
        // The reply ends after the registers and holds no build id, so that line must be left out,
        // not printed blank.
        QVERIFY(!r.err.contains(QStringLiteral("build id")));

        // The same board now ignores the request, and the job must give up with a code of its own.
        board.setSilent(COMM_GET_CRASH_REPORT);
        QCOMPARE(runJob(board, {QStringLiteral("--crashReport")}).code, -56);
    }

    void dumps()
    {
        FakeBoard board;
        QVERIFY(board.listen());
        FakeFlash flash(&board);
        const QByteArray live(3000, 'L');
        const QByteArray older("older dump");
        // The live dump has no build hash and the older one has a hash that climbs out of the
        // folder and clears the screen.
        scriptDumps(board, live, QString(), older, QStringLiteral("../escape\x1b[2J"));

        const QString dir = path(QStringLiteral("dumps"));
        toolrun::Result r = runJob(board, {QStringLiteral("--saveCrashDumpAll"), dir});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.err.contains(QStringLiteral("ring: 1 of 4 slots used")), qPrintable(r.err));
        QVERIFY(r.err.contains(QStringLiteral("  [0] live: 3000 bytes, build ")));
        // On screen only the escape character is replaced, while the file name below drops the
        // whole hash for "unknown".
        QVERIFY(r.err.contains(QStringLiteral("  [1] 10 bytes, build ../escape?[2J\n")));
        QVERIFY(!r.err.contains(QLatin1Char('\x1b')));
        QCOMPARE(readFile(dir + QStringLiteral("/crash_0_unknown.bin")), live);
        QCOMPARE(readFile(dir + QStringLiteral("/crash_1_unknown.bin")), older);
        QCOMPARE(QDir(dir).entryList(QDir::Files).size(), 2);
        QVERIFY(!QFile::exists(path(QStringLiteral("escape"))));

        // An indexed build: the decoder found on PATH gets the dump and the ELF.
        const QString elf = path(QStringLiteral("fw.elf"));
        // The indexer needs a real ELF file with a build id, and the system's own small program
        // serves as one.
        QVERIFY(QFile::copy(QStringLiteral("/bin/true"), elf));
        r = toolrun::run(mEnv, {QStringLiteral("--indexCrashElf"), elf});
        QCOMPARE(r.code, 0);
        // The indexer prints the id after " as "; its first 16 characters are used as the hash.
        const QString buildId = r.err.section(QStringLiteral(" as "), 1).left(16);
        QCOMPARE(buildId.size(), 16);
        // The live dump now carries the id of the indexed file, which lets the program find the
        // ELF that belongs to it.
        scriptDumps(board, live, buildId, older, QString());

        const QString bin = path(QStringLiteral("bin"));
        QDir().mkpath(bin);
        const QString argsFile = path(QStringLiteral("decoder-args.txt"));
        QFile script(bin + QStringLiteral("/esp-coredump"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '%1'\necho decoded-output\n")
                         .arg(argsFile)
                         .toUtf8());
        script.close();
        // Without the execute permission the script would not be run from PATH.
        QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));

        QProcessEnvironment env = mEnv;
        // Goes in front of the existing PATH, so it wins over a decoder installed on the machine
        // while sh is still found.
        env.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        const QString dumpFile = path(QStringLiteral("live.bin"));
        r = toolrun::run(env,
                         {QStringLiteral("--kelbTcp"), QStringLiteral("127.0.0.1:%1").arg(board.port()),
                          QStringLiteral("--saveCrashDump"), dumpFile, QStringLiteral("--eraseCrashDump")});
        QCOMPARE(r.code, 0);
        QCOMPARE(readFile(dumpFile), live);
        // The decoder's output is passed through to standard output and nothing else is mixed in;
        // the program's own messages go to standard error.
        QCOMPARE(r.out, QStringLiteral("decoded-output\n"));
        QCOMPARE(QString::fromUtf8(readFile(argsFile)).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 (QStringList{QStringLiteral("info_corefile"), QStringLiteral("--core-format"), QStringLiteral("raw"),
                              QStringLiteral("--core"), dumpFile, elf}));
        QVERIFY(r.err.contains(QStringLiteral("Erased the stored crash dump.")));
        QCOMPARE(board.receivedCount(COMM_CRASH_DUMP) > 0, true);
    }
};

QTEST_GUILESS_MAIN(TestCliCrash)
#include "tst_cli_crash.moc"
