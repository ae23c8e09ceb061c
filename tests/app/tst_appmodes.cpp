/*
 * Checks how command line options, a stored setting and environment variables decide the start
 * mode, the scale factor, the platform variables and the terminal quiet time. The table tests take
 * their rows from the _data slot of the same name: options are scanned into a CliOptions and the
 * mode chosen from it is compared, or a value is put in place and the result read back. The
 * environment belongs to the whole process, so the tests that change it hold an EnvGuard for each
 * variable they touch.
 */
#include "appmodes.h"
#include "clioptions.h"
#include "optionscan.h"

#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

// Lets an AppMode travel through a column of the test table, whose cells are stored by meta type.
Q_DECLARE_METATYPE(AppMode)

namespace {

// Restores one environment variable when the test ends.
class EnvGuard
{
public:
    // The state is read here, so a guard must be created before the first change to its variable.
    // Set-but-empty is kept apart from unset because qgetenv gives an empty array for both.
    explicit EnvGuard(const char *name)
        : mName(name)
        , mWasSet(qEnvironmentVariableIsSet(name))
        , mValue(qgetenv(name))
    {
    }
    // Runs on a failed check too, since QCOMPARE and QVERIFY then leave the test function early;
    // one failing row cannot pass its value on to the next.
    ~EnvGuard()
    {
        if (mWasSet) {
            qputenv(mName, mValue);
        } else {
            qunsetenv(mName);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the guard, as a string literal does.
    const char *mName;
    bool mWasSet;
    QByteArray mValue;
};

}

class TestAppModes : public QObject
{
    Q_OBJECT

private slots:
    // The rows leave out the program name, which modeTable puts in front. A row with options of
    // two modes fixes which mode wins, independent of their order: "--tcpServer 65102 --getMcConf
    // mc.xml" names the server first and is still a CliJob.
    void modeTable_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<AppMode>("mode");

        QTest::newRow("nothing") << QStringList{} << AppMode::DesktopWindow;
        QTest::newRow("connection options alone")
            << QStringList{"--kelbPort", "/dev/ttyACM0", "--kelbBaud", "115200", "--canFwd", "3", "--retryConn"}
            << AppMode::DesktopWindow;
        // --insightsOffline only modifies --tuningInsights: alone it leaves the desktop window,
        // with the request it selects OfflineInsights, and the request alone is a CliJob.
        QTest::newRow("offline insights without the request")
            << QStringList{"--insightsOffline"} << AppMode::DesktopWindow;
        QTest::newRow("offline insights")
            << QStringList{"--tuningInsights", "--insightsOffline"} << AppMode::OfflineInsights;
        QTest::newRow("online insights") << QStringList{"--tuningInsights"} << AppMode::CliJob;
        QTest::newRow("job before server")
            << QStringList{"--tcpServer", "65102", "--getMcConf", "mc.xml"} << AppMode::CliJob;
        QTest::newRow("server") << QStringList{"--tcpServer", "65102"} << AppMode::TcpServer;
        QTest::newRow("download then server")
            << QStringList{"--downloadPackageArchive", "--tcpServer", "1"} << AppMode::TcpServer;
        QTest::newRow("download alone") << QStringList{"--downloadPackageArchive"} << AppMode::DesktopWindow;
        QTest::newRow("hub relay") << QStringList{"--tcpHubRelay", "65103"} << AppMode::TcpHub;
        QTest::newRow("scan of the bus") << QStringList{"--canScan"} << AppMode::CliJob;
        // An option given with an empty value still counts as given, so the job is selected.
        QTest::newRow("empty package name") << QStringList{"--removePkg", ""} << AppMode::CliJob;
        QTest::newRow("bridge app data") << QStringList{"--bridgeAppData"} << AppMode::CliJob;
        QTest::newRow("pairing") << QStringList{"--hubPair", "board"} << AppMode::CliJob;
        QTest::newRow("tone flags alone") << QStringList{"--toneCurrent", "3", "--dryRun"} << AppMode::DesktopWindow;
        QTest::newRow("code generation first")
            << QStringList{"--getMcConf", "x", "--xmlConfToCode", "p.xml"} << AppMode::XmlConfToCode;
        QTest::newRow("packing order") << QStringList{"--buildPkg", "a", "--packLisp", "a:b"} << AppMode::PackLisp;
        QTest::newRow("self-update before tools")
            << QStringList{"--selfUpdate", "--crashOwnerKey"} << AppMode::SelfUpdate;
        QTest::newRow("segv before fatal")
            << QStringList{"--crashSelfTest", "--crashSelfTestSegv"} << AppMode::CrashSelfTestSegv;
        QTest::newRow("friend tools before bridge")
            << QStringList{"--haBridge", "--hubFriendId"} << AppMode::HubFriendTools;
        QTest::newRow("bridge before job") << QStringList{"--haBridge", "--reboot"} << AppMode::HaBridge;
        QTest::newRow("package from description")
            << QStringList{"--buildPkgFromDesc", "d.qml", "--tcpHub", "1"} << AppMode::BuildPkgFromDesc;
        QTest::newRow("qml file before mobile")
            << QStringList{"--loadQml", "a.qml", "--useMobileUi"} << AppMode::QmlFile;
        QTest::newRow("board qml") << QStringList{"--loadQmlKelb"} << AppMode::QmlFile;
        QTest::newRow("mobile before setup window")
            << QStringList{"--useMobileUi", "--useBoardSetupWindow"} << AppMode::MobileUi;
        QTest::newRow("simple") << QStringList{"--simpleUi"} << AppMode::MobileUi;
        QTest::newRow("setup window") << QStringList{"--useBoardSetupWindow"} << AppMode::BoardSetupWindow;
    }

