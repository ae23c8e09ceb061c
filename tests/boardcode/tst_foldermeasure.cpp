// What a board's code keeps on disk, counted in every shape that could hide
// it: each shape just under the bound runs on, just over it is over.
#include "foldermeasure.h"
#include "processsandbox.h"

#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTemporaryFile>
#include <QtTest/QtTest>

#include <cerrno>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <sys/mman.h>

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

qint64 keptBytes(const struct stat &st)
{
    return qMax<qint64>(st.st_size, qint64(st.st_blocks) * 512);
}

// What the folders themselves hold, the top one among them, found by
// descriptors (a tree past PATH_MAX has no path to its bottom).
qint64 foldersBytes(int dirFd)
{
    struct stat st
    {
    };
    if (::fstat(dirFd, &st) != 0) {
        return -1;
    }
    qint64 bytes = keptBytes(st);
    DIR *d = ::fdopendir(::dup(dirFd));
    while (const dirent *e = d ? ::readdir(d) : nullptr) {
        if (e->d_type == DT_DIR && std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            const int sub = ::openat(dirFd, e->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            bytes += foldersBytes(sub);
            ::close(sub);
        }
    }
    if (d) {
        ::closedir(d);
    }
    return bytes;
}

// A process the test starts that holds a file of `bytes` in the folder in
// one of the shapes that has no name, and waits until told to end.
class Holder
{
public:
    Holder(int dirFd, const QString &shape, qint64 bytes)
    {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(mEnd, O_CLOEXEC) != 0) {
            return;
        }
        mPid = ::fork();
        if (mPid == 0) {
            ::close(ready[0]);
            ::close(mEnd[1]);
            const char result = hold(dirFd, shape, bytes);
            [[maybe_unused]] ssize_t n = ::write(ready[1], &result, 1);
            char c;
            n = ::read(mEnd[0], &c, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(mEnd[0]);
        if (::read(ready[0], &mResult, 1) != 1) {
            mResult = 'x';
        }
        ::close(ready[0]);
    }
    ~Holder()
    {
        if (mPid > 0) {
            ::close(mEnd[1]);
            ::waitpid(mPid, nullptr, 0);
        }
    }
    pid_t pid() const { return mPid; }
    // 'y' held, 'n' this file system makes no files without a name, 'x' failed.
    char result() const { return mResult; }

private:
    // Between fork and exit: the kernel alone is called.
    static char hold(int dirFd, const QString &shape, qint64 bytes)
    {
        if (shape == "made without a name") {
            const int fd = ::openat(dirFd, ".", O_TMPFILE | O_RDWR, 0600);
            if (fd < 0) {
                return errno == EOPNOTSUPP ? 'n' : 'x';
            }
            return ::ftruncate(fd, bytes) == 0 ? 'y' : 'x';
        }
        const int fd = ::openat(dirFd, "gone.bin", O_RDWR | O_CREAT, 0600);
        if (fd < 0 || ::ftruncate(fd, bytes) != 0) {
            return 'x';
        }
        if (shape == "held by a mapping only") {
            // One page of it mapped, then its descriptor and name gone.
            void *page = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (page == MAP_FAILED) {
                return 'x';
            }
            static_cast<char *>(page)[0] = 1;
            ::close(fd);
        }
        return ::unlinkat(dirFd, "gone.bin", 0) == 0 ? 'y' : 'x';
    }

    pid_t mPid = -1;
    int mEnd[2] = {-1, -1};
    char mResult = 'x';
};

// Whether this process may follow a mapping's entry to its file (the
// kernel asks for a right ordinary users lack): where it may not, a file
// kept only by a mapping cannot be sized and counts as over.
bool followsMappings()
{
    QTemporaryFile file;
    if (!file.open() || !file.resize(4096)) {
        return false;
    }
    void *page = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, int(file.handle()), 0);
    if (page == MAP_FAILED) {
        return false;
    }
    const quintptr at = quintptr(page);
    const QByteArray entry
        = "/proc/self/map_files/" + QByteArray::number(at, 16) + '-' + QByteArray::number(at + 4096, 16);
    struct stat st
    {
    };
    const bool follows = ::stat(entry.constData(), &st) == 0;
    ::munmap(page, 4096);
    return follows;
}

} // namespace

