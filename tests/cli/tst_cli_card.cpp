/*
 * Tests the storage-card jobs: writing a local file to the card, listing a folder and reading a
 * file back. Path joining and listing lines are checked by direct calls to CliCard, the rest by
 * running the built program and looking at its exit code, its two output streams and the local
 * files. One simulated controller serves the whole class, so files written by one test are still
 * on its card in the next, and the slots depend on their order. The last two tests use a FakeBoard
 * instead, which can send a chosen reply, count received commands or stay silent.
 */
#include "clicard.h"
#include "commands.h"
#include "fakeboard.h"
#include "fakeflash.h"
#include "kbytearray.h"
#include "toolrun.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

using toolrun::readFile;
using toolrun::writeFile;

// The storage-card jobs of the built program against the simulated
// controller's file store, and against a scripted board where the store
// would hide a fault.
class TestCliCard : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before the other slots and then runs the tests in the order declared
    // here. roundTripOverTcpAndSerial expects the card root to hold nothing but logs, so it has to
    // stay ahead of emptyOrMissingOnTheCard, which adds the folder /e.
    void initTestCase();
    void targetPath_data();
    void targetPath();
    void listingLine_data();
    void listingLine();
    void roundTripOverTcpAndSerial();
    void emptyOrMissingOnTheCard();
    void unreadableLocalFileSendsNothing();
    void unansweredListingFails();

private:
    QString path(const QString &name) const { return mDir.filePath(name); }

    // Declared before mSim and therefore destroyed after it, so the simulator object goes away
    // while its data folder still exists.
    QTemporaryDir mDir;
    QProcessEnvironment mEnv;
    toolrun::SimBoard mSim;
};

void TestCliCard::initTestCase()
{
    QVERIFY(mDir.isValid());
    mEnv = toolrun::environment(mDir);
    // The simulator is given the same environment as the program runs, with its data in a
    // subfolder of the temporary directory.
    QVERIFY(mSim.start(mEnv, path(QStringLiteral("sim"))));
}

void TestCliCard::targetPath_data()
{
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("target");
    QTest::newRow("trailing slash") << "/logs/"
                                    << "a.csv"
                                    << "/logs/a.csv";
    // Only the file name of the local path is kept, so /tmp/x/a.csv sent to /logs becomes
    // /logs/a.csv.
    QTest::newRow("no trailing slash") << "/logs"
                                       << "/tmp/x/a.csv"
                                       << "/logs/a.csv";
    QTest::newRow("root") << "/"
                          << "a.csv"
                          << "/a.csv";
    // Runs of slashes shrink to one, both inside the folder and where the file name is joined on.
    QTest::newRow("doubled inside") << "/logs///day//"
                                    << "a.csv"
                                    << "/logs/day/a.csv";
}

void TestCliCard::targetPath()
{
    QFETCH(QString, dir);
    QFETCH(QString, local);
    QFETCH(QString, target);
    QCOMPARE(CliCard::targetPath(dir, local), target);
}

void TestCliCard::listingLine_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isDir");
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("file") << "a.csv" << false << 12 << QByteArray("a.csv\t12\n");
    // A folder is told from a file by the slash added to its name; the number follows after a tab
    // in both cases.
    QTest::newRow("folder") << "logs" << true << 3 << QByteArray("logs/\t3\n");
    // A name that would retitle the terminal and clear the screen.
    QTest::newRow("escapes") << QStringLiteral("x\x1b]0;owned\x07\x1b[2J\ny") << false << 1
                             << QByteArray("x?]0;owned??[2J?y\t1\n");
    // U+009B is a control character above the ASCII range that some terminals read as the start of
    // an escape sequence, so checking for codes below 32 would not be enough.
    QTest::newRow("c1 control") << QStringLiteral("a\u009bb") << false << 0 << QByteArray("a?b\t0\n");
}

