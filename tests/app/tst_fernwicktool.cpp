#include "helptext.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

namespace {

struct Run
{
    int exitCode = -1000;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out;
    QStringList errLines;
};

}

// The built program as a user runs it, with its settings and data folders in
// a temporary home.
class TestFernwickTool : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mHome;

    Run run(const QStringList &args)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", mHome.path());
        env.insert("XDG_CONFIG_HOME", mHome.filePath("config"));
        env.insert("XDG_DATA_HOME", mHome.filePath("data"));
        env.insert("XDG_CACHE_HOME", mHome.filePath("cache"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(mHome.path());
        process.start(QStringLiteral(FW_TOOL_PATH), args);
        Run result;
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.exitCode = process.exitCode();
        result.status = process.exitStatus();
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.errLines = QString::fromUtf8(process.readAllStandardError()).split('\n');
        if (!result.errLines.isEmpty() && result.errLines.last().isEmpty()) {
            result.errLines.removeLast();
        }
        return result;
    }

private slots:
    void initTestCase() { QVERIFY(mHome.isValid()); }

    void versionIsOneQuotedLine()
    {
        const Run r = run({"--version"});
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.isEmpty());
        QCOMPARE(r.errLines.size(), 1);
        QVERIFY2(QRegularExpression("^\"fernwick\\.\\d{8}\\.[0-9a-f]{8}\"$").match(r.errLines.first()).hasMatch(),
                 qPrintable(r.errLines.first()));
    }

    void invalidOptionPrintsHelp()
    {
        const Run r = run({"--offscreen", "--bogus", "--version"});
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.errLines, QStringList{"Invalid option: \"--bogus\""} + helpLines());
    }

    void helpGoesToTheDebugFileToo()
    {
        const QString log = mHome.filePath("out.log");
        const Run r = run({"--debugOutFile", log, "--help"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.errLines, helpLines());
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        QCOMPARE(QString::fromUtf8(file.readAll()), helpLines().join('\n') + '\n');
    }

    // Modes whose subsystem is not in this build say so and fail.
    void missingModesFail_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("what");
        QTest::newRow("desktop") << QStringList{} << "The desktop main window";
    }

    // The bridge checks its options before anything else; a device that no
    // paired board matches ends the run with -25, and the password read from
    // the file never reaches the output.
    void haBridgeStartUp_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("no hub") << QStringList{"--haBridge", "--mqttHost", "localhost"} << 1
                                << "--haBridge needs --kelbHub [device] and --mqttHost [host]";
        QTest::newRow("no broker") << QStringList{"--haBridge", "--kelbHub", "bike"} << 1
                                   << "--haBridge needs --kelbHub [device] and --mqttHost [host]";
        QTest::newRow("unreadable password file")
            << QStringList{"--haBridge",         "--kelbHub",           "bike", "--mqttHost", "localhost",
                           "--mqttPasswordFile", mHome.filePath("none")}
            << 1 << "Could not read";
        QTest::newRow("no pairing") << QStringList{"--haBridge",
                                                   "--kelbHub",
                                                   "bike",
                                                   "--mqttHost",
                                                   "localhost",
                                                   "--mqttUser",
                                                   "u",
                                                   "--mqttPasswordFile",
                                                   mHome.filePath("pw"),
                                                   "--debugOutFile",
                                                   mHome.filePath("debug.log")}
                                    << 231 << "No paired board matches";
    }

    void haBridgeStartUp()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFile pw(mHome.filePath("pw"));
        QVERIFY(pw.open(QIODevice::WriteOnly));
        pw.write("s3cret-pw\r\n");
        pw.close();
        QFile::remove(mHome.filePath("debug.log"));
        const Run r = run(args);
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.exitCode, exitCode);
        QString all = r.errLines.join('\n') + r.out;
        QVERIFY2(all.contains(message), qPrintable(all));
        // The copy of every message kept on request holds no password either.
        if (args.contains("--debugOutFile")) {
            QFile debug(mHome.filePath("debug.log"));
            QVERIFY(debug.open(QIODevice::ReadOnly));
            const QString copy = QString::fromUtf8(debug.readAll());
            QVERIFY2(copy.contains(message), qPrintable(copy));
            all += copy;
        }
        QVERIFY(!all.contains("s3cret"));
    }

    void missingModesFail()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, what);
        const Run r = run(args);
        QCOMPARE(r.status, QProcess::NormalExit);
        QVERIFY(r.exitCode != 0);
        QCOMPARE(r.errLines.size(), 1);
        QVERIFY2(r.errLines.first().startsWith(what)
                     && r.errLines.first().contains(QLatin1String("not part of this build")),
                 qPrintable(r.errLines.first()));
    }

    // Without a release server built in, the archive download says so, leaves
    // no archive behind and, being the whole job, fails the run.
    void downloadPackageArchiveAlone()
    {
        const Run r = run({"--downloadPackageArchive"});
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.errLines.contains("downloadPackageArchive: no release server is configured"),
                 qPrintable(r.errLines.join('\n')));
        QVERIFY(!QFile::exists(mHome.filePath("data/Fernwick/Fernwick Tool/kelb_pkg_all.rcc")));
    }
};

QTEST_GUILESS_MAIN(TestFernwickTool)
#include "tst_fernwicktool.moc"
