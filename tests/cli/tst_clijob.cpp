/*
 * Runs the tool as a child process against a simulated controller and judges it by its exit code,
 * its standard error and the files it leaves behind. One simulator is started before the first
 * test and announces a TCP port and a pseudo-terminal, which tests pass to the tool as the board
 * to connect to. Each call of the tool is a new process, so what carries over from one call to the
 * next is the state of the simulator and the files in the shared temporary folder. The server
 * tests keep the tool running instead and speak to the board through it. Only the check of the
 * firmware line calls the job's code directly, without a process.
 */
#include "clijob.h"
#include "commands.h"
#include "packet.h"
#include "testports.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

namespace {

struct RunResult
{
    // Stays at -1000 when the tool did not finish, a value no exit status of one byte can take, so
    // a test can tell a hang from a failure the tool reported itself.
    int code = -1000;
    QString out;
    QString err;
};

}

class TestCliJob : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order of their declaration, with initTestCase before and
    // cleanupTestCase after them. A slot ending in _data fills the table for the slot of the same
    // name, which then runs once for each row.
    void initTestCase();
    void cleanupTestCase();
    void fwParamsLine_data();
    void fwParamsLine();
    void mcConfRoundTripOverTcpAndSerial();
    void queryDeviceFwParams();
    void refusedOptionPrintsHelp();
    void noControllerFails();
    void tcpServerBridgesClient_data();
    void tcpServerBridgesClient();
    void tcpServerNextClientRightAfterOne_data();
    void tcpServerNextClientRightAfterOne();
    void tcpServerRefusesHubDevice();
    void tcpServerBusyPortFails();
    void reboot();

private:
    QProcessEnvironment childEnv() const;
    RunResult runTool(const QStringList &args, int timeoutMs = 60000);

    // Declared before mPeer and so destroyed after it: the simulator is gone before the folder
    // that holds its data is removed.
    QTemporaryDir mDir;
    QProcess mPeer;
    // Port and pseudo-terminal lead to the same simulated board. Both are set in initTestCase from
    // what the simulator prints.
    int mPeerPort = 0;
    QString mPty;
};

