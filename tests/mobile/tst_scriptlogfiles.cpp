#include "kelbtestenv.h"
#include "logreader.h"
#include "logwriter.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

// The text files QML scripts read and write: the folder from the settings
// (made on first use), names kept inside it, every write on disk at once.
class TestScriptLogFiles : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mStore;
    QTemporaryDir mWork;

    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void init()
    {
        mStore = kelbtest::freshSettings();
        QVERIFY(mWork.isValid());
        QVERIFY(QDir::setCurrent(mWork.path()));
    }

    // The default folder is made on the first open; each write is on disk
    // when it returns, with no line end added.
    void writerMakesDefaultFolderAndWritesThrough()
    {
        QVERIFY(!QDir(QStringLiteral("log")).exists());
        LogWriter w;
        QVERIFY(!w.writeToLogFile(QStringLiteral("nothing open")));
        QVERIFY(w.openLogFile(QStringLiteral("out.txt")));
        QVERIFY(QDir(QStringLiteral("log")).exists());
        QVERIFY(w.writeToLogFile(QStringLiteral("a")));
        QCOMPARE(readFile(QStringLiteral("log/out.txt")), QByteArray("a"));
        QVERIFY(w.writeToLogFile(QStringLiteral("b")));
        QCOMPARE(readFile(QStringLiteral("log/out.txt")), QByteArray("ab"));
        w.closeLogFile();
        QVERIFY(!w.isLogOpen());
        // Opening again replaces the content.
        QVERIFY(w.openLogFile(QStringLiteral("out.txt")));
        QCOMPARE(readFile(QStringLiteral("log/out.txt")), QByteArray());
    }

    void readerReadsLinesToTheEnd()
    {
        QSettings().setValue(QStringLiteral("path_script_input"), mWork.path() + QStringLiteral("/in"));
        QVERIFY(QDir().mkpath(mWork.path() + QStringLiteral("/in")));
        QFile f(mWork.path() + QStringLiteral("/in/r.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("first\nlast");
        f.close();

        LogReader r;
        QVERIFY(r.atEnd());
        QCOMPARE(r.readLine(), QString());
        QVERIFY(r.openLogFile(QStringLiteral("r.txt")));
        QVERIFY(!r.atEnd());
        QCOMPARE(r.readLine(), QStringLiteral("first\n"));
        QCOMPARE(r.readLine(), QStringLiteral("last"));
        QVERIFY(r.atEnd());
        QCOMPARE(r.readLine(), QString());
        QVERIFY(!r.openLogFile(QStringLiteral("missing.txt")));
        QVERIFY(!r.isLogOpen());
    }

    // A folder given as a URL loses "file:/" only: three slashes keep two,
    // which is still the same absolute folder here. Full paths likewise.
    void urlsLoseTheirScheme()
    {
        const QString dir = mWork.path() + QStringLiteral("/url");
        QSettings().setValue(QStringLiteral("path_script_output"), QStringLiteral("file://") + dir);
        LogWriter w;
        QVERIFY(w.openLogFile(QStringLiteral("u.txt")));
        QVERIFY(w.writeToLogFile(QStringLiteral("x")));
        QCOMPARE(readFile(dir + QStringLiteral("/u.txt")), QByteArray("x"));

        QVERIFY(w.openLogFileFullPath(QStringLiteral("file://") + mWork.path() + QStringLiteral("/f.txt")));
        QVERIFY(w.writeToLogFile(QStringLiteral("full")));
        QCOMPARE(readFile(mWork.path() + QStringLiteral("/f.txt")), QByteArray("full"));
    }

    // A name from a script stays inside the chosen folder.
    void namesStayInTheFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << "../x";
        QTest::newRow("separator") << "a/b";
        QTest::newRow("absolute") << "/etc/x";
        QTest::newRow("backslash") << "a\\b";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("empty") << "";
    }
    void namesStayInTheFolder()
    {
        QFETCH(QString, name);
        LogWriter w;
        QVERIFY(!w.openLogFile(name));
        QVERIFY(!w.isLogOpen());
        LogReader r;
        QVERIFY(!r.openLogFile(name));
        QVERIFY(!QFile::exists(mWork.path() + QStringLiteral("/x")));
    }
};

QTEST_GUILESS_MAIN(TestScriptLogFiles)
#include "tst_scriptlogfiles.moc"
