/*
 * Tests the bootloader and firmware uploads at three levels: the static helpers on plain values,
 * jobs run in this process over a TCP connection to a fake board, and the built program run as a
 * child process against such a board. FakeBoard answers the requests and FakeFlash behind it keeps
 * what was erased, written and installed, while BoardConfigs adds motor and app settings for the
 * restore tests. The boards live on this thread, so waits on a child process or a job must keep
 * the event loop running. Outcomes are judged by exit code, messages and the state of the flash.
 */
#include "cliupload.h"

#include "clioptions.h"
#include "commands.h"
#include "configparams.h"
#include "definitionsets.h"
#include "fakeboard.h"
#include "fakeflash.h"
#include "fwuploader.h"
#include "kbytearray.h"
#include "testsession.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QResource>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <memory>

namespace {

// What one run of the program left behind. After a timeout only err is filled: code keeps its
// start value and errLines stays empty.
struct RunResult
{
    // No real run can give -1000, since runTool narrows the exit code to -128..127. A run that
    // timed out therefore fails every comparison with an expected code.
    int code = -1000;
    QStringList errLines;
    QString err;
};

// The same size and seed give the same bytes, so a test can build the expected image again instead
// of keeping it, as the bootloader test does with (5000, 11).
QByteArray randomImage(int size, quint32 seed)
{
    QByteArray out(size, '\0');
    QRandomGenerator rng(seed);
    for (char &c : out) {
        c = char(rng.bounded(256));
    }
    return out;
}

// The path of a parameter file in the set for the firmware version the tool itself is built for.
QString definitionsFile(const QString &file)
{
    const QPair<int, int> fw = DefinitionSets::toolFwVersion();
    return DefinitionSets::configPath(DefinitionSets::configDirForFw(fw.first, fw.second) + QLatin1Char('/') + file);
}

const QString kCurrentMax = QStringLiteral("l_current_max");

// The configurations of the board behind the fake flash: what it runs is also
// what it has stored, and writes go straight into them.
struct BoardConfigs
{
    // Both sets start from the definition files, so the board has values to report before a test
    // changes or writes any.
    BoardConfigs()
    {
        mc.loadParamsXml(definitionsFile(QStringLiteral("parameters_mcconf.xml")));
        app.loadParamsXml(definitionsFile(QStringLiteral("parameters_appconf.xml")));
    }

    // Installs the read and write handlers for both configurations. They hold pointers to this
    // object and its members, so it must stay in place for as long as the board handles requests.
    void serve(FakeBoard &board)
    {
        auto read = [this](ConfigParams *conf, int id, int storedId) {
            return [this, conf, id, storedId](const QByteArray &request) {
                KByteArray out;
                // A request whose second byte is 1 asks for the stored settings and gets its reply
                // under another command id. For the motor settings that is COMM_MC_CONFIG_STORED
                // instead of COMM_GET_MCCONF. The flag is read on each request, so a test may
                // clear it before or after serve(). The size is checked first because a plain
                // request can be the command id alone.
                const bool stored = reportsStored && request.size() > 1 && request.at(1) == 1;
                out.appendUint8(quint8(stored ? storedId : id));
                conf->serialize(out);
                return QList<FakeBoard::Reply>{FakeBoard::Reply::payload(out)};
            };
        };
        auto write = [](ConfigParams *conf, int id) {
            return [conf, id](const QByteArray &request) {
                // The first byte is the command id; the rest is the configuration. It is read
                // straight into the board's set, so the next read request reports the new values.
                KByteArray vb(request.mid(1));
                if (!conf->deSerialize(vb)) {
                    // A configuration that does not parse gets no reply, so the sender sees no
                    // acknowledgement.
                    return QList<FakeBoard::Reply>{};
                }
                return QList<FakeBoard::Reply>{FakeBoard::Reply::payload(QByteArray(1, char(id)))};
            };
        };
        board.setHandler(COMM_GET_MCCONF, read(&mc, COMM_GET_MCCONF, COMM_MC_CONFIG_STORED));
        board.setHandler(COMM_GET_APP_CONF, read(&app, COMM_GET_APP_CONF, COMM_APP_CONFIG_STORED));
        board.setHandler(COMM_SET_MCCONF, write(&mc, COMM_SET_MCCONF));
        board.setHandler(COMM_SET_APP_CONF, write(&app, COMM_SET_APP_CONF));
    }