class TstFolderMeasure : public QObject
{
    Q_OBJECT

private slots:
    // Each shape of the folder or of what the code's process holds, at the
    // bound with what its folders hold themselves, and a byte over it.
    void shapes_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("over");
        for (const char *shape :
             {"sparse file", "entries", "deep tree", "past PATH_MAX", "unlinked and open", "made without a name",
              "held by a mapping only", "emptied of many long names", "three names of one file"}) {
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
        const auto closeTop = qScopeGuard([top] { ::close(top); });
        // The folders first, then the file that brings the whole to the
        // bound: what the folders hold themselves counts.
        int payloadDir = ::dup(top);
        const auto closePayloadDir = qScopeGuard([&payloadDir] { ::close(payloadDir); });
        FolderMeasure::Cause cause = FolderMeasure::Cause::Bytes;
        if (shape == "entries") {
            // Empty files, more than the walk looks at when over.
            const int files = FolderMeasure::kMaxEntries + (over ? 1 : 0);
            for (int i = 0; i < files; ++i) {
                QVERIFY(sparseAt(top, QByteArray::number(i).constData(), 0));
            }
            cause = FolderMeasure::Cause::TooManyEntries;
        } else if (shape == "deep tree" || shape == "past PATH_MAX") {
            // Made by descriptors: the path to the bottom is longer than
            // any call could name when the names are long.
            const bool longNames = shape == "past PATH_MAX";
            const QByteArray name = longNames ? QByteArray(200, 'd') : QByteArray("d");
            const int depth = longNames ? FolderMeasure::kMaxDepth : FolderMeasure::kMaxDepth + (over ? 1 : 0);
            for (int i = 0; i < depth; ++i) {
                QVERIFY(::mkdirat(payloadDir, name.constData(), 0700) == 0);
                const int next = ::openat(payloadDir, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                QVERIFY(next >= 0);
                ::close(std::exchange(payloadDir, next));
            }
            QVERIFY(!longNames || qint64(depth) * (name.size() + 1) > PATH_MAX);
            cause = longNames ? FolderMeasure::Cause::Bytes : FolderMeasure::Cause::TooDeep;
        } else if (shape == "emptied of many long names") {
            // A folder keeps the blocks its entries took after they went.
            QVERIFY(::mkdirat(top, "emptied", 0700) == 0);
            const int emptied = ::openat(top, "emptied", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            QVERIFY(emptied >= 0);
            for (int i = 0; i < 4000; ++i) {
                const QByteArray name = QByteArray::number(i).rightJustified(250, 'n');
                QVERIFY(sparseAt(emptied, name.constData(), 0));
                QVERIFY(::unlinkat(emptied, name.constData(), 0) == 0);
            }
            ::close(emptied);
        }
        const bool named
            = shape != "unlinked and open" && shape != "made without a name" && shape != "held by a mapping only";
        if (named && shape != "entries" && shape != "deep tree") {
            QVERIFY(sparseAt(payloadDir, "bottom.bin", 0));
        }
        if (shape == "three names of one file") {
            QVERIFY(::mkdirat(top, "other", 0700) == 0);
            QVERIFY(::linkat(top, "bottom.bin", top, "second.bin", 0) == 0);
            QVERIFY(::linkat(top, "bottom.bin", top, "other/third.bin", 0) == 0);
        }
        const qint64 folders = foldersBytes(top);
        QVERIFY(folders > 0);
        const qint64 payload = kBound - folders + (over ? 1 : 0);
        if (named && shape != "entries" && shape != "deep tree") {
            const int fd = ::openat(payloadDir, "bottom.bin", O_WRONLY | O_CLOEXEC);
            QVERIFY(fd >= 0);
            QVERIFY(::ftruncate(fd, payload) == 0);
            ::close(fd);
        }
        std::unique_ptr<Holder> holder;
        if (!named) {
            holder = std::make_unique<Holder>(top, shape, payload);
            if (holder->result() == 'n') {
                QSKIP("this file system makes no files without a name");
            }
            QCOMPARE(holder->result(), 'y');
        }
        // Measured as the program measures the code's process: one it
        // started, not itself (the runner may hand it descriptors of its own).
        const FolderMeasure::Result measured = FolderMeasure::measure(dir.path(), holder ? holder->pid() : 0);
        if (shape == "held by a mapping only" && !followsMappings()) {
            // Cannot be sized from here: over either way.
            QVERIFY(measured.over(kBound));
            QCOMPARE(measured.cause(), FolderMeasure::Cause::Bytes);
            return;
        }
        QCOMPARE(measured.over(kBound), over);
        if (over) {
            QCOMPARE(measured.cause(), cause);
        }
        if (shape != "entries" && shape != "deep tree") {
            QCOMPARE(measured.uncounted, false);
            QCOMPARE(measured.bytes, kBound + (over ? 1 : 0));
        }
    }

    // What a process holds counts only while it holds it: the same file
    // closed by a process that ended is gone.
    void heldOnlyWhileHeld()
    {
        QTemporaryDir dir;
        const int top = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(top >= 0);
        qint64 pid = 0;
        {
            Holder holder(top, QStringLiteral("unlinked and open"), kBound + 1);
            QCOMPARE(holder.result(), 'y');
            pid = holder.pid();
            QVERIFY(FolderMeasure::measure(dir.path(), pid).over(kBound));
        }
        ::close(top);
        // Its number names no process now: nothing held, nothing unseen.
        const FolderMeasure::Result after = FolderMeasure::measure(dir.path(), pid);
        QVERIFY(!after.over(kBound));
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