QProcessEnvironment TestCliJob::childEnv() const
{
    // The child processes keep their settings and data under the temporary
    // folder, never in the user's own.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), mDir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), mDir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), mDir.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("HOME"), mDir.filePath(QStringLiteral("home")));
    // Lets the tool start on a machine without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// Blocks until the tool ends, then collects its exit code and both outputs. If it does not start
// or runs past timeoutMs, the result keeps the code -1000 and empty texts, so a check for a
// message fails as well as a check of the code.
RunResult TestCliJob::runTool(const QStringList &args, int timeoutMs)
{
    QProcess p;
    p.setProcessEnvironment(childEnv());
    p.start(QStringLiteral(FW_TOOL_PATH), args);
    RunResult r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        // Waits for the killed process to be gone, since destroying a QProcess that still runs
        // prints a warning and blocks there instead.
        p.waitForFinished(5000);
        return r;
    }
    r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

void TestCliJob::initTestCase()
{
    // Reaches this process only; the children get their folders from childEnv.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(mDir.isValid());
    mPeer.setProcessEnvironment(childEnv());
    mPeer.start(QStringLiteral(FW_SIM_PEER_PATH), {QStringLiteral("--data-dir"), mDir.filePath(QStringLiteral("sim"))});
    QVERIFY(mPeer.waitForStarted(10000));
    QString line;
    while (line != QLatin1String("READY")) {
        // One read can bring several lines or half of one. Whole lines already buffered are used
        // up first, because waiting for new data while READY sits in the buffer would run into the
        // timeout. The ten seconds count for each wait, not for the whole start.
        if (!mPeer.canReadLine()) {
            QVERIFY2(mPeer.waitForReadyRead(10000), "the simulator did not get ready");
            continue;
        }
        line = QString::fromUtf8(mPeer.readLine()).trimmed();
        // "PORT 5000" gives 5000, the text after the five characters of the prefix. A line that is
        // not a number gives 0, which the check after the loop turns down.
        if (line.startsWith(QLatin1String("PORT "))) {
            mPeerPort = line.mid(5).toInt();
        } else if (line.startsWith(QLatin1String("PTY "))) {
            mPty = line.mid(4);
        }
    }
    QVERIFY(mPeerPort > 0);
    QVERIFY(!mPty.isEmpty());
}

void TestCliJob::cleanupTestCase()
{
    // Also reached when the simulator never started or has already ended; then there is nothing to
    // stop.
    if (mPeer.state() != QProcess::NotRunning) {
        mPeer.terminate();
        if (!mPeer.waitForFinished(5000)) {
            mPeer.kill();
            mPeer.waitForFinished(5000);
        }
    }
}

void TestCliJob::fwParamsLine_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QString>("fwName");
    QTest::addColumn<QString>("hw");
    QTest::addColumn<QByteArray>("uuid");
    QTest::addColumn<int>("hwType");
    // The row stream compares each value's type with its column at run time, so the checksums need
    // their u suffix: a plain 0 is an int and does not match uint.
    QTest::addColumn<uint>("crc");
    QTest::addColumn<QString>("line");

    // A major version of -1 stands for a board that did not answer, and gives an empty line.
    QTest::newRow("no answer") << -1 << -1 << QString() << QString() << QByteArray() << 0 << 0u << QString();
    // The minor version is padded to two digits, 5 becoming 05, and the UUID is printed as upper
    // case bytes with spaces between them.
    QTest::newRow("everything") << 6 << 5 << "VIRTUAL"
                                << "60" << QByteArray::fromHex("0aff") << 0 << 7u
                                << "FW: V6.05 (VIRTUAL), Hw: 60, UUID: 0A FF, isTestFw: 0, hwType: KELB, hwConfCrc: 7";
    // Empty fields vanish with their labels: no brackets without a name, no UUID entry without
    // bytes.
    QTest::newRow("hw without name, minor 0") << 10 << 0 << QString() << "X" << QByteArray() << 1 << 0u
                                              << "FW: V10.00, Hw: X, isTestFw: 0, hwType: KELB BMS, hwConfCrc: 0";
    // 4000000000 lies above 2147483647, the largest signed 32-bit value; printed as signed it
    // would come out as -294967296.
    QTest::newRow("unknown type, large crc")
        << 1 << 2 << QString() << QString() << QByteArray() << 3 << 4000000000u
        << "FW: V1.02, isTestFw: 0, hwType: Unknown Hardware, hwConfCrc: 4000000000";
}

void TestCliJob::fwParamsLine()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(QString, fwName);
    QFETCH(QString, hw);
    QFETCH(QByteArray, uuid);
    QFETCH(int, hwType);
    QFETCH(uint, crc);
    QFETCH(QString, line);

    FW_RX_PARAMS p;
    p.major = major;
    p.minor = minor;
    p.fwName = fwName;
    p.hw = hw;
    p.uuid = uuid;
    // The table carries a plain int, so a row can also hold 3, which the line prints as unknown
    // hardware.
    p.hwType = HW_TYPE(hwType);
    p.hwConfCrc = crc;
    QCOMPARE(CliJob::fwParamsLine(p), line);
}

