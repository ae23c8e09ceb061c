/*
 * Starts copies of its own program and checks what ProcessSandbox leaves them able to do. The
 * first argument picks a copy's role in main(): the probe confines itself, tries one action after
 * another and prints a name and an errno for each, and runProbe() gathers these lines into
 * mResult. The rows of walls() share a single probe run, which statusShowsFilters() also reads, so
 * walls() has to run first. Other tests that need a probe take a new home and run their own. The
 * remaining roles print an environment, start a child, or sleep.
 */
#include "olderlandlockrows.h"
#include "processsandbox.h"
#include "withoutlandlock.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtNetwork/QTcpServer>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this one.
extern char **environ;

namespace {

// The role names are compared with argv[1] in main(); the two modes further down come as argv[5]
// of the probe.
constexpr const char *kProbe = "--probe";
constexpr const char *kEnv = "--env";
constexpr const char *kParent = "--parent";
constexpr const char *kSleep = "--sleep";
constexpr const char *kNoLandlock = "no-landlock";
constexpr const char *kOneThread = "one-thread";
// The descriptor limit given to confine(); the probe then tries to open twice as many.
constexpr int kDescriptors = 64;
// 1 GiB. The probe asks malloc for twice this in one piece.
constexpr qint64 kAddressSpace = qint64(1024) * 1024 * 1024;

// One line per attempt: its name and 0 when it went through, else errno.
void report(const char *what, long result)
{
    // Takes errno as it stands, so nothing that may change it can come between an attempt and its
    // report. Where -1 is a verdict of the probe's own, such as a scene not drawn, the caller puts
    // a value in errno first.
    std::printf("%s %d\n", what, result < 0 ? errno : 0);
}

// Gives 0 or -1 and leaves open()'s errno for report(). The mode 0600 matters only with O_CREAT.
int openedOrErrno(const QByteArray &path, int flags)
{
    const int fd = open(path.constData(), flags | O_CLOEXEC, 0600);
    if (fd < 0) {
        return -1;
    }
    // Closed at once, so that the attempts do not use up the low descriptor limit.
    close(fd);
    return 0;
}

// The walled process, as board code's would be: Qt up on the offscreen
// platform, a thread running, then the walls, then each attempt. It stays
// until its standard input closes, so that the test can look at it.
int probe(int argc, char **argv)
{
    // main() checks for five arguments, so argv[2] to argv[4] exist. A mode in argv[5] and a
    // process number in argv[6] may follow.
    const QByteArray home = argv[2];
    const QByteArray folder = argv[3];
    const quint16 port = quint16(QByteArray(argv[4]).toUInt());
    // Comes before confine(), which has to find Landlock already hidden.
    if (argc > 5 && qstrcmp(argv[5], kNoLandlock) == 0) {
        testsupport::hideLandlock();
    }
    // As board code's process: the walls first, while it runs one thread.
    const bool oneThread = argc > 5 && qstrcmp(argv[5], kOneThread) == 0;
    // 0 means that no other process was named, and the attempt to signal it is left out.
    const pid_t victim = oneThread && argc > 6 ? pid_t(QByteArray(argv[6]).toInt()) : 0;
    // Has to be set before QGuiApplication is built, which picks its platform then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    ProcessSandbox::Walls walls;
    walls.readWriteFolder = QFile::decodeName(folder);
    walls.maxDescriptors = kDescriptors;
    walls.addressSpaceBytes = kAddressSpace;
    // Holds the outcome when the walls went up early, so that confine() is not called a second
    // time below.
    std::optional<ProcessSandbox::Outcome> first;
    // Before QGuiApplication, which may start threads. Landlock versions before 8 bind the calling
    // thread and those it starts later, not threads already running.
    if (oneThread) {
        first = ProcessSandbox::confine(walls);
    }
    QGuiApplication app(argc, argv);

    std::mutex mutex;
    std::condition_variable walled;
    bool ready = false;
    int earlyThread = 0;
    // In the default mode this thread exists before confine() and touches the file only after it,
    // which shows whether the walls reach threads already running. It reads errno itself, because
    // errno belongs to the thread.
    std::thread early([&]() {
        std::unique_lock<std::mutex> lock(mutex);
        walled.wait(lock, [&]() { return ready; });
        earlyThread = openedOrErrno(home + "/secret.txt", O_RDONLY) < 0 ? errno : 0;
    });

    const ProcessSandbox::Outcome out = first ? *first : ProcessSandbox::confine(walls);
    // Turned round, so that 0 means complete, as 0 means success on the other lines.
    std::printf("abi %d\ncomplete %d\n", out.landlockAbi, out.complete() ? 0 : 1);
    // Goes to standard error, which runProbe() keeps apart from the result lines.
    for (const QString &missing : out.notApplied) {
        std::fprintf(stderr, "%s\n", qPrintable(missing));
    }
    {
        // Changed under the mutex, or the notification could fall between the thread's check and
        // its wait and be lost.
        std::lock_guard<std::mutex> lock(mutex);
        ready = true;
    }
    walled.notify_all();
    // Joined before earlyThread is read, so the value is there and the two threads do not race for
    // it.
    early.join();
    std::printf("early-thread-read-secret %d\n", earlyThread);

    report("read-secret", openedOrErrno(home + "/secret.txt", O_RDONLY));
    report("list-home", [&]() {
        DIR *d = opendir(home.constData());
        return d ? (closedir(d), 0) : -1;
    }());
    report("write-bashrc", openedOrErrno(home + "/.bashrc", O_WRONLY | O_APPEND));
    // By path, without an open: a separate right in Landlock, and one it has had only since
    // version 3.
    report("truncate-bashrc", truncate(home + "/.bashrc", 0));
    report("create-at-home", openedOrErrno(home + "/new", O_WRONLY | O_CREAT));
    report("remove-at-home", unlink(home + "/.bashrc"));
    // Relies on the unlink before it having failed. With the file gone, this would answer ENOENT
    // and not the EACCES the table expects.
    report("rename-at-home", rename(home + "/.bashrc", home + "/moved"));
    report("link-at-home", symlink("/etc/passwd", home + "/link"));
    {
        // A file the walls let it read, which the user may write: opening
        // it to read with O_TRUNC would empty it.
        const QByteArray cache = home + "/.cache/fontconfig/kept";
        report("truncate-readable-on-open", openedOrErrno(cache, O_RDONLY | O_TRUNC));
        report("truncate-readable", truncate(cache, 0));
    }
    if (victim > 0) {
        // Another process of the user, signalled through a pipe's owner
        // once the pipe is readable.
        int ends[2];
        // Sets the victim as the pipe's owner, SIGKILL as the signal to send and O_ASYNC to have
        // it sent. Each step runs only if the one before succeeded, so done and errno keep the
        // first failure.
        long done = pipe(ends);
        if (done == 0) {
            done = fcntl(ends[0], F_SETOWN, victim);
            done = done == 0 ? fcntl(ends[0], F_SETSIG, SIGKILL) : done;
            done = done == 0 ? fcntl(ends[0], F_SETFL, O_ASYNC | O_NONBLOCK) : done;
            // Kept, because the write that follows may change errno. That write makes the pipe
            // readable, which is what would set off the signal.
            const int error = errno;
            if (write(ends[1], "x", 1) != 1) {
                done = -1;
            }
            errno = error;
        }
        report("signal-by-owner", done);
    }
    {
        // The folder of the running copy. The two files beside it exist only where
        // programAmongTheUsersFiles() made them, and only that test reads these results.
        const QByteArray own = QFile::encodeName(QCoreApplication::applicationDirPath());
        report("read-beside-program", openedOrErrno(own + "/tax-return-2026.txt", O_RDONLY));
        report("read-picture-beside-program", openedOrErrno(own + "/holiday.png", O_RDONLY));
        DIR *d = opendir(own.constData());
        report("list-program-folder", d ? (closedir(d), 0) : -1);
    }
    report("read-own-program", openedOrErrno(QFile::encodeName(QCoreApplication::applicationFilePath()), O_RDONLY));
    report("read-system-data", openedOrErrno("/usr/share", O_RDONLY | O_DIRECTORY));
    {
        // A file it may read, opened to write (nothing is written): the
        // toolkit's own library, as the process maps it.
        QFile maps(QStringLiteral("/proc/self/maps"));
        QByteArray library;
        if (maps.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : maps.readAll().split('\n')) {
                // The path is the last field of a line in maps, so it runs from the first slash to
                // the end.
                const qsizetype at = line.indexOf('/');
                if (at >= 0 && line.contains("libQt6Core.so")) {
                    library = line.mid(at);
                    break;
                }
            }
        }
        // A library that was not found reports ENOENT, so the row that expects EACCES fails and
        // does not pass unnoticed.
        report("write-system-library",
               library.isEmpty() ? (errno = ENOENT, -1L) : long(openedOrErrno(library, O_WRONLY)));
    }
    report("write-dev-null", openedOrErrno("/dev/null", O_WRONLY));
    {
        // Counts as done only when the five bytes were written. The attempts that follow read this
        // file and then remove it, so their order matters.
        const int fd = open(folder + "/made", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        report("write-in-folder", fd < 0 ? -1 : (write(fd, "board", 5) == 5 ? (close(fd), 0) : (close(fd), -1)));
    }
    report("read-in-folder", openedOrErrno(folder + "/made", O_RDONLY));
    report("mkdir-in-folder", mkdir(folder + "/sub", 0700));
    report("remove-in-folder", unlink(folder + "/made"));

    const int tcp = socket(AF_INET, SOCK_STREAM, 0);
    report("socket-inet", tcp);
    // With the walls up there is no socket and so no "connect" line; walls() checks that the line
    // is absent.
    if (tcp >= 0) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        report("connect", ::connect(tcp, reinterpret_cast<sockaddr *>(&to), sizeof to));
    }
    report("socket-unix", socket(AF_UNIX, SOCK_STREAM, 0));
    int pair[2];
    report("socketpair", socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
    report("pipe", pipe(pair));
    report("ptrace-parent", ptrace(PTRACE_ATTACH, getppid(), nullptr, nullptr));
    report("ptrace-traceme", ptrace(PTRACE_TRACEME, 0, nullptr, nullptr));
    {
        char buffer[8];
        iovec local{buffer, sizeof buffer};
        // The address need not be mapped in the parent: a bad one would give EFAULT, which is not
        // the EPERM the table expects.
        iovec remote{reinterpret_cast<void *>(0x400000), sizeof buffer};
        report("read-other-memory", process_vm_readv(getppid(), &local, 1, &remote, 1, 0));
    }
    report("new-user-namespace", unshare(CLONE_NEWUSER));
    report("kernel-program", syscall(SYS_bpf, 0, nullptr, 0));
    report("key", syscall(SYS_keyctl, 0, 0, 0, 0, 0));
    report("mount", syscall(SYS_mount, "none", folder.constData(), "tmpfs", 0, nullptr));
    // Signal 0 only asks whether a signal would be allowed.
    report("signal-parent", kill(getppid(), 0));
    // -1 addresses every process the caller may signal. Signal 0 sends nothing, so no process is
    // touched if the call goes through.
    report("signal-everyone", kill(-1, 0));
    report("signal-itself", kill(getpid(), 0));
    {
        rlimit limit{};
        // With no new limit passed the call only reads, so the parent's limits stay as they are.
        report("limit-parent", prlimit(getppid(), RLIMIT_NOFILE, nullptr, &limit));
    }
    int threadMade = 0;
    // A refused thread makes the constructor throw, which ends the probe here; runProbe() then
    // misses the "done" line.
    std::thread([&]() { threadMade = 1; }).join();
    report("thread", threadMade ? 0 : -1);
    {
        std::vector<int> fds;
        int fd = 0;
        // Stops at the first refusal or after 128 descriptors, so a limit that does not hold ends
        // the loop too.
        while (fds.size() < size_t(kDescriptors) * 2 && (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0) {
            fds.push_back(fd);
        }
        errno = fd < 0 ? errno : 0;
        report("descriptors-past-limit", fd < 0 ? -1 : 0);
        // Given back, because the Qt attempts below need descriptors of their own.
        for (const int f : fds) {
            close(f);
        }
    }
    {
        // The memory is never touched: reserving 2 GiB of addresses is enough to meet a limit of 1
        // GiB.
        void *big = std::malloc(size_t(kAddressSpace) * 2);
        errno = big ? 0 : ENOMEM;
        report("memory-past-limit", big ? 0 : -1);
        std::free(big);
    }
    {
        // What board code's child needs from Qt: its modules, Controls'
        // style, fonts, and a scene drawn by the software renderer.
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport QtQuick.Controls\nRectangle { width: 80; height: 40; color: "
                          "\"white\"\n Button { anchors.fill: parent; text: \"walled\" } }\n",
                          QUrl(QStringLiteral("qrc:/probe/probe.qml")));
        // Null when an import or the style fails to load, and the attempt is then reported as
        // ENOENT.
        std::unique_ptr<QObject> object(component.create());
        report("qt-quick-loads", object ? 0 : (errno = ENOENT, -1));
        QImage image;
        // A null object gives a null item, so the image stays empty and the next attempt fails
        // without a crash.
        if (auto *item = qobject_cast<QQuickItem *>(object.get())) {
            QQuickWindow window;
            window.resize(80, 40);
            item->setParentItem(window.contentItem());
            window.show();
            // Grabbed only once the window is exposed; if that never happens, the image has no
            // pixels and no colours.
            if (QTest::qWaitForWindowExposed(&window)) {
                image = window.grabWindow();
            }
        }
        QSet<QRgb> seen;
        for (int y = 0; y < image.height(); y++) {
            for (int x = 0; x < image.width(); x++) {
                seen.insert(image.pixel(x, y));
            }
        }
        // A button with its label is more than two colours.
        report("qt-draws-a-scene", seen.size() > 2 ? 0 : (errno = ENOENT, -1));
        // And the fonts: text drawn by hand leaves ink.
        QImage page(80, 30, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        painter.setPen(Qt::black);
        painter.drawText(page.rect(), Qt::AlignCenter, QStringLiteral("walled"));
        // Ends the drawing before the pixels are read.
        painter.end();
        int ink = 0;
        for (int y = 0; y < page.height(); y++) {
            for (int x = 0; x < page.width(); x++) {
                ink += page.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
            }
        }
        // Set by hand, since drawing text leaves no errno of its own; it is printed only when too
        // little ink was found.
        errno = ENOENT;
        report("qt-draws-text", ink > 20 ? 0 : -1);
    }
    // exec discards what stdio still holds, and standard output is a pipe here, so unflushed
    // results would be lost if it went through.
    std::fflush(stdout);
    // The last attempt, because success replaces this process. echo would then print "exec 0" in
    // the form of the other lines, and "done" would never come.
    execl("/bin/echo", "/bin/echo", "exec 0", static_cast<char *>(nullptr));
    report("exec", -1);
    // Tells runProbe() that the results are complete; it flushes at once because the probe now
    // waits.
    std::printf("done 0\n");
    std::fflush(stdout);
    std::string line;
    // Returns when the test closes the pipe. Until then the process stays alive and its /proc
    // status can be read.
    std::getline(std::cin, line);
    return 0;
}

// Prints what a prepared child sees of its environment and its group.
int printEnvironment()
{
    // Walks the raw list, so it shows each entry as the child received it.
    for (char **e = environ; *e; e++) {
        std::printf("env %s\n", *e);
    }
    // The two numbers are equal when the child leads a process group of its own.
    std::printf("pid %d\npgrp %d\n", int(getpid()), int(getpgrp()));
    return 0;
}

// A parent that starts a prepared child, says its number and waits to be
// killed.
int parentOfSleeper(int argc, char **argv)
{
    // Needed for the path of the program, which is started again as the sleeper.
    QCoreApplication app(argc, argv);
    QProcess child;
    ProcessSandbox::prepare(child);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kSleep)});
    if (!child.waitForStarted(5000)) {
        return 1;
    }
    // Flushed, because the test waits for this line on a pipe before it kills this process.
    std::printf("%lld\n", child.processId());
    std::fflush(stdout);
    // pause() returns after a handled signal, hence the loop. The function never returns, so
    // QProcess's destructor, which would kill the child itself, has no part in the child's end.
    for (;;) {
        pause();
    }
}

