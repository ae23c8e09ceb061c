/*
 * Checks how prepareHaBridge() turns command-line options into a HaBridgeSetup. Each case takes
 * the options of base(), changes the fields it is about, and compares the exit code, error,
 * warning or bridge options that come back. Passwords come from an environment variable or from
 * files, so the variable is cleared before each case and the files live in one temporary folder
 * shared by the cases.
 */
#include "habridgemode.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <sys/stat.h>

// The --haBridge branch's options: ports, the password's sources and the
// messages that end the run early.
class TstHaBridgeMode : public QObject
{
    Q_OBJECT

    QTemporaryDir mDir;

    CliOptions base() const
    {
        CliOptions o;
        o.haBridge = true;
        o.kelbHub = "bike";
        o.mqttHost = "broker.example";
        return o;
    }

private slots:
    // QtTest calls this before each test function and data row, so neither the caller's shell nor
    // the value set by passwordFileReplacesEnvironment() reaches another case.
    void init() { qunsetenv("FERNWICK_MQTT_PASSWORD"); }

    void ports_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<int>("given");
        QTest::addColumn<int>("port");
        // A given port of 0 counts as none: 1883 is then chosen without TLS and 8883 with it,
        // while 1234 is kept although TLS is on.
        QTest::newRow("plain") << false << 0 << 1883;
        QTest::newRow("tls alone") << true << 0 << 8883;
        QTest::newRow("given wins") << true << 1234 << 1234;
    }

    void ports()
    {
        QFETCH(bool, tls);
        QFETCH(int, given);
        QFETCH(int, port);
        CliOptions o = base();
        o.mqttTls = tls;
        o.mqttPort = given;
        const HaBridgeSetup s = prepareHaBridge(o);
        QCOMPARE(s.exitCode, 0);
        QCOMPARE(s.options.mqttPort, port);
        QCOMPARE(s.options.mqttTls, tls);
    }

    void passwordFileReplacesEnvironment()
    {
        qputenv("FERNWICK_MQTT_PASSWORD", "from-env");
        CliOptions o = base();
        o.mqttUser = "u";
        QCOMPARE(prepareHaBridge(o).options.mqttPassword, QByteArray("from-env"));

        // The variable is still set, so the result shows that the file wins. Both trailing line
        // ends go and the inner space stays: "from file\r\n\r\n" gives "from file".
        QFile f(mDir.filePath("pw"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("from file\r\n\r\n");
        f.close();
        o.mqttPasswordFile = f.fileName();
        const HaBridgeSetup s = prepareHaBridge(o);
        QCOMPARE(s.options.mqttPassword, QByteArray("from file"));
        QVERIFY(s.warning.isEmpty());

        o.mqttUser.clear();
        QCOMPARE(prepareHaBridge(o).warning, QString("A broker password without --mqttUser is not sent (MQTT 3.1.1)"));
    }

    void missingPasswordFileIsNamedQuoted()
    {
        CliOptions o = base();
        o.mqttPasswordFile = mDir.filePath("no such pw");
        const HaBridgeSetup s = prepareHaBridge(o);
        QCOMPARE(s.exitCode, 1);
        QCOMPARE(s.error, QStringLiteral("Could not read \"%1\"").arg(o.mqttPasswordFile));
    }

    // A device, a FIFO or a link to one is refused before it is read, and a
    // file far larger than any password is not read at all.
    void passwordFileMustBeSmallAndRegular_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("device") << "/dev/zero"
                                << "is not a regular file";
        // A leading @ marks a name that the test body replaces with a path it creates in the
        // temporary folder.
        QTest::newRow("link to device") << "@link"
                                        << "is not a regular file";
        QTest::newRow("fifo") << "@fifo"
                              << "is not a regular file";
        QTest::newRow("huge") << "@huge"
                              << "is larger than 65536 bytes";
    }

    void passwordFileMustBeSmallAndRegular()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QString path = name;
        if (name == QLatin1String("@link")) {
            path = mDir.filePath("pw-link");
            QFile::remove(path);
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else if (name == QLatin1String("@fifo")) {
            path = mDir.filePath("pw-fifo");
            QFile::remove(path);
            // Nothing opens the writing end, so a plain blocking open for reading would hang here
            // instead of failing.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (name == QLatin1String("@huge")) {
            path = mDir.filePath("pw-huge");
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // One byte above the limit of 65536. The file is closed, and so flushed, when f leaves
            // this block, before prepareHaBridge() looks at its size.
            f.write(QByteArray(65537, 'p'));
        }
        CliOptions o = base();
        o.mqttUser = "u";
        o.mqttPasswordFile = path;
        const HaBridgeSetup s = prepareHaBridge(o);
        QCOMPARE(s.exitCode, 1);
        QCOMPARE(s.error, QStringLiteral("Could not read \"%1\": %2").arg(path, reason));
    }

    void optionsCarriedOver()
    {
        CliOptions o = base();
        o.haId = "0123456789ab";
        o.haName = "Bike";
        o.haInterval = 120;
        o.canFwd = 7;
        o.mqttCa = "/ca.pem";
        const HaBridge::Options b = prepareHaBridge(o).options;
        QCOMPARE(b.deviceId, QString("0123456789ab"));
        QCOMPARE(b.deviceName, QString("Bike"));
        QCOMPARE(b.intervalSec, 120);
        QCOMPARE(b.canId, 7);
        QCOMPARE(b.mqttCaFile, QString("/ca.pem"));
        // The options above do not set these two, so their default values are pinned here.
        QCOMPARE(b.reachTimeoutSec, 45);
        QCOMPARE(b.listenMs, 2000);
    }
};

QTEST_GUILESS_MAIN(TstHaBridgeMode)
#include "tst_habridgemode.moc"