// Reads the configuration, changes one value, writes it back and reads it again over the other
// link. From then on 77.5 is the mark of the accepted write: after later refused files the board
// is read once more and must still show it.
void TestCliJob::mcConfRoundTripOverTcpAndSerial()
{
    const QString tcp = QStringLiteral("127.0.0.1:%1").arg(mPeerPort);
    const QString first = mDir.filePath(QStringLiteral("mc1.xml"));
    RunResult r = runTool({QStringLiteral("--kelbTcp"), tcp, QStringLiteral("--getMcConf"), first});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY(r.err.contains(QStringLiteral("Saved XML to")));

    QFile f(first);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QString xml = QString::fromUtf8(f.readAll());
    f.close();
    // The class [^<]* cannot run past the closing tag, so a replacement touches this element alone
    // and leaves the rest of the file as the tool wrote it.
    const QRegularExpression re(QStringLiteral("<l_current_max>[^<]*</l_current_max>"));
    QVERIFY(xml.contains(re));
    // If the board held 77.5 from the start, finding it later would not show that the write
    // worked.
    QVERIFY(!xml.contains(QStringLiteral("<l_current_max>77.5</l_current_max>")));
    xml.replace(re, QStringLiteral("<l_current_max>77.5</l_current_max>"));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(xml.toUtf8());
    // Closing flushes the text to disk; the tool is another process and would not see what is
    // still buffered here.
    f.close();

    r = runTool({QStringLiteral("--kelbTcp"), tcp, QStringLiteral("--setMcConf"), first});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY(r.err.contains(QStringLiteral("Wrote XML from")));

    // Read back over the pseudo-terminal: the change is on the board, not in
    // the connection that wrote it.
    const QString second = mDir.filePath(QStringLiteral("mc2.xml"));
    r = runTool({QStringLiteral("--kelbPort"), mPty, QStringLiteral("--getMcConf"), second});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QFile g(second);
    QVERIFY(g.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(g.readAll()).contains(QStringLiteral("<l_current_max>77.5</l_current_max>")));

    // A file that is not a motor configuration is refused and nothing is written.
    const QString bad = mDir.filePath(QStringLiteral("bad.xml"));
    QFile b(bad);
    QVERIFY(b.open(QIODevice::WriteOnly));
    b.write("<APPConfiguration></APPConfiguration>");
    b.close();
    r = runTool({QStringLiteral("--kelbTcp"), tcp, QStringLiteral("--setMcConf"), bad});
    // An exit status keeps only the low eight bits on Unix, so -3 arrives as 253. Casting to qint8
    // turns it back into -3, and leaves a code that arrives whole unchanged.
    QCOMPARE(qint8(r.code), qint8(-3));
    QVERIFY(r.err.contains(QStringLiteral("Could not load XML from")));

    // A value that its field cannot carry is refused with its name, and the
    // good change beside it does not reach the board either.
    const QRegularExpression motorType(QStringLiteral("<motor_type>[^<]*</motor_type>"));
    QVERIFY(xml.contains(motorType));
    // Starts from the text that already holds 77.5. Should the tool write the fitting fields
    // before it meets the bad one, the board would show 66.5 afterwards.
    QString unfit = xml;
    unfit.replace(re, QStringLiteral("<l_current_max>66.5</l_current_max>"));
    unfit.replace(motorType, QStringLiteral("<motor_type>99999</motor_type>"));
    const QString unfitPath = mDir.filePath(QStringLiteral("unfit.xml"));
    QFile u(unfitPath);
    QVERIFY(u.open(QIODevice::WriteOnly));
    u.write(unfit.toUtf8());
    u.close();
    r = runTool({QStringLiteral("--kelbTcp"), tcp, QStringLiteral("--setMcConf"), unfitPath});
    QCOMPARE(qint8(r.code), qint8(-3));
    QVERIFY2(r.err.contains(QStringLiteral("Value \"99999\" of motor_type refused")), qPrintable(r.err));
    const QString third = mDir.filePath(QStringLiteral("mc3.xml"));
    r = runTool({QStringLiteral("--kelbTcp"), tcp, QStringLiteral("--getMcConf"), third});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QFile t(third);
    QVERIFY(t.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(t.readAll()).contains(QStringLiteral("<l_current_max>77.5</l_current_max>")));

    // A value its field carries but its definition's limits rule out is
    // refused with its name, value and limits, and a motor current the
    // absolute maximum current does not cover with both values; the board
    // keeps what it had.
    t.close();
    const QRegularExpression absMax(QStringLiteral("<l_abs_current_max>[^<]*</l_abs_current_max>"));
    QVERIFY(xml.contains(absMax));
    // Each pair is the element to put in and the message expected for it. 500 is within 0 to 1000,
    // but 1.3 times 500 is 650 and the absolute maximum is only 150. The other two values lie
    // above and below the limits.
    const QList<QPair<QString, QString>> outside{
        {QStringLiteral("<l_current_max>500</l_current_max>"),
         QStringLiteral("Not written: Motor Current Max is 500 A against Absolute Maximum Current 150 A: the "
                        "absolute maximum current should be at least 1.3 times the motor current (about 1.5 times is "
                        "recommended)")},
        {QStringLiteral("<l_current_max>99999</l_current_max>"),
         QStringLiteral("Motor Current Max (l_current_max) is 99999, outside its limits 0 to 1000")},
        {QStringLiteral("<l_current_max>-0.5</l_current_max>"),
         QStringLiteral("Motor Current Max (l_current_max) is -0.5, outside its limits 0 to 1000")},
    };
    for (const auto &[field, line] : outside) {
        QString beyond = xml;
        beyond.replace(re, field);
        // Fixed at 150 so that the first message, which quotes this number, does not depend on the
        // simulator's own default.
        beyond.replace(absMax, QStringLiteral("<l_abs_current_max>150</l_abs_current_max>"));
        const QString beyondPath = mDir.filePath(QStringLiteral("beyond.xml"));
        QFile o(beyondPath);
        QVERIFY(o.open(QIODevice::WriteOnly | QIODevice::Truncate));
        o.write(beyond.toUtf8());
        o.close();
        r = runTool({QStringLiteral("--kelbTcp"), tcp, QStringLiteral("--setMcConf"), beyondPath});
        QCOMPARE(qint8(r.code), qint8(-3));
        QVERIFY2(r.err.contains(line), qPrintable(r.err));
        QVERIFY2(!r.err.contains(QStringLiteral("Wrote XML from")), qPrintable(r.err));
        r = runTool({QStringLiteral("--kelbTcp"), tcp, QStringLiteral("--getMcConf"), third});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(t.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(t.readAll()).contains(QStringLiteral("<l_current_max>77.5</l_current_max>")));
        // A QFile that is already open cannot be opened again, so it has to be closed before the
        // next turn.
        t.close();
    }
}

