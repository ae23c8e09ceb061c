/*
 * Runs the built tool as a child process for each case and checks its exit status, its error text
 * and the files it leaves behind. Each case makes a numbered folder inside one temporary home,
 * writes its inputs there, starts the tool through the shared runner and compares the results byte
 * for byte, decoding packed headers with small helpers of its own. Cases that need a board connect
 * over TCP to a simulator, which starts at the first request and is then shared by the later ones.
 * The home must be valid before anything else runs, since inputs, settings and simulator data all
 * live in it.
 */
#include "filesizelimit.h"
#include "firmwareimage.h"
#include "packet.h"
#include "smalltmpfs.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <functional>
#include <memory>

#include <sys/stat.h>

namespace {

// What one run of the tool left: its status and its error output. Standard output is not kept.
struct Run
{
    // Stays at -1000 when the program did not start or did not end in time. A process status lies
    // in 0 to 255 here, so the value cannot be mistaken for a real one.
    int exitCode = -1000;
    QString err;
};

// Reads four bytes, highest first; the caller makes sure that at + 3 lies inside the array. The
// cast to quint8 comes before the widening because char may be signed: 0xCC would otherwise widen
// to 0xFFFFFFCC and spoil the upper bytes.
quint32 be32(const QByteArray &b, int at)
{
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) | (quint32(quint8(b[at + 2])) << 8)
        | quint32(quint8(b[at + 3]));
}

// Two bytes, highest first. 0x12 and 0x34 give 0x1234; the shift is done in int, so the result is
// narrowed again at the end.
quint16 be16(const QByteArray &b, int at)
{
    return quint16((quint8(b[at]) << 8) | quint8(b[at + 1]));
}

// Uses the program's own CRC routine, so the tests compare where the checksum is stored and which
// bytes it covers, not the algorithm itself.
quint16 crc(const QByteArray &b)
{
    return Packet::crc16(reinterpret_cast<const unsigned char *>(b.constData()), static_cast<unsigned int>(b.size()));
}

// Bytes that heatshrink packs well: short random runs repeated.
QByteArray compressible(qsizetype size)
{
    // The fixed seed makes the same bytes on every run, so a size that packs today packs the same
    // way tomorrow.
    QByteArray block(64, '\0');
    QRandomGenerator rng(7);
    for (char &c : block) {
        c = char(rng.bounded(256));
    }
    QByteArray out;
    out.reserve(size);
    while (out.size() < size) {
        out.append(block);
        // Changes one byte of the block for each 64 bytes written, so that neighbouring blocks are
        // nearly alike but the data is not one plain repetition. After the first append the size
        // is 64, so byte 1 becomes 64; after the second it is 128, so byte 2 becomes char(128).
        block[int(out.size() / 64 % 64)] = char(out.size());
    }
    // The loop adds whole blocks and can overshoot: 393209 bytes need 6144 blocks, or 393216
    // bytes, of which the last 7 are cut off.
    out.truncate(size);
    return out;
}

// Bytes with no pattern to compress. Equal seeds give equal bytes, and the cases use different
// seeds where old and new content must be told apart.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray out(size, '\0');
    QRandomGenerator rng(seed);
    for (char &c : out) {
        c = char(rng.bounded(256));
    }
    return out;
}

}

// The immediate file tools as a user runs them: the built program with its
// settings and data in a temporary home.
class TestFileTools : public QObject
{
    Q_OBJECT

private:
    // Holds everything the tests write, and is removed with the test object. It stands in for the
    // user's home, so the real settings are neither read nor changed.
    QTemporaryDir mHome;
    // Number of the next folder. It never goes back, so rows of one test do not see each other's
    // files.
    int mCount = 0;

