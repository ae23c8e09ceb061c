#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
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

    // What the suite's own home is made for: CTest asks every suite for it.
    void askedForByCTest() { QCOMPARE(qgetenv("FW_TEST_OWN_HOME"), QByteArray()); }

    void twoRunsHaveTwoHomes()
    {
        // As ctest starts a suite.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FW_TEST_OWN_HOME"), QStringLiteral("1"));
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
        QVERIFY2(homes[0] != QString::fromLocal8Bit(qgetenv("HOME")), qPrintable(homes[0]));
        for (const QString &home : std::as_const(homes)) {
            QVERIFY2(home != QDir::homePath(), qPrintable(home));
            QVERIFY2(!QFileInfo::exists(home), qPrintable(home + QStringLiteral(" is still there")));
        }
    }

    // A process the suite starts, whatever environment it is given, keeps
    // the home it is given.
    void aStartedProcessKeepsItsHome()
    {
        QTemporaryDir given;
        QProcessEnvironment env;
        env.insert(QStringLiteral("HOME"), given.path());
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("saysItsHome")});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        QVERIFY2(QString::fromLocal8Bit(child.readAllStandardOutput())
                     .contains(QStringLiteral("home: %1\n").arg(given.path())),
                 qPrintable(given.path()));
        QVERIFY(QFileInfo::exists(given.filePath(QStringLiteral("mark"))));
    }
};

QTEST_GUILESS_MAIN(TestOwnHome)
#include "tst_ownhome.moc"