void TestCliJob::queryDeviceFwParams()
{
    const RunResult r = runTool({QStringLiteral("--kelbTcp"), QStringLiteral("127.0.0.1:%1").arg(mPeerPort),
                                 QStringLiteral("--queryDeviceFwParams")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // The line breaks on both sides make sure the firmware line stands on its own. The .* takes in
    // the optional name, hardware and UUID, as in "FW: V6.05 (VIRTUAL), Hw: 60, isTestFw: 0", and
    // does not cross into another line.
    QVERIFY2(r.err.contains(QRegularExpression(
                 QStringLiteral("\nFW: V\\d+\\.\\d\\d.*, isTestFw: \\d+, hwType: [^,]+, hwConfCrc: \\d+\n"))),
             qPrintable(r.err));

    // The job turned the update notice off for good: nobody answers it.
    bool stored = false;
    // Searches all subfolders, so the test does not depend on the name or place of the settings
    // file below the configuration folder given in childEnv.
    QDirIterator it(mDir.filePath(QStringLiteral("config")), {QStringLiteral("*.conf")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        QVERIFY(f.open(QIODevice::ReadOnly));
        stored = stored || f.readAll().contains("showFwUpdateAvailable=false");
    }
    QVERIFY(stored);
}

void TestCliJob::refusedOptionPrintsHelp()
{
    const RunResult r = runTool({QStringLiteral("--noSuchOption")});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("Invalid option: --noSuchOption. Run with --help to see every option.")),
             qPrintable(r.err));
    // The message only points to --help; the list of options itself must not be printed and bury
    // it.
    QVERIFY(!r.err.contains(QStringLiteral("--tcpServer [port]")));
}

void TestCliJob::noControllerFails()
{
    const testports::ClosedTcpPort nobody;
    const RunResult r = runTool({QStringLiteral("--kelbTcp"), QStringLiteral("127.0.0.1:%1").arg(nobody.port()),
                                 QStringLiteral("--queryDeviceFwParams")});
    // Arrives as 255 on Unix, which the cast turns back into -1.
    QCOMPARE(qint8(r.code), qint8(-1));
    QVERIFY(r.err.contains(QStringLiteral("Could not connect")));
    // The refusal ends the wait, and is what the job reports; no board went
    // silent.
    QVERIFY2(r.err.contains(QStringLiteral("Could not connect to 127.0.0.1:%1: ").arg(nobody.port())),
             qPrintable(r.err));
    QVERIFY2(!r.err.contains(QStringLiteral("Could not read firmware version over TCP")), qPrintable(r.err));
}

void TestCliJob::tcpServerBridgesClient_data()
{
    QTest::addColumn<bool>("overTcp");
    QTest::newRow("serial board") << false;
    // The board named by --kelbTcp is served, not the first serial port.
    QTest::newRow("tcp board") << true;
}

// Acts as a client of the tool's server and asks for the firmware version with the same Packet and
// Commands classes a real client would use, once for each way the tool can reach the board.
void TestCliJob::tcpServerBridgesClient()
{
    QFETCH(bool, overTcp);
    const QStringList board = overTcp
        ? QStringList{QStringLiteral("--kelbTcp"), QStringLiteral("127.0.0.1:%1").arg(mPeerPort)}
        : QStringList{QStringLiteral("--kelbPort"), mPty};
    // The serial link to the controller opens one second after the start,
    // and the server says so once it serves.
    testports::ChildServer server;
    QVERIFY2(server.start(
                 childEnv(), QStringLiteral(FW_TOOL_PATH),
                 [&](int port) {
                     return QStringList{QStringLiteral("--tcpServer"), QString::number(port)} + board;
                 },
                 QStringLiteral("Connected")),
             qPrintable(server.errors()));

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(server.port()));
    QVERIFY(socket.waitForConnected(10000));

    Packet packet;
    Commands commands;
    // A request goes from commands through packet, which frames it, to the socket. The answer
    // comes back the other way: packet collects the bytes read, however they are split, and hands
    // on a packet once it is complete.
    connect(&commands, &Commands::dataToSend, &packet, [&packet](QByteArray &data) { packet.sendPacket(data); });
    connect(&packet, &Packet::dataToSend, &socket, [&socket](QByteArray &data) { socket.write(data); });
    connect(&socket, &QTcpSocket::readyRead, &packet, [&]() { packet.processData(socket.readAll()); });
    connect(&packet, &Packet::packetReceived, &commands,
            [&commands](QByteArray &data) { commands.processPacket(data); });

    QSignalSpy spy(&commands, &Commands::fwVersionReceived);
    // Asks again after each second without an answer, up to 20 times, and stops at the first
    // reply. The wait also runs the event loop, without which the socket would neither send nor
    // receive.
    for (int i = 0; i < 20 && spy.isEmpty(); i++) {
        commands.getFwVersion();
        spy.wait(1000);
    }
    QVERIFY(!spy.isEmpty());
    QVERIFY(spy.first().first().value<FW_RX_PARAMS>().major >= 1);
}

