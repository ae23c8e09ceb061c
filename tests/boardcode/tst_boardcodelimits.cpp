#include "bledevice.h"
#include "boardcodechannel.h"
#include "boardcodehostrig.h"
#include "boardcodeview.h"
#include "boardqmlgate.h"
#include "foldermeasure.h"
#include "folderwatch.h"
#include "hiddenpidsgroups.h"
#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "outsidefileguard.h"
#include "processsandbox.h"
#include "processwatch.h"
#include "registerqmltypes.h"
#include "scriptedble.h"
#include "testsession.h"
#include "watchscale.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

// Each bound the program holds over a board's code process, at its edge:
// just under it the code runs on, just over it the code is stopped with
// that bound's own sentence. A stand-in process (this suite's own binary)
// sends exactly what each row needs.
namespace {

// While it lives, only the bound a row tests ends the code: on a machine
// too busy to let it answer in time, or where its work takes seconds of the
// processor, the answer and busy watches are not what the row is about.
class OnlyTheBoundWatched
{
public:
    OnlyTheBoundWatched()
        : mWas(BoardCodeView::watchTimes())
    {
        BoardCodeView::WatchTimes patient = mWas;
        patient.answerMs = std::max(patient.answerMs, 60000);
        patient.lateMs = std::max(patient.lateMs, 60000);
        patient.cpuWindowMs = std::max(patient.cpuWindowMs, 60000);
        BoardCodeView::setWatchTimes(patient);
    }
    ~OnlyTheBoundWatched() { BoardCodeView::setWatchTimes(mWas); }
    OnlyTheBoundWatched(const OnlyTheBoundWatched &) = delete;
    OnlyTheBoundWatched &operator=(const OnlyTheBoundWatched &) = delete;

private:
    BoardCodeView::WatchTimes mWas;
};

// The stand-in's side of the channel.
class FakeEnd
{
public:
    explicit FakeEnd(int fd)
        : mFd(fd)
    {
    }

    bool send(quint8 kind, const QByteArray &payload)
    {
        return boardcodewire::writeAll(mFd, boardcodewire::frame(kind, payload));
    }

    bool status(const QByteArray &text)
    {
        return send(BoardWire::Status, BoardWire::Writer().bytes(text).u8(1).data());
    }

