/*
 * Runs the built program as a child process and compares its exit code, output and files; the
 * record decoder alone is called directly. initTestCase points the child's home, configuration and
 * data folders into a temporary directory, where the owner key and the crash reports then collect
 * from test to test. Order matters: Qt Test runs the slots as declared, ownerKey fills mPublicKey,
 * and sealTo needs that key for the unseal tests. ownCrashesAndSelfTests counts reports exactly,
 * so no earlier test may crash the program.
 */
#include "crashrecord.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <csignal>
#include <sys/stat.h>

// The immediate crash tools of the built program: the owner key, opening
// sealed reports (sealed by an independent sealer), the tool's own fatal
// reports and self-tests, the ELF index; and the crash-record decoder.
class TestCrashTools : public QObject
{
    Q_OBJECT

private:
    // Removed with all its content when the test object is destroyed.
    QTemporaryDir mDir;
    // Handed to the program by run; the test's own environment and the sealer started by sealTo
    // are not changed by it.
    QProcessEnvironment mEnv;
    // Empty until ownerKey has run. unseal checks this first, so running unseal alone fails there.
    QString mPublicKey;

    // code folds three outcomes into one number: a normal exit gives -128 to 127, death by a
    // signal gives 1000 plus the signal number, and -1000 means that the run never finished.
    struct Run
    {
        int code = -1000;
        QString out;
        QString err;
    };