    // inChild runs in the started process before the program (a file size
    // cap); program replaces the tool (a shell that passes raw bytes on).
    Run run(const QStringList &args, const QString &workDir = QString(), const std::function<void()> &inChild = {},
            const QString &program = QStringLiteral(FW_TOOL_PATH))
    {
        QProcess process;
        if (inChild) {
            // The modifier runs after the fork and before the new program is loaded, so a limit
            // set there binds the tool and leaves the test process free to write larger files.
            process.setChildProcessModifier(inChild);
        }
        // Starts from the real environment so that library paths and the like still work, then
        // points the home and the XDG folders into the temporary home. Each run sees the same
        // folders, which lets a test place a file in the configuration beforehand.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", mHome.path());
        env.insert("XDG_CONFIG_HOME", mHome.filePath("config"));
        env.insert("XDG_DATA_HOME", mHome.filePath("data"));
        env.insert("XDG_CACHE_HOME", mHome.filePath("cache"));
        // Lets the tool start on a machine without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(workDir.isEmpty() ? mHome.path() : workDir);
        process.start(program, args);
        Run r;
        // A tool that hangs, for example on a FIFO, is stopped after two minutes. The second wait
        // collects the killed process before its QProcess object goes away, and the result keeps
        // -1000.
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            return r;
        }
        r.exitCode = process.exitCode();
        r.err = QString::fromUtf8(process.readAllStandardError());
        return r;
    }

    // Makes d0, d1 and so on under the home and returns the full path.
    QString newDir()
    {
        const QString dir = mHome.filePath(QStringLiteral("d%1").arg(mCount++));
        QDir().mkpath(dir);
        return dir;
    }

    // Replaces the file's whole content, since WriteOnly alone truncates. It follows a link and
    // writes to its target.
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
    }

    // A file that cannot be opened reads as empty, the same as an empty file. Comparing with
    // known, non-empty bytes therefore also proves that the file is there.
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static QString configSet() { return QStringLiteral(FW_SOURCE_DIR "/res/config/6.06"); }

    // The simulated controller for the options that are jobs on a board,
    // started once for all of them.
    QString boardAddress()
    {
        // A port above zero means the simulator has already reported itself, so later calls return
        // at once.
        if (mBoardPort > 0) {
            return QStringLiteral("127.0.0.1:%1").arg(mBoardPort);
        }
        mBoard.start(QStringLiteral(FW_SIM_PEER_PATH),
                     {QStringLiteral("--no-pty"), QStringLiteral("--data-dir"), mHome.filePath(QStringLiteral("sim"))});
        if (!mBoard.waitForStarted(10000)) {
            return QString();
        }
        QString line;
        // Reads the simulator's output line by line until READY. The port is taken from a line
        // such as "PORT 5000", whose number starts at character 5, and it has to come before READY
        // to be part of the returned address.
        while (line != QLatin1String("READY")) {
            // Lines already buffered are used up before waiting. The wait is for new data only, so
            // with two lines arriving together it could time out while the second one lay unread.
            if (!mBoard.canReadLine()) {
                if (!mBoard.waitForReadyRead(10000)) {
                    return QString();
                }
                continue;
            }
            line = QString::fromUtf8(mBoard.readLine()).trimmed();
            if (line.startsWith(QLatin1String("PORT "))) {
                mBoardPort = line.mid(5).toInt();
            }
        }
        return QStringLiteral("127.0.0.1:%1").arg(mBoardPort);
    }

    // Declared after the temporary home and so destroyed before it: the process is gone by the
    // time its data folder is deleted.
    QProcess mBoard;
    // Zero until the simulator has named its port.
    int mBoardPort = 0;

