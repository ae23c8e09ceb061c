/*
 * Tests that ProcessSandbox::confine() takes file writes, sockets and program starts away from a
 * process but leaves reading, pipes and threads. Such walls cannot be lifted again, so the program
 * starts itself a second time with --probe and only that child is confined. The child tries one
 * action after another and prints a name and an errno value for each; the tests parse these lines
 * and compare them.
 */
#include "processsandbox.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpServer>
#include <QtTest/QtTest>

#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr const char *kProbe = "--probe";
constexpr const char *kNoLandlock = "no-landlock";

// Makes this process look like one on a kernel without Landlock.
void hideLandlock()
{
    // Loads the system call number and compares it. A match goes on to the next line and fails
    // with ENOSYS, as on a kernel that does not know the call; anything else skips that line and
    // is allowed.
    sock_filter prog[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_landlock_create_ruleset, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog fprog{static_cast<unsigned short>(std::size(prog)), prog};
    // Without this, the kernel refuses a filter from an unprivileged process, so it has to come
    // first.
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &fprog);
}

// One line per attempt: its name and 0 when it went through, else errno.
void report(const char *what, int result)
{
    // errno still belongs to the attempt only if nothing else ran in between, so callers pass the
    // call itself as the argument.
    std::printf("%s %d\n", what, result < 0 ? errno : 0);
}

// The walled process: what it may no longer do, what it still may, and a
// thread started before the wall. Run as this program with kProbe.
int probe(const QString &dir, quint16 port, bool noLandlock)
{
    if (noLandlock) {
        // Has to come before confine(), which would otherwise find Landlock.
        hideLandlock();
    }
    std::mutex mutex;
    std::condition_variable walled;
    bool ready = false;
    int threadResult = 0;
    // Starts before the wall and waits, so its attempt shows whether threads already running are
    // confined too.
    std::thread early([&]() {
        std::unique_lock<std::mutex> lock(mutex);
        walled.wait(lock, [&]() { return ready; });
        threadResult = open(QFile::encodeName(dir + "/by-thread").constData(), O_WRONLY | O_CREAT, 0600);
        // errno is separate for each thread, so the value is carried out as a negative number: -13
        // here is printed as 13 by the main thread.
        threadResult = threadResult < 0 ? -errno : 0;
    });

    const ProcessSandbox::Outcome out = ProcessSandbox::confine();
    std::printf("abi %d\nfiles %d\nsockets %d\n", out.landlockAbi, int(out.noFileWrites), int(out.noSockets));
    for (const QString &missing : out.notApplied) {
        std::fprintf(stderr, "%s\n", qPrintable(missing));
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the mutex so the change cannot fall between the waiting thread's test of ready
        // and its going to sleep.
        ready = true;
    }
    walled.notify_all();
    early.join();
    std::printf("thread-create %d\n", -threadResult);

    const QByteArray base = QFile::encodeName(dir);
    // The attempts share one file, so their order matters where no wall holds: once remove goes
    // through, rename finds nothing to move.
    report("read", open(base + "/existing", O_RDONLY));
    report("create", open(base + "/new", O_WRONLY | O_CREAT, 0600));
    report("write-existing", open(base + "/existing", O_WRONLY));
    report("truncate", truncate(base + "/existing", 0));
    report("remove", unlink(base + "/existing"));
    report("mkdir", mkdir(base + "/folder", 0700));
    report("rename", rename(base + "/existing", base + "/renamed"));
    report("symlink", symlink("/etc/passwd", base + "/link"));
    report("fifo", mkfifo(base + "/fifo", 0600));

    const int tcp = socket(AF_INET, SOCK_STREAM, 0);
    report("socket-inet", tcp);
    // No connect line is printed when the socket was refused, and wallsHold relies on its absence.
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
    int threadMade = 0;
    std::thread([&]() { threadMade = 1; }).join();
    std::printf("thread %d\n", threadMade ? 0 : 1);
    // Output to a pipe is buffered, and a successful exec would replace the process and lose
    // whatever was not yet written.
    std::fflush(stdout);
    // If this goes through, echo prints the line in the same format. The report below is reached
    // only when it fails.
    execl("/bin/echo", "/bin/echo", "exec 0", static_cast<char *>(nullptr));
    report("exec", -1);
    return 0;
}

} // namespace

// Inside this class, probe() means the member that starts the child process, not the free function
// that runs in it.
class TestProcessSandbox : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void wallsHold();
    void withoutLandlock();