    // Hands on what came within ms; false once the program closed.
    bool pump(int ms, const std::function<void(quint8, const QByteArray &)> &on)
    {
        pollfd p{mFd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) {
            return true;
        }
        char buf[65536];
        const ssize_t n = ::recv(mFd, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0) {
            return false;
        }
        if (n > 0) {
            mIn.append(buf, n);
        }
        while (mIn.size() >= 5) {
            quint32 len = 0;
            std::memcpy(&len, mIn.constData(), 4);
            if (mIn.size() < qsizetype(4 + len)) {
                break;
            }
            const quint8 kind = quint8(mIn.at(4));
            const QByteArray payload = mIn.mid(5, len - 1);
            mIn.remove(0, 4 + len);
            on(kind, payload);
        }
        return true;
    }

private:
    int mFd;
    QByteArray mIn;
};

struct Surface
{
    quint32 serial = 0;
    qint32 w = 0;
    qint32 h = 0;
    qint32 stride = 0;
};

Surface readSurface(const QByteArray &payload)
{
    BoardWire::Reader r(payload);
    Surface s;
    s.serial = r.u32();
    r.f64();
    r.f64();
    s.w = r.i32();
    s.h = r.i32();
    s.stride = r.i32();
    return s;
}

QByteArray frameReady(const Surface &s)
{
    return BoardWire::Writer().u32(s.serial).i32(s.w).i32(s.h).i32(s.stride).data();
}

// The stand-in process. Its mode and number come in the environment. It
// says "ready" for the first picture memory it is given; every later one
// (the program's view was resized) starts the mode's next burst, which
// ends with a status "burst <k>".
int fakeWorker(int fd)
{
    const QByteArray mode = qgetenv("FW_TEST_LIMIT_MODE");
    const qint64 n = qgetenv("FW_TEST_LIMIT_N").toLongLong();
    FakeEnd end(fd);
    end.send(BoardWire::Ready, {});
    bool answerPings = mode != "messages" && mode != "bytes" && mode != "frames";
    bool askedUnanswered = false;
    QElapsedTimer sinceReady;
    sinceReady.start();
    int bursts = 0;
    std::atomic<bool> spin{false};
    std::thread spinner;
    std::atomic<bool> done{false};
    std::vector<std::thread> crowd;
    QByteArray held;
    // Within a second: n lines of ten bytes, or n bytes in lines of 400 (the
    // last one holding what is left); again in each of the first bursts
    // FW_TEST_LIMIT_SECONDS asks for.
    const int logSeconds = qMax(1, qEnvironmentVariableIntValue("FW_TEST_LIMIT_SECONDS"));
    const auto logBurst = [&] {
        const qint64 each = mode == "loglines" ? 10 : 400;
        const qint64 lines = mode == "loglines" ? n : (n + each - 1) / each;
        for (qint64 i = 0; i < lines; ++i) {
            const qint64 size = mode == "loglines" ? each : qMin(each, n - i * each);
            end.send(BoardWire::Log, BoardWire::Writer().u8(QtInfoMsg).text(QString(size, u'x')).data());
        }
    };
    auto onMessage = [&](quint8 kind, const QByteArray &payload) {
        if (kind == BoardWire::End) {
            ::_exit(0);
        }
        if (kind == BoardWire::Ping) {
            if (answerPings) {
                end.send(BoardWire::Pong, payload);
            } else if (mode == "silent" && !askedUnanswered) {
                // The program now waits for an answer it will not get.
                askedUnanswered = true;
                end.status("asked");
            }
            if (mode == "boxes") {
                // Each ask is one round of the program's watch, which is
                // where a held box is shown.
                end.status("pinged");
            }
            return;
        }
        if (kind == BoardWire::FrameTaken && mode == "taken") {
            end.status("taken");
            return;
        }
        if (kind != BoardWire::Surface) {
            return;
        }
        const Surface s = readSurface(payload);
        if (bursts++ == 0) {
            if (mode == "frame") {
                // One picture with one field changed by n: 1 width, 2
                // height, 3 stride, 4 serial.
                Surface claimed = s;
                claimed.w += n == 1 ? 1 : 0;
                claimed.h += n == 2 ? 1 : 0;
                claimed.stride += n == 3 ? 4 : 0;
                claimed.serial += n == 4 ? 1 : 0;
                end.send(BoardWire::FrameReady, frameReady(claimed));
            } else if (mode == "length") {
                // A message of exactly n bytes: a report padded to that.
                QByteArray body(int(n - 1), 'x');
                end.send(BoardWire::Status, body);
            } else if (mode == "title") {
                end.send(BoardWire::Title, BoardWire::Writer().bytes(QByteArray(int(n), 'x')).data());
            } else if (mode == "resident") {
                held = QByteArray(int(n), 'x');
            } else if (mode == "busy") {
                spin = true;
                spinner = std::thread([&spin, n] {
                    QElapsedTimer t;
                    t.start();
                    while (spin && t.elapsed() < n) {
                    }
                });
            } else if (mode == "taken") {
                end.send(BoardWire::FrameReady, frameReady(s));
            } else if (mode == "frameburst") {
                for (int i = 0; i < n; ++i) {
                    end.send(BoardWire::FrameReady, frameReady(s));
                }
            } else if (mode == "threads" || mode == "threadflood") {
                // n threads in all, this one among them, or (a flood) as
                // many as it gets as fast as it can, each counted where the
                // test reads it after the process is gone.
                std::atomic<int> *started = nullptr;
                const QByteArray countFile = qgetenv("FW_TEST_LIMIT_FILE");
                if (const int fd = countFile.isEmpty() ? -1 : ::open(countFile.constData(), O_RDWR | O_CLOEXEC);
                    fd >= 0) {
                    void *page = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
                    ::close(fd);
                    started = page == MAP_FAILED ? nullptr : static_cast<std::atomic<int> *>(page);
                }
                const qint64 wanted = mode == "threads" ? n : std::numeric_limits<qint64>::max();
                qint64 made = 1;
                for (; made < wanted; ++made) {
                    pthread_t thread;
                    // Small stacks, so that memory is not what ends it.
                    pthread_attr_t attr;
                    pthread_attr_init(&attr);
                    pthread_attr_setstacksize(&attr, 64 * 1024);
                    const int failed = pthread_create(
                        &thread, &attr,
                        [](void *) -> void * {
                            for (;;) {
                                ::pause();
                            }
                        },
                        nullptr);
                    pthread_attr_destroy(&attr);
                    if (failed != 0) {
                        break;
                    }
                    if (started) {
                        started->store(int(made + 1));
                    }
                }
                if (made < wanted) {
                    end.status("refused at " + QByteArray::number(made));
                }
            } else if (mode == "loglines" || mode == "logbytes") {
                logBurst();
            } else if (mode == "stderr") {
                // What code gone bad does to its standard error, by n: 0
                // empties it, 1 grows it, 2 writes over its start, 3 opens
                // it again emptied, 4 floods it with lines, 5 and 6 write
                // as much as its messages may bring in a second; and what
                // it is.
                struct stat st
                {
                };
                const bool pipe = ::fstat(2, &st) == 0 && S_ISFIFO(st.st_mode);
                int result = 0;
                if (n == 0) {
                    result = ::ftruncate(2, 0);
                } else if (n == 1) {
                    result = ::ftruncate(2, 1024 * 1024);
                } else if (n == 2) {
                    result = int(::pwrite(2, "overwritten\n", 12, 0));
                } else if (n == 3) {
                    const int fd = ::open("/proc/self/fd/2", O_WRONLY | O_TRUNC | O_CLOEXEC);
                    result = fd;
                    if (fd >= 0) {
                        ::close(fd);
                    }
                } else if (n == 5 || n == 6) {
                    // Just under the bytes a second its messages may bring,
                    // or one byte over them.
                    const QByteArray block((4 << 20) - (n == 5 ? 128 << 10 : -1), 'y');
                    for (qsizetype done = 0; done < block.size() && result >= 0;) {
                        const ssize_t k = ::write(2, block.constData() + done, size_t(block.size() - done));
                        result = int(k);
                        done += k > 0 ? k : 0;
                    }
                } else {
                    // In one write, so that the program reads it at once:
                    // 300 lines, and one longer than a line of the log may be.
                    QByteArray flood;
                    for (int i = 0; i < 300; ++i) {
                        flood += "flood " + QByteArray::number(i) + '\n';
                    }
                    flood += "long " + QByteArray(3000, 'y') + '\n';
                    result = int(::write(2, flood.constData(), size_t(flood.size())));
                }
                end.status("stderr " + QByteArray(pipe ? "pipe" : "not a pipe") + (result < 0 ? " refused" : " done"));
            } else if (mode == "silent") {
                answerPings = false;
                sinceReady.restart();
            }
            end.status("ready");
            return;
        }
        if (mode == "messages") {
            // n messages in all, the report at the end one of them.
            for (qint64 i = 0; i < n - 1; ++i) {
                end.send(BoardWire::Title, BoardWire::Writer().bytes("x").data());
            }
        } else if (mode == "bytes") {
            // n bytes in all (each message's length, kind and payload), the
            // report at the end among them.
            const QByteArray report = BoardWire::Writer().bytes("burst " + QByteArray::number(bursts - 1)).u8(1).data();
            qint64 left = n - (report.size() + 5);
            while (left > 0) {
                // Each costs its packet and 9 bytes; none is left too short
                // to be one.
                qint64 packet = qMin<qint64>(left - 9, 64 * 1024);
                const qint64 rest = left - (packet + 9);
                if (rest > 0 && rest < 9) {
                    packet -= 9;
                }
                end.send(BoardWire::PacketOut, BoardWire::Writer().bytes(QByteArray(int(packet), 'p')).data());
                left -= packet + 9;
            }
        } else if (mode == "waiting") {
            // Packets whose frames add up to exactly n bytes on the link,
            // each of them framed with a two-byte length.
            qint64 left = n;
            while (left > 0) {
                const qint64 payload = left > 9996 ? qMin<qint64>(9990, left - 268) : left - 6;
                end.send(BoardWire::PacketOut, BoardWire::Writer().bytes(QByteArray(int(payload), 'p')).data());
                left -= payload + 6;
            }
        } else if (mode == "frames") {
            for (qint64 i = 0; i < n; ++i) {
                end.send(BoardWire::FrameReady, frameReady(s));
            }
        } else if ((mode == "loglines" || mode == "logbytes") && bursts - 1 < logSeconds) {
            logBurst();
        } else if (mode == "boxes") {
            const QByteArray k = QByteArray::number(bursts - 1);
            end.send(BoardWire::Dialog, BoardWire::Writer().bytes("box " + k).bytes("text " + k).u8(1).data());
        }
        end.status("burst " + QByteArray::number(bursts - 1));
    };
    for (;;) {
        if (mode == "silent" && !answerPings && sinceReady.isValid() && bursts > 0 && sinceReady.elapsed() >= n) {
            answerPings = true;
        }
        if (mode == "late" && bursts > 0) {
            // n times: no answer for 1.3 s, then answers for 1.5 s.
            for (qint64 i = 0; i < n; ++i) {
                ::usleep(1300 * 1000);
                QElapsedTimer t;
                t.start();
                while (t.elapsed() < 1500) {
                    if (!end.pump(50, onMessage)) {
                        return 0;
                    }
                }
            }
            end.status("late done");
            for (;;) {
                if (!end.pump(1000, onMessage)) {
                    return 0;
                }
            }
        }
        if (!end.pump(50, onMessage)) {
            break;
        }
    }
    spin = false;
    if (spinner.joinable()) {
        spinner.join();
    }
    done = true;
    for (std::thread &t : crowd) {
        t.join();
    }
    return 0;
}

QStringList gLog;
void keepLog(QtMsgType, const QMessageLogContext &, const QString &text)
{
    gLog << text;
}

std::atomic<qint64> gNow{0};
qint64 manualClock()
{
    return gNow.load();
}

// A board link that takes nothing: a TCP peer that never reads, a terminal
// whose far end is never read, or a Bluetooth LE side that keeps every piece.
class StalledLink : public QObject
{
public:
    ~StalledLink()
    {
        if (mPty >= 0) {
            ::close(mPty);
        }
        BleDevice::setBackendMaker({});
    }

