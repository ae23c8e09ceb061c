/*
 * Runs the built program as a child process to make it fail, and checks the exit code and the text
 * on its error stream. A test first sets up the cause, such as a held port, a broken file or a
 * simulated board, then calls toolrun::run and compares. One test skips the process and asks the
 * file check directly, to show that a good file draws no complaint. The tests share one temporary
 * folder and one environment, both ready after initTestCase, so names inside the folder must not
 * clash between tests.
 */
#include "cliconffile.h"
#include "toolrun.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

// Failures of the built program read as one sentence with the reason and
// what to do: a server port that is taken, a configuration file that cannot
// be used (told before any board is reached).
class TestCliFailures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(mDir.isValid());
        mEnv = toolrun::environment(mDir);
    }

    // These rows also feed the port zero test below, so a row added here runs in both. The second
    // column is the name the message uses for the server, which differs from the spelling of the
    // option.
    void takenServerPortSaysWhy_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("server");
        QTest::newRow("hub") << QStringLiteral("--tcpHub") << QStringLiteral("TcpHub");
        QTest::newRow("relay") << QStringLiteral("--tcpHubRelay") << QStringLiteral("TcpRelay");
    }

    void takenServerPortSaysWhy()
    {
        QFETCH(QString, option);
        QFETCH(QString, server);
        // The holder listens on a port the system picked and stays in scope to the end of the
        // test, so the port is still taken when the child tries it.
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
        const toolrun::Result r = toolrun::run(mEnv, {option, QString::number(holder.serverPort())}, 30000);
        QVERIFY(r.code != 0);
        // Chained arg calls fill the lowest remaining marker each time, so their order must follow
        // %1 server, %2 port, %3 option.
        const QString expected
            = QStringLiteral("Could not start %1 on port %2: The bound address is already in use. "
                             "Stop the program that holds the port, or choose another port after %3.")
                  .arg(server)
                  .arg(holder.serverPort())
                  .arg(option);
        QVERIFY2(r.err.contains(expected), qPrintable(r.err));
    }

    // Port 0 would listen where the system chooses, and nobody would be
    // told where: no port counts as given, and the process ends at once.
    void portZeroSaysNoPortWasGiven_data() { takenServerPortSaysWhy_data(); }

    void portZeroSaysNoPortWasGiven()
    {
        QFETCH(QString, option);
        QFETCH(QString, server);
        const toolrun::Result r = toolrun::run(mEnv, {option, QStringLiteral("0")}, 15000);
        // A run cut off at the limit is told by -1000, which would also pass the nonzero check
        // below, so it has to be ruled out first.
        QVERIFY2(r.code != -1000, "still running after 15 s");
        QVERIFY(r.code != 0);
        const QString expected
            = QStringLiteral("Could not start %1: no port was given. Name one above 0 after %2.").arg(server, option);
        QVERIFY2(r.err.contains(expected), qPrintable(r.err));
    }

    // The board is never dialled for a file that cannot be sent: the
    // listener here would see the connection.
    void unusableConfFileIsToldBeforeConnecting_data()
    {
        QTest::addColumn<QString>("option");
        // The content column doubles as a switch: empty means that no file is made, the word "dir"
        // means a folder, and other bytes are written as they are.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("says");
        const QByteArray whole = "<?xml version=\"1.0\"?>\n<MCConfiguration>\n<l_current_max>60</l_current_max>\n"
                                 "</MCConfiguration>\n";
        QTest::newRow("missing") << QStringLiteral("--setMcConf") << QByteArray()
                                 << QStringLiteral("Nothing was sent to the board: %1 cannot be read by --setMcConf, "
                                                   "because there is no such file. Name a file written by "
                                                   "--getMcConf or saved from the configuration page.");
        QTest::newRow("folder") << QStringLiteral("--setAppConf") << QByteArray("dir")
                                << QStringLiteral("Nothing was sent to the board: %1 cannot be read by --setAppConf, "
                                                  "because it is a folder. Name a file written by --getAppConf");
        QTest::newRow("cut off") << QStringLiteral("--setMcConf") << whole.left(whole.size() - 8)
                                 << QStringLiteral("Nothing was sent to the board: %1 cannot be read by --setMcConf, "
                                                   "because it is not well-formed XML: Premature end of document at "
                                                   "line 4, column 11. The file looks cut off. Name a file written by "
                                                   "--getMcConf");
        // What the parser stopped at is named, not printed as nothing.
        QTest::newRow("a NUL in it") << QStringLiteral("--setMcConf")
                                     << QByteArray("<?xml version=\"1.0\"?>\n<MCConfiguration><a>1\0</a>"
                                                   "</MCConfiguration>\n",
                                                   67)
                                     << QStringLiteral(
                                            "because it is not well-formed XML: Unexpected 'NUL (byte 0x00)' "
                                            "at line 2, column 22. Name a file written by --getMcConf");
        QTest::newRow("not xml") << QStringLiteral("--setCustomConf") << QByteArray("name,value\n1,2\n")
                                 << QStringLiteral("because it is not well-formed XML: Start tag expected at line 1, "
                                                   "column 1. Name a file written by --getCustomConf");
    }

    void unusableConfFileIsToldBeforeConnecting()
    {
        QFETCH(QString, option);
        QFETCH(QByteArray, content);
        QFETCH(QString, says);
        // The file is named after the row, for example conf-cut-off.xml, so the "missing" row
        // cannot find a file that another row left behind.
        const QString path
            = mDir.filePath(QStringLiteral("conf-%1.xml").arg(QTest::currentDataTag()).replace(u' ', u'-'));
        if (content == "dir") {
            QVERIFY(QDir().mkpath(path));
        } else if (!content.isEmpty()) {
            // The file object lives only in this branch. Its destructor flushes and closes the
            // file before the child reads it.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Writing the QByteArray keeps embedded NUL bytes. In the NUL row 22 bytes form the
            // first line, and the NUL is the 22nd character of the second, as its message says;
            // all 67 bytes reach the file.
            f.write(content);
        }
        QTcpServer board;
        QVERIFY(board.listen(QHostAddress::LocalHost, 0));
        const toolrun::Result r = toolrun::run(
            mEnv, {QStringLiteral("--kelbTcp"), QStringLiteral("127.0.0.1:%1").arg(board.serverPort()), option, path},
            30000);
        QCOMPARE(r.code, -3);
        // Only rows with a marker go through arg, because Qt prints a warning when arg finds
        // nothing to replace.
        QVERIFY2(r.err.contains(says.contains(u'%') ? says.arg(path) : says), qPrintable(r.err));
        // One message: no bare numbers after it, no connection attempt.
        QCOMPARE(r.err.trimmed().count(u'\n'), 0);
        // Two checks for two states: a connection the event loop has already accepted is pending
        // here, while one still queued by the system is only found by the wait below.
        QVERIFY(!board.hasPendingConnections());
        QVERIFY(!board.waitForNewConnection(100));
    }

    // Counterpart to the rows above: the check is called in this process, and an empty string is
    // its answer for a usable file.
    void wholeFilePasses()
    {
        const QString path = mDir.filePath(QStringLiteral("whole.xml"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\"?>\n<MCConfiguration><a>1</a></MCConfiguration>\n");
        // The file object is still in scope here, so it must be closed by hand; otherwise the text
        // could still sit in its buffer when the check opens the path.
        f.close();
        QCOMPARE(CliConfFile::problem(path, QStringLiteral("--setMcConf")), QString());
    }

    // What a terminal shows is plain words: the advice fits the cause, and
    // texts made for the windows' labels come without their markup.
    void terminalTextsSayWhatHappened_data()
    {
        // Words starting with @ are placeholders that the test replaces at run time, because ports
        // and the folder are not known when the rows are built.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("says");
        QTest::newRow("port refused") << QStringList{"--kelbTcp", "@closed", "--getMcConf", "x.xml"}
                                      << "Connection refused. Check that the board or simulator is running there and "
                                         "listens on port @port.";
        // Names under .invalid are reserved never to exist, so the lookup fails on any network.
        QTest::newRow("host not found")
            << QStringList{"--kelbTcp", "nosuch.invalid:65102", "--getMcConf", "x.xml"}
            << "Could not connect to nosuch.invalid:65102: Host not found. Check the host name \"nosuch.invalid\": no "
               "machine of that name was found.";
        QTest::newRow("serial port not there")
            << QStringList{"--kelbPort", "/dev/fw-no-such-port", "--getMcConf", "x.xml"}
            << "Could not connect: Invalid serial port: /dev/fw-no-such-port. Check the cable and that "
               "/dev/fw-no-such-port is the board's port.";
        // The file is well-formed, so it gets past the XML check. It fails for its root tag,
        // APPConfiguration, and this row therefore needs a running board.
        QTest::newRow("file of another configuration")
            << QStringList{"--kelbTcp", "@board", "--setMcConf", "@app"} << "tag MCConfiguration not found";
    }
    void terminalTextsSayWhatHappened()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, says);
        const QTcpServer closed;
        // Declared outside the loop so that a board started there is still alive when the program
        // runs. Rows without @board never start it.
        toolrun::SimBoard board;
        const QString app = mDir.filePath(QStringLiteral("app.xml"));
        for (QString &arg : args) {
            if (arg == QLatin1String("@closed")) {
                // Listening finds a free port, and leaving this branch closes it again, so the
                // program is refused there. The same number goes into the expected text.
                QTcpServer bound;
                QVERIFY(bound.listen(QHostAddress::LocalHost, 0));
                arg = QStringLiteral("127.0.0.1:%1").arg(bound.serverPort());
                says.replace(QLatin1String("@port"), QString::number(bound.serverPort()));
            } else if (arg == QLatin1String("@board")) {
                QVERIFY(board.start(mEnv, mDir.filePath(QStringLiteral("sim"))));
                arg = board.tcp();
            } else if (arg == QLatin1String("@app")) {
                QVERIFY(toolrun::writeFile(app,
                                           "<?xml version=\"1.0\"?>\n<APPConfiguration><a>1</a></APPConfiguration>\n"));
                arg = app;
            }
        }
        const toolrun::Result r = toolrun::run(mEnv, args, 30000);
        QVERIFY2(r.code < 0, qPrintable(r.err));
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        QVERIFY2(!r.err.contains(QLatin1String("<b>")), qPrintable(r.err));
        // Qt's own names for socket errors must not show up in what a user reads.
        QVERIFY2(!r.err.contains(QLatin1String("QAbstractSocket::")), qPrintable(r.err));
    }

    // A failed update whose script stayed on the board says so once.
    void failedUpdateSaysItsResultOnce()
    {
        toolrun::SimBoard board;
        QVERIFY(board.start(mEnv, mDir.filePath(QStringLiteral("sim-update"))));
        const QString script = mDir.filePath(QStringLiteral("kept.lisp"));
        QVERIFY(toolrun::writeFile(script, "(def kept 1)\n"));
        toolrun::Result r = toolrun::run(mEnv, {"--kelbTcp", board.tcp(), "--uploadLisp", script}, 30000);
        // The script has to be on the board before the update, or nothing could survive it.
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // Not a firmware the simulated board takes: its buffer is not erased.
        QByteArray image(60000, 0);
        // A fixed pattern of values from 0 to 250 that repeats every 251 bytes: index 1 gives 131,
        // index 2 gives 262 % 251 = 11. Each run sends the same image.
        for (qsizetype i = 0; i < image.size(); i++) {
            image[i] = char((i * 131) % 251);
        }
        const QString firmware = mDir.filePath(QStringLiteral("other.bin"));
        QVERIFY(toolrun::writeFile(firmware, image));
        // A copy takes the extra variable, so the other tests keep the shared environment
        // unchanged.
        QProcessEnvironment env = mEnv;
        env.insert(QStringLiteral("KT_WAIT_SCALE"), QStringLiteral("0.1"));
        r = toolrun::run(env, {"--kelbTcp", board.tcp(), "--uploadFirmware", firmware}, 60000);
        QVERIFY2(r.code < 0, qPrintable(r.err));
        // Counting catches a repeated message, which the contains check below would let through.
        QVERIFY2(r.err.count(QLatin1String("survived the update")) == 1, qPrintable(r.err));
        QVERIFY2(r.err.contains(QLatin1String("After the failed update: The script survived the update.")),
                 qPrintable(r.err));
    }

private:
    QTemporaryDir mDir;
    QProcessEnvironment mEnv;
};

// The event loop and sockets need an application object but no display. The moc include after this
// line is required because the class with Q_OBJECT is defined in a source file.
QTEST_GUILESS_MAIN(TestCliFailures)
#include "tst_cli_failures.moc"