void TestCliJob::tcpServerNextClientRightAfterOne_data()
{
    QTest::addColumn<QStringList>("boardScripts");
    QTest::newRow("board answers the fence") << QStringList();
    // Values with an empty mask are never answered.
    QTest::newRow("board lacks the fence's command")
        << QStringList{QStringLiteral("--script"), QStringLiteral("%1:").arg(int(COMM_GET_VALUES_SELECTIVE))};
}

// A client floods the bridge and leaves with its answers still coming; a job
// started right after it reads the configuration over the same bridge.
void TestCliJob::tcpServerNextClientRightAfterOne()
{
    QFETCH(QStringList, boardScripts);
    // A simulator of its own, with its own data folder, so the script and the flood do not touch
    // the board the other tests share.
    QProcess board;
    board.setProcessEnvironment(childEnv());
    board.start(
        QStringLiteral(FW_SIM_PEER_PATH),
        QStringList{QStringLiteral("--no-tcp"), QStringLiteral("--data-dir"), mDir.filePath(QStringLiteral("sim2"))}
            + boardScripts);
    QVERIFY(board.waitForStarted(10000));
    QString pty;
    // The same start-up exchange as in initTestCase, but only the pseudo-terminal matters here.
    for (QString line; line != QStringLiteral("READY");) {
        if (!board.canReadLine()) {
            QVERIFY2(board.waitForReadyRead(10000), "the simulator did not get ready");
            continue;
        }
        line = QString::fromUtf8(board.readLine()).trimmed();
        if (line.startsWith(QStringLiteral("PTY "))) {
            pty = line.mid(4);
        }
    }
    QVERIFY(!pty.isEmpty());

    testports::ChildServer server;
    QVERIFY2(server.start(
                 childEnv(), QStringLiteral(FW_TOOL_PATH),
                 [&](int port) {
                     return QStringList{QStringLiteral("--tcpServer"), QString::number(port),
                                        QStringLiteral("--kelbPort"), pty};
                 },
                 QStringLiteral("Connected")),
             qPrintable(server.errors()));
    {
        // The inner block ends the flooding client before the job starts, so the two are never
        // connected at the same time.
        QTcpSocket flooder;
        flooder.connectToHost(QHostAddress::LocalHost, quint16(server.port()));
        QVERIFY(flooder.waitForConnected(10000));
        Packet framer;
        QByteArray flood;
        // Gathers the framed requests in memory, so they can be handed to the socket in a single
        // write.
        connect(&framer, &Packet::dataToSend, this, [&flood](QByteArray &data) { flood += data; });
        for (int i = 0; i < 20000; i++) {
            framer.sendPacket(QByteArray(1, char(COMM_GET_VALUES)));
        }
        flooder.write(flood);
        // Waiting also pushes the queued requests out. The first bytes to come back show that the
        // bridge is passing on answers before the client leaves.
        QVERIFY(flooder.waitForReadyRead(10000));
        // Drops the connection at once and discards what is still unsent, whereas
        // disconnectFromHost would first wait for it to be written.
        flooder.abort();
    }
    const QString path = mDir.filePath(QStringLiteral("after-flood-mc.xml"));
    // Both rows use this path, so a file left by the first must not satisfy the check in the
    // second.
    QFile::remove(path);
    const RunResult r = runTool({QStringLiteral("--kelbTcp"), QStringLiteral("127.0.0.1:%1").arg(server.port()),
                                 QStringLiteral("--getMcConf"), path});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY(QFile::exists(path));
    board.terminate();
    QVERIFY(board.waitForFinished(5000));
}