void TestCliCard::listingLine()
{
    QFETCH(QString, name);
    QFETCH(bool, isDir);
    QFETCH(int, size);
    QFETCH(QByteArray, line);
    QCOMPARE(CliCard::listingLine(name, isDir, size), line);
}

void TestCliCard::roundTripOverTcpAndSerial()
{
    // Several chunks each way, and every byte value.
    QByteArray content;
    // 7 shares no factor with 256, so the values run through all 256 bytes before repeating, and
    // 2500 bytes cover that cycle more than nine times.
    for (int i = 0; i < 2500; i++) {
        content.append(char((i * 7) & 0xFF));
    }
    const QString local = path(QStringLiteral("a.csv"));
    QVERIFY(writeFile(local, content));

    // The argument is the local file, a colon and the card folder. /logs does not exist yet, so
    // the upload also has to create it.
    toolrun::Result r = toolrun::run(
        mEnv, {QStringLiteral("--kelbTcp"), mSim.tcp(), QStringLiteral("--writeFileToSdCard"), local + ":/logs/"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // The progress line is ended before the next line is printed.
    QVERIFY2(r.err.contains(QStringLiteral("kbps)\nDone!")), qPrintable(r.err));
    QVERIFY2(!r.err.contains(QStringLiteral(")Done!")), qPrintable(r.err));

    r = toolrun::run(
        mEnv, {QStringLiteral("--kelbTcp"), mSim.tcp(), QStringLiteral("--listSdCard"), QStringLiteral("/logs")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(r.out, QStringLiteral("a.csv\t2500\n"));

    // Listed, read back and written over a file that exists, on the serial
    // link this time.
    const QString copy = path(QStringLiteral("b.csv"));
    // The copy exists beforehand with other content, so the final comparison shows that the read
    // replaced it completely.
    QVERIFY(writeFile(copy, "older and longer content than nothing"));
    // Two jobs in one run: the listing goes to standard output and the read reports on standard
    // error, so each can be checked apart from the other.
    r = toolrun::run(mEnv,
                     {QStringLiteral("--kelbPort"), mSim.pty(), QStringLiteral("--listSdCard"), QStringLiteral("/"),
                      QStringLiteral("--readFileFromSdCard"), "/logs/a.csv:" + copy});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // The folder is listed with 1, and it holds the one file uploaded above.
    QCOMPARE(r.out, QStringLiteral("logs/\t1\n"));
    QVERIFY2(r.err.contains(QStringLiteral("kbps)\nRead 2500 bytes to %1\n").arg(copy)), qPrintable(r.err));
    QCOMPARE(readFile(copy), content);
}

void TestCliCard::emptyOrMissingOnTheCard()
{
    const QString empty = path(QStringLiteral("empty.csv"));
    QVERIFY(writeFile(empty, QByteArray()));
    // Writing an empty file counts as success; the listing at the end of this test shows it on the
    // card with size 0.
    toolrun::Result r = toolrun::run(
        mEnv, {QStringLiteral("--kelbTcp"), mSim.tcp(), QStringLiteral("--writeFileToSdCard"), empty + ":/e"});
    QVERIFY2(r.code == 0, qPrintable(r.err));

    // An empty file cannot be told from a failed read and leaves no local
    // file behind.
    const QString local = path(QStringLiteral("never.csv"));
    r = toolrun::run(
        mEnv,
        {QStringLiteral("--kelbTcp"), mSim.tcp(), QStringLiteral("--readFileFromSdCard"), "/e/empty.csv:" + local});
    QCOMPARE(r.code, -52);
    QVERIFY(r.out.isEmpty());
    QVERIFY(r.err.contains(QStringLiteral("Could not read /e/empty.csv from the SD-card")));
    QVERIFY(!QFileInfo::exists(local));

    // A folder that is not there, or a file named as one, is an error that
    // says which and what to list instead.
    const struct
    {
        QString cardPath;
        QString says;
    } missing[] = {
        {QStringLiteral("/no/such/folder"),
         QStringLiteral("Could not list \"/no/such/folder\": there is no such folder on the card. List "
                        "\"/no/such\" with --listSdCard to see what it holds.")},
        {QStringLiteral("/nothing/"),
         QStringLiteral("Could not list \"/nothing/\": there is no such folder on the card. List \"/\"")},
        {QStringLiteral("/e/empty.csv"),
         QStringLiteral("Could not list \"/e/empty.csv\": it is a file on the card, not a folder.")},
    };
    for (const auto &c : missing) {
        r = toolrun::run(mEnv, {QStringLiteral("--kelbTcp"), mSim.tcp(), QStringLiteral("--listSdCard"), c.cardPath});
        // All three cases share one exit code, so the message is what tells a missing folder from
        // a file.
        QCOMPARE(r.code, int(CliCard::kListFailed));
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.contains(c.says), qPrintable(r.err));
        QVERIFY2(!r.err.contains(QStringLiteral("Nothing listed")), qPrintable(r.err));
    }
    // A folder that is there lists as before.
    r = toolrun::run(mEnv,
                     {QStringLiteral("--kelbTcp"), mSim.tcp(), QStringLiteral("--listSdCard"), QStringLiteral("/e/")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(r.out, QStringLiteral("empty.csv\t0\n"));
}

void TestCliCard::unreadableLocalFileSendsNothing()
{
    FakeBoard board;
    QVERIFY(board.listen());
    FakeFlash flash(&board);
    // A listing reply with a single entry: the command, two zero bytes, the size 5 and the name.
    // The program must print it as bad?[2Jname, a tab and 5, with the escape character replaced.
    KByteArray listing;
    listing.appendUint8(COMM_FILE_LIST);
    listing.appendUint8(0);
    listing.appendUint8(0);
    listing.appendInt32(5);
    listing.appendString(QStringLiteral("bad\x1b[2Jname"));
    board.setReply(COMM_FILE_LIST, listing);

    const QString missing = path(QStringLiteral("missing.csv"));
    const toolrun::Result r = toolrun::run(
        mEnv,
        {QStringLiteral("--kelbTcp"), QStringLiteral("127.0.0.1:%1").arg(board.port()), QStringLiteral("--listSdCard"),
         QStringLiteral("/"), QStringLiteral("--writeFileToSdCard"), missing + ":/logs"});
    // The run ends with the upload's error, yet the listing asked for in the same run is still
    // printed.
    QCOMPARE(r.code, -50);
    QVERIFY(r.err.contains(QStringLiteral("Could not open file for reading.")));
    QCOMPARE(r.out, QStringLiteral("bad?[2Jname\t5\n"));
    // The local file is opened before the card is touched, so a missing one must not leave a new
    // folder or an empty file there.
    QCOMPARE(board.receivedCount(COMM_FILE_MKDIR), 0);
    QCOMPARE(board.receivedCount(COMM_FILE_WRITE), 0);
}

// A board that never answers the listing: no empty folder, a failure.
void TestCliCard::unansweredListingFails()
{
    FakeBoard board;
    QVERIFY(board.listen());
    FakeFlash flash(&board);
    const toolrun::Result r
        = toolrun::run(mEnv,
                       {QStringLiteral("--kelbTcp"), QStringLiteral("127.0.0.1:%1").arg(board.port()),
                        QStringLiteral("--listSdCard"), QStringLiteral("/")});
    QCOMPARE(r.code, -54);
    QVERIFY2(r.err.contains(QStringLiteral("Could not list files")), qPrintable(r.err));
    // Standard output stays empty and the code is non-zero, so a caller can tell silence from a
    // folder with nothing in it.
    QVERIFY(r.out.isEmpty());
}

// Runs with a QCoreApplication, so the test itself needs no display.
QTEST_GUILESS_MAIN(TestCliCard)
#include "tst_cli_card.moc"