    // Starts the program directly or, with a prefix such as "umask 000;", through sh, so that the
    // prefix acts on the process that becomes the program.
    Run run(const QStringList &args, const QString &shellPrefix = QString())
    {
        QProcess p;
        p.setProcessEnvironment(mEnv);
        if (shellPrefix.isEmpty()) {
            p.start(QStringLiteral(FW_TOOL_PATH), args);
        } else {
            // exec replaces the shell with the program. Without it the shell could report a signal
            // as an ordinary exit code of 128 plus its number, and the crash tests would not see a
            // CrashExit.
            QString command
                = shellPrefix + QStringLiteral(" exec '") + QStringLiteral(FW_TOOL_PATH) + QLatin1Char('\'');
            // Arguments are put in single quotes without escaping, so they must not contain an
            // apostrophe.
            for (const QString &a : args) {
                command += QStringLiteral(" '") + a + QLatin1Char('\'');
            }
            p.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
        }
        Run r;
        // Also false when the program could not be started; that and a run of over 60 seconds both
        // leave code at -1000.
        if (!p.waitForFinished(60000)) {
            p.kill();
            return r;
        }
        // An exit status is one byte on Unix: -59 arrives as 197, and the cast through qint8 turns
        // it back, 197 - 256 = -59. After a crash exitCode holds the signal number, so SIGSEGV, 11
        // on Linux, becomes 1011.
        r.code = p.exitStatus() == QProcess::CrashExit ? 1000 + p.exitCode() : qint8(quint8(p.exitCode()));
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // XDG_DATA_HOME from initTestCase followed by the organization and application names; it must
    // change along with either of them.
    QString dataDir() const { return mDir.filePath(QStringLiteral("data/Fernwick/Fernwick Tool")); }

    // The body travels as hex because a command argument cannot carry zero bytes, and record30 has
    // many. Returns the path of the sealed file, or an empty string when the sealer exits with an
    // error.
    QString sealTo(const QString &name, const QByteArray &body)
    {
        const QString out = mDir.filePath(name);
        QProcess p;
        p.start(QStringLiteral("python3"),
                {QStringLiteral(FW_SEALER_PATH), out, QString::fromLatin1(body.toHex()), mPublicKey});
        p.waitForFinished(30000);
        return p.exitCode() == 0 ? out : QString();
    }

    // The file is flushed and closed when f goes out of scope, so the child started next sees all
    // bytes. A failed QVERIFY leaves only this helper; the caller goes on with the test already
    // marked as failed.
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // The shortest record that decodes to text. Numbers are big-endian, in this order: magic,
    // boots 5, flags 0x1c, streak 2, one byte for type 1, crashed boot 4, dips 3, last dip at 10
    // s. That makes 7 * 4 + 1 = 29 bytes.
    static QByteArray record30()
    {
        QByteArray r = QByteArray::fromHex("b0070102"
                                           "00000005"
                                           "0000001c"
                                           "00000002"
                                           "01"
                                           "00000004"
                                           "00000003"
                                           "0000000a");
        // Byte 30 ends an empty halt reason. recordDecoding_data inserts its text at index 29,
        // just in front of this zero.
        r.append('\0');
        return r;
    }

private slots:
    void initTestCase()
    {
        mEnv = QProcessEnvironment::systemEnvironment();
        mEnv.insert(QStringLiteral("XDG_CONFIG_HOME"), mDir.filePath(QStringLiteral("config")));
        mEnv.insert(QStringLiteral("XDG_DATA_HOME"), mDir.filePath(QStringLiteral("data")));
        mEnv.insert(QStringLiteral("HOME"), mDir.filePath(QStringLiteral("home")));
        mEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    void ownerKey()
    {
        // A umask of 000 takes no permission bits away, so the mode 0600 checked below has to be
        // set by the program itself.
        const Run first = run({QStringLiteral("--crashOwnerKey")}, QStringLiteral("umask 000;"));
        QCOMPARE(first.code, 0);
        const QString keyPath = dataDir() + QStringLiteral("/crash_owner.key");
        QVERIFY2(first.err.contains(QStringLiteral("Owner key kept in ") + keyPath), qPrintable(first.err));
        QVERIFY(first.err.contains(QStringLiteral("Give the device this, with: crash_owner add <key>")));
        // The key goes to standard output and the explanations to standard error, so the trimmed
        // output is the bare key.
        mPublicKey = first.out.trimmed();
        QCOMPARE(mPublicKey.size(), 130);
        struct stat st
        {
        };
        QCOMPARE(::stat(QFile::encodeName(keyPath).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));

        // A second run must find the stored key and not make another, as reports sealed to the
        // first key could no longer be opened.
        const Run second = run({QStringLiteral("--crashOwnerKey")});
        QCOMPARE(second.code, 0);
        QCOMPARE(second.out, first.out);
        const QString idLine = first.err.section(QStringLiteral("Key id: "), 1).left(16);
        QVERIFY(second.err.contains(QStringLiteral("Key id: ") + idLine));
    }

    // form tells unseal what to do to the sealed file: 0 leaves it, 1 rewrites it as hex with line
    // breaks, 2 flips one bit, 3 cuts it to 100 bytes and 4 adds a stray digit to the hex.
    void unseal_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("form");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("lines");
        // Opening and decoding are separate steps: a body that is no crash record is still opened
        // with exit code 0 and just gets this line.
        const QString notRecord = QStringLiteral("Not one of the controller's crash reports -- an ESP core dump");
        QTest::newRow("raw record") << record30() << 0 << 0
                                    << QStringList{
                                           QStringLiteral("magic 0xb0070102, boots 5, flags 0x0000001c, streak 2"),
                                           QStringLiteral("crashed on boot 4, type 1, dips 3 (last at 10 s)")};
        QTest::newRow("hex with line breaks")
            << record30() << 1 << 0 << QStringList{QStringLiteral("Opened 30 bytes from a ")};
        QTest::newRow("core dump") << QByteArray("ELF core") << 0 << 0 << QStringList{notRecord};
        // Begins with b0 07 like a real record and still must not be taken for one.
        QTest::newRow("three bytes") << QByteArray::fromHex("b00700") << 0 << 0 << QStringList{notRecord};
        QTest::newRow("flipped body byte")
            << record30() << 2 << -59
            << QStringList{QStringLiteral("The report did not authenticate; it has been altered")};
        QTest::newRow("100 bytes") << record30() << 3 << -59
                                   << QStringList{QStringLiteral("Too short to be a sealed report")};
        // An odd number of digits cannot be whole bytes, so the text is treated as the raw report
        // and fails at the magic.
        QTest::newRow("odd hex is raw") << record30() << 4 << -59
                                        << QStringList{QStringLiteral("Not a sealed report: wrong magic")};
    }

    void unseal()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, form);
        QFETCH(int, code);
        QFETCH(QStringList, lines);
        QVERIFY(!mPublicKey.isEmpty());
        const QString sealed = sealTo(QStringLiteral("r.sealed"), body);
        QVERIFY(!sealed.isEmpty());
        QFile f(sealed);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        f.close();
        // Taken before the bytes are rewritten, because the program reports the size of the sealed
        // data and not that of its hex text.
        const int sealedSize = int(bytes.size());
        if (form == 1 || form == 4) {
            QByteArray hex = bytes.toHex();
            QByteArray broken;
            // Breaks the hex after every 60 digits, with two kinds of line end in turn: i = 0 adds
            // space, tab and newline, i = 60 adds CR LF, i = 120 starts over.
            for (int i = 0; i < hex.size(); i += 60) {
                broken += hex.mid(i, 60) + (i % 120 ? "\r\n" : " \t\n");
            }
            bytes = form == 4 ? broken + "a" : broken;
        } else if (form == 2) {
            // Changes one bit near the end and keeps length and beginning intact, so the report
            // gets as far as the authentication, which must reject it.
            bytes[bytes.size() - 20] = char(bytes.at(bytes.size() - 20) ^ 0x10);
        } else if (form == 3) {
            bytes.truncate(100);
        }
        writeFile(sealed, bytes);