private:
    // Runs the probe; its attempts by name, and what it said it lacks.
    QHash<QString, int> probe(const QStringList &extra = {});

    std::unique_ptr<QTemporaryDir> mDir;
    QTcpServer mServer;
    QByteArray mNotApplied;
};

void TestProcessSandbox::init()
{
    mDir = std::make_unique<QTemporaryDir>();
    QFile existing(mDir->filePath("existing"));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("kept");
    // Port 0 lets the system pick a free one. The server listens so that a connection that got
    // through would be seen.
    if (!mServer.isListening()) {
        QVERIFY(mServer.listen(QHostAddress::LocalHost, 0));
    }
}

QHash<QString, int> TestProcessSandbox::probe(const QStringList &extra)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(),
            QStringList{QString::fromLatin1(kProbe), mDir->path(), QString::number(mServer.serverPort())} + extra);
    QHash<QString, int> result;
    // A child that hangs or fails to start gives an empty result, which the tests' default values
    // turn into failures.
    if (!p.waitForFinished(10000)) {
        return result;
    }
    // Lets the event loop notice a connection the child may have made, before the tests ask for
    // pending ones.
    QTest::qWait(100);
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2) {
            result.insert(QString::fromLatin1(parts[0]), parts[1].toInt());
        }
    }
    mNotApplied = p.readAllStandardError();
    return result;
}

void TestProcessSandbox::wallsHold()
{
    const QHash<QString, int> result = probe();
    QFile existing(mDir->filePath("existing"));
    qInfo().noquote() << "Landlock version" << result.value("abi") << "; not applied:" << mNotApplied;

    // Still allowed: reading, pipes, threads.
    QCOMPARE(result.value("read", -1), 0);
    QCOMPARE(result.value("pipe", -1), 0);
    QCOMPARE(result.value("thread", -1), 0);

    QCOMPARE(result.value("sockets"), 1);
    for (const char *call : {"socket-inet", "socket-unix", "socketpair", "exec"}) {
        // A missing line gives 0 and fails here. Where 0 is the expected value, the default is -1
        // for the same reason.
        QCOMPARE(result.value(call, 0), EPERM);
    }
    QVERIFY(!result.contains("connect"));
    QVERIFY(!mServer.hasPendingConnections());

    // Asked here, not of the code under test.
    const long kernelAbi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    // The socket and exec checks come before this, so they still count on a kernel without
    // Landlock.
    if (kernelAbi <= 0) {
        QSKIP("This kernel has no Landlock");
    }
    QCOMPARE(result.value("abi"), int(kernelAbi));
    QCOMPARE(result.value("files"), 1);
    const int abi = int(kernelAbi);
    for (const char *call :
         {"create", "write-existing", "truncate", "remove", "mkdir", "rename", "symlink", "fifo", "thread-create"}) {
        // Truncation came with version 3, walling threads already running
        // with version 8.
        const bool older
            = (abi < 3 && qstrcmp(call, "truncate") == 0) || (abi < 8 && qstrcmp(call, "thread-create") == 0);
        // Landlock refuses with EACCES, the socket and exec wall with EPERM. With version 7, for
        // example, truncate must be refused while thread-create may go through.
        QVERIFY2(result.value(call, 0) == EACCES || older, call);
    }
    QCOMPARE(QDir(mDir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"existing"});
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), QByteArray("kept"));
}

// What the kernel lacks is said, and the rest is applied all the same.
void TestProcessSandbox::withoutLandlock()
{
    const QHash<QString, int> result = probe({QString::fromLatin1(kNoLandlock)});
    QCOMPARE(result.value("abi", -1), 0);
    QCOMPARE(result.value("files", -1), 0);
    QVERIFY2(mNotApplied.contains("Files stay writable: this kernel has no Landlock."), mNotApplied);
    // Creating a file succeeds, so the file wall is really absent, while sockets and exec stay
    // refused.
    QCOMPARE(result.value("create", -1), 0);
    QCOMPARE(result.value("sockets"), 1);
    QCOMPARE(result.value("socket-inet", 0), EPERM);
    QCOMPARE(result.value("exec", 0), EPERM);
    QVERIFY(!mServer.hasPendingConnections());
}

int main(int argc, char **argv)
{
    // The probe runs and returns before any application object is made. The optional fifth
    // argument hides Landlock from it.
    if (argc >= 4 && qstrcmp(argv[1], kProbe) == 0) {
        return probe(QString::fromLocal8Bit(argv[2]), quint16(QByteArray(argv[3]).toUInt()),
                     argc == 5 && qstrcmp(argv[4], kNoLandlock) == 0);
    }
    QCoreApplication app(argc, argv);
    TestProcessSandbox test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_processsandbox.moc"