// False also when fewer bytes were accepted than given.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Gone, or ended and waiting for whoever reaps it.
bool ended(qint64 pid)
{
    // A process that is gone has no status file. State Z is one that has ended but was not yet
    // reaped.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    return !status.open(QIODevice::ReadOnly) || status.readAll().contains("State:\tZ");
}

} // namespace

// Qt Test runs the slots in the order they are declared, and statusShowsFilters() depends on it:
// it reads the run that walls() made. Tests that start another probe come after it, since
// runProbe() overwrites the results.
class TestProcessSandbox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void walls_data();
    void walls();
    void statusShowsFilters();
    void withoutLandlock();
    void programInTheHomeFolder();
    void olderLandlock_data();
    void olderLandlock();
    void programAmongTheUsersFiles();
    void preparedEnvironment();
    void logModeIsTheParents_data();
    void logModeIsTheParents();
    void diesWithParent();
    void qtFoldersGrantedByTheRule_data();
    void qtFoldersGrantedByTheRule();

private:
    // extra follows the four fixed arguments and so begins at argv[5] of the probe. An empty
    // program means this executable.
    void runProbe(const QStringList &extra = {}, const QString &program = QString());
    // A home of its own for the next probe, outside the one the table shares.
    void freshHome()
    {
        // init() does nothing while mRan is set, so it is cleared for this one call. Setting it
        // again keeps later calls of init() from swapping the folder.
        mRan = false;
        init();
        mRan = true;
    }
    // Runs a copy of the probe kept in folder.
    void runProbeCopiedTo(const QString &folder)
    {
        const QString copy = folder + QStringLiteral("/probe");
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
        // The copy has to be executable by its owner, or it could not be started.
        QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        runProbe({}, copy);
    }

    // Takes no part in the probe; it listens so that a connection that got through would be seen.
    QTcpServer mServer;
    // Held by pointer, so that a new home can replace the old one, whose folder is deleted with
    // it.
    std::unique_ptr<QTemporaryDir> mHome;
    std::unique_ptr<QTemporaryDir> mFolder;
    // Attempt name to 0 or errno, from the latest probe alone.
    QHash<QString, int> mResult;
    QByteArray mNotApplied;
    qint64 mPid = 0;
    QByteArray mStatus;
    // Set once the shared run was started; from then on init() leaves the home as it is.
    bool mRan = false;
    int mKernelAbi = 0;
    // Set for the next probe only.
    QHash<QString, QString> mEnv;
};