void TestCliJob::tcpServerRefusesHubDevice()
{
    // The run ends before it listens, so any port does.
    const RunResult r = runTool({QStringLiteral("--tcpServer"), QString::number(testports::candidatePort()),
                                 QStringLiteral("--kelbHub"), QStringLiteral("abc")});
    QCOMPARE(r.code, 231);
    QVERIFY2(
        r.err.contains(QStringLiteral("no paired device matches \"abc\"; nothing is paired with this installation")),
        qPrintable(r.err));
}

void TestCliJob::tcpServerBusyPortFails()
{
    // Port 0 lets the system choose a free one. The listener has to live until the tool has ended,
    // since it is what keeps the port taken.
    QTcpServer busy;
    QVERIFY(busy.listen(QHostAddress::LocalHost, 0));
    const RunResult r = runTool({QStringLiteral("--tcpServer"), QString::number(busy.serverPort())});
    QVERIFY(r.code != 0);
    // A tool that hung until the timeout would also give a code other than 0; this makes sure it
    // ended by itself.
    QVERIFY(r.code != -1000);
    QVERIFY(r.err.contains(QStringLiteral("Could not start TCP server on port %1").arg(busy.serverPort())));
}

void TestCliJob::reboot()
{
    const RunResult r = runTool(
        {QStringLiteral("--kelbTcp"), QStringLiteral("127.0.0.1:%1").arg(mPeerPort), QStringLiteral("--reboot")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY(r.err.contains(QStringLiteral("Rebooting the device...")));
}

// Creates a QCoreApplication, which gives sockets and processes their event loop without any
// window system. The moc file is included below because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TestCliJob)
#include "tst_clijob.moc"
