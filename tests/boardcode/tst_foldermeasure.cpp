// What a board's code keeps on disk, counted in every shape that could hide
// it: each shape just under the bound runs on, just over it is over.
#include "foldermeasure.h"
#include "processsandbox.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr qint64 kBound = qint64(64) * 1024 * 1024;

// A file of `bytes` that takes no room on disk.
bool sparseAt(int dirFd, const char *name, qint64 bytes)
{
    const int fd = ::openat(dirFd, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool ok = fd >= 0 && ::ftruncate(fd, bytes) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return ok;
}

} // namespace

class TstFolderMeasure : public QObject
{
    Q_OBJECT

private slots:
    void shapes_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("over");
        for (const char *shape :
             {"sparse file", "entries", "deep tree", "past PATH_MAX", "unlinked and open", "made without a name"}) {
            QTest::addRow("%s, just under", shape) << QString::fromLatin1(shape) << false;
            QTest::addRow("%s, just over", shape) << QString::fromLatin1(shape) << true;
        }
    }

    void shapes()
    {
        QFETCH(QString, shape);
        QFETCH(bool, over);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const int top = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(top >= 0);
        int held = -1;
        const qint64 bytes = over ? kBound + 1 : kBound;
        if (shape == "sparse file") {
            QVERIFY(sparseAt(top, "storage.sqlite", bytes));
        } else if (shape == "entries") {
            // Empty files, more than the walk looks at when over.
            const int files = FolderMeasure::kMaxEntries + (over ? 1 : 0);
            for (int i = 0; i < files; ++i) {
                QVERIFY(sparseAt(top, QByteArray::number(i).constData(), 0));
            }
        } else if (shape == "deep tree" || shape == "past PATH_MAX") {
            // Made by descriptors: the path to the bottom is longer than
            // any call could name when the names are long.
            const bool longNames = shape == "past PATH_MAX";
            const QByteArray name = longNames ? QByteArray(200, 'd') : QByteArray("d");
            const int depth = longNames ? FolderMeasure::kMaxDepth : FolderMeasure::kMaxDepth + (over ? 1 : 0);
            int at = ::dup(top);
            for (int i = 0; i < depth; ++i) {
                QVERIFY(::mkdirat(at, name.constData(), 0700) == 0);
                const int next = ::openat(at, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                ::close(at);
                QVERIFY(next >= 0);
                at = next;
            }
            if (longNames) {
                QVERIFY(qint64(depth) * (name.size() + 1) > PATH_MAX);
                QVERIFY(sparseAt(at, "bottom.bin", bytes));
            }
            ::close(at);
        } else if (shape == "unlinked and open") {
            held = ::openat(top, "gone.bin", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            QVERIFY(held >= 0);
            QVERIFY(::ftruncate(held, bytes) == 0);
            QVERIFY(::unlinkat(top, "gone.bin", 0) == 0);
        } else if (shape == "made without a name") {
            held = ::openat(top, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
            if (held < 0 && errno == EOPNOTSUPP) {
                QSKIP("this file system makes no files without a name");
            }
            QVERIFY(held >= 0);
            QVERIFY(::ftruncate(held, bytes) == 0);
        }
        ::close(top);
        // The test is the process whose open files count.
        const FolderMeasure::Result measured = FolderMeasure::measure(dir.path(), ::getpid());
        if (held >= 0) {
            ::close(held);
        }
        QCOMPARE(measured.over(kBound), over);
        if (shape != "entries" && shape != "deep tree") {
            QCOMPARE(measured.uncounted, false);
            QCOMPARE(measured.bytes, bytes);
        }
    }

    // A folder that is not there holds nothing; one that is a link is not
    // followed, and counts as over.
    void folderItself()
    {
        QTemporaryDir dir;
        QVERIFY(!FolderMeasure::measure(dir.filePath("none"), 0).over(kBound));
        QVERIFY(QFile::link(dir.path(), dir.filePath("link")));
        QVERIFY(FolderMeasure::measure(dir.filePath("link"), 0).uncounted);
    }

    // The kernel holds each file the walled process writes to its size
    // limit: up to it the write goes through, a byte past it fails.
    void fileSizeLimit_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("written");
        QTest::newRow("at the limit") << qint64(1024 * 1024) << true;
        QTest::newRow("a byte past it") << qint64(1024 * 1024 + 1) << false;
    }

    void fileSizeLimit()
    {
        QFETCH(qint64, bytes);
        QFETCH(bool, written);
        QTemporaryDir dir;
        const QByteArray path = QFile::encodeName(dir.filePath("f.bin"));
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ProcessSandbox::Walls walls;
            walls.readWriteFolder = dir.path();
            walls.maxFileBytes = 1024 * 1024;
            ProcessSandbox::confine(walls);
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const QByteArray block(int(bytes), 'x');
            if (fd < 0) {
                ::_exit(4);
            }
            // The kernel writes up to the limit, then refuses the rest.
            const ssize_t first = ::write(fd, block.constData(), size_t(block.size()));
            if (first == block.size()) {
                ::_exit(0);
            }
            const bool refused = first >= 0 && ::write(fd, block.constData() + first, size_t(block.size() - first)) < 0
                && errno == EFBIG;
            ::_exit(refused ? 3 : 4);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY2(WIFEXITED(status), "the walled process was ended by a signal");
        QCOMPARE(WEXITSTATUS(status), written ? 0 : 3);
        QVERIFY(QFileInfo(dir.filePath("f.bin")).size() <= 1024 * 1024);
    }
};

QTEST_GUILESS_MAIN(TstFolderMeasure)
#include "tst_foldermeasure.moc"