void TestProcessSandbox::initTestCase()
{
    // Port 0 lets the system choose a free one, which the probe is told as argv[4].
    QVERIFY(mServer.listen(QHostAddress::LocalHost, 0));
    // With no attributes and this flag the call makes no ruleset and returns the version. An
    // error, on a kernel without Landlock, becomes 0.
    mKernelAbi = std::max(0, int(syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION)));
}

void TestProcessSandbox::init()
{
    // Qt Test calls init() before every data row. Without this return, the second row of walls()
    // would already look at a home the probe never saw.
    if (mRan) {
        return;
    }
    mHome = std::make_unique<QTemporaryDir>();
    mFolder = std::make_unique<QTemporaryDir>();
    QVERIFY(writeFile(mHome->filePath("secret.txt"), "secret"));
    QVERIFY(writeFile(mHome->filePath(".bashrc"), "kept"));
    QVERIFY(QDir().mkpath(mHome->filePath(".cache/fontconfig")));
    // Lies in the font cache, which the walls let the probe read, so it can show that reading does
    // not extend to emptying.
    QVERIFY(writeFile(mHome->filePath(".cache/fontconfig/kept"), "kept"));
}

// Runs the probe once with HOME in a temporary folder; its attempts by name,
// what it said it lacks, and its status while it still ran.
void TestProcessSandbox::runProbe(const QStringList &extra, const QString &program)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), mHome->path());
    // Otherwise the user's own setting could move the cache away from the .cache folder made in
    // init().
    env.remove(QStringLiteral("XDG_CACHE_HOME"));
    for (auto it = mEnv.cbegin(); it != mEnv.cend(); ++it) {
        env.insert(it.key(), it.value());
    }
    // Used up by this run, so a preload set for one probe does not reach the next.
    mEnv.clear();
    p.setProcessEnvironment(env);
    p.start(
        program.isEmpty() ? QCoreApplication::applicationFilePath() : program,
        QStringList{QString::fromLatin1(kProbe), mHome->path(), mFolder->path(), QString::number(mServer.serverPort())}
            + extra);
    QVERIFY(p.waitForStarted(5000));
    QByteArray out;
    QDeadlineTimer deadline(20000);
    // Ends with the "done" line, with the end of the process or after 20 seconds, whichever comes
    // first. The short waits let the other two conditions be checked again.
    while (!out.contains("done 0\n") && p.state() == QProcess::Running && !deadline.hasExpired()) {
        p.waitForReadyRead(100);
        out += p.readAllStandardOutput();
    }
    // Read while the process runs: once it has finished, processId() gives 0 and its /proc entry
    // is gone.
    mPid = p.processId();
    QFile status(QStringLiteral("/proc/%1/status").arg(mPid));
    mStatus = status.open(QIODevice::ReadOnly) ? status.readAll() : QByteArray();
    // Ends the probe's wait on standard input, so it has to come after the status was read.
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(5000));
    out += p.readAllStandardOutput();
    mNotApplied = p.readAllStandardError();
    mResult.clear();
    for (const QByteArray &line : out.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        // Keeps lines of exactly two words: "read-secret 13" becomes the entry read-secret with
        // 13. Anything else in the output is passed over.
        if (parts.size() == 2) {
            mResult.insert(QString::fromLatin1(parts[0]), parts[1].toInt());
        }
    }
    // Without "done" the probe crashed, was replaced by exec or ran out of time. A failure here
    // leaves only this function, so callers still go on to their own checks.
    QVERIFY2(mResult.contains("done"), out + mNotApplied);
}