private slots:
    // A failure here makes Qt Test skip the remaining tests, so none of them runs with an unusable
    // home.
    void initTestCase() { QVERIFY(mHome.isValid()); }
    void cleanupTestCase()
    {
        // The simulator runs only if a board option was tested, and it would otherwise go on after
        // the last test.
        if (mBoard.state() != QProcess::NotRunning) {
            mBoard.kill();
            mBoard.waitForFinished(5000);
        }
    }

    // Every option that reads a file refuses a FIFO (which would hold the
    // open), a device (which never ends), a folder and a missing file with an
    // error, and ends with a failure status.
    void fileOptionsRefuseWhatIsNoFile_data()
    {
        QTest::addColumn<QString>("args");
        QTest::addColumn<bool>("board");
        QTest::addColumn<QString>("kind");
        // Each capital X marks where the bad path goes, so no row may use that letter for anything
        // else. The --buildPkg rows put it in one field at a time and fill the others with a good
        // file or nothing, which ties the refusal to that field. The flag says whether the option
        // needs a board.
        const QList<QPair<QString, bool>> options = {
            {QStringLiteral("--packFirmware X:out.bin"), false},
            {QStringLiteral("--packLisp X:out.bin"), false},
            {QStringLiteral("--buildPkg X:::0"), false},
            {QStringLiteral("--buildPkg out.kelbpkg:X::0:good.md:N"), false},
            {QStringLiteral("--buildPkg out.kelbpkg::X:0:good.md:N"), false},
            {QStringLiteral("--buildPkg out.kelbpkg:::0:X:N"), false},
            {QStringLiteral("--buildPkgFromDesc X"), false},
            {QStringLiteral("--loadQml X"), false},
            {QStringLiteral("--xmlConfToCode X"), false},
            {QStringLiteral("--indexCrashElf X"), false},
            {QStringLiteral("--unsealCrashReport X"), false},
            {QStringLiteral("--insightsPromptFile X"), false},
            {QStringLiteral("--tuningInsights --insightsOffline --dryRun --insightsLog X"), false},
            {QStringLiteral("--setMcConf X"), true},
            {QStringLiteral("--setAppConf X"), true},
            {QStringLiteral("--uploadLisp X"), true},
            {QStringLiteral("--installPkg X"), true},
            {QStringLiteral("--restorePkgs X"), true},
            {QStringLiteral("--uploadFirmware X"), true},
            {QStringLiteral("--playAudio X"), true},
            {QStringLiteral("--playAudio X --exportAudio out.fwka"), true},
            {QStringLiteral("--playMidi X"), true},
            {QStringLiteral("--writeFileToSdCard X:/d"), true},
        };
        for (const auto &option : options) {
            for (const char *kind : {"fifo", "device", "folder", "missing"}) {
                // The option and the kind together make the row name, so a failure shows which
                // pair broke and a single pair can be run by name.
                QTest::addRow("%s / %s", qPrintable(option.first), kind)
                    << option.first << option.second << QString::fromLatin1(kind);
            }
        }
    }

    // Builds the bad path, puts it into the option's words and expects a prompt error. The good
    // file exists in each row, so it cannot be the cause of the failure.
    void fileOptionsRefuseWhatIsNoFile()
    {
        QFETCH(QString, args);
        QFETCH(bool, board);
        QFETCH(QString, kind);
        const QString dir = newDir();
        write(dir + "/good.md", "# A package\n");
        QString bad = dir + "/missing";
        if (kind == QLatin1String("fifo")) {
            bad = dir + "/fifo";
            // Nothing ever opens the other end, so a plain blocking open for reading would wait
            // until the runner's time limit.
            QCOMPARE(::mkfifo(QFile::encodeName(bad).constData(), 0600), 0);
        } else if (kind == QLatin1String("device")) {
            // Reading it gives zero bytes without end, so a tool that reads to the end of the file
            // would never finish.
            bad = QStringLiteral("/dev/zero");
        } else if (kind == QLatin1String("folder")) {
            bad = dir + "/folder";
            QVERIFY(QDir().mkpath(bad));
        }
        QStringList argv;
        if (board) {
            const QString address = boardAddress();
            QVERIFY(!address.isEmpty());
            argv << QStringLiteral("--kelbTcp") << address;
        }
        // The words are split before the path goes in, so a temporary path with a space in it
        // still stays one argument.
        for (const QString &word : args.split(QLatin1Char(' '))) {
            argv << QString(word).replace(QLatin1Char('X'), bad);
        }
        const Run r = run(argv, dir);
        // Checked apart from the failure status below, because -1000 is not zero either and a hang
        // would pass as a refusal.
        QVERIFY2(r.exitCode != -1000, "the program did not end");
        QVERIFY2(r.exitCode != 0, qPrintable(r.err));
        // The status alone could come from a mistyped option or a lost board. The text has to show
        // that the file was the reason.
        static const QRegularExpression refusal(
            QStringLiteral("Could not (open|read|load)|not a regular file|does not exist|cannot be read by"));
        QVERIFY2(refusal.match(r.err).hasMatch(), qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(dir + "/out.bin") && !QFileInfo::exists(dir + "/out.kelbpkg")
                && !QFileInfo::exists(dir + "/out.fwka"));
    }

    // Sizes on both sides of each switch: 393208 is the last one stored plain, 393209 to 699999
    // are compressed, and from 700000 on the image is stored plain again.
    void packsBySize_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<bool>("compressed");

        QTest::newRow("393208 stored plain") << qsizetype(393208) << false;
        QTest::newRow("393209 compressed") << qsizetype(393209) << true;
        QTest::newRow("699999 compressed") << qsizetype(699999) << true;
        QTest::newRow("700000 stored plain") << qsizetype(700000) << false;
        QTest::newRow("8000000 stored plain") << qsizetype(8000000) << false;
    }

    // Takes the packed file apart by hand and also through the program's own unpacker, then packs
    // the result once more.
    void packsBySize()
    {
        QFETCH(qsizetype, size);
        QFETCH(bool, compressed);

        const QString dir = newDir();
        const QByteArray image = compressible(size);
        write(dir + "/fw.bin", image);
        const Run r = run({"--packFirmware", dir + "/fw.bin:" + dir + "/packed.bin"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY(r.err.contains("Done!"));

        const QByteArray packed = read(dir + "/packed.bin");
        QVERIFY(packed.size() > 6);
        // The header takes six bytes: four for the length and two for the CRC. Both describe the
        // bytes as stored, so for a compressed image they cover the compressed data and not the
        // original.
        const QByteArray stored = packed.mid(6);
        QCOMPARE(be16(packed, 4), crc(stored));
        if (compressed) {
            QVERIFY(r.err.contains("Firmware is big, using heatshrink compression library"));
            QVERIFY(r.err.contains(QRegularExpression("New size: \\d+ \\( [0-9.]+ %\\)")));
            // A compressed image has 0xCC000000 added to its length. 300000 stored bytes
            // (0x000493E0) would give 0xCC0493E0, so the top byte tells the two forms apart.
            QCOMPARE(be32(packed, 0), quint32(stored.size()) + 0xCC000000u);
            QVERIFY(stored.size() < image.size());
        } else {
            QCOMPARE(be32(packed, 0), quint32(size));
            QCOMPARE(stored, image);
        }
        bool ok = false;
        // Holds for both forms: the header is taken off and compressed data is unpacked, which
        // must give back the input exactly.
        QCOMPARE(FirmwareImage::removeFirmwareHeader(packed, &ok), image);
        QVERIFY(ok);

        // Packing the packed file again gives the same file.
        const Run again = run({"--packFirmware", dir + "/packed.bin:" + dir + "/again.bin"});
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(read(dir + "/again.bin"), packed);
    }

    void refusesAndKeepsTheOldOutput_data()
    {
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");

        // 400000 bytes lie in the range that gets compressed, and random bytes do not shrink, so
        // the size check after compression is the one that refuses them. The next row is one byte
        // above 8000000, the largest size packed in the tests above. The two refusals have
        // different statuses.
        QTest::newRow("too large even after compression") << randomBytes(400000, 3) << 255
                                                          << "Firmware too big: the firmware you are trying to upload "
                                                             "is too large for the bootloader even after compression.";
        QTest::newRow("unreasonably large")
            << QByteArray(8000001, 'x') << 254
            << "Firmware too big: the firmware you are trying to upload is unreasonably "
               "large, most likely it is an invalid file.";
    }

    // A refused image leaves the output as it was, also when the output is
    // the input itself.
    void refusesAndKeepsTheOldOutput()
    {
        QFETCH(QByteArray, image);
        QFETCH(int, exitCode);
        QFETCH(QString, message);

        const QString dir = newDir();
        write(dir + "/fw.bin", image);
        write(dir + "/out.bin", "previous");
        Run r = run({"--packFirmware", dir + "/fw.bin:" + dir + "/out.bin"});
        QCOMPARE(r.exitCode, exitCode);
        // Splitting into lines demands the message as one complete line, not as a part of a longer
        // one.
        QVERIFY2(r.err.split('\n').contains(message), qPrintable(r.err));
        QCOMPARE(read(dir + "/out.bin"), QByteArray("previous"));

        r = run({"--packFirmware", dir + "/fw.bin:" + dir + "/fw.bin"});
        QCOMPARE(r.exitCode, exitCode);
        QCOMPARE(read(dir + "/fw.bin"), image);
        // The exact list also shows that no temporary file stayed behind after either refusal.
        QCOMPARE(QDir(dir).entryList(QDir::Files), (QStringList{"fw.bin", "out.bin"}));
    }

    // The output path is the input path, so the tool must have read the whole image before it
    // replaces the file. 1000 bytes are stored plain, so the result is the six header bytes and
    // the same data.
    void packsInPlace()
    {
        const QString dir = newDir();
        const QByteArray image = randomBytes(1000, 5);
        write(dir + "/fw.bin", image);
        const Run r = run({"--packFirmware", dir + "/fw.bin:" + dir + "/fw.bin"});
        QCOMPARE(r.exitCode, 0);
        const QByteArray packed = read(dir + "/fw.bin");
        QCOMPARE(packed.mid(6), image);
        QCOMPARE(be32(packed, 0), 1000u);
    }

    void packingFailures()
    {
        const QString dir = newDir();
        write(dir + "/fw.dat", "abc");

        Run r = run({"--packFirmware", dir + "/fw.dat:" + dir + "/out.bin"});
        // An unexpected extension only warns; the three bytes are still packed.
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.err.startsWith("Warning: Unexpected file extension for a firmware-file.\n"));

        r = run({"--packFirmware", dir + "/none.bin:" + dir + "/out2.bin"});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err, QStringLiteral("Could not open %1/none.bin for reading.\n").arg(dir));
        // A missing input must not leave an empty output behind.
        QVERIFY(!QFile::exists(dir + "/out2.bin"));

        // The input is good and the output folder does not exist, so the error comes from the
        // writing side. The extension warning is printed first, hence the check of the end of the
        // text only.
        r = run({"--packFirmware", dir + "/fw.dat:" + dir + "/missing/out.bin"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.endsWith(QStringLiteral("Could not open %1/missing/out.bin for writing.\n").arg(dir)));

        // A packed image whose compressed part does not unpack is not packed
        // again as if it were an image.
        QByteArray broken = FirmwareImage::firmwareHeader(QByteArray(20, '\0'), true) + QByteArray(20, '\0');
        write(dir + "/broken.bin", broken);
        r = run({"--packFirmware", dir + "/broken.bin:" + dir + "/out3.bin"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(!QFile::exists(dir + "/out3.bin"));
    }

    // Inputs that would pack into a file the bootloader takes for firmware:
    // refused, with the old output kept.
    void refusesWhatIsNoImage_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("message");

        const QByteArray body = randomBytes(1000, 6);
        QByteArray packed;
        FirmwareImage::packFirmwareImage(body, packed);
        QByteArray longer = packed;
        // Raises the lowest byte of the length: 1000 is 0x03E8 and becomes 0x03E9, or 1001, while
        // 1000 bytes still follow. 0xE8 plus one does not carry, so the other bytes stay right.
        longer[3] = char(quint8(longer[3]) + 1);
        QTest::newRow("empty") << QByteArray() << "%1 is empty: there is no firmware image to pack.";
        QTest::newRow("Intel HEX text")
            << QByteArray(":020000040800F2\r\n:0300300002337A1E\r\n:00000001FF\r\n")
            << "%1 holds Intel HEX text, not a raw firmware image: convert it to a binary image first.";
        QTest::newRow("header with another length")
            << longer
            << "%1 is a packed image whose header gives another length than the data that follows it: the file is "
               "cut or damaged.";
    }

    void refusesWhatIsNoImage()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, message);

        const QString dir = newDir();
        write(dir + "/fw.bin", input);
        write(dir + "/out.bin", "previous");
        const Run r = run({"--packFirmware", dir + "/fw.bin:" + dir + "/out.bin"});
        QCOMPARE(r.exitCode, 1);
        // The rows leave %1 open because the folder is made only when the row runs; the path is
        // filled in here.
        QVERIFY2(r.err.split('\n').contains(message.arg(dir + "/fw.bin")), qPrintable(r.err));
        QCOMPARE(read(dir + "/out.bin"), QByteArray("previous"));
    }

    // Tells three results apart by status: 0 when all files are written, 2 when some could not be,
    // and 1 when the input does not parse.
    void codeFromOneDefinitionFile()
    {
        const QString dir = newDir();
        QVERIFY(QFile::copy(configSet() + "/parameters_mcconf.xml", dir + "/parameters_mcconf.xml"));
        Run r = run({"--xmlConfToCode", dir + "/parameters_mcconf.xml"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY(r.err.endsWith("Done!\n"));
        for (const char *name : {"conf_default.h", "confparser.c", "confparser.h", "confxml.c", "confxml.h"}) {
            QVERIFY2(QFile::exists(dir + "/" + name), name);
        }
        QVERIFY(read(dir + "/confparser.h").contains("device_config"));

        // A bare file name writes into the working directory.
        const QString work = newDir();
        QVERIFY(QFile::copy(configSet() + "/parameters_appconf.xml", work + "/app.xml"));
        r = run({"--xmlConfToCode", "app.xml"}, work);
        QCOMPARE(r.exitCode, 0);
        QVERIFY(QFile::exists(work + "/confparser.c"));
        QVERIFY(QFile::exists(work + "/conf_default.h"));

        // One writer failing does not stop the others.
        const QString blocked = newDir();
        QVERIFY(QFile::copy(configSet() + "/parameters_mcconf.xml", blocked + "/mc.xml"));
        // A folder with the name of an output file makes that one writer fail, even for root, whom
        // file permissions would not stop.
        QVERIFY(QDir().mkpath(blocked + "/confparser.c"));
        r = run({"--xmlConfToCode", blocked + "/mc.xml"});
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.err.endsWith("Errors while generating files.\n"));
        QVERIFY(QFile::exists(blocked + "/confxml.c"));
        QVERIFY(QFile::exists(blocked + "/conf_default.h"));

        write(dir + "/bad.xml", "<not definitions");
        r = run({"--xmlConfToCode", dir + "/bad.xml"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.endsWith(QStringLiteral("Could not parse XML-file %1/bad.xml\n").arg(dir)));
    }

    void firmwareConfigurationCode()
    {
        // The generated files go into the working directory, not beside the definitions, so the
        // source tree stays as it was.
        const QString work = newDir();
        Run r = run({"--genFwConf", configSet()}, work);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY(r.err.contains(QRegularExpression("(^|\\n)MCCONF_SIGNATURE \\d+\\n")));
        QVERIFY(r.err.contains(QRegularExpression("(^|\\n)APPCONF_SIGNATURE \\d+\\n")));
        QVERIFY(r.err.contains("Wrote ./confgenerator.c and ./confgenerator.h\n"));
        QVERIFY(read(work + "/confgenerator.h").contains("MCCONF_SIGNATURE"));
        QVERIFY(QFile::exists(work + "/confgenerator.c"));

        // Has only one of the two definition files at first. Adding a broken second one below gets
        // the same folder past the check for presence and on to the parser.
        const QString half = newDir();
        QVERIFY(QFile::copy(configSet() + "/parameters_mcconf.xml", half + "/parameters_mcconf.xml"));
        r = run({"--genFwConf", half}, work);
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err,
                 QStringLiteral("No %1/parameters_appconf.xml -- --genFwConf takes a config directory, "
                                "such as res/config/fernwick\n")
                     .arg(half));

        write(half + "/parameters_appconf.xml", "<broken");
        r = run({"--genFwConf", half}, work);
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.endsWith(QStringLiteral("Could not parse the parameter XML in %1\n").arg(half)));
    }

    // A packed image that does not fit on the disk: the small one only fails
    // when its last buffered bytes go out. The tool fails and the old output
    // stays byte for byte.
    void packingOntoAFullDisk_data()
    {
        QTest::addColumn<bool>("tmpfs");
        QTest::newRow("file size cap") << false;
        QTest::newRow("full tmpfs") << true;
    }

    void packingOntoAFullDisk()
    {
        QFETCH(bool, tmpfs);
        const QString dir = newDir();
        write(dir + "/fw.bin", randomBytes(3000, 8));
        // Declared outside the branch so that the disk lasts until the last check has read from
        // it.
        std::unique_ptr<SmallTmpfs> disk;
        QString out = dir + "/out.bin";
        if (tmpfs) {
            disk = std::make_unique<SmallTmpfs>(64);
            if (!disk->mounted()) {
                QSKIP("No tmpfs can be mounted here (needs root); the file size cap row covers this");
            }
            out = disk->filePath("out.bin");
        }
        const QByteArray old = randomBytes(20000, 9);
        // The old output has to be written before the disk is filled. At 20000 bytes it is also
        // larger than the cap of 1024, which works because the cap applies to the child only.
        write(out, old);

        Run r;
        if (tmpfs) {
            disk->fill();
            r = run({"--packFirmware", dir + "/fw.bin:" + out});
        } else {
            r = run({"--packFirmware", dir + "/fw.bin:" + out}, QString(), FileSizeLimit::inChild(1024));
        }
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("Could not write %1: ").arg(out)), qPrintable(r.err));
        QVERIFY(!r.err.contains("Done!"));
        QCOMPARE(read(out), old);
        // Any leftover of the failed write would show up as an extra name. The tmpfs holds the
        // file that filled it, while the other row has input and output in one folder.
        QCOMPARE(QFileInfo(out).dir().entryList(QDir::Files),
                 tmpfs ? QStringList({"filler", "out.bin"}) : QStringList({"fw.bin", "out.bin"}));
    }

    // A debug log that cannot be written (a full device, a size cap) is
    // said so and fails the run, during the command line's scan or after.
    void debugLogOntoAFullDisk_data()
    {
        QTest::addColumn<bool>("capped");
        QTest::addColumn<bool>("afterScan");
        QTest::newRow("full device, the scan's help") << false << false;
        QTest::newRow("full device, a job's lines") << false << true;
        QTest::newRow("file size cap, the scan's help") << true << false;
    }

    void debugLogOntoAFullDisk()
    {
        QFETCH(bool, capped);
        QFETCH(bool, afterScan);
        const QString dir = newDir();
        // On Linux, /dev/full opens normally and then fails each write with "no space left", so
        // the error appears only when the log's bytes are written out.
        const QString log = capped ? dir + "/debug.log" : QStringLiteral("/dev/full");
        write(dir + "/fw.bin", randomBytes(3000, 11));
        const QStringList job
            = afterScan ? QStringList{"--packFirmware", dir + "/fw.bin:" + dir + "/out.bin"} : QStringList{"--help"};
        const Run r = run(QStringList{"--debugOutFile", log} + job, QString(),
                          capped ? FileSizeLimit::inChild(1024) : std::function<void()>());
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("Could not write the debug log to %1: ").arg(log)), qPrintable(r.err));
        // Many lines may fail to be logged, but the user is told once.
        QCOMPARE(r.err.count(QStringLiteral("Could not write the debug log")), 1);
        if (afterScan) {
            // The packing itself succeeded, yet the status is 1: a lost log fails the run without
            // stopping the job.
            QVERIFY(r.err.contains("Done!"));
        }
    }

    // Packing onto a FIFO would put a file in its place.
    void packingOntoAFifoIsRefused()
    {
        const QString dir = newDir();
        write(dir + "/fw.bin", randomBytes(100, 10));
        QCOMPARE(::mkfifo(QFile::encodeName(dir + "/out.bin").constData(), 0600), 0);
        const Run r = run({"--packFirmware", dir + "/fw.bin:" + dir + "/out.bin"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.endsWith(QStringLiteral("Could not open %1/out.bin for writing.\n").arg(dir)),
                 qPrintable(r.err));
        // Still there and still no regular file, so the FIFO was neither deleted nor replaced.
        QVERIFY(!QFileInfo(dir + "/out.bin").isFile());
        QVERIFY(QFileInfo(dir + "/out.bin").exists());
    }

    // A file name whose bytes are not UTF-8 must not reach another file: the
    // argument is refused and nothing is written.
    void nonUtf8FileNameIsRefused()
    {
        const QString dir = newDir();
        write(dir + "/fw.bin", randomBytes(100, 11));
        // QProcess takes its arguments as QString, which cannot carry a lone 0xFF byte, so the
        // shell makes it with printf. After the script, the tool's path becomes $0, the input $1
        // and the start of the output name $2. With exec the tool takes the shell's place, so the
        // status is the tool's own.
        const Run r = run({"-c", "exec \"$0\" --packFirmware \"$1:$2$(printf '\\377').bin\"", FW_TOOL_PATH,
                           dir + "/fw.bin", dir + "/out"},
                          QString(), {}, QStringLiteral("/bin/sh"));
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("This argument is not valid text in the system's encoding"), qPrintable(r.err));
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{"fw.bin"});
    }

    // A script with an import beside it packs to its framed image; an import
    // that cannot be found leaves the old output whole.
    void packsLisp()
    {
        const QString dir = newDir();
        write(dir + "/lib.bin", "DATA");
        // 95 text bytes pack to 100 bytes: the word, the text, its zero and
        // the count.
        const QByteArray script = "(def x 1)" + QByteArray(86, ' ');
        write(dir + "/a.lisp", script);
        Run r = run({"--packLisp", dir + "/a.lisp:" + dir + "/a.bin"});
        QCOMPARE(r.exitCode, 0);
        const QByteArray packed = read(dir + "/a.bin");
        // 0x62 is 98, two less than the 100 packed bytes; the whole file is those 100 bytes and
        // six bytes of framing, 106.
        QVERIFY(packed.startsWith(QByteArray::fromHex("00000062")));
        QCOMPARE(packed.size(), 106);

        // Imports are found beside the input, wherever the tool runs; the
        // output may be the input itself.
        write(dir + "/b.lbm", "(import \"lib.bin\" 'lib)\n(+ 1 2)\n");
        // Runs in a fresh, empty folder, so the import can only be found by way of the script's
        // own path.
        r = run({"--packLisp", dir + "/b.lbm:" + dir + "/b.lbm"}, newDir());
        QCOMPARE(r.exitCode, 0);
        QVERIFY(read(dir + "/b.lbm").contains("DATA"));

        write(dir + "/c.lisp", "(import \"missing.bin\" 'm)\n");
        r = run({"--packLisp", dir + "/c.lisp:" + dir + "/a.bin"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.contains("Errors when processing LispBM imports."));
        QVERIFY(r.err.contains("Imported file not found"));
        // The good image from the first step is the old output here.
        QCOMPARE(read(dir + "/a.bin"), packed);
        r = run({"--packLisp", dir + "/c.lisp:" + dir + "/c.lisp"});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(read(dir + "/c.lisp"), QByteArray("(import \"missing.bin\" 'm)\n"));
    }

    // An import may name any path, but only a regular file outside the
    // system's live folders and this program's own configuration is packed:
    // nothing hangs on a device or FIFO and no key leaves in an image.
    void hostileImportsRefused_data()
    {
        QTest::addColumn<QString>("import");
        QTest::addColumn<QString>("message");
        // Lies under the XDG_CONFIG_HOME that the runner sets, so the tool takes it for its own
        // configuration folder.
        const QString config = mHome.filePath("config/Fernwick/Fernwick Tool");
        QTest::newRow("device") << "/dev/zero"
                                << "refused: /dev/zero";
        // /proc/self leads to a folder named after the process number, which is not known
        // beforehand, so only the start of the path is compared.
        QTest::newRow("environment") << "/proc/self/environ"
                                     << "refused: /proc/";
        // Names that begin with @ are placeholders. The row's folder does not exist yet, so the
        // test makes the FIFO or link and puts in its real path.
        QTest::newRow("fifo") << "@fifo"
                              << "Imported file cannot be opened.";
        QTest::newRow("key in the configuration") << config + "/credentials.json"
                                                  << "refused: " + config;
        // The message has to name the configuration folder, not the link: the target is what
        // counts, however harmless the link's name looks.
        QTest::newRow("link to the key") << "@link"
                                         << "refused: " + config;
    }

    void hostileImportsRefused()
    {
        QFETCH(QString, import);
        QFETCH(QString, message);
        const QString dir = newDir();
        const QString config = mHome.filePath("config/Fernwick/Fernwick Tool");
        QVERIFY(QDir().mkpath(config));
        // Written for each row, so the key is really there to be read and a refusal cannot be just
        // a missing file.
        write(config + "/credentials.json", "SECRET-KEY-BYTES");
        if (import == QLatin1String("@fifo")) {
            import = dir + "/pipe";
            QCOMPARE(::mkfifo(QFile::encodeName(import).constData(), 0600), 0);
        } else if (import == QLatin1String("@link")) {
            import = dir + "/innocent.bin";
            QVERIFY(QFile::link(config + "/credentials.json", import));
        }
        write(dir + "/a.lisp", "(import \"" + import.toUtf8() + "\" 'x)\n(+ 1 2)\n");
        const Run r = run({"--packLisp", dir + "/a.lisp:" + dir + "/a.bin"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // No image at all may appear, not even one without the import.
        QVERIFY(!QFile::exists(dir + "/a.bin"));
    }
};

// Starts the tests with a QCoreApplication, so the test program itself needs no display. The moc
// file has to be included after the class because the Q_OBJECT class is defined in this source and
// not in a header.
QTEST_GUILESS_MAIN(TestFileTools)
#include "tst_filetools.moc"
