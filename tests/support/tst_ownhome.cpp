#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtTest/QtTest>

// Every suite process has a home of its own, as ctest starts it: two runs
// of one suite at once get two homes, and each is gone once its run ends.
class TestOwnHome : public QObject
{
    Q_OBJECT

private slots:
    // Run by twoRunsHaveTwoHomes in a process of its own: says where its
    // home is and leaves a file there.
    void saysItsHome()
    {
        const QString home = QDir::homePath();
        QFile mark(QDir(home).filePath(QStringLiteral("mark")));
        QVERIFY(mark.open(QIODevice::WriteOnly));
        std::printf("home: %s\n", qPrintable(home));
        std::fflush(stdout);
    }

    void twoRunsHaveTwoHomes()
    {
        // As ctest starts a suite: without this process's claim on its home.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("FW_TEST_HOME_OWNER"));
        QProcess first;
        QProcess second;
        for (QProcess *run : {&first, &second}) {
            run->setProcessEnvironment(env);
            run->start(QCoreApplication::applicationFilePath(), {QStringLiteral("saysItsHome")});
        }
        QStringList homes;
        for (QProcess *run : {&first, &second}) {
            QVERIFY(run->waitForFinished(60000));
            QCOMPARE(run->exitCode(), 0);
            const QString out = QString::fromLocal8Bit(run->readAllStandardOutput());
            const qsizetype at = out.indexOf(QLatin1String("home: "));
            QVERIFY2(at >= 0, qPrintable(out));
            homes << out.mid(at + 6).section(QLatin1Char('\n'), 0, 0);
        }
        QVERIFY2(homes[0] != homes[1], qPrintable(homes.join(QLatin1String(", "))));
        for (const QString &home : std::as_const(homes)) {
            QVERIFY2(home != QDir::homePath(), qPrintable(home));
            QVERIFY2(!QFileInfo::exists(home), qPrintable(home + QStringLiteral(" is still there")));
        }
    }
};

QTEST_GUILESS_MAIN(TestOwnHome)
#include "tst_ownhome.moc"