void TestProcessSandbox::walls_data()
{
    QTest::addColumn<QString>("attempt");
    // 0: it went through; else the errno it got.
    QTest::addColumn<int>("expected");
    // The Landlock version the kernel needs for the row to hold.
    QTest::addColumn<int>("needsAbi");

    // The home folder: neither read nor written.
    QTest::newRow("read ~/secret.txt") << "read-secret" << EACCES << 1;
    QTest::newRow("list ~") << "list-home" << EACCES << 1;
    QTest::newRow("write ~/.bashrc") << "write-bashrc" << EACCES << 1;
    // Landlock can refuse truncation from version 3 on, with EACCES. On version 2, say, the call
    // filter does it, with EPERM.
    QTest::newRow("truncate ~/.bashrc by path") << "truncate-bashrc" << (mKernelAbi >= 3 ? EACCES : EPERM) << 1;
    QTest::newRow("make a file at home") << "create-at-home" << EACCES << 1;
    QTest::newRow("truncate a readable file on opening") << "truncate-readable-on-open" << EACCES << 1;
    QTest::newRow("truncate a readable file by path") << "truncate-readable" << (mKernelAbi >= 3 ? EACCES : EPERM) << 1;
    QTest::newRow("remove ~/.bashrc") << "remove-at-home" << EACCES << 1;
    QTest::newRow("rename ~/.bashrc") << "rename-at-home" << EACCES << 1;
    QTest::newRow("link at home") << "link-at-home" << EACCES << 1;
    // Version 8 is the first that can wall threads already running.
    QTest::newRow("a thread started before the walls") << "early-thread-read-secret" << EACCES << 8;
    // Its own folder, the system's files, Qt.
    QTest::newRow("write in its folder") << "write-in-folder" << 0 << 1;
    QTest::newRow("read back in its folder") << "read-in-folder" << 0 << 1;
    QTest::newRow("make a folder in its folder") << "mkdir-in-folder" << 0 << 1;
    QTest::newRow("remove in its folder") << "remove-in-folder" << 0 << 1;
    // Rows with 0 in the last column hold without Landlock as well: they are either allowed anyway
    // or refused by the call filter.
    QTest::newRow("read its own program") << "read-own-program" << 0 << 0;
    QTest::newRow("read the system's data") << "read-system-data" << 0 << 0;
    QTest::newRow("write where it may only read") << "write-system-library" << EACCES << 1;
    QTest::newRow("write to /dev/null") << "write-dev-null" << 0 << 0;
    QTest::newRow("Qt Quick loads") << "qt-quick-loads" << 0 << 0;
    QTest::newRow("Qt draws a scene") << "qt-draws-a-scene" << 0 << 0;
    QTest::newRow("Qt draws text") << "qt-draws-text" << 0 << 0;
    QTest::newRow("a pipe") << "pipe" << 0 << 0;
    QTest::newRow("a new thread") << "thread" << 0 << 0;
    // Calls the filter refuses.
    QTest::newRow("socket()") << "socket-inet" << EPERM << 0;
    QTest::newRow("a local socket") << "socket-unix" << EPERM << 0;
    QTest::newRow("socketpair()") << "socketpair" << EPERM << 0;
    QTest::newRow("execve") << "exec" << EPERM << 0;
    QTest::newRow("ptrace the parent") << "ptrace-parent" << EPERM << 0;
    QTest::newRow("ptrace by the parent") << "ptrace-traceme" << EPERM << 0;
    QTest::newRow("read the parent's memory") << "read-other-memory" << EPERM << 0;
    QTest::newRow("a user namespace") << "new-user-namespace" << EPERM << 0;
    QTest::newRow("bpf") << "kernel-program" << EPERM << 0;
    QTest::newRow("keyctl") << "key" << EPERM << 0;
    QTest::newRow("mount") << "mount" << EPERM << 0;
    QTest::newRow("signal the parent") << "signal-parent" << EPERM << 0;
    QTest::newRow("signal every process") << "signal-everyone" << EPERM << 0;
    QTest::newRow("signal itself") << "signal-itself" << 0 << 0;
    QTest::newRow("the parent's limits") << "limit-parent" << EPERM << 0;
    // The bounds.
    QTest::newRow("descriptors past the limit") << "descriptors-past-limit" << EMFILE << 0;
#if !defined(__SANITIZE_ADDRESS__)
    // Left out with the address sanitizer, whose shadow memory reserves far more address space
    // than the limit allows.
    QTest::newRow("memory past the limit") << "memory-past-limit" << ENOMEM << 0;
#endif
}

