/*
 * Checks that a custom configuration survives the trip from controller to XML file and back. A
 * script image with the definitions of one setting is put into the simulator's storage before it
 * starts, and the built program then runs as a separate process for each read or write. The main
 * test reads the value, edits the XML, writes it and reads it again in a new process. The others
 * cover an XML file of the wrong kind and a controller that has no such configuration.
 */
#include "configparams.h"
#include "kbytearray.h"
#include "packet.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <memory>

namespace {

// Holds the outcome of one run. The code stays at -1000, which no real exit status matches, when
// the program did not finish, and err is then empty.
struct RunResult
{
    int code = -1000;
    QString err;
};

// A custom configuration's definitions in the compressed form a script
// carries them.
QByteArray customDefinition()
{
    ConfigParams params;
    ConfigParam name;
    // Carries no value, only the display name, which the program repeats as "Got Light controls".
    name.type = ConfigParam::TypeNone;
    name.longName = QStringLiteral("Light controls");
    params.addParam(QStringLiteral("hw_name"), name);
    ConfigParam p;
    p.type = ConfigParam::TypeDouble;
    p.longName = QStringLiteral("Speed limit");
    p.valDouble = 25.0;
    p.maxDouble = 100.0;
    // The value is sent as a 32-bit integer scaled by 1000, so 25.0 becomes 25000 and the later
    // 42.5 becomes 42500 without loss.
    p.vTx = TX_SCALED32;
    p.vTxDoubleScale = 1000.0;
    params.addParam(QStringLiteral("speed_limit"), p);
    // hw_name is left out because it has no value to transfer.
    params.setSerializeOrder({QStringLiteral("speed_limit")});
    return params.getParamsXmlCompressed();
}

// A stored script image (length, CRC-16 of flags and payload, flags,
// payload) holding the definitions, as an uploaded script leaves it.
QByteArray scriptImage()
{
    // The definitions sit between two lines of script, so they have to be found inside it.
    const QByteArray script = "(define speed 1)\n" + customDefinition() + "\n(print speed)\n";
    KByteArray body;
    body.appendUint16(0);
    body.append(script);
    KByteArray image;
    // Counts the script alone, while the checksum also covers the two flag bytes in front of it.
    // That is why the body is built first, and the header comes to 4 + 2 + 2 = 8 bytes.
    image.appendUint32(quint32(script.size()));
    image.appendUint16(Packet::crc16(reinterpret_cast<const unsigned char *>(body.constData()), uint(body.size())));
    image.append(body);
    return image;
}

} // namespace

// The custom configuration jobs of the built program, run as a process
// against the simulated controller: read to XML, change, write back, read
// again.
class TestCliCustomConf : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void readChangeWriteRead();
    void foreignXmlRefused();
    void boardWithoutCustomConfig();

private:
    QProcessEnvironment childEnv() const;
    bool startPeer(QProcess &peer, const QString &dataDir, int *port);
    static void stopPeer(QProcess &peer);
    RunResult runTool(const QStringList &args, int timeoutMs = 90000);
    QString tcp() const { return QStringLiteral("127.0.0.1:%1").arg(mPeerPort); }

    // Comes before mPeer so that it is destroyed last, after the simulator process that keeps its
    // data in it.
    QTemporaryDir mDir;
    QProcess mPeer;
    int mPeerPort = 0;
};

// Moves settings, data, cache and home into the temporary directory, so the user's own files are
// neither read nor changed. The offscreen platform lets the program start without a display.
QProcessEnvironment TestCliCustomConf::childEnv() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), mDir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), mDir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), mDir.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("HOME"), mDir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// Starts a simulator and waits until it is ready for connections, then reports its TCP port. *port
// must be 0 on entry, because the final check would otherwise accept an old value when no port was
// announced.
bool TestCliCustomConf::startPeer(QProcess &peer, const QString &dataDir, int *port)
{
    peer.setProcessEnvironment(childEnv());
    peer.start(QStringLiteral(FW_SIM_PEER_PATH), {QStringLiteral("--data-dir"), dataDir, QStringLiteral("--no-pty")});
    if (!peer.waitForStarted(10000)) {
        return false;
    }
    QString line;
    while (line != QLatin1String("READY")) {
        // Output can arrive in pieces, so a line is read only once it is complete. The 10 s limit
        // applies to each wait, not to the whole start.
        if (!peer.canReadLine()) {
            if (!peer.waitForReadyRead(10000)) {
                return false;
            }
            continue;
        }
        line = QString::fromUtf8(peer.readLine()).trimmed();
        // A line such as "PORT 4242" gives 4242. It has to come before READY, which ends the loop.
        if (line.startsWith(QLatin1String("PORT "))) {
            *port = line.mid(5).toInt();
        }
    }
    return *port > 0;
}

// Asks the process to end and kills it after 5 s. Does nothing if it is not running, so it can
// also be called after a failed start.
void TestCliCustomConf::stopPeer(QProcess &peer)
{
    if (peer.state() != QProcess::NotRunning) {
        peer.terminate();
        if (!peer.waitForFinished(5000)) {
            peer.kill();
            peer.waitForFinished(5000);
        }
    }
}