    ConfigParams mc;
    ConfigParams app;
    // An older firmware answers a request for its stored settings with the
    // ones it runs.
    bool reportsStored = true;
};

// A board that answers "fw_info" with its build hash.
void serveBuildHash(FakeBoard &board, const QString &hash)
{
    // The hash is copied into the handler, so it stays the same across restarts of the board.
    // Terminal commands other than fw_info go unanswered.
    board.setHandler(COMM_SEND_TERMINAL_CMD, [hash](const QByteArray &request) {
        if (request.mid(1) != "fw_info") {
            return QList<FakeBoard::Reply>{};
        }
        KByteArray out;
        out.appendUint8(COMM_PRINT);
        // The blank after the hash is deliberate input: the tool has to trim it before it looks
        // for the hash in the image.
        out.append(QStringLiteral("Firmware version: 7.01\nGit Hash: %1 \nCompiled: today").arg(hash).toLatin1());
        return QList<FakeBoard::Reply>{FakeBoard::Reply::payload(out)};
    });
}

// Intel HEX text for blocks of bytes keyed by address: an extended linear
// address record wherever the upper half changes, data records of 16 bytes.
QByteArray hexText(const QMap<quint32, QByteArray> &blocks)
{
    // Builds one record: length, two bytes of offset with the high one first, type, data and
    // checksum, written as upper-case hex after a colon.
    auto record = [](quint8 type, quint16 offset, const QByteArray &data) {
        QByteArray rec;
        rec.append(char(data.size()));
        rec.append(char(offset >> 8));
        rec.append(char(offset));
        rec.append(char(type));
        rec.append(data);
        quint8 sum = 0;
        for (const char c : rec) {
            sum = quint8(sum + quint8(c));
        }
        // The checksum is the two's complement of the sum, so that all bytes of a record add up to
        // 0 modulo 256. The end record has the bytes 00 00 00 01, which sum to 1, so its checksum
        // is FF and the line reads :00000001FF.
        rec.append(char(quint8(-sum)));
        return ":" + rec.toHex().toUpper() + "\r\n";
    };
    QByteArray out;
    // No address has -1 as its upper half, so the first data record is always preceded by an
    // address record.
    int upper = -1;
    for (auto it = blocks.constBegin(); it != blocks.constEnd(); ++it) {
        // A record's offset has only 16 bits, so its data must not run over a 64 KiB boundary.
        // That holds as long as the blocks start at multiples of 16, as those used here do.
        for (qsizetype at = 0; at < it.value().size(); at += 16) {
            const quint32 addr = it.key() + quint32(at);
            if (int(addr >> 16) != upper) {
                upper = int(addr >> 16);
                // For address 0x0800F800 the upper half is 0x0800, padded to four digits so that
                // it makes two bytes, and the record is :020000040800F2. The data record then
                // carries only the lower half, F800.
                out += record(4, 0, QByteArray::fromHex(QByteArray::number(upper, 16).rightJustified(4, '0')));
            }
            out += record(0, quint16(addr), it.value().mid(at, 16));
        }
    }
    // An empty map yields this end record alone, which the test for a file without data relies on.
    return out + record(1, 0, QByteArray());
}

// The board's end of every connection goes at once.
void dropBoardLinks(FakeBoard &board)
{
    // The board's sockets are its children. The list is complete before the first abort, so
    // closing a socket does not disturb the search.
    const QList<QTcpSocket *> sockets = board.findChildren<QTcpSocket *>();
    for (QTcpSocket *socket : sockets) {
        socket->abort();
    }
}

}