    void modeTable()
    {
        QFETCH(QStringList, args);
        QFETCH(AppMode, mode);
        CliOptions opts;
        // The scan must return an empty optional before the mode drawn from opts means anything.
        QVERIFY(!scanOptions(QStringList{"fernwick-tool"} + args, opts).has_value());
        QCOMPARE(selectMode(opts), mode);
    }

    // An empty env column means that the variable must stay unset. 1.005 and 0.995 are too close
    // to 1 to be applied, while 0.98 is; 1.3333333 comes out with six significant digits, as
    // 1.33333.
    void scaleFactor_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QByteArray>("env");
        QTest::newRow("never written") << QVariant() << QByteArray();
        QTest::newRow("1.005") << QVariant(1.005) << QByteArray();
        QTest::newRow("0.995") << QVariant(0.995) << QByteArray();
        QTest::newRow("0.98") << QVariant(0.98) << QByteArray("0.98");
        QTest::newRow("1.25") << QVariant(1.25) << QByteArray("1.25");
        QTest::newRow("1.3333333") << QVariant(1.3333333) << QByteArray("1.33333");
    }

    void scaleFactor()
    {
        QFETCH(QVariant, stored);
        QFETCH(QByteArray, env);
        EnvGuard guard("QT_SCALE_FACTOR");
        // Cleared so that a value inherited from the caller cannot pass for one set by
        // applyScaleFactorSetting.
        qunsetenv("QT_SCALE_FACTOR");

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
        // An invalid QVariant stands for a key that was never written; the settings file then
        // stays empty.
        if (stored.isValid()) {
            settings.setValue("app_scale_factor", stored);
        }
        applyScaleFactorSetting(settings);
        QCOMPARE(qgetenv("QT_SCALE_FACTOR"), env);
        // The comparison above cannot tell an empty variable from an unset one, so the set state
        // is checked separately.
        QCOMPARE(qEnvironmentVariableIsSet("QT_SCALE_FACTOR"), !env.isEmpty());
    }

    void platformVariables()
    {
        EnvGuard platform("QT_QPA_PLATFORM");
        EnvGuard backend("QT_QUICK_BACKEND");

        CliOptions screenshot;
        screenshot.screenshot = "shot.png";

        // A window mode keeps a platform that is set already.
        qputenv("QT_QPA_PLATFORM", "windows");
        // Unset first, so that "software" below can only come from prepareWindowPlatform.
        qunsetenv("QT_QUICK_BACKEND");
        prepareWindowPlatform(screenshot);
        QCOMPARE(qgetenv("QT_QPA_PLATFORM"), QByteArray("windows"));
        QCOMPARE(qgetenv("QT_QUICK_BACKEND"), QByteArray("software"));

        // A variable that is set but empty counts as free: here the screenshot does get the
        // offscreen platform, unlike with "windows" above.
        qputenv("QT_QPA_PLATFORM", "");
        prepareWindowPlatform(screenshot);
        QCOMPARE(qgetenv("QT_QPA_PLATFORM"), QByteArray("offscreen"));

        // Without --offscreen or --screenshot nothing is touched.
        qunsetenv("QT_QPA_PLATFORM");
        qunsetenv("QT_QUICK_BACKEND");
        prepareWindowPlatform(CliOptions());
        QVERIFY(!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"));
        QVERIFY(!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"));

        // The headless modes overwrite it.
        qputenv("QT_QPA_PLATFORM", "windows");
        useOffscreenPlatform();
        QCOMPARE(qgetenv("QT_QPA_PLATFORM"), QByteArray("offscreen"));
    }

    // Decimal values from 1 to 600000 are taken as they are; 0, 600001, a word and hex text fall
    // back to 3000. "010" is read in base ten, giving 10 and not the octal 8.
    void terminalQuietTime_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("ms");
        QTest::newRow("unset") << QByteArray() << 3000;
        QTest::newRow("0") << QByteArray("0") << 3000;
        QTest::newRow("600001") << QByteArray("600001") << 3000;
        QTest::newRow("word") << QByteArray("soon") << 3000;
        QTest::newRow("hex") << QByteArray("0x10") << 3000;
        QTest::newRow("1") << QByteArray("1") << 1;
        QTest::newRow("600000") << QByteArray("600000") << 600000;
        QTest::newRow("leading zero") << QByteArray("010") << 10;
    }

    void terminalQuietTime()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, ms);
        EnvGuard guard("KT_TERMINAL_QUIET_MS");
        // A default-built QByteArray is null, whereas one made from text is not, so null can stand
        // for the unset variable.
        if (value.isNull()) {
            qunsetenv("KT_TERMINAL_QUIET_MS");
        } else {
            qputenv("KT_TERMINAL_QUIET_MS", value);
        }
        QCOMPARE(CliOptions::terminalQuietMsFromEnv(), ms);
    }
};

// Creates a QCoreApplication without a platform plugin, so the tests can rewrite QT_QPA_PLATFORM
// with no running display connection depending on it.
QTEST_GUILESS_MAIN(TestAppModes)
#include "tst_appmodes.moc"