    // Connects kelb's session through a stalled link of kind.
    bool connect(const QString &kind, BoardSession *session)
    {
        KelbInterface *kelb = testsession::kelbOf(session);
        if (kind == QLatin1String("tcp")) {
            const int small = 4096;
            mServer.listen(QHostAddress::LocalHost, 0);
            ::setsockopt(int(mServer.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
            // Qt would read a peer it made for the server into memory.
            QObject::connect(&mServer, &QTcpServer::newConnection, this,
                             [this]() { mServer.nextPendingConnection()->setReadBufferSize(1); });
            testsession::connectTcp(session, mServer.serverPort());
        } else if (kind == QLatin1String("serial")) {
            mPty = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
            if (mPty < 0 || ::grantpt(mPty) != 0 || ::unlockpt(mPty) != 0) {
                return false;
            }
            const QString path = QString::fromLocal8Bit(::ptsname(mPty));
            testsession::setSerialPortLister(session, [path]() {
                SerialPortLister::Port port;
                port.portName = QStringLiteral("stalled");
                port.systemLocation = path;
                return QList<SerialPortLister::Port>{port};
            });
            if (!kelb->connectSerial(path, 115200)) {
                return false;
            }
        } else {
            BleDevice::setBackendMaker(
                [](QObject *parent, QString *) -> BleBackend * { return new ScriptedBle(parent); });
            kelb->connectBle(QStringLiteral("AA:BB"));
        }
        return QTest::qWaitFor([kelb]() { return kelb->isPortConnected(); }, 5000);
    }

    // Writes through kelb until what the system takes for the link is full
    // and the rest stays with the program: from then on every byte the link
    // takes is one that waits.
    static bool fill(KelbInterface *kelb)
    {
        qint64 last = -1;
        int still = 0;
        for (int round = 0; round < 2000 && still < 5; round++) {
            if (kelb->linkBytesWaiting() == 0) {
                QByteArray payload(9990, 'f');
                emit kelb->commands()->dataToSend(payload);
            }
            QTest::qWait(20);
            const qint64 now = kelb->linkBytesWaiting();
            still = now > 0 && now == last ? still + 1 : 0;
            last = now;
        }
        return still >= 5;
    }

private:
    QTcpServer mServer;
    int mPty = -1;
};

// Two spinning threads beside the stand-in on one processor, as a machine
// busy with other work leaves board code only a share of it. The stand-in is
// started while it stands, so that it shares that processor.
class Crowd
{
public:
    Crowd()
    {
        cpu_set_t now;
        CPU_ZERO(&now);
        ::sched_getaffinity(0, sizeof now, &mWas);
        int first = 0;
        while (first < CPU_SETSIZE && !CPU_ISSET(first, &mWas)) {
            ++first;
        }
        CPU_SET(first, &now);
        ::sched_setaffinity(0, sizeof now, &now);
        for (int i = 0; i < 2; ++i) {
            mSpinners.emplace_back([this] {
                while (!mDone) {
                }
            });
        }
    }
    ~Crowd()
    {
        mDone = true;
        for (std::thread &t : mSpinners) {
            t.join();
        }
        ::sched_setaffinity(0, sizeof mWas, &mWas);
    }

private:
    cpu_set_t mWas;
    std::atomic<bool> mDone{false};
    std::vector<std::thread> mSpinners;
};

} // namespace

class TestBoardCodeLimits : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mStore;

    struct Rig : BoardCodeHostRig
    {
        Rig()
            : BoardCodeHostRig(200, 160)
        {
        }
        BoardCodeView *load(const QByteArray &mode, qint64 n)
        {
            qputenv("FW_TEST_LIMIT_MODE", mode);
            qputenv("FW_TEST_LIMIT_N", QByteArray::number(n));
            auto *view = qobject_cast<BoardCodeView *>(
                gate->create(QStringLiteral("import QtQuick\nItem {}"), window.contentItem()));
            qunsetenv("FW_TEST_LIMIT_MODE");
            qunsetenv("FW_TEST_LIMIT_N");
            return view;
        }
        // The stand-in loaded in mode with n, once it said it is ready
        // (null when it did not); stopped counts its stops from the start.
        BoardCodeView *loadReady(const QByteArray &mode, qint64 n, std::unique_ptr<QSignalSpy> &stopped)
        {
            BoardCodeView *view = load(mode, n);
            if (!view) {
                return nullptr;
            }
            stopped = std::make_unique<QSignalSpy>(view, &BoardCodeView::stopped);
            // On a loaded machine a bound can end the stand-in before it says
            // it is ready: the row then reads the reason it was stopped for.
            QSignalSpy *ended = stopped.get();
            return QTest::qWaitFor([this, ended] { return said(QStringLiteral("ready")) || !ended->isEmpty(); }, 10000)
                ? view
                : nullptr;
        }
    };

    // Makes `count` empty files named `prefix` and a number, beside the
    // window's loop, which goes on answering the process meanwhile, as a slow
    // machine takes seconds for them.
    static bool makeEmpties(const QString &prefix, int count)
    {
        std::atomic<int> made{0};
        std::atomic<bool> failed{false};
        std::thread maker([&, name = QFile::encodeName(prefix)]() {
            for (int i = 0; i < count && !failed; ++i) {
                const int fd = ::open((name + QByteArray::number(i)).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                failed = fd < 0;
                if (fd >= 0) {
                    ::close(fd);
                }
                ++made;
            }
        });
        while (made < count && !failed) {
            QTest::qWait(20);
        }
        maker.join();
        return !failed;
    }

    static bool gone(qint64 pid) { return pid > 0 && !QFile::exists(QStringLiteral("/proc/%1").arg(pid)); }

    // Runs on (reason empty) for watchMs, or stops with exactly reason.
    static void expectOutcome(BoardCodeView *view, QSignalSpy &stopped, const QString &reason, int watchMs)
    {
        if (reason.isEmpty()) {
            QTest::qWait(watchMs);
            QVERIFY2(stopped.isEmpty(), qPrintable(view->stopReason()));
            QVERIFY(view->running());
            return;
        }
        const qint64 pid = view->processId();
        QTRY_VERIFY_WITH_TIMEOUT(!stopped.isEmpty(), watchMs + 10000);
        QCOMPARE(stopped.first().first().toString(), reason);
        QVERIFY(!view->running());
        QTRY_VERIFY(pid == 0 || gone(pid));
    }

private slots:
    void initTestCase()
    {
        registerQmlTypes();
        BoardCodeView::setProgram(QCoreApplication::applicationFilePath());
    }

    void init()
    {
        mStore = kelbtest::freshSettings();
        QDir(OutsideFileGuard::ownFolder()).removeRecursively();
        gNow = 0;
        BoardCodeView::setClock(manualClock);
    }

    void cleanup() { BoardCodeView::setClock(nullptr); }

    // What the code sends in a second, in messages, bytes and pictures:
    // the bound itself runs on, one more stops it; a new second counts
    // afresh.
    void perSecondBounds_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<qint64>("n");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("reason");
        const QString tooMany = QStringLiteral("Its process sent more than 5000 messages in a second.");
        const QString tooMuch = QStringLiteral("Its process sent more than 4 MiB in a second.");
        const QString tooFast = QStringLiteral("Its process sent pictures faster than they can be shown.");
        const qint64 bytes = qint64(4) * 1024 * 1024;
        QTest::newRow("messages at the bound") << QByteArray("messages") << qint64(5000) << 1 << QString();
        QTest::newRow("messages over the bound") << QByteArray("messages") << qint64(5001) << 1 << tooMany;
        QTest::newRow("messages, three seconds at the bound")
            << QByteArray("messages") << qint64(5000) << 3 << QString();
        QTest::newRow("bytes at the bound") << QByteArray("bytes") << bytes << 1 << QString();
        QTest::newRow("bytes over the bound") << QByteArray("bytes") << bytes + 1 << 1 << tooMuch;
        QTest::newRow("bytes, two seconds at the bound") << QByteArray("bytes") << bytes << 2 << QString();
        QTest::newRow("pictures at the bound") << QByteArray("frames") << qint64(200) << 1 << QString();
        QTest::newRow("pictures over the bound") << QByteArray("frames") << qint64(201) << 1 << tooFast;
        QTest::newRow("pictures, three seconds at the bound") << QByteArray("frames") << qint64(200) << 3 << QString();
    }
    void perSecondBounds()
    {
        QFETCH(QByteArray, mode);
        QFETCH(qint64, n);
        QFETCH(int, seconds);
        QFETCH(QString, reason);
        Rig rig;
        std::unique_ptr<QSignalSpy> stopped;
        BoardCodeView *view = rig.loadReady(mode, n, stopped);
        QVERIFY(view);
        for (int k = 1; k <= seconds; ++k) {
            // The next second, then a new size: the stand-in's next burst.
            gNow += 1000;
            rig.window.resize(200 + k * 10, 160);
            QTRY_VERIFY_WITH_TIMEOUT(rig.said(QStringLiteral("burst %1").arg(k)) || !stopped->isEmpty(), 10000);
            if (!reason.isEmpty()) {
                break;
            }
            QVERIFY2(stopped->isEmpty(), qPrintable(QStringLiteral("second %1: %2").arg(k).arg(view->stopReason())));
        }
        expectOutcome(view, *stopped, reason, 100);
        delete view;
    }