// The bootloader and firmware upload jobs: their helpers, the bootloader job
// in this process on a connection to a fake flash (the built-in bootloaders
// come from a resource bundle the test builds), and the built program run
// against a fake flash for the firmware job.
class TestCliUpload : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests of the suite: the images, the bundle and the child's home directories
    // lie here, so a file name used twice is overwritten.
    QTemporaryDir mDir;
    std::unique_ptr<QTemporaryDir> mSettings;
    QString mBootloaders;

    // The child keeps its settings, data and cache under mDir, away from the user's own, and the
    // offscreen platform lets it start without a display.
    QProcessEnvironment childEnv() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), mDir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), mDir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), mDir.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("HOME"), mDir.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The update's restart waits and the restore's reply waits, a fifth
        // as long: the steps and their order stay those of a real run.
        env.insert(QStringLiteral("KT_WAIT_SCALE"), QStringLiteral("0.2"));
        return env;
    }

    // Runs the program while this process keeps serving the fake board.
    RunResult runTool(const QStringList &args, int timeoutMs = 120000)
    {
        QProcess p;
        p.setProcessEnvironment(childEnv());
        // The spy has to exist before the start so that a quick exit is not missed. Its wait runs
        // the event loop in which the fake board answers; waitForFinished would block that loop,
        // and the program would get no replies.
        QSignalSpy finished(&p, &QProcess::finished);
        p.start(QStringLiteral(FW_TOOL_PATH), args);
        RunResult r;
        // A program that cannot be started never emits finished, so that case also runs out the
        // timeout and ends here.
        if (!finished.wait(timeoutMs)) {
            p.kill();
            p.waitForFinished(5000);
            r.err = QString::fromUtf8(p.readAllStandardError());
            return r;
        }
        // The system reports exit codes as 0 to 255, so a job's -21 arrives as 235. Narrowing it
        // to a signed byte turns it back into -21.
        r.code = qint8(quint8(p.exitCode()));
        r.err = QString::fromUtf8(p.readAllStandardError());
        r.errLines = r.err.split(QLatin1Char('\n'));
        return r;
    }

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = mDir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            // A helper that returns a value cannot use QVERIFY, so a failed write ends the whole
            // test program. The file is closed on return, so its bytes are on disk before a child
            // opens it.
            qFatal("cannot write %s", qPrintable(path));
        }
        return path;
    }

    // A bundle with res/bootloaders/... as the program carries them.
    QString makeBootloaderBundle(const QMap<QString, QByteArray> &files)
    {
        // Writes the files and a .qrc that lists them below one directory, then has rcc pack them
        // into a binary bundle. The listed paths are relative to the .qrc and, with the prefix
        // "/", become the resource paths: res/bootloaders/generic.bin is opened as
        // :/res/bootloaders/generic.bin.
        const QString root = mDir.filePath(QStringLiteral("bl"));
        QString qrc = QStringLiteral("<RCC><qresource prefix=\"/\">\n");
        for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
            QDir().mkpath(QFileInfo(root + "/" + it.key()).absolutePath());
            QFile f(root + "/" + it.key());
            if (!f.open(QIODevice::WriteOnly)) {
                qFatal("cannot write bundle file");
            }
            f.write(it.value());
            qrc += QStringLiteral("<file>%1</file>\n").arg(it.key());
        }
        qrc += QStringLiteral("</qresource></RCC>\n");
        QFile q(root + QStringLiteral("/b.qrc"));
        if (!q.open(QIODevice::WriteOnly)) {
            qFatal("cannot write qrc");
        }
        q.write(qrc.toUtf8());
        // rcc reads this file while q is still in scope, so it has to be flushed and closed first.
        q.close();
        QProcess rcc;
        const QString out = root + QStringLiteral(".rcc");
        rcc.start(QStringLiteral(FW_RCC_PATH), {QStringLiteral("--binary"), QStringLiteral("-o"), out, q.fileName()});
        // Blocking is fine here because no board has to answer while rcc runs.
        if (!rcc.waitForFinished(60000) || rcc.exitCode() != 0) {
            qFatal("rcc failed");
        }
        return out;
    }

    // A connection in this process to the fake board, ready for the jobs.
    std::unique_ptr<BoardSession> connectTo(FakeBoard &board)
    {
        testsession::Options options;
        options.blockFwSwap = true;
        auto kelb = testsession::make(options);
        testsession::connectTcp(kelb.get(), board.port());
        // The jobs pick images by the hardware data in the board's firmware reply, so an open port
        // is not enough: fwRx() has to be true as well. After 10 s without both the result is
        // null, which callers must check.
        if (!QTest::qWaitFor([&]() { return kelb->isPortConnected() && kelb->fwRx(); }, 10000)) {
            return nullptr;
        }
        return kelb;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mDir.isValid());
        mSettings = std::make_unique<QTemporaryDir>();
        QStandardPaths::setTestModeEnabled(true);
        // Applies only to QSettings objects created later, so it has to come before any session is
        // made.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, mSettings->path());
        // The contents differ from file to file, so the bytes found in the flash show which image
        // the job chose.
        mBootloaders = makeBootloaderBundle({
            {"res/bootloaders/generic.bin", "generic bootloader"},
            {"res/bootloaders/Other_o_HW60.bin", randomImage(5000, 11)},
            {"res/bootloaders_bms/generic.bin", "bms bootloader"},
        });
    }

    void elfPath_data()
    {
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<QString>("elf");
        QTest::newRow("plain") << "/a/b/fw_6_05.bin"
                               << "/a/b/fw_6_05.elf";
        // Only .bin is replaced; cutting at the first dot would give /a/fw.elf and miss the symbol
        // file.
        QTest::newRow("only the last suffix goes") << "/a/fw.beta.bin"
                                                   << "/a/fw.beta.elf";
        QTest::newRow("no suffix") << "/a/fw"
                                   << "/a/fw.elf";
    }

    void elfPath()
    {
        QFETCH(QString, firmware);
        QFETCH(QString, elf);
        // Works on the name alone: none of these files exists.
        QCOMPARE(CliUpload::elfPathFor(firmware), elf);
    }

    void buildCheck_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("hash");
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<bool>("found");

        // The length 11 is given because the bytes contain a zero, at which a plain C string would
        // end: 2 + 6 + 1 + 2 bytes.
        QTest::newRow("hash followed by a zero byte") << "Git Hash: 1a2b3c "
                                                      << "1a2b3c" << QByteArray("xx1a2b3c\0yy", 11) << true;
        // The hash text alone is not enough. Without the zero byte after it, a longer string that
        // merely begins with the hash would count as a match.
        QTest::newRow("hash without its zero byte") << "Git Hash:1a2b3c"
                                                    << "1a2b3c" << QByteArray("xx1a2b3cyy") << false;
        // Blanks around the key and the value are dropped, and the second colon belongs to the
        // value.
        QTest::newRow("text after the first colon") << "Git Hash : ab:cd"
                                                    << "ab:cd" << QByteArray("ab:cd\0", 6) << true;
        QTest::newRow("line not starting with the key") << " Git Hash: 1a2b"
                                                        << "" << QByteArray("1a2b\0", 5) << false;
        // An empty hash must never count as found, or a board that reports no build would match
        // any image.
        QTest::newRow("no colon") << "Git Hash 1a2b"
                                  << "" << QByteArray() << false;
    }

    void buildCheck()
    {
        QFETCH(QString, line);
        QFETCH(QString, hash);
        QFETCH(QByteArray, image);
        QFETCH(bool, found);
        QCOMPARE(CliUpload::buildHashFromLine(line), hash);
        QCOMPARE(CliUpload::imageHasBuild(image, hash), found);
    }

    // A second "Git Hash" line, in the same text or a later one, replaces
    // the first.
    void buildHashFromPrint_data()
    {
        QTest::addColumn<QStringList>("prints");
        QTest::addColumn<QString>("hash");
        QTest::newRow("one line") << QStringList{"Version 6.05\nGit Hash: aa11\n"} << "aa11";
        QTest::newRow("two lines in one print") << QStringList{"Git Hash: undefined\nGit Hash: bb22\n"} << "bb22";
        QTest::newRow("second print") << QStringList{"Git Hash: aa11", "Git Hash: bb22"} << "bb22";
        QTest::newRow("print without a hash keeps it") << QStringList{"Git Hash: aa11", "Uptime: 3 s"} << "aa11";
        QTest::newRow("none") << QStringList{"Uptime: 3 s"} << "";
    }

    void buildHashFromPrint()
    {
        QFETCH(QStringList, prints);
        QFETCH(QString, hash);
        QString found;
        for (const QString &print : prints) {
            // Each call gets the result so far and returns it unchanged if the print names no
            // hash. That is how a hash survives the prints that follow it.
            found = CliUpload::buildHashFromPrint(print, found);
        }
        QCOMPARE(found, hash);
    }

    // Only a board named by its serial port is looked for on the other
    // ports: autoconnect has searched them all already.
    void searchesOtherPorts_data()
    {
        QTest::addColumn<bool>("reopened");
        QTest::addColumn<bool>("byAutoconnect");
        QTest::addColumn<bool>("haveUuid");
        QTest::addColumn<bool>("canFwd");
        QTest::addColumn<bool>("searched");
        QTest::addColumn<bool>("searches");
        // The one row that searches. Each row below changes exactly one input of this one, so a
        // failing row names the condition that broke.
        QTest::newRow("named port lost") << false << false << true << false << false << true;
        QTest::newRow("named port reopened") << true << false << true << false << false << false;
        QTest::newRow("failed autoconnect") << false << true << true << false << false << false;
        QTest::newRow("no board id") << false << false << false << false << false << false;
        QTest::newRow("through CAN") << false << false << true << true << false << false;
        QTest::newRow("searched in this wait") << false << false << true << false << true << false;
    }

    void searchesOtherPorts()
    {
        QFETCH(bool, reopened);
        QFETCH(bool, byAutoconnect);
        QFETCH(bool, haveUuid);
        QFETCH(bool, canFwd);
        QFETCH(bool, searched);
        QFETCH(bool, searches);
        QCOMPARE(CliUpload::searchesOtherPorts(reopened, byAutoconnect, haveUuid, canFwd, searched), searches);
    }

    void firmwareText()
    {
        FW_RX_PARAMS p;
        p.major = 6;
        p.minor = 5;
        // The minor number is padded to two digits: 6 and 5 give 6.05, which could otherwise be
        // read as 6.50.
        QCOMPARE(CliUpload::fwText(p), QStringLiteral("6.05"));
        p.minor = 45;
        QCOMPARE(CliUpload::fwText(p), QStringLiteral("6.45"));
    }

    // The bootloader named by the board's hardware name goes into the
    // bootloader area; the link stays open.
    void bootloaderJobWritesTheBuiltInImage()
    {
        FakeBoard board;
        QVERIFY(board.listen());
        FakeFlash flash(&board);
        // Lower case on purpose: the bundle's file is named with HW60, so the match must ignore
        // case.
        flash.setHardware(QStringLiteral("hw60"));
        // The job looks for its images in the resource system, so the bundle has to be registered
        // before it runs. It is removed afterwards so that each test registers it for itself.
        QVERIFY(QResource::registerResource(mBootloaders));
        auto kelb = connectTo(board);
        QVERIFY(kelb);

        CliOptions opts;
        int code = 0;
        CliUpload job(*testsession::kelbOf(kelb.get()), opts, code, false);
        // This is a check as well: the test fails if the message never comes. It has to be
        // announced before the job runs, and it pins down the file that was chosen.
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression("^Bootloader for hw60: .*/res/bootloaders/Other_o_HW60.bin$"));
        job.bootloaderJob();
        QResource::unregisterResource(mBootloaders);

        QCOMPARE(code, 0);
        const QByteArray image = randomImage(5000, 11);
        QCOMPARE(flash.read(flash.bootloaderOffset(), image.size()), image);
        // A bootloader upload only writes its area; unlike a firmware upload, it does not restart
        // the board.
        QCOMPARE(flash.rebootCount(), 0);
        QVERIFY(kelb->isPortConnected());
    }

    void bootloaderJobFailures_data()
    {
        QTest::addColumn<int>("hwType");
        QTest::addColumn<QByteArray>("uuid");
        QTest::addColumn<bool>("eraseRefused");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("code");

        const QByteArray uuid = QByteArray::fromHex("0102030405060708090a0b0c");
        // The type is a custom module, but the last four bytes of its UUID are zero, so no image
        // is even named and the code is -30. The row with the full UUID gets further: an image is
        // named, the bundle does not hold it, and the code is -21.
        QTest::newRow("custom module with a UUID ending in zeros")
            << 2 << QByteArray::fromHex("010203040506070800000000") << false << "No included bootloader found." << -30;
        QTest::newRow("unknown hardware type") << 3 << uuid << false << "No included bootloader found." << -30;
        QTest::newRow("custom module without its image")
            << 2 << uuid << false << "Could not open bootloader file for reading." << -21;
        // Type 1 finds its image, so this row gets as far as the flash and fails there.
        QTest::newRow("erase refused") << 1 << uuid << true << "Bootloader upload failed." << -20;
    }

    void bootloaderJobFailures()
    {
        QFETCH(int, hwType);
        QFETCH(QByteArray, uuid);
        QFETCH(bool, eraseRefused);
        QFETCH(QString, message);
        QFETCH(int, code);

        FakeBoard board;
        QVERIFY(board.listen());
        FakeFlash flash(&board);
        flash.setHardware(QStringLiteral("HW60"), HW_TYPE(hwType));
        flash.setUuid(uuid);
        if (eraseRefused) {
            flash.setEraseAnswer(FakeFlash::EraseAnswer::Refuse);
        }
        QVERIFY(QResource::registerResource(mBootloaders));
        auto kelb = connectTo(board);
        QVERIFY(kelb);

        CliOptions opts;
        int exitCode = 0;
        CliUpload job(*testsession::kelbOf(kelb.get()), opts, exitCode, false);
        // Each failure has to give its own warning; the code alone would not tell the two -30 rows
        // from other causes.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(message));
        job.bootloaderJob();
        QResource::unregisterResource(mBootloaders);
        QCOMPARE(exitCode, code);
        // Holds for the refused erase too: no chunk may be written to a flash that was not erased.
        QCOMPARE(flash.writeCount(), 0);
    }

    // The program carries no bootloader images of its own in this build, so
    // from outside the job can only fail for a controller.
    void bootloaderJobOfTheProgram()
    {
        FakeBoard board;
        QVERIFY(board.listen());
        FakeFlash flash(&board);
        const RunResult r
            = runTool({"--kelbTcp", QStringLiteral("127.0.0.1:%1").arg(board.port()), "--uploadBootloaderBuiltin"});
        QCOMPARE(r.code, -21);
        // With no image named after HW60 to be found, the job falls back to the generic name, and
        // only opening that file fails.
        QVERIFY2(r.errLines.contains("Bootloader for HW60: ://res/bootloaders/generic.bin"), qPrintable(r.err));
        QVERIFY(r.errLines.contains("Could not open bootloader file for reading."));
        QCOMPARE(flash.eraseCount(), 0);
    }

    // Without a snapshot to wait for, the job ends right after the upload;
    // the symbol file beside the image is indexed.
    void firmwareUploadWithoutWait()
    {
        FakeBoard board;
        QVERIFY(board.listen());
        FakeFlash flash(&board);
        const QByteArray image = randomImage(20000, 3);
        const QString path = writeFile(QStringLiteral("fw_7_01.bin"), image);
        // QFile::copy does not overwrite, so a file of that name has to go first.
        QFile::remove(mDir.filePath(QStringLiteral("fw_7_01.elf")));
        // The test's own executable serves as the symbol file, which saves building one.
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), mDir.filePath(QStringLiteral("fw_7_01.elf"))));

        const RunResult r
            = runTool({"--kelbTcp", QStringLiteral("127.0.0.1:%1").arg(board.port()), "--uploadFirmware", path});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(r.errLines.contains("Erasing firmware buffer..."));
        QVERIFY(r.errLines.contains("Firmware upload OK: the board installs it as it restarts."));
        // The path is escaped because its dots would otherwise match any character.
        QVERIFY2(r.err.contains(QRegularExpression(QStringLiteral("\\nIndexed symbols %1 as [0-9a-f]{16}\\n")
                                                       .arg(QRegularExpression::escape(mDir.filePath("fw_7_01.elf"))))),
                 qPrintable(r.err));
        QVERIFY(!r.err.contains("Waiting for the board to come back..."));
        QVERIFY(r.err.contains("Upload progress: "));
        // The program may exit before this process has handled its last request, so the count is
        // polled. The installed image is compared only after that.
        QTRY_COMPARE(flash.rebootCount(), 1);
        QCOMPARE(flash.installedImage(), image);
    }

    void firmwareUploadFailures()
    {
        FakeBoard board;
        QVERIFY(board.listen());
        FakeFlash flash(&board);
        const QString tcp = QStringLiteral("127.0.0.1:%1").arg(board.port());

        // A file that cannot be read is named with the reason before any
        // board is connected.
        const QList<QPair<QString, QString>> unreadable{{mDir.filePath("absent.bin"), "No such file or directory"},
                                                        {mDir.path(), "it is not a regular file"}};
        RunResult r;
        for (const auto &[path, reason] : unreadable) {
            r = runTool({"--kelbTcp", tcp, "--uploadFirmware", path});
            QCOMPARE(r.code, -21);
            QVERIFY2(r.errLines.contains(
                         QStringLiteral("Could not open firmware file %1 for reading: %2.").arg(path, reason)),
                     qPrintable(r.err));
            // The file is read first, so a wrong path costs no connection, and the board never
            // sees a version request.
            QVERIFY2(!r.errLines.contains("Connected"), qPrintable(r.err));
            QCOMPARE(board.receivedCount(COMM_GET_FW_VERSION), 0);
        }

        // A refused erase: its reason once, then what to do, read whole.
        flash.setEraseAnswer(FakeFlash::EraseAnswer::Refuse);
        r = runTool({"--kelbTcp", tcp, "--uploadFirmware", writeFile("refused.bin", randomImage(3000, 4))});
        QCOMPARE(r.code, -20);
        QStringList after = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Keeps only what follows the erase message. If that message is missing, indexOf gives -1
        // and mid(0) keeps every line, so the comparison below fails.
        after = after.mid(after.indexOf(QStringLiteral("Erasing firmware buffer...")) + 1);
        after.removeIf(
            [](const QString &line) { return line.startsWith(QLatin1String("Firmware upload: could not")); });
        // Comparing the whole list, and not single lines, also catches a reason printed twice or
        // the advice coming before the failure.
        QCOMPARE(after,
                 (QStringList{QStringLiteral("Firmware Upload: Erasing buffer failed"),
                              QStringLiteral("Firmware upload failed."),
                              QStringLiteral("The board still runs the firmware it had: check the link and "
                                             "that the image is for this board, then upload again.")}));
        QCOMPARE(flash.rebootCount(), 0);
    }

    // A HEX file is uploaded as the bytes it describes, gaps filled with
    // erased bytes; HEX text that does not read as a whole file, or that is
    // given as a raw image, is refused before anything is erased.
    void firmwareUploadOfHexFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("installed");
        QTest::addColumn<QString>("message");

        const QByteArray low = randomImage(3000, 30);
        const QByteArray high = randomImage(1000, 31);
        // Across a 64 KiB boundary, with a gap before the second block.
        const QMap<quint32, QByteArray> blocks{{0x0800F800u, low}, {0x08010800u, high}};
        const QByteArray hex = hexText(blocks);
        // The blocks start 4096 bytes apart and the first has 3000, so 1096 bytes of 0xFF lie
        // between them and the whole image has 5096.
        const QByteArray flat = low + QByteArray(0x08010800 - 0x0800F800 - low.size(), char(0xFF)) + high;
        QByteArray badChecksum = hex;
        // Points at the last checksum digit of the first record. A '0' becomes '1' and any other
        // digit becomes '0', so the digit changes whatever it was.
        badChecksum[badChecksum.indexOf("\r\n:") - 1]
            = badChecksum.at(badChecksum.indexOf("\r\n:") - 1) == '0' ? '1' : '0';
        // The last colon starts the end record, so this cuts exactly that record and leaves the
        // data whole.
        const QByteArray truncated = hex.left(hex.lastIndexOf(':'));

        const QString invalid = QStringLiteral("The firmware file is not a valid Intel HEX file, or describes no "
                                               "bytes: nothing was uploaded.");
        QTest::newRow("HEX file") << "fw.hex" << hex << flat << QString();
        QTest::newRow("HEX file named in capitals") << "FW.HEX" << hex << flat << QString();
        QTest::newRow("wrong checksum") << "bad.hex" << badChecksum << QByteArray() << invalid;
        QTest::newRow("no end-of-file record") << "cut.hex" << truncated << QByteArray() << invalid;
        QTest::newRow("no data") << "empty.hex" << hexText({}) << QByteArray() << invalid;
        // The first block covers offsets 0x00 to 0x3F and the second starts at 0x20, so 32 bytes
        // are described twice.
        QTest::newRow("overlapping records")
            << "overlap.hex" << hexText({{0x08000000u, low.left(64)}, {0x08000020u, high.left(64)}}) << QByteArray()
            << "The firmware file's Intel HEX records overlap: nothing was uploaded.";
        // The refusal names the file's size and the cap.
        const QString tooLarge = "The selected file is too large to be a firmware: it is 8000007 bytes, more than the "
                                 "8000006 bytes a firmware file may hold. Nothing was uploaded; check that it is the "
                                 "board's firmware.";
        QTest::newRow("one byte over the cap") << "big.bin" << QByteArray(8000007, char(1)) << QByteArray() << tooLarge;
        // These bytes are no valid HEX either. Getting the size message shows that the size is
        // checked before the text is parsed.
        QTest::newRow("HEX file over the cap") << "big.hex" << QByteArray(8000007, ':') << QByteArray() << tooLarge;
        QTest::newRow("HEX text as a raw image")
            << "fw.bin" << hex << QByteArray()
            << "The firmware file holds Intel HEX text: name it .hex to upload the bytes it describes. Nothing was "
               "uploaded.";
    }

    void firmwareUploadOfHexFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, installed);
        QFETCH(QString, message);

        FakeBoard board;
        QVERIFY(board.listen());
        FakeFlash flash(&board);
        flash.setUuid(QByteArray());
        auto kelb = connectTo(board);
        QVERIFY(kelb);

        CliOptions opts;
        opts.uploadFirmware = writeFile(name, content);
        int code = 0;
        CliUpload job(*testsession::kelbOf(kelb.get()), opts, code, false);
        // An empty message marks the rows that must succeed.
        if (!message.isEmpty()) {
            QTest::ignoreMessage(QtWarningMsg, qPrintable(message));
        }
        job.firmwareJob();
        if (message.isEmpty()) {
            QCOMPARE(code, 0);
            // The job may return before the fake board has handled the jump, so the restart is
            // polled for.
            QTRY_COMPARE(flash.rebootCount(), 1);
            QCOMPARE(flash.installError(), QString());
            QCOMPARE(flash.installedImage(), installed);
        } else {
            QCOMPARE(code, -21);
            // A refused file must leave the board as it was, so the refusal has to come before the
            // erase and not only before the first write.
            QCOMPARE(flash.eraseCount(), 0);
            QCOMPARE(flash.writeCount(), 0);
        }
    }

    // Every chunk went out, but the link dropped before the jump that
    // installs them: the job fails.
    void firmwareUploadWhoseJumpWasNotSent()
    {
        FakeBoard board;
        QVERIFY(board.listen());
        FakeFlash flash(&board);
        flash.setUuid(QByteArray());
        auto kelb = connectTo(board);
        QVERIFY(kelb);
        // The slot runs inside the uploader's signal, so the links are gone before it goes on to
        // send the jump. Progress above 1.0 in the upload phase is the point at which the test
        // drops them.
        connect(FwUploader::of(kelb.get()), &FwUploader::fwUploadStatus, this,
                [&](QString text, double progress, bool) {
                    if (text == QStringLiteral("Uploading Firmware") && progress > 1.0) {
                        dropBoardLinks(board);
                    }
                });

        CliOptions opts;
        opts.uploadFirmware = writeFile(QStringLiteral("dropped.bin"), randomImage(3000, 32));
        int code = 0;
        CliUpload job(*testsession::kelbOf(kelb.get()), opts, code, false);
        QTest::ignoreMessage(QtWarningMsg, "Firmware upload failed.");
        job.firmwareJob();
        QCOMPARE(code, -20);
        // Confirms that the drop came early enough: had the board received the jump, the job's
        // failure would have another cause.
        QCOMPARE(board.receivedCount(COMM_JUMP_TO_BOOTLOADER), 0);
        QCOMPARE(flash.rebootCount(), 0);
    }

    // With --restoreAfterUpdate the job follows the board through its restart,
    // checks the build it runs and puts back a setting the update reset.
    void firmwareUploadRestoresSettings()
    {
        FakeBoard board;
        QVERIFY(board.listen());
        FakeFlash flash(&board);
        BoardConfigs configs;
        configs.serve(board);
        const double before = configs.mc.getParamDouble(kCurrentMax);
        // Always 20 away from the old value and still above 10: 60 becomes 40, and 25 becomes 45.
        const double reset = before > 30.0 ? before - 20.0 : before + 20.0;
        // Only a restart that installed an image resets the setting, so the change falls after the
        // job took its snapshot.
        connect(&flash, &FakeFlash::rebooted, this, [&](bool installed) {
            if (installed) {
                configs.mc.updateParamDouble(kCurrentMax, reset);
            }
        });
        const QString hash = QStringLiteral("0123abcd");
        serveBuildHash(board, hash);
        QByteArray image = randomImage(30000, 5);
        // Nine bytes replace nine, the eight of the hash and the zero that imageHasBuild asks for,
        // so the image keeps its 30000 bytes.
        image.replace(1000, hash.size() + 1, hash.toLatin1() + QByteArray(1, '\0'));
        const QString path = writeFile(QStringLiteral("restore.bin"), image);

        const RunResult r = runTool({"--kelbTcp", QStringLiteral("127.0.0.1:%1").arg(board.port()), "--uploadFirmware",
                                     path, "--restoreAfterUpdate"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(flash.installedImage(), image);
        QVERIFY(r.errLines.contains("Waiting for the board to come back..."));
        QVERIFY2(
            r.errLines.contains(QStringLiteral("The board runs the uploaded build (%1, firmware 7.01).").arg(hash)),
            qPrintable(r.err));
        QVERIFY2(r.err.contains(QRegularExpression(
                     QStringLiteral("\\n  Motor %1: [^\\n]+ -> [^\\n]+ \\(changed\\)\\n").arg(kCurrentMax))),
                 qPrintable(r.err));
        QVERIFY(r.errLines.contains("Restored 1 setting(s)"));
        // Read from the board's own set, so it shows that the restore was written to the board and
        // not merely reported.
        QCOMPARE(configs.mc.getParamDouble(kCurrentMax), before);
    }

    // A firmware that cannot report its stored settings is rebooted before
    // the update unless told not to; a board without a build hash that comes
    // back on the same version gets no verdict either way.
    void firmwareUploadOnFirmwareWithoutStoredSettings_data()
    {
        QTest::addColumn<bool>("noReboot");
        QTest::newRow("rebooted first") << false;
        QTest::newRow("--noRebootBeforeUpdate") << true;
    }

    void firmwareUploadOnFirmwareWithoutStoredSettings()
    {
        QFETCH(bool, noReboot);
        FakeBoard board;
        QVERIFY(board.listen());
        FakeFlash flash(&board);
        BoardConfigs configs;
        // With this the board answers a request for stored settings under the plain command id,
        // which is how the program can tell that it got the running ones.
        configs.reportsStored = false;
        configs.serve(board);
        const QString path = writeFile(QStringLiteral("old.bin"), randomImage(8000, 8));

        QStringList args = {"--kelbTcp", QStringLiteral("127.0.0.1:%1").arg(board.port()), "--uploadFirmware", path,
                            "--restoreAfterUpdate"};
        if (noReboot) {
            args.append("--noRebootBeforeUpdate");
        }
        const RunResult r = runTool(args);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(board.receivedCount(COMM_REBOOT), noReboot ? 0 : 1);
        // Comparing with the flag checks both ways: each of the two notices has to appear in its
        // own row and be absent from the other.
        QCOMPARE(r.errLines.contains("This firmware cannot report its stored settings: rebooting the board first, so "
                                     "that what it runs is what it has stored (--noRebootBeforeUpdate not to)."),
                 !noReboot);
        QCOMPARE(r.errLines.contains("This firmware cannot report its stored settings, and --noRebootBeforeUpdate: "
                                     "what it runs is restored and stored, including anything set without being "
                                     "stored."),
                 noReboot);
        // Both rows expect one restart here, the one that installs the image. The reboot asked for
        // beforehand is counted through COMM_REBOOT above.
        QCOMPARE(flash.rebootCount(), 1);
        // No handler gives a build hash in this test and the version stays 7.01, so nothing tells
        // the old image from the new one.
        QVERIFY2(r.errLines.contains("The board reports firmware 7.01, as before, and no build hash: whether it runs "
                                     "the new image is not known."),
                 qPrintable(r.err));
        QVERIFY(r.errLines.contains("No restore was needed: the settings came back as they were."));
    }

    // A board that comes back unchanged but still runs another build: the
    // settings check says it kept them, and the job fails on the build.
    void firmwareUploadThatDidNotInstall()
    {
        FakeBoard board;
        QVERIFY(board.listen());
        FakeFlash flash(&board);
        BoardConfigs configs;
        configs.serve(board);
        // The board reports this hash before and after the upload, and the image was not given it,
        // so the check after the restart has to fail.
        serveBuildHash(board, QStringLiteral("feedbeef"));
        const QString path = writeFile(QStringLiteral("other.bin"), randomImage(10000, 6));

        const RunResult r = runTool({"--kelbTcp", QStringLiteral("127.0.0.1:%1").arg(board.port()), "--uploadFirmware",
                                     path, "--restoreAfterUpdate"});
        // The upload and the settings check both succeed here; the code comes from the build check
        // alone.
        QCOMPARE(r.code, -33);
        QVERIFY2(r.errLines.contains("The board still runs build feedbeef (firmware 7.01), which is not the uploaded "
                                     "image: the update did not install."),
                 qPrintable(r.err));
        QVERIFY(r.errLines.contains("The board kept its settings."));
    }
};

QTEST_MAIN(TestCliUpload)
#include "tst_cli_upload.moc"
