#include "habridgemode.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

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
    void init() { qunsetenv("FERNWICK_MQTT_PASSWORD"); }

    void ports_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<int>("given");
        QTest::addColumn<int>("port");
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
        QCOMPARE(b.reachTimeoutSec, 45);
        QCOMPARE(b.listenMs, 2000);
    }
};

QTEST_GUILESS_MAIN(TstHaBridgeMode)
#include "tst_habridgemode.moc"