    // How long it may go without answering is read on the same clock as the
    // bounds per second: a machine too busy to let it answer in time does not
    // stop a test that holds that clock, and the clock past the limit does.
    void answerWatchOnTheHeldClock()
    {
        Rig rig;
        std::unique_ptr<QSignalSpy> stopped;
        BoardCodeView *view = rig.loadReady("silent", 1000000, stopped);
        QVERIFY(view);
        // It has been asked, and has not answered.
        QTRY_VERIFY_WITH_TIMEOUT(rig.said(QStringLiteral("asked")), 10000);
        gNow += 3000;
        expectOutcome(view, *stopped, QString(), 3500);
        gNow += 1;
        expectOutcome(view, *stopped, QStringLiteral("It stopped answering for 3 s."), 2000);
        delete view;
    }

    // The user's closing of the boxes paces them: the box after a closed
    // one waits 10 s, and once three were closed within a minute the rest
    // go to the log, which is said once.
    void boxesPacedByTheirClosing()
    {
        Rig rig;
        std::unique_ptr<QSignalSpy> stopped;
        BoardCodeView *view = rig.loadReady("boxes", 0, stopped);
        QVERIFY(view);
        QSignalSpy shown(rig.session.get(), &BoardSession::boardCodeMessage);
        int k = 0;
        const auto burst = [&](qint64 at) {
            gNow = at;
            ++k;
            rig.window.resize(200 + k * 10, 160);
            return QTest::qWaitFor([&] { return rig.said(QStringLiteral("burst %1").arg(k)); }, 10000);
        };
        const auto close = [&](qint64 at) {
            gNow = at;
            rig.session->tellBoardCodeMessageClosed();
        };
        const QString toLog = QStringLiteral("Board code: 3 of its message boxes were closed within a minute; its "
                                             "further boxes go to the log only");
        // A box held back shows only on a round of the watch: some rounds
        // after the last burst prove one that must not show did not.
        const auto watchedAfterBurst = [&] {
            const qsizetype from = rig.statuses.lastIndexOf(QStringLiteral("burst %1").arg(k));
            return QTest::qWaitFor(
                [&] { return rig.statuses.mid(from).count(QStringLiteral("pinged")) >= 3 || !stopped->isEmpty(); },
                10000);
        };
        QVERIFY(burst(1000));
        QCOMPARE(shown.size(), 1);
        close(2000);
        // Just under 10 s after the close it waits, and a later one takes
        // its place; at 10 s the later one shows, and the one it replaced is
        // counted under the rule that held it back.
        QVERIFY(burst(6000));
        QVERIFY(burst(11999));
        QVERIFY(watchedAfterBurst());
        QCOMPARE(shown.size(), 1);
        gNow = 12000;
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 2, 10000);
        QCOMPARE(shown.last().at(0).toString(), QStringLiteral("From the board's code: box 3"));
        QVERIFY(rig.said(QStringLiteral("Board code: 1 box not shown: within 10 s of a close")));
        close(13000);
        QVERIFY(burst(30000));
        QCOMPARE(shown.size(), 3);
        QVERIFY(!rig.said(toLog));
        close(31000);
        QVERIFY(rig.said(toLog));
        QVERIFY(burst(50000));
        QVERIFY(burst(70000));
        QVERIFY(watchedAfterBurst());
        QCOMPARE(shown.size(), 3);
        QCOMPARE(rig.statuses.count(toLog), 1);
        QVERIFY(stopped->isEmpty());
        delete view;
    }

