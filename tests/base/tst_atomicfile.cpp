#include "atomicfile.h"
#include "filesizelimit.h"
#include "fileutil.h"
#include "smalltmpfs.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTextStream>
#include <QtTest/QtTest>

#include <memory>
#include <optional>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

QByteArray pattern(qsizetype size, char seed)
{
    QByteArray out(size, '\0');
    for (qsizetype i = 0; i < size; i++) {
        out[i] = char(seed + i * 7);
    }
    return out;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writePlain(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// How the new content goes in: the helper's own write, a stream on its
// device (as the XML writers do), or the one-call form the callers use.
enum class Via {
    Write,
    Stream,
    FileUtil
};

// True when the write reported success; error holds its message.
bool writeVia(Via via, const QString &path, const QByteArray &data, QString &error)
{
    if (via == Via::FileUtil) {
        return FileUtil::writeFileAtomic(path, data, &error);
    }
    AtomicFile file(path);
    if (!file.open()) {
        error = file.errorString();
        return false;
    }
    if (via == Via::Write) {
        file.write(data);
    } else {
        QTextStream stream(file.device());
        stream << QString::fromLatin1(data);
        stream.flush();
    }
    const bool ok = file.commit();
    error = file.errorString() + QStringLiteral(": ") + file.reason();
    return ok;
}

}

Q_DECLARE_METATYPE(Via)

class TestAtomicFile : public QObject
{
    Q_OBJECT

private slots:
    void replacesTheFileWhole()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("conf.xml");
        QVERIFY(writePlain(path, "old"));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));

        const QByteArray data = pattern(50000, 3);
        QString error;
        QVERIFY2(writeVia(Via::Write, path, data, error), qPrintable(error));
        QCOMPARE(readAll(path), data);
        QCOMPARE(QFile::permissions(path) & QFileDevice::Permissions(0x7077), QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"conf.xml"});
    }

    // Writes onto a disk without room: the small ones only fail when the
    // last buffered bytes go out at the commit. Every one must fail, name
    // the file, and leave the old file byte for byte.
    void fullDiskKeepsTheOldFile_data()
    {
        QTest::addColumn<bool>("tmpfs");
        QTest::addColumn<Via>("via");
        QTest::addColumn<int>("size");

        for (const bool tmpfs : {false, true}) {
            const char *disk = tmpfs ? "full tmpfs" : "file size cap";
            QTest::addRow("%s, small write", disk) << tmpfs << Via::Write << 3000;
            QTest::addRow("%s, large write", disk) << tmpfs << Via::Write << 100000;
            QTest::addRow("%s, small stream", disk) << tmpfs << Via::Stream << 3000;
            QTest::addRow("%s, FileUtil", disk) << tmpfs << Via::FileUtil << 3000;
        }
        // Room for part of it: the write goes out in part before the disk
        // says it is full.
        QTest::addRow("tmpfs with some room, large write") << true << Via::Write << -100000;
        QTest::addRow("tmpfs with some room, large stream") << true << Via::Stream << -100000;
    }

    void fullDiskKeepsTheOldFile()
    {
        QFETCH(bool, tmpfs);
        QFETCH(Via, via);
        QFETCH(int, size);

        QTemporaryDir plainDir;
        QVERIFY(plainDir.isValid());
        std::unique_ptr<SmallTmpfs> disk;
        QString path = plainDir.filePath("conf.xml");
        if (tmpfs) {
            disk = std::make_unique<SmallTmpfs>(64);
            if (!disk->mounted()) {
                QSKIP("No tmpfs can be mounted here (needs root); the file size cap rows cover this");
            }
            path = disk->filePath("conf.xml");
        }
        const QByteArray old = pattern(20000, 1);
        QVERIFY(writePlain(path, old));

        QString error;
        bool ok = true;
        bool filled = false;
        {
            std::optional<FileSizeLimit> cap;
            if (tmpfs && size > 0) {
                disk->fill();
                filled = true;
            } else if (tmpfs) {
                size = -size;
            } else {
                cap.emplace(1024);
            }
            ok = writeVia(via, path, pattern(size, 2), error);
        }
        QVERIFY(!ok);
        QVERIFY2(error.startsWith(QStringLiteral("Could not write %1").arg(path)), qPrintable(error));
        // The system's own reason, whichever write found the disk full.
        const QString reason = tmpfs ? QStringLiteral("No space left on device") : QStringLiteral("File too large");
        QVERIFY2(error.endsWith(QStringLiteral(": ") + reason), qPrintable(error));
        QCOMPARE(readAll(path), old);
        const QStringList left = QFileInfo(path).dir().entryList(QDir::Files);
        QCOMPARE(left, filled ? QStringList({"conf.xml", "filler"}) : QStringList{"conf.xml"});
    }

    // A save onto something that is not a regular file would put a file in
    // its place: a FIFO, a device node or a folder stays what it was.
    void refusesWhatIsNotARegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("link to a FIFO") << "link";
        QTest::newRow("device node") << "device";
        QTest::newRow("folder") << "folder";
    }

    void refusesWhatIsNotARegularFile()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString node = dir.filePath("node");
        const QByteArray nodeName = QFile::encodeName(node);
        QString path = node;
        if (kind == "fifo" || kind == "link") {
            QCOMPARE(::mkfifo(nodeName.constData(), 0600), 0);
        } else if (kind == "device") {
            // A null device of its own, so that nothing outside the folder is at risk.
            if (::mknod(nodeName.constData(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
                QSKIP("Device nodes cannot be made here (needs root)");
            }
        } else {
            QVERIFY(QDir().mkdir(node));
        }
        if (kind == "link") {
            path = dir.filePath("link");
            QVERIFY(QFile::link(node, path));
        }
        struct stat before = {};
        QCOMPARE(::lstat(nodeName.constData(), &before), 0);

        AtomicFile file(path);
        QVERIFY(!file.open());
        QCOMPARE(file.errorString(), QStringLiteral("Could not open %1 for writing").arg(path));
        QString error;
        QVERIFY(!FileUtil::writeFileAtomic(path, "data", &error));
        QVERIFY2(error.startsWith(QStringLiteral("Could not open %1 for writing").arg(path)), qPrintable(error));

        struct stat after = {};
        QCOMPARE(::lstat(nodeName.constData(), &after), 0);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size(),
                 kind == "link" ? 2 : 1);
    }
};

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_atomicfile.moc"
