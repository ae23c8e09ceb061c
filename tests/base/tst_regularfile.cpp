/*
 * Runs RegularFile against a temporary directory that initTestCase fills once with a small file,
 * an oversized file, two symlinks, a FIFO and a folder. The reads rows name these entries relative
 * to mDir, or give an absolute path. The row's error text decides every expectation: the returned
 * flag, the message and the answer of refusal. A separate test uses a /proc file, whose reported
 * size says nothing about its content, to pin the cap to the exact byte.
 */
#include "regularfile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <sys/stat.h>

// Files named from outside are read only when they are regular files, and
// never past the cap: a device or a FIFO is refused before a byte is read.
class TstRegularFile : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mDir;

    QString make(const QString &name, const QByteArray &bytes)
    {
        const QString path = mDir.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(bytes);
        }
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mDir.isValid());
        make(QStringLiteral("small"), "hello\n");
        // One byte more than the cap of 1000 that reads() passes, so this is the smallest file
        // refused for its size.
        make(QStringLiteral("big"), QByteArray(1001, 'x'));
        QVERIFY(QFile::link(mDir.filePath(QStringLiteral("small")), mDir.filePath(QStringLiteral("link-to-small"))));
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), mDir.filePath(QStringLiteral("link-to-zero"))));
        // Nothing ever opens the writing end, so a blocking open for reading would hang the test
        // here instead of failing it.
        QCOMPARE(::mkfifo(QFile::encodeName(mDir.filePath(QStringLiteral("fifo"))).constData(), 0600), 0);
        QVERIFY(QDir(mDir.path()).mkdir(QStringLiteral("folder")));
    }

    void reads_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("error");
        QTest::newRow("regular") << "small" << QByteArray("hello\n") << QString();
        QTest::newRow("link to regular") << "link-to-small" << QByteArray("hello\n") << QString();
        QTest::newRow("at the cap") << "big" << QByteArray() << "%1 is larger than 1000 bytes";
        QTest::newRow("device") << "/dev/zero" << QByteArray() << "%1 is not a regular file";
        QTest::newRow("link to device") << "link-to-zero" << QByteArray() << "%1 is not a regular file";
        QTest::newRow("fifo without writer") << "fifo" << QByteArray() << "%1 is not a regular file";
        QTest::newRow("folder") << "folder" << QByteArray() << "%1 is not a regular file";
        QTest::newRow("missing") << "missing" << QByteArray() << "Could not open %1";
    }

    void reads()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, data);
        QFETCH(QString, error);
        const QString path = name.startsWith(QLatin1Char('/')) ? name : mDir.filePath(name);
        // Starts non-empty so that the refused rows show the buffer being emptied, not merely left
        // alone.
        QByteArray got = "stale";
        QString why;
        QCOMPARE(RegularFile::read(path, 1000, &got, &why), error.isEmpty());
        QCOMPARE(got, data);
        QCOMPARE(why, error.isEmpty() ? QString() : error.arg(path));
        // refusal is given no cap, so the oversized file must pass it although read turns the same
        // path down.
        QCOMPARE(RegularFile::refusal(path).isEmpty(), error.isEmpty() || error.contains(QLatin1String("larger")));
    }

    // A kernel file says it is empty and then yields bytes, as a file that
    // grows after it was opened: the cap holds on what is read, to the byte.
    void capHoldsOnWhatIsRead()
    {
        const QString path = QStringLiteral("/proc/self/cmdline");
        QFile whole(path);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        QVERIFY(!bytes.isEmpty());
        // A size check made before reading would let this file through under any cap, so only
        // counting the bytes read can refuse it.
        QCOMPARE(QFileInfo(path).size(), 0);
        QByteArray got;
        bool tooBig = false;
        QVERIFY(RegularFile::read(path, bytes.size(), &got, nullptr, &tooBig));
        QCOMPARE(got, bytes);
        QVERIFY(!tooBig);
        // One byte below the content must fail, and got, still filled by the call before, must
        // come back empty.
        QVERIFY(!RegularFile::read(path, bytes.size() - 1, &got, nullptr, &tooBig));
        QVERIFY(tooBig);
        QVERIFY(got.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstRegularFile)
#include "tst_regularfile.moc"