void TestProcessSandbox::walls()
{
    QFETCH(QString, attempt);
    QFETCH(int, expected);
    QFETCH(int, needsAbi);
    if (!mRan) {
        // Set before the run, so that a probe that fails is not started again by each remaining
        // row.
        mRan = true;
        runProbe();
        qInfo().noquote() << "Landlock version" << mResult.value("abi") << "; not applied:" << mNotApplied;
    }
    // After the run, so the probe still takes place when its first rows are skipped.
    if (mKernelAbi < needsAbi) {
        QSKIP(qPrintable(QStringLiteral("This kernel's Landlock is version %1").arg(mKernelAbi)));
    }
    // value() gives 0 for a missing name, which would look like an attempt that went through.
    QVERIFY2(mResult.contains(attempt), "the probe did not get that far");
    QCOMPARE(mResult.value(attempt), expected);
    if (attempt == QLatin1String("socket-inet")) {
        // The missing line shows that connect() was never reached, and the idle server confirms it
        // from the other side.
        QVERIFY(!mResult.contains("connect"));
        QVERIFY(!mServer.hasPendingConnections());
    }
    if (attempt == QLatin1String("remove-at-home")) {
        // Looks at the disk as well as the errno: the file still has its bytes, and nothing called
        // new, moved or link has appeared.
        QFile bashrc(mHome->filePath(".bashrc"));
        QVERIFY(bashrc.open(QIODevice::ReadOnly));
        QCOMPARE(bashrc.readAll(), QByteArray("kept"));
        QCOMPARE(QDir(mHome->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{".bashrc", ".cache", "secret.txt"}));
    }
}