        const QString out = mDir.filePath(QStringLiteral("opened.bin"));
        // Removes the output of the row before, which would otherwise fail a row that expects no
        // file.
        QFile::remove(out);
        const Run r = run({QStringLiteral("--unsealCrashReport"), sealed, QStringLiteral("--unsealTo"), out});
        QCOMPARE(r.code, code);
        for (const QString &line : lines) {
            QVERIFY2(r.err.contains(line), qPrintable(r.err));
        }
        if (code == 0) {
            QVERIFY(r.err.contains(
                QStringLiteral("Opened %1 bytes from a %2-byte sealed report").arg(body.size()).arg(sealedSize)));
            QFile opened(out);
            QVERIFY(opened.open(QIODevice::ReadOnly));
            QCOMPARE(opened.readAll(), body);
        } else {
            QVERIFY(!QFile::exists(out));
        }
    }

    // Named on the command line but no regular file: refused at once, where
    // a FIFO used to block the open and a device to be read without end.
    void unsealRefusesDevicesAndFifos()
    {
        const QString fifo = mDir.filePath(QStringLiteral("report.fifo"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        for (const QString &path : {fifo, QStringLiteral("/dev/zero")}) {
            const Run r = run({QStringLiteral("--unsealCrashReport"), path});
            QCOMPARE(r.code, -59);
            QVERIFY2(r.err.contains(QStringLiteral("%1 is not a regular file").arg(path)), qPrintable(r.err));
        }
    }

    // The report opens, but the target folder is missing, so the write fails and the run ends with
    // -59. The last check shows that the record is not decoded after that, although its body is
    // valid.
    void unsealToMissingFolder()
    {
        const QString sealed = sealTo(QStringLiteral("r2.sealed"), record30());
        const Run r = run({QStringLiteral("--unsealCrashReport"), sealed, QStringLiteral("--unsealTo"),
                           mDir.filePath(QStringLiteral("no/such/out.bin"))});
        QCOMPARE(r.code, -59);
        QVERIFY(r.err.contains(QStringLiteral("Opened 30 bytes")));
        QVERIFY(r.err.contains(QStringLiteral("Could not write ")));
        QVERIFY(!r.err.contains(QStringLiteral("magic 0x")));
    }

    void recordDecoding_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QStringList>("lines");
        const QString magic = QStringLiteral("magic 0xb0070102, boots 5, flags 0x0000001c, streak 2");
        const QString boot = QStringLiteral("crashed on boot 4, type 1, dips 3 (last at 10 s)");
        QByteArray halted = record30();
        halted.insert(29, "stack overflow");
        // The length byte announces 8 bytes of build id and only 5 follow; the decoder must show
        // those 5 and not read past the end.
        QByteArray shortId = record30()
            + QByteArray::fromHex("08"
                                  "0102030405");
        QByteArray full = halted + QByteArray::fromHex("02abcd");
        // Fourteen 32-bit words, each 0x10 plus its index, so an expected value names the word it
        // came from: lr 0x15 is word 5, pc 0x16 word 6, psr 0x17 word 7, cfsr 0x18 word 8, hfsr
        // 0x19 word 9 and bfar 0x1b word 11.
        for (quint32 w = 0; w < 14; w++) {
            full += QByteArray::fromHex(QByteArray::number(0x10 + w, 16).rightJustified(8, '0'));
        }
        // One byte short of record30: isCrashRecord still accepts it, but it yields no lines.
        QTest::newRow("29 bytes") << record30().left(29) << QStringList{};
        QTest::newRow("30 bytes") << record30() << QStringList{magic, boot};
        QTest::newRow("short build id") << shortId << QStringList{magic, boot, QStringLiteral("build id: 0102030405")};
        QTest::newRow("everything") << full
                                    << QStringList{magic,
                                                   boot,
                                                   QStringLiteral("halt reason: stack overflow"),
                                                   QStringLiteral("build id: abcd"),
                                                   QStringLiteral("pc 0x00000016  lr 0x00000015  psr 0x00000017"),
                                                   QStringLiteral("cfsr 0x00000018 hfsr 0x00000019 bfar 0x0000001b")};
    }

    void recordDecoding()
    {
        QFETCH(QByteArray, record);
        QFETCH(QStringList, lines);
        QVERIFY(isCrashRecord(record));
        QCOMPARE(crashRecordLines(record), lines);
        // The second argument looks up an ELF file by build id, and an empty answer means none is
        // known. Only "abcd" is known here, so the symbols line must appear exactly where that
        // build id is listed; the row with 0102030405 gets none.
        QCOMPARE(crashRecordLines(record,
                                  [](const QString &id) {
                                      return id == QLatin1String("abcd") ? QStringLiteral("/x.elf") : QString();
                                  })
                     .contains(QStringLiteral("symbols: /x.elf")),
                 lines.contains(QStringLiteral("build id: abcd")));
    }

    void ownCrashesAndSelfTests()
    {
        Run r = run({QStringLiteral("--listOwnCrashes")});
        QCOMPARE(r.code, 0);
        QVERIFY(r.err.contains(QStringLiteral("No fatal errors have been recorded.")));
        // The folder is already there although no crash has been written yet.
        QVERIFY(QFileInfo(dataDir() + QStringLiteral("/crash")).isDir());

        // 1000 or more means that a signal ended the program; a tidy exit after the fatal message
        // would not do.
        QVERIFY(run({QStringLiteral("--crashSelfTest")}).code >= 1000);
        // A report is named by its second: the next one in the next second.
        QTest::qWait(1100);
        QVERIFY(run({QStringLiteral("--crashSelfTest")}).code >= 1000);
        // Sorted by name, which follows the time in the file names: first() is the older report
        // and last() the newer.
        const QStringList reports = QDir(dataDir() + QStringLiteral("/crash"))
                                        .entryList({QStringLiteral("crash_*.txt")}, QDir::Files, QDir::Name);
        QCOMPARE(reports.size(), 2);

        r = run({QStringLiteral("--listOwnCrashes")});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QStringLiteral("crashSelfTest: a deliberate fatal error")));
        const int newer = int(r.err.indexOf(QStringLiteral("--- ") + reports.last()));
        const int older = int(r.err.indexOf(QStringLiteral("--- ") + reports.first()));
        // The newer report must be listed first. indexOf gives -1 for a missing heading, and the
        // two conditions together also fail when either one is absent.
        QVERIFY(newer >= 0 && older > newer);

#ifndef __SANITIZE_ADDRESS__
        // The address sanitizer takes the memory fault itself and exits.
        const Run segv = run({QStringLiteral("--crashSelfTestSegv")});
        // The exact signal is checked, so whatever handles the fault must still let the process
        // die of SIGSEGV.
        QCOMPARE(segv.code, 1000 + SIGSEGV);
#endif
    }

    void elfIndex()
    {
        const QString elf = mDir.filePath(QStringLiteral("fw.elf"));
        // Serves as a ready-made ELF file; the copy gives it a path inside the test's own folder.
        QVERIFY(QFile::copy(QStringLiteral("/bin/true"), elf));
        const Run r = run({QStringLiteral("--indexCrashElf"), elf});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.err.contains(QStringLiteral("Indexed %1 as ").arg(elf)), qPrintable(r.err));
        // A missing file has its own exit code, -54, apart from the -59 of a failed unseal.
        QCOMPARE(run({QStringLiteral("--indexCrashElf"), mDir.filePath(QStringLiteral("none.elf"))}).code, -54);
    }
};

// The test itself needs no display; the children get the offscreen platform through mEnv.
QTEST_GUILESS_MAIN(TestCrashTools)
#include "tst_crashtools.moc"
