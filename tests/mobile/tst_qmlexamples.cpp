/*
 * Runs every example script inside the built program, against a simulated board in a second
 * process, and judges it from outside. For each row, examplesRun looks up the script's entry in
 * drives(), has driver() turn it into a QML Timer, and inserts that into a copy of the script.
 * startPeer must come up first, because its pseudo-terminal path goes on the program's command
 * line. The verdict rests on the program's output and exit, the requests the board logged, and
 * files left in the temporary home that all rows share.
 */
#include "testports.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

// The example scripts, each run as the user's file in the built program's
// QML-file window against the simulated board, as a user runs one. Each
// example is its own CTest entry (examplesRun:<file>).
class TestQmlExamples : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mHome;

    // How a run drives an example: what it does once the link is up (JS in
    // the example's own document, so its ids are in reach), and what the
    // board must have heard.
    struct Drive
    {
        // Pasted as JS into the driver's third tick. Empty means the example is only left to run.
        QString action;
        // Pasted into tick 20, about 1.7 s after action, for steps that need the first one's
        // result.
        QString late;
        // Hex payloads that must each turn up at least once. The last one also tells a TCP run
        // that its lines were handled, so it must belong to the last line sent.
        QStringList requests;
        // A pattern that at least three logged requests must match, for examples that send
        // periodically.
        QString repeated;
        // Written to the example's server by the test itself; empty means no client connects.
        QByteArray tcpLines;
    };

    // Examples without an entry get a default Drive from value(): they must still run, quit and
    // log no warning, but nothing is pressed or expected of the board.
    static QHash<QString, Drive> drives()
    {
        QHash<QString, Drive> d;
        d.insert("SendToLbm.qml", {"press(mainItem, \"Send Hello\")", "", {"2448656c6c6f00"}, "", ""});
        // Idle, the balance remote sends its neutral state: no direction,
        // both controls on.
        d.insert("BalanceUi.qml", {"", "", {}, "^24000000000101$", ""});
        // A query (parameter, sub-index) to standard id 0x640.
        d.insert("CanDebugger.qml", {"", "", {}, "^550000064000[0-9a-f]{4}$", ""});
        // 5 A as asked, 50 A held to the script's limit of 10 A.
        d.insert("TcpServer.qml",
                 {"press(mainItem, \"Start on port 12321\")",
                  "",
                  {"0600001388", "0600002710"},
                  "",
                  "set_current 5\nset_current 50\n"});
        // The saved parameters land in the script output folder.
        d.insert("ConfigParams.qml",
                 {"press(mainItem, \"Collect\"); press(mainItem, \"Save\")",
                  "console.log(\"config-log:\" + JSON.stringify(logText.text))",
                  {},
                  "",
                  ""});
        d.insert("LogTextToFile.qml",
                 {"press(mainItem, \"Start Logging\")",
                  "press(mainItem, \"Stop Logging\"); press(mainItem, \"Read Log\"); "
                  "console.log(\"read-back:\" + JSON.stringify(readText.text))",
                  {},
                  "",
                  ""});
        return d;
    }

    static QString driver(const Drive &drive)
    {
        // Ticks count only while the port is connected, so tick 3 comes about 0.3 s into the link
        // and tick 23 quits. Without a link it never quits and the time limit in examplesRun ends
        // the run. find() goes depth first and wants a clicked member besides the text, so a plain
        // label with the same words is passed over. One arg() call fills both places, so a %2
        // inside action would stay as it is.
        return QStringLiteral("\n    Timer {\n"
                              "        property int ticks: 0\n"
                              "        interval: 100; repeat: true; running: true\n"
                              "        function find(item, text) {\n"
                              "            if (item.text === text && item.clicked !== undefined) return item\n"
                              "            var kids = item.children\n"
                              "            for (var i = 0; i < kids.length; i++) { var f = find(kids[i], text); if (f) "
                              "return f }\n"
                              "            return null\n"
                              "        }\n"
                              "        function press(root, text) { var b = find(root, text); if (b) b.clicked(); "
                              "else console.log(\"driver-missing \" + text) }\n"
                              "        onTriggered: {\n"
                              "            if (!KelbIf.isPortConnected()) return\n"
                              "            ticks++\n"
                              "            if (ticks === 3) { %1 }\n"
                              "            if (ticks === 20) { %2 }\n"
                              "            if (ticks === 23) { console.log(\"example-ran\"); Qt.quit() }\n"
                              "        }\n"
                              "    }\n")
            .arg(drive.action, drive.late);
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Home and XDG folders all lie in the temporary home, so runs neither read nor change the
        // settings of whoever starts the test.
        env.insert("HOME", mHome.path());
        env.insert("XDG_CONFIG_HOME", mHome.filePath("config"));
        env.insert("XDG_DATA_HOME", mHome.filePath("data"));
        env.insert("XDG_CACHE_HOME", mHome.filePath("cache"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QT_QUICK_BACKEND", "software");
        return env;
    }

    QString startPeer(QProcess &peer)
    {
        peer.setProcessChannelMode(QProcess::SeparateChannels);
        peer.start(QStringLiteral(FW_SIM_PEER_PATH), {"--no-tcp", "--verbose", "--data-dir", mHome.filePath("sim")});
        if (!peer.waitForStarted()) {
            return QString();
        }
        QString pty;
        bool ready = false;
        // The 10 s limit applies to each wait for output, not to the whole start. The wait also
        // fails if the peer exits, which ends the loop with ready still false.
        while (!ready && peer.waitForReadyRead(10000)) {
            while (peer.canReadLine()) {
                const QByteArray line = peer.readLine().trimmed();
                if (line.startsWith("PTY ")) {
                    // Skips the four characters of the prefix: "PTY /dev/pts/5" gives
                    // "/dev/pts/5".
                    pty = QString::fromUtf8(line.mid(4));
                }
                ready = ready || line == "READY";
            }
        }
        return ready ? pty : QString();
    }

    // Whether something listens on the port, and only on 127.0.0.1.
    static QString listeners(quint16 port)
    {
        QFile table(QStringLiteral("/proc/net/tcp"));
        if (!table.open(QIODevice::ReadOnly)) {
            return QStringLiteral("unknown");
        }
        QStringList found;
        // The table writes ports as four upper-case hex digits: 12321 becomes ":3021".
        const QString suffix = QStringLiteral(":%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
        for (const QByteArray &raw : table.readAll().split('\n')) {
            const QStringList cols = QString::fromLatin1(raw).simplified().split(QLatin1Char(' '));
            // Column 1 is the local address and column 3 the state, where 0A means listening. The
            // size check drops the empty last line, and the state check drops the heading and open
            // connections.
            if (cols.size() > 3 && cols.at(1).endsWith(suffix) && cols.at(3) == QLatin1String("0A")) {
                found << cols.at(1).section(QLatin1Char(':'), 0, 0);
            }
        }
        // Gives the listening addresses in hex, or an empty string if there are none. examplesRun
        // takes non-empty as the sign to connect and later compares the text itself.
        return found.join(QLatin1Char(','));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mHome.isValid());
        QSettings seed(mHome.filePath("config/Fernwick/Fernwick Tool.conf"), QSettings::IniFormat);
        seed.setValue("intro_done", true);
        seed.setValue("appUpdateCheck", false);
        // On disk before any later test starts the program, which reads this file through
        // XDG_CONFIG_HOME.
        seed.sync();
    }

    void allExamplesPresent()
    {
        const QStringList names
            = QDir(QStringLiteral(FW_EXAMPLES_DIR)).entryList({QStringLiteral("*.qml")}, QDir::Files, QDir::Name);
        // Rows come from the same listing, so a lost example would otherwise just drop out
        // unnoticed. Change the number when adding or removing one.
        QCOMPARE(names.size(), 28);
    }

    void examplesRun_data()
    {
        QTest::addColumn<QString>("name");
        const QStringList names
            = QDir(QStringLiteral(FW_EXAMPLES_DIR)).entryList({QStringLiteral("*.qml")}, QDir::Files, QDir::Name);
        for (const QString &name : names) {
            QTest::newRow(qPrintable(name)) << name;
        }
    }
    void examplesRun()
    {
        QFETCH(QString, name);
        const Drive drive = drives().value(name);
        QFile source(QStringLiteral(FW_EXAMPLES_DIR "/") + name);
        QVERIFY(source.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(source.readAll());
        // The last brace closes the root object, so the Timer becomes its child. A brace in a
        // comment after the root would be picked instead.
        const int end = int(text.lastIndexOf(QLatin1Char('}')));
        QVERIFY(end > 0);
        text.insert(end, driver(drive));
        // The server example listens on a port of its own; run beside other
        // suites (and itself), it gets one drawn for the run.
        quint16 examplePort = 12321;
        if (name == QLatin1String("TcpServer.qml")) {
            examplePort = quint16(testports::candidatePort());
            // Done after the driver is inserted, so the button's label and the text that press()
            // looks for change together.
            text.replace(QStringLiteral("12321"), QString::number(examplePort));
        }
        const QString folder = mHome.filePath(QStringLiteral("scripts"));
        QVERIFY(QDir().mkpath(folder));
        QFile user(folder + QLatin1Char('/') + name);
        QVERIFY(user.open(QIODevice::WriteOnly | QIODevice::Truncate));
        user.write(text.toUtf8());
        user.close();
        // Rows share the home, so an earlier row's output could otherwise satisfy the file checks
        // below.
        QDir(mHome.filePath(QStringLiteral("log"))).removeRecursively();
        if (name == QLatin1String("ConfigParams.qml")) {
            // The script output folder as the log writer leaves it.
            QVERIFY(QDir().mkpath(mHome.filePath(QStringLiteral("log"))));
        }

        // A failed check returns from this function at once; the QProcess destructors then end
        // whatever still runs.
        QProcess peer;
        const QString pty = startPeer(peer);
        QVERIFY(!pty.isEmpty());

        QProcess tool;
        tool.setProcessEnvironment(environment());
        tool.setWorkingDirectory(mHome.path());
        // Console output and QML warnings end up in one log, whichever stream they use.
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(QStringLiteral(FW_TOOL_PATH), {"--loadQml", user.fileName(), "--qmlAutoConn", "--kelbPort", pty});
        QVERIFY(tool.waitForStarted());
        QByteArray output;
        QByteArray peerLog;
        bool sent = drive.tcpLines.isEmpty();
        QString listening;
        QElapsedTimer clock;
        clock.start();
        while (tool.state() != QProcess::NotRunning && clock.elapsed() < 45000) {
            tool.waitForReadyRead(100);
            output += tool.readAll();
            // The program's output may come only at its end: the listening
            // socket itself says the server is up.
            if (!sent && !listeners(examplePort).isEmpty()) {
                listening = listeners(examplePort);
                QTcpSocket client;
                client.connectToHost(QStringLiteral("127.0.0.1"), examplePort);
                QVERIFY2(client.waitForConnected(5000), qPrintable(client.errorString()));
                client.write(drive.tcpLines);
                QVERIFY(client.waitForBytesWritten(5000));
                // The example has taken the lines before the client goes:
                // the board has heard what the last one asks for.
                (void)QTest::qWaitFor(
                    [&]() {
                        // Reading empties the process's buffer, so the text is collected here and
                        // joined with the rest after the peer has ended.
                        peerLog += peer.readAllStandardError();
                        return drive.requests.isEmpty()
                            || peerLog.contains("request " + drive.requests.last().toLatin1() + '\n');
                    },
                    20000);
                client.disconnectFromHost();
                sent = true;
            }
        }
        if (tool.state() != QProcess::NotRunning) {
            // The output so far is kept, so the failed check below can show how far the example
            // came.
            tool.kill();
            tool.waitForFinished();
        }
        output += tool.readAll();
        peer.terminate();
        peer.waitForFinished();
        const QString log = QString::fromUtf8(output);
        const QStringList requests = QString::fromUtf8(peerLog + peer.readAllStandardError())
                                         .split(QLatin1Char('\n'))
                                         .filter(QStringLiteral("request "))
                                         .replaceInStrings(QStringLiteral("request "), QString());

        QVERIFY2(log.contains(QStringLiteral("example-ran")), qPrintable(log));
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.exitCode(), 0);
        // QML warnings carry a source and line, such as "myCode:12"; driver-missing means a button
        // was not found.
        const QRegularExpression warning(QStringLiteral("(\\.qml|\\.js|myCode|<Unknown File>):\\d+|driver-missing"));
        QVERIFY2(!warning.match(log).hasMatch(), qPrintable(log));

        for (const QString &hex : drive.requests) {
            QVERIFY2(requests.contains(hex), qPrintable(hex + " not in " + requests.join(' ')));
        }
        if (!drive.repeated.isEmpty()) {
            const QRegularExpression pattern(drive.repeated);
            QVERIFY2(requests.filter(pattern).size() >= 3, qPrintable(requests.join(' ')));
        }
        QVERIFY2(sent, "the example's server never listened");
        if (name == QLatin1String("TcpServer.qml")) {
            // The address bytes appear in little-endian order, so this is 127.0.0.1. A second
            // listener would add a comma and fail the comparison.
            QCOMPARE(listening, QStringLiteral("0100007F"));
            // 0xc350 is 50000, the 50 A request passed on without the limit; held to 10 A it is
            // 0x2710, or 10000.
            QVERIFY(!requests.contains(QStringLiteral("060000c350")));
        }
        if (name == QLatin1String("ConfigParams.qml")) {
            QVERIFY2(QFile::exists(mHome.filePath(QStringLiteral("log/balcfg.xml"))), qPrintable(log));
        }
        if (name == QLatin1String("LogTextToFile.qml")) {
            QFile written(mHome.filePath(QStringLiteral("log/TestLogFile.csv")));
            QVERIFY(written.open(QIODevice::ReadOnly));
            const QStringList lines = QString::fromUtf8(written.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            QVERIFY2(lines.size() >= 2, qPrintable(lines.join('|')));
            QCOMPARE(lines.first(), QStringLiteral("Counter,0.00"));
            QCOMPARE(lines.at(1), QStringLiteral("Counter,0.50"));
            // Up to five lines come back.
            const QRegularExpression back(QStringLiteral("read-back:\"([^\"]*)\""));
            const QRegularExpressionMatch m = back.match(log);
            QVERIFY2(m.hasMatch(), qPrintable(log));
            // JSON.stringify wrote each line break as a backslash and an n, so the split is on
            // those two characters.
            const QStringList shown = m.captured(1).split(QStringLiteral("\\n"));
            QCOMPARE(shown, lines.mid(0, qMin<qsizetype>(5, lines.size())));
        }
    }
};

// No GUI is needed here, as the windows belong to the program's own process.
QTEST_GUILESS_MAIN(TestQmlExamples)
#include "tst_qmlexamples.moc"