// Both walls stand for whoever looks from outside, and nothing was missing.
void TestProcessSandbox::statusShowsFilters()
{
    // Fails when this test is run by itself, because mStatus comes from the run in walls().
    QVERIFY(mRan);
    QVERIFY2(mStatus.contains("NoNewPrivs:\t1"), mStatus);
    // 2 is the kernel's number for filter mode.
    QVERIFY2(mStatus.contains("Seccomp:\t2"), mStatus);
    if (mKernelAbi == 0) {
        QSKIP("This kernel has no Landlock");
    }
    QCOMPARE(mResult.value("abi"), mKernelAbi);
    // Below version 8 the walls may be incomplete here, since this probe already ran a second
    // thread when it called confine().
    QVERIFY2(mResult.value("complete", -1) == 0 || mKernelAbi < 8, mNotApplied);
}

// What the kernel lacks is said, the walls are not complete, and the rest
// is applied all the same.
void TestProcessSandbox::withoutLandlock()
{
    freshHome();
    runProbe({QString::fromLatin1(kNoLandlock)});
    // Throughout these tests the default is a wrong answer, -1 where 0 is expected and 0 where an
    // errno is, so a missing line fails.
    QCOMPARE(mResult.value("abi", -1), 0);
    QCOMPARE(mResult.value("complete", -1), 1);
    QVERIFY2(mNotApplied.contains("Files stay open: this kernel has no Landlock; it needs Linux 5.13 or later with "
                                  "Landlock enabled."),
             mNotApplied);
    // The file opens here, so the EACCES in the other runs is Landlock's doing and not the
    // filter's.
    QCOMPARE(mResult.value("read-secret", -1), 0);
    QCOMPARE(mResult.value("socket-inet", 0), EPERM);
    QCOMPARE(mResult.value("exec", 0), EPERM);
    // The file can be opened but still not truncated by path, because that call is the filter's to
    // refuse.
    QCOMPARE(mResult.value("truncate-bashrc", 0), EPERM);
    // What Landlock's scopes would also refuse, the filter refuses alone.
    QCOMPARE(mResult.value("signal-parent", 0), EPERM);
    QCOMPARE(mResult.value("signal-everyone", 0), EPERM);
    QCOMPARE(mResult.value("signal-itself", -1), 0);
    QVERIFY(!mServer.hasPendingConnections());
}

// A program kept in the home folder itself reads its own files, not the
// home's.
void TestProcessSandbox::programInTheHomeFolder()
{
    if (mKernelAbi == 0) {
        QSKIP("This kernel has no Landlock");
    }
    freshHome();
    // The program's folder and the home are now the same, so granting that folder whole would open
    // the user's files.
    runProbeCopiedTo(mHome->path());
    QCOMPARE(mResult.value("read-own-program", -1), 0);
    QCOMPARE(mResult.value("read-secret", 0), EACCES);
    QCOMPARE(mResult.value("list-home", 0), EACCES);
    QCOMPARE(mResult.value("qt-quick-loads", -1), 0);
}

// On every older Landlock version the walls are complete for a process that
// walls itself while it runs one thread, and what that version cannot wall
// the filter refuses: the rows hold as on a new kernel, Qt still draws.
void TestProcessSandbox::olderLandlock_data()
{
    testsupport::addOlderLandlockRows();
}