    // Bounds on one message: its length (at the cap it is read, and then
    // refused as no message of its kind; one more byte breaks the channel
    // before it is waited for), a title's length, and a picture's claimed
    // size and serial against the memory it was given.
    void messageBounds_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("reason");
        const QString malformed = QStringLiteral("Its process sent a malformed message.");
        const QString notGiven = QStringLiteral("Its process sent a picture of a size it was not given.");
        QTest::newRow("length at the cap") << QByteArray("length") << qint64(128 * 1024) << malformed;
        QTest::newRow("length over the cap")
            << QByteArray("length") << qint64(128 * 1024 + 1)
            << QStringLiteral("Its process broke off: a message of 131073 bytes came, more than a message may hold.");
        QTest::newRow("title at its cap") << QByteArray("title") << qint64(256) << QString();
        QTest::newRow("title over its cap") << QByteArray("title") << qint64(257) << malformed;
        QTest::newRow("picture as given") << QByteArray("frame") << qint64(0) << QString();
        QTest::newRow("picture one wider") << QByteArray("frame") << qint64(1) << notGiven;
        QTest::newRow("picture one higher") << QByteArray("frame") << qint64(2) << notGiven;
        QTest::newRow("picture with a longer row") << QByteArray("frame") << qint64(3) << notGiven;
        QTest::newRow("picture for a later memory") << QByteArray("frame") << qint64(4) << notGiven;
    }
    void messageBounds()
    {
        QFETCH(QByteArray, mode);
        QFETCH(qint64, n);
        QFETCH(QString, reason);
        Rig rig;
        BoardCodeView *view = rig.load(mode, n);
        QVERIFY(view);
        QSignalSpy stopped(view, &BoardCodeView::stopped);
        QTRY_VERIFY_WITH_TIMEOUT(rig.said(QStringLiteral("ready")) || !stopped.isEmpty(), 10000);
        expectOutcome(view, stopped, reason, 300);
        if (reason.isEmpty() && mode == "title") {
            QCOMPARE(view->tabTitle().size(), 64);
        }
        delete view;
    }

    // Bounds over time: how long it may go without answering, how often it
    // may answer late, the processor time it may take without a pause, and
    // the memory it may hold.
    void timeAndMemoryBounds_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<qint64>("n");
        QTest::addColumn<int>("watchMs");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("crowded");
        const qint64 mib = 1024 * 1024;
        QTest::newRow("silent for 2 s") << QByteArray("silent") << qint64(2000) << 2500 << QString() << false;
        QTest::newRow("silent from now on") << QByteArray("silent") << qint64(1000000) << 4000
                                            << QStringLiteral("It stopped answering for 3 s.") << false;
        QTest::newRow("late twice") << QByteArray("late") << qint64(2) << 6500 << QString() << false;
        QTest::newRow("late three times")
            << QByteArray("late") << qint64(3) << 9000
            << QStringLiteral("It kept its scene busy, answering more than 1 s late 3 times within 10 s.") << false;
        QTest::newRow("busy for one window") << QByteArray("busy") << qint64(2500) << 5000 << QString() << false;
        QTest::newRow("busy from now on")
            << QByteArray("busy") << qint64(60000) << 7000
            << QStringLiteral("It kept the processor busy for 4 s without a pause.") << false;
        QTest::newRow("memory under the bound") << QByteArray("resident") << 700 * mib << 1000 << QString() << false;
        QTest::newRow("memory over the bound") << QByteArray("resident") << 800 * mib << 2000
                                               << QStringLiteral("It took more than 768 MiB of memory.") << false;
        // On a processor it shares, code that waits is not busy, and code
        // that spins is, though it runs only a third of the time.
        QTest::newRow("idle, sharing its processor") << QByteArray("idle") << qint64(0) << 5000 << QString() << true;
        QTest::newRow("busy, sharing its processor")
            << QByteArray("busy") << qint64(60000) << 7000
            << QStringLiteral("It kept the processor busy for 4 s without a pause.") << true;
    }
    void timeAndMemoryBounds()
    {
        QFETCH(QByteArray, mode);
        QFETCH(qint64, n);
        QFETCH(int, watchMs);
        QFETCH(QString, reason);
        QFETCH(bool, crowded);
        BoardCodeView::setClock(nullptr);
        // The memory rows watch only the memory bound.
        std::optional<OnlyTheBoundWatched> boundOnly;
        if (mode == "resident") {
            boundOnly.emplace();
        }
        Rig rig;
        std::unique_ptr<Crowd> crowd(crowded ? new Crowd : nullptr);
        std::unique_ptr<QSignalSpy> stopped;
        BoardCodeView *view = rig.loadReady(mode, n, stopped);
        QVERIFY(view);
        expectOutcome(view, *stopped, reason, watchMs);
        delete view;
    }

    void threadBound_data()
    {
        QTest::addColumn<qint64>("threads");
        QTest::addColumn<bool>("over");
        QTest::newRow("64 threads") << qint64(BoardCodeView::kMaxThreads) << false;
        QTest::newRow("65 threads") << qint64(BoardCodeView::kMaxThreads + 1) << true;
    }
    // 64 threads run on; a 65th is refused by the kernel where it holds the
    // process's threads (the process runs on with 64), else the watch stops
    // the code with the threads' sentence.
    void threadBound()
    {
        QFETCH(qint64, threads);
        QFETCH(bool, over);
        Rig rig;
        std::unique_ptr<QSignalSpy> stopped;
        BoardCodeView *view = rig.loadReady("threads", threads, stopped);
        QVERIFY(view);
        const bool byKernel = ProcessSandbox::kernelThreadBound(view->processId()) > 0;
        qInfo("threads bounded %s", byKernel ? "by the kernel" : "by the program's watch");
        // Root with no group of its own: the watch's count is what holds.
        QVERIFY(!(byKernel && kelbtest::hidePidsGroupsIfAsked()));
        if (!over) {
            QVERIFY(!rig.said(QStringLiteral("refused at %1").arg(threads - 1)));
            expectOutcome(view, *stopped, QString(), 1000);
        } else if (byKernel) {
            QVERIFY2(rig.said(QStringLiteral("refused at 64")), qPrintable(rig.statuses.join(u',')));
            expectOutcome(view, *stopped, QString(), 1000);
        } else {
            expectOutcome(view, *stopped, QStringLiteral("It started more than 64 threads."), 1000);
        }
        delete view;
    }

    // Threads started as fast as the process can: where the kernel holds
    // them it never has more than 64; where only the watch counts them, it
    // is stopped before it holds 256.
    void threadFlood()
    {
        QTemporaryDir dir;
        QFile count(dir.filePath(QStringLiteral("count")));
        QVERIFY(count.open(QIODevice::ReadWrite));
        QVERIFY(count.resize(4096));
        qputenv("FW_TEST_LIMIT_FILE", QFile::encodeName(count.fileName()));
        const auto unset = qScopeGuard([] { qunsetenv("FW_TEST_LIMIT_FILE"); });
        Rig rig;
        std::unique_ptr<QSignalSpy> stopped;
        BoardCodeView *view = rig.load("threadflood", 0);
        QVERIFY(view);
        stopped = std::make_unique<QSignalSpy>(view, &BoardCodeView::stopped);
        const qint64 pid = view->processId();
        QTRY_VERIFY_WITH_TIMEOUT(!stopped->isEmpty() || rig.said(QStringLiteral("refused at 64")), 20000);
        const bool byKernel = stopped->isEmpty();
        void *page = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, int(count.handle()), 0);
        QVERIFY(page != MAP_FAILED);
        const int peak = static_cast<std::atomic<int> *>(page)->load();
        ::munmap(page, 4096);
        qInfo("threads bounded %s; the most it held: %d", byKernel ? "by the kernel" : "by the program's watch", peak);
        QVERIFY(!(byKernel && kelbtest::hidePidsGroupsIfAsked()));
        if (byKernel) {
            QCOMPARE(peak, BoardCodeView::kMaxThreads);
            expectOutcome(view, *stopped, QString(), 500);
        } else {
            QCOMPARE(stopped->first().first().toString(), QStringLiteral("It started more than 64 threads."));
            QTRY_VERIFY(gone(pid));
            QVERIFY2(peak <= ProcessWatch::kMaxHeldThreads, qPrintable(QString::number(peak)));
        }
        delete view;
    }

    // What the code writes to the program's log in a second, in lines and
    // bytes: the bound is written, the rest left out, and how many is said
    // once when the second is over; the code runs on either way. Each second
    // brings its allowance again.
    void logBound_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<qint64>("n");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("written");
        QTest::addColumn<int>("leftOut");
        QTest::newRow("50 lines") << QByteArray("loglines") << qint64(50) << 1 << 50 << 0;
        QTest::newRow("51 lines") << QByteArray("loglines") << qint64(51) << 1 << 50 << 1;
        QTest::newRow("300 lines") << QByteArray("loglines") << qint64(300) << 1 << 50 << 250;
        QTest::newRow("16000 bytes") << QByteArray("logbytes") << qint64(16000) << 1 << 40 << 0;
        QTest::newRow("16001 bytes") << QByteArray("logbytes") << qint64(16001) << 1 << 40 << 1;
        QTest::newRow("50 lines a second for three seconds") << QByteArray("loglines") << qint64(50) << 3 << 50 << 0;
        QTest::newRow("51 lines a second for three seconds") << QByteArray("loglines") << qint64(51) << 3 << 50 << 1;
        QTest::newRow("16000 bytes a second for three seconds")
            << QByteArray("logbytes") << qint64(16000) << 3 << 40 << 0;
        QTest::newRow("16001 bytes a second for three seconds")
            << QByteArray("logbytes") << qint64(16001) << 3 << 40 << 1;
    }
    void logBound()
    {
        QFETCH(QByteArray, mode);
        QFETCH(qint64, n);
        QFETCH(int, seconds);
        QFETCH(int, written);
        QFETCH(int, leftOut);
        gLog.clear();
        const QtMessageHandler was = qInstallMessageHandler(keepLog);
        const auto restore = qScopeGuard([was] { qInstallMessageHandler(was); });
        Rig rig;
        std::unique_ptr<QSignalSpy> stopped;
        qputenv("FW_TEST_LIMIT_SECONDS", QByteArray::number(seconds));
        BoardCodeView *view = rig.loadReady(mode, n, stopped);
        qunsetenv("FW_TEST_LIMIT_SECONDS");
        QVERIFY(view);
        const auto lines = [] {
            return int(std::count_if(gLog.cbegin(), gLog.cend(),
                                     [](const QString &l) { return l.startsWith(QLatin1String("Board code: x")); }));
        };
        // The first second's lines came before "ready", each later one's
        // before its burst's report; the next second rolls the counts.
        QTRY_COMPARE_WITH_TIMEOUT(lines(), written, 10000);
        for (int k = 1; k <= seconds; ++k) {
            gNow += 1000;
            rig.window.resize(200 + k * 10, 160);
            QTRY_VERIFY_WITH_TIMEOUT(rig.said(QStringLiteral("burst %1").arg(k)) || !stopped->isEmpty(), 10000);
            const int secondsOver = k;
            const int secondsLogged = qMin(k + 1, seconds);
            QCOMPARE(lines(), written * secondsLogged);
            const QStringList said = gLog.filter(QStringLiteral("lines of its log"));
            if (leftOut == 0) {
                QVERIFY2(said.isEmpty(), qPrintable(said.join(u'\n')));
            } else {
                QCOMPARE(
                    said,
                    QStringList(secondsOver,
                                QStringLiteral("Board code: %1 more lines of its log within a second were left out")
                                    .arg(leftOut)));
            }
        }
        expectOutcome(view, *stopped, QString(), 100);
        delete view;
    }

    // With the filter's log mode asked for, the process's standard error is
    // a pipe the program reads into its log within the log's bounds, never
    // the program's own: emptied, grown, written over or opened again from
    // inside, the program's own standard error (a file here) stays as it was.
    void standardErrorIsAPipe_data()
    {
        QTest::addColumn<qint64>("attack");
        QTest::newRow("emptied") << qint64(0);
        QTest::newRow("grown") << qint64(1);
        QTest::newRow("written over at its start") << qint64(2);
        QTest::newRow("opened again, emptied") << qint64(3);
        QTest::newRow("flooded") << qint64(4);
        QTest::newRow("just under the bytes of a second") << qint64(5);
        QTest::newRow("a byte over the bytes of a second") << qint64(6);
    }
    void standardErrorIsAPipe()
    {
        QFETCH(qint64, attack);
        QTemporaryDir dir;
        const QString ownPath = dir.filePath(QStringLiteral("program-errors.log"));
        const QByteArray own = "the program's own line\n";
        {
            QFile f(ownPath);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(own) == own.size());
        }
        gLog.clear();
        const QtMessageHandler was = qInstallMessageHandler(keepLog);
        const int savedErr = ::dup(2);
        const int file = ::open(QFile::encodeName(ownPath).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        QVERIFY(savedErr >= 0 && file >= 0);
        QVERIFY(::dup2(file, 2) == 2);
        ::close(file);
        const auto restore = qScopeGuard([was, savedErr] {
            ::dup2(savedErr, 2);
            ::close(savedErr);
            qInstallMessageHandler(was);
            qunsetenv(ProcessSandbox::kLogVariable);
        });
        qputenv(ProcessSandbox::kLogVariable, "1");
        Rig rig;
        std::unique_ptr<QSignalSpy> stopped;
        BoardCodeView *view = rig.loadReady("stderr", attack, stopped);
        qunsetenv(ProcessSandbox::kLogVariable);
        QVERIFY(view);
        if (attack == 6) {
            // Its standard error counts with its messages: the same bound.
            expectOutcome(view, *stopped, QStringLiteral("Its process sent more than 4 MiB in a second."), 300);
            delete view;
            return;
        }
        QFile f(ownPath);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray after = f.readAll();
        QVERIFY2(after.startsWith(own) && after.size() < 64 * 1024 && !after.contains("flood")
                     && !after.contains("overwritten"),
                 after.left(200).constData());
        const QString said = rig.statuses.filter(QStringLiteral("stderr ")).value(0);
        QVERIFY2(said.startsWith(QLatin1String("stderr pipe")), qPrintable(said));
        const auto fromIt = [] { return gLog.filter(QStringLiteral("Board code's process: ")); };
        if (attack == 4) {
            // The bound of a second is written, the rest counted once the
            // second is over.
            QTRY_COMPARE(fromIt().size(), 50);
            QCOMPARE(fromIt().first(), QStringLiteral("Board code's process: flood 0"));
            gNow += 1000;
            rig.window.resize(210, 160);
            QTRY_VERIFY_WITH_TIMEOUT(rig.said(QStringLiteral("burst 1")) || !stopped->isEmpty(), 10000);
            // 250 flood lines, and the long one as the two lines of the
            // log's length it makes.
            QCOMPARE(
                gLog.filter(QStringLiteral("lines of its log")),
                QStringList{QStringLiteral("Board code: 252 more lines of its log within a second were left out")});
        } else if (attack == 5) {
            QTRY_COMPARE(fromIt().size(), 32);
            // Just under the bound of a second: a while longer, still running.
            QTest::qWait(300);
        } else {
            QTRY_COMPARE(fromIt().size(), 0);
        }
        expectOutcome(view, *stopped, QString(), 100);
        delete view;
    }

    // What the code keeps in its folder, its folders' own blocks among it:
    // 64 MiB runs on, a byte more stops it; so do more entries than the
    // walk looks at and a tree deeper than it goes, each with its own
    // sentence. The walk runs off the window's thread, which meanwhile
    // goes on.
    void folderBound_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("levels");
        QTest::addColumn<QString>("reason");
        const qint64 bound = qint64(64) * 1024 * 1024;
        QTest::newRow("at the bound") << bound << 0 << 0 << QString();
        QTest::newRow("a byte over") << bound + 1 << 0 << 0 << QStringLiteral("It stored more than 64 MiB.");
        QTest::newRow("100,000 entries") << qint64(4096) << 100000 - 2 << 0 << QString();
        QTest::newRow("100,001 entries") << qint64(4096) << 100001 - 2 << 0
                                         << QStringLiteral("It made more than 100,000 entries in its folder.");
        // "storage" is the first level.
        QTest::newRow("64 levels") << qint64(4096) << 0 << 64 << QString();
        QTest::newRow("65 levels") << qint64(4096) << 0 << 65
                                   << QStringLiteral("Its folder is more than 64 levels deep.");
    }
    void folderBound()
    {
        QFETCH(qint64, bytes);
        QFETCH(int, entries);
        QFETCH(int, levels);
        QFETCH(QString, reason);
        Rig rig;
        std::unique_ptr<QSignalSpy> stopped;
        BoardCodeView *view = rig.loadReady("idle", 0, stopped);
        QVERIFY(view);
        // Two files in a folder of its own, as local storage keeps them.
        QVERIFY(QDir().mkpath(view->folder() + QStringLiteral("/storage")));
        QFile a(view->folder() + QStringLiteral("/storage/a.sqlite"));
        QVERIFY(a.open(QIODevice::WriteOnly));
        QVERIFY(a.write(QByteArray(4096, 'a')) == 4096);
        a.close();
        // The folder's own entries besides: "storage" and the file in it.
        QVERIFY(makeEmpties(view->folder() + QStringLiteral("/storage/e"), entries - (bytes > 4096 ? 1 : 0)));
        QString deepest = view->folder() + QStringLiteral("/storage");
        for (int level = 1; level < levels; ++level) {
            deepest += QStringLiteral("/l");
        }
        QVERIFY(QDir().mkpath(deepest));
        if (bytes > 4096) {
            QFile b(view->folder() + QStringLiteral("/b.bin"));
            QVERIFY(b.open(QIODevice::WriteOnly));
            b.close();
            // What the two folders hold themselves counts too.
            qint64 folders = 0;
            for (const QString &f : {view->folder(), view->folder() + QStringLiteral("/storage")}) {
                struct stat st
                {
                };
                QVERIFY(::stat(QFile::encodeName(f).constData(), &st) == 0);
                folders += qMax<qint64>(st.st_size, qint64(st.st_blocks) * 512);
            }
            QVERIFY(b.resize(bytes - 4096 - folders));
        }
        expectOutcome(view, *stopped, reason, 2500);
        const QString folder = view->folder();
        delete view;
        QDir(folder).removeRecursively();
    }

    // Plain local storage written as fast as the code can, a new database
    // every 16 MiB so that no file's own limit stops it: what stays under
    // the bound runs on, and code that goes on is stopped with the folder's
    // sentence before its folder holds more than 100 MiB.
    void folderBoundAtFullSpeed_data()
    {
        QTest::addColumn<int>("mib");
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("quietMs");
        QTest::addColumn<int>("heldMs");
        QTest::addColumn<bool>("inMemory");
        QTest::addColumn<QString>("reason");
        const QString over = QStringLiteral("It stored more than 64 MiB.");
        QTest::newRow("48 MiB at full speed") << 48 << 0 << 0 << 0 << false << QString();
        QTest::newRow("without end at full speed") << 0 << 0 << 0 << 0 << false << over;
        // As many entries as the walk counts make each walk slow.
        QTest::newRow("without end at full speed, 99,900 entries") << 0 << 99900 << 0 << 0 << false << over;
        // A quiet folder of many entries is walked seldom: the first write
        // after the quiet walks it again at once.
        QTest::newRow("quiet for 3 s, then without end, 99,900 entries") << 0 << 99900 << 3000 << 0 << false << over;
        // The window's thread busy for 2 s (a long layout, a modal
        // question) while the code writes: the watch does not wait for it.
        QTest::newRow("without end, the window held 2 s") << 0 << 0 << 0 << 2000 << false << over;
        // A folder in memory, whose writes the kernel counts in no file's
        // pages.
        QTest::newRow("in memory, 48 MiB at full speed") << 48 << 0 << 0 << 0 << true << QString();
        QTest::newRow("in memory, without end") << 0 << 0 << 0 << 0 << true << over;
        QTest::newRow("in memory, without end, the window held 2 s") << 0 << 0 << 0 << 2000 << true << over;
    }
    void folderBoundAtFullSpeed()
    {
        QFETCH(int, mib);
        QFETCH(int, entries);
        QFETCH(int, quietMs);
        QFETCH(int, heldMs);
        QFETCH(bool, inMemory);
        QFETCH(QString, reason);
        BoardCodeView::setClock(nullptr);
        const OnlyTheBoundWatched boundOnly;
        BoardCodeView::setProgram(QStringLiteral(FW_TOOL_PATH));
        const auto fake = qScopeGuard([] { BoardCodeView::setProgram(QCoreApplication::applicationFilePath()); });
        // The board folders in memory: the program keeps them under its
        // data folder, which the test's own home holds.
        std::unique_ptr<QTemporaryDir> memoryHome;
        const QByteArray home = qgetenv("HOME");
        const auto restoreHome = qScopeGuard([home] { qputenv("HOME", home); });
        if (inMemory) {
            struct statfs fs
            {
            };
            if (::statfs("/dev/shm", &fs) != 0 || fs.f_type != TMPFS_MAGIC) {
                QSKIP("no file system in memory at /dev/shm");
            }
            memoryHome = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/tst_boardcodelimits-XXXXXX"));
            QVERIFY(memoryHome->isValid());
            qputenv("HOME", QFile::encodeName(memoryHome->path()));
        }
        Rig rig;
        // The board's folder, with the entries in it before the code starts.
        const QString folder = [&rig] {
            std::unique_ptr<QQuickItem> first(
                rig.gate->create(QStringLiteral("import QtQuick\nItem {}"), rig.window.contentItem()));
            auto *view = qobject_cast<BoardCodeView *>(first.get());
            return view ? view->folder() : QString();
        }();
        QVERIFY(!folder.isEmpty());
        const auto clean = qScopeGuard([folder] { QDir(folder).removeRecursively(); });
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/many")));
        QVERIFY(makeEmpties(folder + QStringLiteral("/many/e"), entries));
        // Each tick adds 16 MiB in one transaction (its commit waits for
        // the disk) and gives the scene its turn, so the code answers the
        // program the while.
        auto *view = qobject_cast<BoardCodeView *>(rig.gate->create(
            QStringLiteral(
                "import QtQuick\nimport QtQuick.LocalStorage\nItem {\n"
                " property int written: 0\n"
                " property real since: Date.now()\n"
                " Timer { interval: 1; repeat: true; running: true; onTriggered: {\n"
                "  if (Date.now() - since < %2) return\n"
                "  if (%1 > 0 && written >= %1) { running = false; KelbIf.emitStatusMessage('done', true);"
                " return }\n"
                "  var db = LocalStorage.openDatabaseSync('fill' + written, '1.0', 'fill', 1);\n"
                "  db.transaction(function(tx) { tx.executeSql('CREATE TABLE t(v BLOB)');\n"
                "   for (var i = 0; i < 4; ++i) tx.executeSql('INSERT INTO t VALUES(zeroblob(4194304))') });\n"
                "  written += 16 } } }")
                .arg(mib)
                .arg(quietMs),
            rig.window.contentItem()));
        QVERIFY(view);
        // Whatever ends the row, the process goes before its folder does.
        const auto end = qScopeGuard([alive = QPointer<BoardCodeView>(view)] { delete alive.data(); });
        QCOMPARE(view->folder(), folder);
        QSignalSpy stopped(view, &BoardCodeView::stopped);
        if (inMemory) {
            struct statfs fs
            {
            };
            QVERIFY(::statfs(QFile::encodeName(folder).constData(), &fs) == 0 && fs.f_type == TMPFS_MAGIC);
        }
        if (heldMs > 0) {
            // Held once the code writes: the hold is what the row is about.
            QTRY_VERIFY_WITH_TIMEOUT(view->loaded() || !stopped.isEmpty(), kelbtest::scaledMs(30000));
            std::this_thread::sleep_for(std::chrono::milliseconds(heldMs));
        }
        if (reason.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(rig.said(QStringLiteral("done")) || !stopped.isEmpty(), 60000);
            QVERIFY2(stopped.isEmpty(), qPrintable(view->stopReason()));
            const FolderMeasure::Result held = FolderMeasure::measure(folder, view->processId());
            QVERIFY2(held.bytes >= qint64(mib) * 1024 * 1024, qPrintable(QString::number(held.bytes)));
            expectOutcome(view, stopped, reason, 500);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!stopped.isEmpty(), 60000);
            QCOMPARE(stopped.first().first().toString(), reason);
            const FolderMeasure::Result held = FolderMeasure::measure(folder, 0);
            QVERIFY(!held.uncounted);
            qInfo("left in the folder: %.1f MiB", double(held.bytes) / (1024 * 1024));
            QVERIFY2(held.bytes <= qint64(100) * 1024 * 1024, qPrintable(QString::number(held.bytes)));
        }
    }

    // Code gone bad inside the real walled process that keeps more on disk
    // than its folder's names show: files held by a mapping alone (shared
    // or private), and folders emptied of many long names, which keep
    // their blocks. Either is stopped with the folder's sentence.
    void folderShapesInTheWalledProcess_data()
    {
        QTest::addColumn<QByteArray>("shape");
        QTest::newRow("12 files of 8 MiB, mapped shared, closed and unlinked") << QByteArray("shared");
        QTest::newRow("12 files of 8 MiB, mapped private, closed and unlinked") << QByteArray("private");
        QTest::newRow("6 folders emptied of 50,000 long names") << QByteArray("emptied");
    }
    void folderShapesInTheWalledProcess()
    {
        QFETCH(QByteArray, shape);
        BoardCodeView::setClock(nullptr);
        // Making and emptying its many names takes the processor for
        // seconds on a busy machine: only the folder's bound is watched.
        const OnlyTheBoundWatched boundOnly;
        BoardCodeView::setProgram(QStringLiteral(FW_TOOL_PATH));
        const QByteArray preload = qgetenv("LD_PRELOAD");
        const QByteArray asanOptions = qgetenv("ASAN_OPTIONS");
        qputenv("LD_PRELOAD", FW_FOLDER_ATTACK);
        qputenv("FW_TEST_FOLDER_ATTACK", shape);
        // A sanitized build's runtime would refuse to come second and end
        // the process before the attack ran.
        qputenv("ASAN_OPTIONS", asanOptions + ":verify_asan_link_order=0");
        const auto restore = qScopeGuard([preload, asanOptions] {
            BoardCodeView::setProgram(QCoreApplication::applicationFilePath());
            qputenv("LD_PRELOAD", preload);
            if (asanOptions.isNull()) {
                qunsetenv("ASAN_OPTIONS");
            } else {
                qputenv("ASAN_OPTIONS", asanOptions);
            }
            qunsetenv("FW_TEST_FOLDER_ATTACK");
        });
        Rig rig;
        auto *view = qobject_cast<BoardCodeView *>(
            rig.gate->create(QStringLiteral("import QtQuick\nItem {}"), rig.window.contentItem()));
        QVERIFY(view);
        qputenv("LD_PRELOAD", preload);
        const QString folder = view->folder();
        const auto clean = qScopeGuard([folder] { QDir(folder).removeRecursively(); });
        const auto end = qScopeGuard([alive = QPointer<BoardCodeView>(view)] { delete alive.data(); });
        QSignalSpy stopped(view, &BoardCodeView::stopped);
        const QString done = folder + QStringLiteral("/attack-done");
        QTRY_VERIFY_WITH_TIMEOUT(!stopped.isEmpty() || QFile::exists(done), kelbtest::scaledMs(60000));
        if (stopped.isEmpty() && shape == "emptied") {
            // Past the attack's end, the next still-folder walk comes.
            [[maybe_unused]] const bool late
                = QTest::qWaitFor([&stopped] { return !stopped.isEmpty(); }, FolderWatch::kStillWalkMs * 2);
            // What the emptied folders keep, as the kernel shows it.
            qint64 kept = 0;
            for (const QString &name : QDir(folder).entryList({QStringLiteral("emptied*")}, QDir::Dirs)) {
                struct stat st
                {
                };
                if (::stat(QFile::encodeName(folder + u'/' + name).constData(), &st) == 0) {
                    kept += qint64(st.st_blocks) * 512;
                }
            }
            if (stopped.isEmpty() && kept <= qint64(64) * 1024 * 1024) {
                QSKIP("this file system gives an emptied folder's blocks back");
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(!stopped.isEmpty(), FolderWatch::kStillWalkMs * 2);
        QCOMPARE(stopped.first().first().toString(), QStringLiteral("It stored more than 64 MiB."));
    }

    // What waits for a link that takes nothing, of each kind: exactly 1 MiB
    // waiting runs on, a byte more is stopped with the link's sentence, and
    // the program never holds more than that.
    void linkBound_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("over");
        QTest::addColumn<QString>("reason");
        for (const char *kind : {"tcp", "serial", "ble"}) {
            QTest::addRow("%s, 1 MiB", kind) << QString::fromLatin1(kind) << qint64(0) << QString();
            QTest::addRow("%s, a byte more", kind)
                << QString::fromLatin1(kind) << qint64(1) << QStringLiteral("It sent more than the link can carry.");
        }
    }
    void linkBound()
    {
        QFETCH(QString, kind);
        QFETCH(qint64, over);
        QFETCH(QString, reason);
        const qint64 bound = qint64(1024) * 1024;
        StalledLink link;
        Rig rig;
        KelbInterface *kelb = testsession::kelbOf(rig.session.get());
        // A board that never answers is not asked for its firmware, so
        // nothing but the code's packets joins what waits.
        kelb->ignoreCanChange(true);
        QVERIFY(link.connect(kind, rig.session.get()));
        QVERIFY(StalledLink::fill(kelb));
        const qint64 before = kelb->linkBytesWaiting();
        std::unique_ptr<QSignalSpy> stopped;
        BoardCodeView *view = rig.loadReady("waiting", bound - before + over, stopped);
        QVERIFY(view);
        QCOMPARE(kelb->linkBytesWaiting(), before);
        gNow += 1000;
        rig.window.resize(220, 160);
        QTRY_VERIFY_WITH_TIMEOUT(rig.said(QStringLiteral("burst 1")) || !stopped->isEmpty(), 10000);
        expectOutcome(view, *stopped, reason, 500);
        if (reason.isEmpty()) {
            QCOMPARE(kelb->linkBytesWaiting(), bound);
        } else {
            QVERIFY2(kelb->linkBytesWaiting() < bound, qPrintable(QString::number(kelb->linkBytesWaiting())));
        }
        QVERIFY(kelb->isPortConnected());
        delete view;
        kelb->disconnectPort();
    }

    // The address space the code's own process may take: an allocation
    // within it is made, one past it is refused inside the process, and the
    // code runs on either way.
    void addressSpaceBound_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("said");
        QTest::newRow("64 MiB") << qint64(64) * 1024 * 1024 << QStringLiteral("allocated");
        QTest::newRow("1.9 GiB") << qint64(1900) * 1024 * 1024 << QStringLiteral("refused");
    }
    void addressSpaceBound()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, said);
        BoardCodeView::setClock(nullptr);
        BoardCodeView::setProgram(QStringLiteral(FW_TOOL_PATH));
        const auto fake = qScopeGuard([] { BoardCodeView::setProgram(QCoreApplication::applicationFilePath()); });
        Rig rig;
        auto *view = qobject_cast<BoardCodeView *>(rig.gate->create(
            QStringLiteral("import QtQuick\nItem { Timer { interval: 100; running: true; onTriggered: {"
                           " try { var b = new ArrayBuffer(%1); KelbIf.emitStatusMessage('allocated', true) }"
                           " catch (e) { KelbIf.emitStatusMessage('refused', true) } } } }")
                .arg(bytes),
            rig.window.contentItem()));
        QVERIFY(view);
        QSignalSpy stopped(view, &BoardCodeView::stopped);
        QTRY_VERIFY_WITH_TIMEOUT(
            rig.said(QStringLiteral("allocated")) || rig.said(QStringLiteral("refused")) || !stopped.isEmpty(), 15000);
        QVERIFY2(rig.said(said), qPrintable(rig.statuses.join(u',') + u' ' + view->stopReason()));
        expectOutcome(view, stopped, QString(), 500);
        delete view;
    }

    // Pictures that come faster than the window draws are not each taken:
    // one waits to be drawn, and those that come meanwhile are not counted.
    void onePictureCopiedPerPaint()
    {
        Rig rig;
        std::unique_ptr<QSignalSpy> stopped;
        BoardCodeView *view = rig.loadReady("frameburst", 150, stopped);
        QVERIFY(view);
        QTRY_VERIFY(view->framesShown() >= 1);
        QTest::qWait(300);
        QVERIFY2(view->framesShown() <= 3, qPrintable(QString::number(view->framesShown())));
        QVERIFY(stopped->isEmpty());
        delete view;
    }

    // The process may draw into the memory again once the window drew the
    // picture from it, not before: a window that draws nothing takes none.
    void pictureTakenOnceDrawn()
    {
        Rig rig;
        rig.window.hide();
        std::unique_ptr<QSignalSpy> stopped;
        BoardCodeView *view = rig.loadReady("taken", 0, stopped);
        QVERIFY(view);
        QTRY_COMPARE(view->framesShown(), 1);
        QTest::qWait(300);
        QVERIFY(!rig.said(QStringLiteral("taken")));
        rig.window.show();
        QTRY_VERIFY(rig.said(QStringLiteral("taken")));
        QVERIFY(stopped->isEmpty());
        delete view;
    }
};

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--boardCodeWorker") == 0) {
        return fakeWorker(QByteArray(argv[2]).toInt());
    }
    kelbtest::hidePidsGroupsIfAsked();
    qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    TestBoardCodeLimits test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_boardcodelimits.moc"
