/*
 * Exercises the debug log file and the crash reports, first by direct calls in this process and
 * then through a helper program, because a fatal message ends the process that raises it. The
 * direct cases share one temporary home, which has to be set up before crashDirectory() is first
 * asked for a path. The log file and the crash folder outlast a single call, so both are reset
 * after each case.
 */
#include "apptexts.h"
#include "apptheme.h"
#include "messagehandler.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

namespace {

// A file that cannot be opened reads as empty, so a missing file shows up as a failed comparison
// in the caller.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void touch(const QString &path)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write("old\n");
    }
}

// Sorted by name, which is also order of age because the names start with date and time: the last
// entry is the newest. Folders are left out even when their name fits the pattern.
QStringList reports(const QString &dir)
{
    return QDir(dir).entryList({"crash_*.txt"}, QDir::Files, QDir::Name);
}

}

class TestMessageHandler : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mHome;

private slots:
    void initTestCase()
    {
        QVERIFY(mHome.isValid());
        // The application-data folder of the test mode lies under $HOME.
        qputenv("HOME", QFile::encodeName(mHome.path()));
        // In test mode the XDG variables of the caller are ignored, so the HOME set above decides
        // where the reports go.
        QStandardPaths::setTestModeEnabled(true);
        setAppIdentity();
    }

    // Runs after each case, failed ones included. An open log would make the next
    // openDebugLogFile() keep the old path, and left-over reports would upset the counts, which
    // assume an empty crash folder.
    void cleanup()
    {
        closeDebugLogFile();
        QDir(crashDirectory()).removeRecursively();
    }

    void debugFileGetsEveryMessageAsUtf8()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("debug.log");
        {
            QFile stale(path);
            QVERIFY(stale.open(QIODevice::WriteOnly));
            stale.write("stale content that must go\n");
        }

        QVERIFY(openDebugLogFile(path));
        QVERIFY(isDebugLogFileOpen());
        // A second path changes nothing.
        QVERIFY(openDebugLogFile(dir.filePath("other.log")));
        QVERIFY(!QFile::exists(dir.filePath("other.log")));

        // The handler is global to the process; the previous one is put back before the log is
        // closed, so QtTest gets its own messages again.
        const QtMessageHandler previous = qInstallMessageHandler(messageHandler);
        qDebug("abc");
        // Flushed at once: the file holds the line before anything closes it.
        QCOMPARE(readAll(path), QByteArray("abc\n"));
        qWarning() << "quoted" << QStringLiteral("value");
        qInfo("Grüße, 東京");
        qInstallMessageHandler(previous);
        closeDebugLogFile();

        QCOMPARE(readAll(path), QByteArray("abc\nquoted \"value\"\n") + QStringLiteral("Grüße, 東京\n").toUtf8());
    }

    // Twelve old reports: the three oldest by name go, the new one comes, ten
    // stay. Other files and folders in the crash folder are left alone.
    void reportRotationKeepsTen()
    {
        const QString dir = crashDirectory();
        QVERIFY(QDir(dir).exists());
        QVERIFY(dir.endsWith(QLatin1String("/Fernwick/Fernwick Tool/crash")));
        QVERIFY(dir.startsWith(mHome.path()));

        QStringList old;
        for (int i = 0; i < 12; i++) {
            // Gives crash_20200101-000000000.txt up to crash_20200101-000000011.txt. The date lies
            // in the past, so a report written now sorts after all of them. With it there are 13,
            // so 00 to 02 must go and 03 to 11 stay, which are the nine names of old.mid(3).
            old.append(QStringLiteral("crash_20200101-0000000%1.txt").arg(i, 2, 10, QLatin1Char('0')));
            touch(dir + "/" + old.last());
        }
        touch(dir + "/notes.txt");
        // The folder's name matches the report pattern, so a rotation that went by name alone
        // would count it or try to delete it.
        QVERIFY(QDir(dir).mkdir("crash_folder.txt"));

        const QMessageLogContext context("src/app/somewhere.cpp", 42, "void doThings()", "default");
        writeCrashReport(context, QStringLiteral("it broke"));

        const QStringList now = reports(dir);
        QCOMPARE(now.size(), 10);
        QCOMPARE(now.mid(0, 9), old.mid(3));
        QVERIFY(QFile::exists(dir + "/notes.txt"));
        QVERIFY(QDir(dir + "/crash_folder.txt").exists());

        const QString newest = now.last();
        QVERIFY2(QRegularExpression("^crash_\\d{8}-\\d{9}\\.txt$").match(newest).hasMatch(), qPrintable(newest));

        const QStringList lines = QString::fromUtf8(readAll(dir + "/" + newest)).split('\n');
        QCOMPARE(lines.size(), 11); // ten lines, each ended by a line feed
        QCOMPARE(lines.at(0), QStringLiteral("Fernwick Tool fatal error"));
        QVERIFY(QRegularExpression("^when     : \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ UTC$")
                    .match(lines.at(1))
                    .hasMatch());
        QCOMPARE(lines.at(2), "version  : " + AppTexts::versionText());
        // The first version is fixed when the test is compiled, the second is asked of the Qt
        // library loaded at run time, so the two may differ.
        QCOMPARE(lines.at(3), QStringLiteral("qt build : " QT_VERSION_STR));
        QCOMPARE(lines.at(4), QStringLiteral("qt run   : ") + qVersion());
        QVERIFY(lines.at(5).startsWith(QLatin1String("os       : ")));
        QCOMPARE(lines.at(6), "kernel   : " + QSysInfo::kernelType() + " " + QSysInfo::kernelVersion());
        QCOMPARE(lines.at(7), QStringLiteral("raised at: src/app/somewhere.cpp:42"));
        QCOMPARE(lines.at(8), QStringLiteral("function : void doThings()"));
        QCOMPARE(lines.at(9), QStringLiteral("message  : it broke"));
        QCOMPARE(lines.at(10), QString());
    }

    // A default QMessageLogContext has neither file nor function, so the "raised at" and
    // "function" lines are dropped and the message moves up from index 9 to 7. Eight lines ended
    // by line feeds split into nine parts, the last one empty.
    void reportWithoutSourcePlaceHasEightLines()
    {
        writeCrashReport(QMessageLogContext(), QStringLiteral("no place"));
        const QStringList now = reports(crashDirectory());
        QCOMPARE(now.size(), 1);
        const QStringList lines = QString::fromUtf8(readAll(crashDirectory() + "/" + now.first())).split('\n');
        QCOMPARE(lines.size(), 9);
        QCOMPARE(lines.at(7), QStringLiteral("message  : no place"));
    }

    // The whole fatal path in a process of its own: the message reaches
    // standard error and the debug log, the report is written, then abort.
    void fatalMessageWritesReportAndAborts()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString log = dir.filePath("debug.log");

        QProcess helper;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The helper inherits the rest of the environment; these three keep its data and settings
        // inside the temporary folder, and XDG_DATA_HOME fixes the crash path expected below.
        env.insert("HOME", dir.path());
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        helper.setProcessEnvironment(env);
        helper.setWorkingDirectory(dir.path());
        helper.start(QStringLiteral(FW_FATAL_HELPER), {"--debugOutFile", log});
        QVERIFY(helper.waitForFinished(60000));
        // abort() ends the process by a signal, which QProcess reports as CrashExit; an ordinary
        // exit, even with a non-zero code, would fail here.
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);

        const QString crashDir = dir.filePath("data/Fernwick/Fernwick Tool/crash");
        const QStringList found = reports(crashDir);
        QCOMPARE(found.size(), 1);
        const QString report = QString::fromUtf8(readAll(crashDir + "/" + found.first()));
        QVERIFY2(report.contains(QStringLiteral("\nmessage  : helper fatal: grüße\n")), qPrintable(report));
        QVERIFY2(report.contains(QLatin1String("\nraised at: ")), qPrintable(report));
        QVERIFY2(report.contains(QLatin1String("\nfunction : ")), qPrintable(report));

        const QString err = QString::fromLocal8Bit(helper.readAllStandardError());
        QVERIFY2(err.startsWith(QLatin1String("before the end\n")), qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("Wrote a crash report to %1/%2\n").arg(crashDir, found.first())),
                 qPrintable(err));
        // The whole log is compared, so the notice about the written report must appear on
        // standard error but not in this file.
        QCOMPARE(QString::fromUtf8(readAll(log)), QStringLiteral("before the end\nhelper fatal: grüße\n"));
    }
};

QTEST_GUILESS_MAIN(TestMessageHandler)
#include "tst_messagehandler.moc"