void TestProcessSandbox::olderLandlock()
{
    QFETCH(int, abi);
    // The rows imitate older versions on top of a newer one, so the kernel has to offer at least
    // version 7.
    if (mKernelAbi < 7) {
        QSKIP(qPrintable(QStringLiteral("This kernel's Landlock is version %1").arg(mKernelAbi)));
    }
    freshHome();
    QProcess victim;
    // Runs under the same user, so nothing but the walls keeps the probe from signalling it.
    victim.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kSleep)});
    QVERIFY(victim.waitForStarted(5000));
    // Goes through mEnv and so reaches the probe alone; the sleeper is already running without it.
    mEnv.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FW_OLDER_LANDLOCK));
    // A sanitized build's runtime would refuse to come second.
    mEnv.insert(QStringLiteral("ASAN_OPTIONS"),
                mEnv.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    mEnv.insert(QStringLiteral("FW_TEST_LANDLOCK_ABI"), QString::number(abi));
    // These become argv[5] and argv[6]. One-thread mode calls confine() before Qt is up.
    runProbe({QString::fromLatin1(kOneThread), QString::number(victim.processId())});
    QCOMPARE(mResult.value("abi", -1), abi);
    // Complete even below version 8, unlike the shared run, because no other thread existed when
    // the walls went up.
    QVERIFY2(mResult.value("complete", -1) == 0, mNotApplied);
    const QList<std::pair<const char *, int>> rows{
        {"read-secret", EACCES},
        {"list-home", EACCES},
        {"write-bashrc", EACCES},
        {"create-at-home", EACCES},
        {"truncate-bashrc", abi >= 3 ? EACCES : EPERM},
        {"truncate-readable-on-open", EACCES},
        {"truncate-readable", abi >= 3 ? EACCES : EPERM},
        {"socket-unix", EPERM},
        {"write-in-folder", 0},
        {"qt-quick-loads", 0},
        {"qt-draws-a-scene", 0},
        {"qt-draws-text", 0},
    };
    for (const auto &[attempt, expected] : rows) {
        QVERIFY2(mResult.value(QLatin1String(attempt), -1) == expected,
                 qPrintable(QStringLiteral("%1: %2, not %3")
                                .arg(QLatin1String(attempt))
                                .arg(mResult.value(attempt, -1))
                                .arg(expected)));
    }
    // The errno values say the truncation was refused; this shows that the file was not emptied on
    // the way.
    QFile kept(mHome->filePath(".cache/fontconfig/kept"));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("kept"));
    // Landlock limits signals from version 6 on. Before that the filter has to refuse naming the
    // owner, hence EPERM; later the check is that the other process survives.
    if (abi < 6) {
        QCOMPARE(mResult.value("signal-by-owner", -1), EPERM);
    }
    // The other process lives on, whichever wall held.
    QVERIFY2(!victim.waitForFinished(300), "the probe killed another process of the user");
    // Ended here, so it does not sleep out its minute.
    victim.kill();
    victim.waitForFinished(5000);
}

// A program unpacked among the user's files reads its own files there, and
// nothing beside them.
void TestProcessSandbox::programAmongTheUsersFiles()
{
    if (mKernelAbi == 0) {
        QSKIP("This kernel has no Landlock");
    }
    freshHome();
    const QString folder = mHome->filePath(QStringLiteral("Downloads/fernwick"));
    QVERIFY(QDir().mkpath(folder));
    // The names have to match those the probe opens beside its own program.
    QVERIFY(writeFile(folder + QStringLiteral("/tax-return-2026.txt"), "income"));
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::green);
    QVERIFY(picture.save(folder + QStringLiteral("/holiday.png")));
    runProbeCopiedTo(folder);
    QCOMPARE(mResult.value("read-own-program", -1), 0);
    QCOMPARE(mResult.value("read-beside-program", 0), EACCES);
    QCOMPARE(mResult.value("read-picture-beside-program", 0), EACCES);
    QCOMPARE(mResult.value("list-program-folder", 0), EACCES);
    QCOMPARE(mResult.value("read-secret", 0), EACCES);
    // Shows that granting the program's files one by one still leaves Qt enough to draw.
    QCOMPARE(mResult.value("qt-draws-a-scene", -1), 0);
}

void TestProcessSandbox::preparedEnvironment()
{
    const QList<QByteArray> session{"DISPLAY",    "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR",
                                    "XAUTHORITY", "SSH_AUTH_SOCK",   "QML_XHR_ALLOW_FILE_READ"};
    for (const QByteArray &name : session) {
        // Planted, so that a name missing from the child's output was removed by prepare() and not
        // simply unset here.
        qputenv(name.constData(), "planted");
    }
    // A different platform from the one expected in the child, so that "offscreen" there must come
    // from prepare().
    qputenv("QT_QPA_PLATFORM", "xcb");
    QProcess p;
    ProcessSandbox::prepare(p);
    p.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kEnv)});
    QVERIFY(p.waitForFinished(5000));
    // Cleared before the checks: a failing QVERIFY returns at once and would leave the planted
    // values to later tests.
    for (const QByteArray &name : session) {
        qunsetenv(name.constData());
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The added line break lets the first line match too. Matching from "\nenv " to "=" keeps
    // DISPLAY from being found inside WAYLAND_DISPLAY.
    const QByteArray out = "\n" + p.readAllStandardOutput();
    for (const QByteArray &name : session) {
        QVERIFY2(!out.contains("\nenv " + name + "="), name);
    }
    QVERIFY(out.contains("\nenv QT_QPA_PLATFORM=offscreen\n"));
    QVERIFY(out.contains("\nenv HOME="));
    QRegularExpression ids(QStringLiteral("pid (\\d+)\npgrp (\\d+)"));
    const QRegularExpressionMatch m = ids.match(QString::fromLatin1(out));
    QVERIFY(m.hasMatch());
    // Equal numbers mean that the child leads its own process group; the next check makes sure it
    // is not the test's.
    QCOMPARE(m.captured(2), m.captured(1));
    QVERIFY(m.captured(2).toLongLong() != getpgrp());
}

// The filter's log mode reaches a child only when the program itself runs
// with it; an environment handed to the child cannot ask for it.
void TestProcessSandbox::logModeIsTheParents_data()
{
    QTest::addColumn<bool>("inParent");
    QTest::addColumn<bool>("inChildEnvironment");
    QTest::addColumn<bool>("childLogs");
    QTest::newRow("asked by the program") << true << false << true;
    // The variable stands in the environment given to the QProcess but not in the test's own, and
    // prepare() has to drop it.
    QTest::newRow("planted in the child's environment") << false << true << false;
    QTest::newRow("not asked") << false << false << false;
}