// Runs the program to its end and collects exit status and standard error. The status is the raw
// one, where a negative code appears as its low byte, hence the & 0xff in the tests.
RunResult TestCliCustomConf::runTool(const QStringList &args, int timeoutMs)
{
    QProcess p;
    p.setProcessEnvironment(childEnv());
    p.start(QStringLiteral(FW_TOOL_PATH), args);
    RunResult r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.code = p.exitCode();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

void TestCliCustomConf::initTestCase()
{
    // Keeps this test process away from the user's standard folders; the child processes are
    // redirected by childEnv().
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(mDir.isValid());

    // The simulator starts with a stored, running script that describes one
    // custom configuration.
    const QString simDir = mDir.filePath(QStringLiteral("sim"));
    // The path below the data folder where the simulator looks for its stored script; it must
    // exist before the file can be opened.
    const QString storage = simDir + QStringLiteral("/Fernwick/Fernwick Tool/virtual_kelb");
    QVERIFY(QDir().mkpath(storage));
    QFile lisp(storage + QStringLiteral("/lisp.bin"));
    QVERIFY(lisp.open(QIODevice::WriteOnly));
    lisp.write(scriptImage());
    // Closed before the simulator starts, so that it reads the full image from disk.
    lisp.close();

    QVERIFY(startPeer(mPeer, simDir, &mPeerPort));
}

void TestCliCustomConf::cleanupTestCase()
{
    stopPeer(mPeer);
}

void TestCliCustomConf::readChangeWriteRead()
{
    const QString first = mDir.filePath(QStringLiteral("custom1.xml"));
    RunResult r = runTool({QStringLiteral("--kelbTcp"), tcp(), QStringLiteral("--getCustomConf"), first});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY(r.err.contains(QStringLiteral("Got Light controls")));
    QVERIFY(r.err.contains(QStringLiteral("Saved XML to")));

    QFile f(first);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QString xml = QString::fromUtf8(f.readAll());
    f.close();
    QVERIFY(xml.contains(QStringLiteral("CustomConfiguration")));
    const QRegularExpression re(QStringLiteral("<speed_limit>([^<]*)</speed_limit>"));
    const QRegularExpressionMatch m = re.match(xml);
    QVERIFY2(m.hasMatch(), qPrintable(xml));
    // The default from customDefinition(), which shows that the definitions were unpacked from the
    // script.
    QCOMPARE(m.captured(1).toDouble(), 25.0);
    // 42.5 differs from the default and lies under the maximum of 100, so it should be kept as it
    // is.
    xml.replace(re, QStringLiteral("<speed_limit>42.5</speed_limit>"));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(xml.toUtf8());
    f.close();

    r = runTool({QStringLiteral("--kelbTcp"), tcp(), QStringLiteral("--setCustomConf"), first});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY(r.err.contains(QStringLiteral("Wrote XML from")));

    // A new process reads the change back from the board.
    const QString second = mDir.filePath(QStringLiteral("custom2.xml"));
    r = runTool({QStringLiteral("--kelbTcp"), tcp(), QStringLiteral("--getCustomConf"), second});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QFile g(second);
    QVERIFY(g.open(QIODevice::ReadOnly));
    const QRegularExpressionMatch back = re.match(QString::fromUtf8(g.readAll()));
    QVERIFY(back.hasMatch());
    QCOMPARE(back.captured(1).toDouble(), 42.5);
}

void TestCliCustomConf::foreignXmlRefused()
{
    const QString path = mDir.filePath(QStringLiteral("not_custom.xml"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Well-formed XML whose root element belongs to another kind of configuration. It must be
    // refused when it is loaded, before anything is written to the controller.
    f.write("<?xml version=\"1.0\"?>\n<MCConfiguration><l_current_max>10</l_current_max></MCConfiguration>\n");
    f.close();

    const RunResult r = runTool({QStringLiteral("--kelbTcp"), tcp(), QStringLiteral("--setCustomConf"), path});
    // -3 arrives as 253.
    QCOMPARE(r.code, -3 & 0xff);
    QVERIFY(r.err.contains(QStringLiteral("Could not load XML from")));
    QVERIFY(!r.err.contains(QStringLiteral("Wrote XML from")));
}

// A board that describes no custom configuration: the job reads the firmware
// again three times, then gives up with the reason.
void TestCliCustomConf::boardWithoutCustomConfig()
{
    QProcess bare;
    int port = 0;
    // A second simulator with a fresh data folder and so no stored script; the one shared by the
    // other tests cannot serve here.
    QVERIFY(startPeer(bare, mDir.filePath(QStringLiteral("sim_bare")), &port));

    const RunResult r = runTool({QStringLiteral("--kelbTcp"), QStringLiteral("127.0.0.1:%1").arg(port),
                                 QStringLiteral("--getCustomConf"), mDir.filePath(QStringLiteral("none.xml"))});
    // Stopped before the checks, since a failing QCOMPARE leaves the function at once.
    stopPeer(bare);
    QCOMPARE(r.code, -2 & 0xff);
    QVERIFY(r.err.contains(QStringLiteral("the device offers no custom config")));
    QCOMPARE(r.err.count(QStringLiteral("reading it again")), 3);
    // A failed read must not leave a file that looks like a saved configuration.
    QVERIFY(!QFile::exists(mDir.filePath(QStringLiteral("none.xml"))));
}

QTEST_MAIN(TestCliCustomConf)
#include "tst_cli_customconf.moc"
