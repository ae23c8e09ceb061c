/*
 * Checks SettingsFolder::writeProblem and the message problemText builds from its result. Each row
 * picks a folder shape and, through failWith, a replacement for the write call; after that the
 * real probe runs on a real directory. A good folder must give an empty reason, and a bad one the
 * strerror text of the expected errno. In both cases a folder that exists afterwards must be
 * empty.
 */
#include "settingsfolder.h"
#include "smalltmpfs.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <cerrno>
#include <cstring>
#include <unistd.h>

// Whether a folder takes a file, and the system's own reason where it does
// not: injected at the probe's write call, and on a real full disk.
class TestSettingsFolder : public QObject
{
    Q_OBJECT

    static int sFailWith;
    // Sets errno and returns -1, as write(2) does on failure. It is a static function without an
    // object, so the error to report reaches it through sFailWith.
    static ssize_t failingWrite(int, const void *, size_t)
    {
        errno = sFailWith;
        return -1;
    }
    // A disk with room for part of the block: the part goes to the file for
    // real, and the call says how much, with no error.
    static ssize_t shortWrite(int fd, const void *bytes, size_t count) { return ::write(fd, bytes, count / 3); }

private slots:
    // Runs after every row, so an injected write call cannot carry over into the file and tmpfs
    // rows, which inject nothing.
    void cleanup() { SettingsFolder::setWriteCall(nullptr); }

    void reasons_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<int>("failWith");
        QTest::addColumn<int>("expected");
        QTest::newRow("writable") << "folder" << 0 << 0;
        QTest::newRow("not made yet") << "missing" << 0 << 0;
        QTest::newRow("the disk is full") << "folder" << ENOSPC << ENOSPC;
        QTest::newRow("over its quota") << "folder" << EDQUOT << EDQUOT;
        QTest::newRow("a failing disk") << "folder" << EIO << EIO;
        // -1: the write takes part of the block.
        QTest::newRow("room for part of a block") << "folder" << -1 << ENOSPC;
        QTest::newRow("a file in the way") << "file" << 0 << ENOTDIR;
        QTest::newRow("a full tmpfs") << "tmpfs" << 0 << ENOSPC;
    }

    void reasons()
    {
        QFETCH(QString, shape);
        QFETCH(int, failWith);
        QFETCH(int, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString folder = dir.filePath(QStringLiteral("settings"));
        SmallTmpfs disk;
        if (shape == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(folder));
        } else if (shape == QLatin1String("missing")) {
            // Neither the folder nor its two parents exist. The row expects an empty reason and
            // then a real directory, so the probe has to create the whole path.
            folder = dir.filePath(QStringLiteral("a/b/settings"));
        } else if (shape == QLatin1String("file")) {
            QFile file(dir.filePath(QStringLiteral("taken")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The parent is a regular file, so the directory cannot be created and the system
            // answers ENOTDIR.
            folder = dir.filePath(QStringLiteral("taken/settings"));
        } else if (shape == QLatin1String("tmpfs")) {
            if (!disk.mounted()) {
                QSKIP("No tmpfs can be mounted here (needs root); the injected rows cover the write path");
            }
            folder = disk.filePath(QStringLiteral("settings"));
            QVERIFY(QDir().mkpath(folder));
            // Filled only after the folder is made, since a full disk might have no room for the
            // directory itself.
            disk.fill();
        }
        // The sign selects the injection: -1 installs the short write, a positive value is the
        // errno to fail with, and 0 leaves the write call as it is.
        if (failWith < 0) {
            SettingsFolder::setWriteCall(&TestSettingsFolder::shortWrite);
        } else if (failWith != 0) {
            sFailWith = failWith;
            SettingsFolder::setWriteCall(&TestSettingsFolder::failingWrite);
        }

        const QString reason = SettingsFolder::writeProblem(folder);
        const QString text = SettingsFolder::problemText(folder, reason);
        if (expected == 0) {
            QVERIFY2(reason.isEmpty(), qPrintable(reason));
            QVERIFY(QFileInfo(folder).isDir());
            // Hidden entries are listed too, so a leftover probe file with a leading dot would
            // also be noticed.
            QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
            return;
        }
        QCOMPARE(reason, QString::fromLocal8Bit(std::strerror(expected)));
        QVERIFY2(text.contains(QDir::toNativeSeparators(folder)) && text.contains(reason)
                     && text.contains(QStringLiteral("free some space")),
                 qPrintable(text));
        if (QFileInfo(folder).isDir()) {
            // The probe leaves nothing behind, even where its write failed.
            QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        }
    }
};

int TestSettingsFolder::sFailWith = 0;

QTEST_GUILESS_MAIN(TestSettingsFolder)
#include "tst_settingsfolder.moc"