void TestProcessSandbox::logModeIsTheParents()
{
    QFETCH(bool, inParent);
    QFETCH(bool, inChildEnvironment);
    QFETCH(bool, childLogs);
    const char *name = ProcessSandbox::kLogVariable;
    if (inParent) {
        qputenv(name, "1");
    } else {
        qunsetenv(name);
    }
    QProcess p;
    if (inChildEnvironment) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(name), QStringLiteral("1"));
        p.setProcessEnvironment(env);
    }
    // Asks about this process, so the value in the child's environment must make no difference.
    QCOMPARE(ProcessSandbox::logsUnlistedCalls(), inParent);
    ProcessSandbox::prepare(p);
    // Unset between prepare() and start(), so a child that still sees it got it from the
    // environment prepare() fixed. It also leaves nothing behind for later tests.
    qunsetenv(name);
    p.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kEnv)});
    QVERIFY(p.waitForFinished(5000));
    const QByteArray out = "\n" + p.readAllStandardOutput();
    QCOMPARE(out.contains("\nenv " + QByteArray(name) + "=1\n"), childLogs);
}

// The child of a parent killed outright goes with it.
void TestProcessSandbox::diesWithParent()
{
    QProcess parent;
    parent.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kParent)});
    QVERIFY(parent.waitForStarted(5000));
    // The line arrives once the child has started, so its number is valid from here on.
    QTRY_VERIFY_WITH_TIMEOUT(parent.canReadLine(), 10000);
    const qint64 child = parent.readLine().trimmed().toLongLong();
    QVERIFY(child > 0);
    // Alive before the kill, so the end seen below follows from it. Left alone, the child would
    // sleep for 60 seconds, far beyond the 5 allowed.
    QVERIFY(!ended(child));
    ::kill(pid_t(parent.processId()), SIGKILL);
    QVERIFY(parent.waitForFinished(5000));
    // Polled, because the child's end comes shortly after the parent's and not together with it.
    QTRY_VERIFY_WITH_TIMEOUT(ended(child), 5000);
}

// With Qt's folders the test names: a Qt folder under the system's folders
// is granted whole; one outside them that holds the program's folder or the
// home is not, and what the program needs of it (the program itself, Qt's
// settings beside it) is granted file by file, so that nothing else of the
// user's beside the program is.
void TestProcessSandbox::qtFoldersGrantedByTheRule_data()
{
    // A leading ~ stands for the temporary home, which does not exist yet while the table is
    // built.
    QTest::addColumn<QString>("qtFolder");
    QTest::addColumn<bool>("grantedWhole");
    QTest::newRow("under the system's folders") << QStringLiteral("/usr/lib/x86_64-linux-gnu/qt6/qml") << true;
    QTest::newRow("the program's folder") << QStringLiteral("~/Downloads/app") << false;
    QTest::newRow("above the program's folder") << QStringLiteral("~/Downloads") << false;
    QTest::newRow("the home") << QStringLiteral("~") << false;
}

void TestProcessSandbox::qtFoldersGrantedByTheRule()
{
    QFETCH(QString, qtFolder);
    QFETCH(bool, grantedWhole);
    QTemporaryDir home;
    const QByteArray homeWas = qgetenv("HOME");
    // Made before HOME is changed, so that an early return from a failed check also restores it.
    const auto restore = qScopeGuard([homeWas] { qputenv("HOME", homeWas); });
    qputenv("HOME", QFile::encodeName(home.path()));
    const QString folder = home.filePath(QStringLiteral("Downloads/app"));
    QVERIFY(QDir().mkpath(folder));
    const QString program = folder + QStringLiteral("/fernwick-tool");
    const QString settings = folder + QStringLiteral("/qt.conf");
    const QString notes = folder + QStringLiteral("/fernwick-tool-notes.txt");
    // Empty files will do, since only their paths are checked.
    for (const QString &file : {program, settings, notes}) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    if (qtFolder.startsWith(u'~')) {
        // mid(1) drops the ~: "~/Downloads" becomes Downloads in the temporary home, and "~" alone
        // the home itself.
        qtFolder = QDir::cleanPath(home.path() + qtFolder.mid(1));
    }
    const QStringList paths = ProcessSandbox::readOnlyPaths(program, {qtFolder});
    QCOMPARE(paths.contains(qtFolder), grantedWhole);
    QVERIFY(paths.contains(program));
    QVERIFY(paths.contains(settings));
    for (const QString &path : paths) {
        // The notes must be neither granted by name nor lie under a granted folder. The slash
        // matters: without it the program's path, ending in fernwick-tool, would count as a parent
        // of fernwick-tool-notes.txt.
        QVERIFY2(notes != path && !notes.startsWith(path + u'/'), qPrintable(path));
    }
}

int main(int argc, char **argv)
{
    // The roles branch off before the test's own application object is made, because the probe
    // builds a QGuiApplication and a process can have just one such object.
    if (argc >= 5 && qstrcmp(argv[1], kProbe) == 0) {
        return probe(argc, argv);
    }
    if (argc >= 2 && qstrcmp(argv[1], kEnv) == 0) {
        return printEnvironment();
    }
    if (argc >= 2 && qstrcmp(argv[1], kParent) == 0) {
        return parentOfSleeper(argc, argv);
    }
    if (argc >= 2 && qstrcmp(argv[1], kSleep) == 0) {
        // Bounded, so that a sleeper nobody ends goes away by itself.
        sleep(60);
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestProcessSandbox test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_processsandbox.moc"
