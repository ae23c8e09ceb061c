// What running a board's interface in a process of its own costs, beside the
// same QML run as the program's own code in the window's engine (how board
// code ran before it had a process of its own), with the values coming from
// the simulated controller (fw_sim_peer, its own process) over loopback TCP:
// - the time from consent to the first frame in the program's window;
// - CPU per second while the Meters example shows a 50 Hz stream of values
//   (the example asks for them itself, every 20 ms here); the program's and
//   board code's process together, the simulated controller left out. The
//   simulated controller's values stand still, so its gauges are drawn once:
//   a second stream hands the program the controller's reply with its motor
//   current and speed changed on every value, as a turning motor's would
//   (the example's own requests stopped), so that every value is drawn;
// - input to frame: a press in the board's area until the program's window
//   has drawn a frame that shows what the press changed;
// - the peak memory (VmHWM) of board code's process with the Meters example;
// - the window's frames with the changing values while the board's folder
//   holds 100,000 empty entries, beside the same with its folder empty: the
//   folder's walk runs beside the window's thread, which should not feel it.
// - the window's thread's share of a core while a child gone bad sends as
//   fast as the message caps allow (a stand-in: this program with the
//   worker's option), in the shapes that cost the most: reports of 1,520
//   bytes, of one byte and of the longest length (each shown in a status
//   line), log lines past their own cap and keep-alives for the link; aim
//   a quarter of a core.
// Run:
//   QT_QPA_PLATFORM=offscreen build/bench/bench_boardcode
#include "apptheme.h"
#include "benchmedian.h"
#include "boardcodechannel.h"
#include "boardcodehostrig.h"
#include "boardcodeview.h"
#include "boardqmlgate.h"
#include "commands.h"
#include "kelbinterface.h"
#include "procstatus.h"
#include "qmlui.h"
#include "registerqmltypes.h"
#include "simpeerprocess.h"
#include "testsession.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// One frame of a 60 Hz display.
constexpr double kFrameMs = 1000.0 / 60.0;

double processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

// Empty files in a folder of its own below `folder`; false when one could
// not be made.
bool makeEntries(const QString &folder, int count)
{
    const QByteArray below = QFile::encodeName(folder + QStringLiteral("/entries"));
    if (!QDir().mkpath(QFile::decodeName(below))) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const int fd = ::open((below + "/e" + QByteArray::number(i)).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            return false;
        }
        ::close(fd);
    }
    return true;
}

// CPU another process has spent, in ms: every thread's run time in ns where
// the kernel keeps it, else its ticks.
double childCpuMs(qint64 pid)
{
    if (pid <= 0) {
        return 0;
    }
    double ns = 0;
    bool any = false;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (f.open(QIODevice::ReadOnly)) {
            ns += f.readAll().split(' ').value(0).toDouble();
            any = true;
        }
    }
    if (any) {
        return ns / 1e6;
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray all = stat.readAll();
    const QList<QByteArray> fields = all.mid(all.lastIndexOf(')') + 2).split(' ');
    // utime and stime, the 14th and 15th fields.
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// Sleeps between events (what is waited for comes as one): a loop that
// polled would cost a core and slow what it measures.
bool waitUntil(const std::function<bool()> &done, int ms)
{
    QDeadlineTimer deadline(ms);
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return done();
}

// Waits for the window's next frame; its time in ns on the clock given.
qint64 nextFrame(QQuickWindow &window, const QElapsedTimer &clock, int ms = 2000)
{
    qint64 at = -1;
    const auto c
        = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&]() { at = clock.nsecsElapsed(); });
    window.update();
    waitUntil([&]() { return at >= 0; }, ms);
    QObject::disconnect(c);
    return at;
}

void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void pressAt(QQuickWindow &window, QPointF at)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, window.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&window, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, window.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(&window, &release);
}

// The simulated controller in a process of its own; its port, 0 when it did
// not start.
quint16 startSim(QProcess &sim, const QTemporaryDir &dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("simhome")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("simhome/config")));
    sim.setProcessEnvironment(env);
    return quint16(startSimPeerProcess(sim, dir.filePath(QStringLiteral("sim"))));
}

// The stand-in for a child gone bad: it says it is ready, answers the
// program's questions, and from the first picture memory it is given on
// sends FW_TEST_FLOOD_RATE messages a second (the FW_TEST_ names are the
// ones the child's environment keeps), in slices of 10 ms, each of
// the kind FW_TEST_FLOOD_KIND ("status", "log" or "packet") carrying
// FW_TEST_FLOOD_BYTES bytes.
int floodWorker(int fd)
{
    using namespace BoardWire;
    const QByteArray kind = qgetenv("FW_TEST_FLOOD_KIND");
    const int bytes = qEnvironmentVariableIntValue("FW_TEST_FLOOD_BYTES");
    const int rate = qEnvironmentVariableIntValue("FW_TEST_FLOOD_RATE");
    const auto send = [fd](quint8 k, const QByteArray &payload) {
        return boardcodewire::writeAll(fd, boardcodewire::frame(k, payload));
    };
    QByteArray message;
    quint8 messageKind = Status;
    if (kind == "log") {
        messageKind = Log;
        message = Writer().u8(QtWarningMsg).bytes(QByteArray(bytes, 'l')).data();
    } else if (kind == "packet") {
        // Keep-alives for the motor, which the link carries and the board
        // does not answer.
        messageKind = PacketOut;
        message = Writer().bytes(QByteArray(qMax(1, bytes), char(COMM_SEND_ALIVE))).data();
    } else {
        message = Writer().bytes(QByteArray(bytes, 's')).u8(1).data();
    }
    send(Ready, {});
    QByteArray in;
    bool flooding = false;
    QElapsedTimer clock;
    qint64 sent = 0;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, flooding ? 1 : 50) > 0) {
            char buf[65536];
            const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n == 0) {
                return 0;
            }
            if (n > 0) {
                in.append(buf, n);
            }
            while (in.size() >= 5) {
                quint32 len = 0;
                std::memcpy(&len, in.constData(), 4);
                if (in.size() < qsizetype(4 + len)) {
                    break;
                }
                const quint8 k = quint8(in.at(4));
                if (k == Ping) {
                    send(Pong, in.mid(5, len - 1));
                } else if (k == Surface && !flooding) {
                    flooding = true;
                    clock.start();
                } else if (k == End) {
                    return 0;
                }
                in.remove(0, 4 + len);
            }
        }
        if (flooding) {
            // What is due by now, in whole slices of 10 ms.
            const qint64 due = clock.elapsed() / 10 * rate / 100;
            for (; sent < due; ++sent) {
                if (!send(messageKind, message)) {
                    return 0;
                }
            }
        }
    }
}

struct Figures
{
    double firstFrameMs = 0;
    double cpuPerSecondMs = 0;
    double parentCpuPerSecondMs = 0;
    double changingCpuPerSecondMs = 0;
    double changingParentCpuPerSecondMs = 0;
    int framesPerSecond = 0;
    double latencyMs = 0;
    double latencyMaxMs = 0;
    qint64 childPeakKb = -1;
    int valuesShown = 0;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], BoardWire::kWorkerOption) == 0) {
        return floodWorker(QByteArray(argv[2]).toInt());
    }
    qputenv("QT_QUICK_BACKEND", "software");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    QTemporaryDir store;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, store.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, store.path());
    // The program's colours, as its start sets them: without them every
    // gauge repaint on both sides warns of a missing colour, and the
    // measurement would count the warnings.
    applyThemeColors(true);
    registerQmlTypes();
    QmlUi::registerInterfaceSingletons();
    BoardCodeView::setProgram(QStringLiteral(FW_TOOL_PATH));
    const int runMs = qEnvironmentVariableIsSet("FW_BENCH_MS") ? qEnvironmentVariableIntValue("FW_BENCH_MS") : 5000;
    const int rounds
        = qEnvironmentVariableIsSet("FW_BENCH_ROUNDS") ? qEnvironmentVariableIntValue("FW_BENCH_ROUNDS") : 9;

    QFile example(QStringLiteral(FW_EXAMPLES_DIR "/Meters.qml"));
    if (!example.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no example\n");
        return 1;
    }
    QString meters = QString::fromUtf8(example.readAll());
    // The example asks for values every 50 ms; the stream here is 50 Hz.
    if (!meters.contains(QLatin1String("interval: 50"))) {
        std::fprintf(stderr, "the example no longer asks for values every 50 ms\n");
        return 1;
    }
    meters.replace(QLatin1String("interval: 50"), QLatin1String("interval: 20"));
    // A press turns it from blue to green and back.
    const QString probe = QStringLiteral("import QtQuick\n"
                                         "Rectangle { anchors.fill: parent; property bool on: false\n"
                                         " color: on ? '#00ff00' : '#0000ff'\n"
                                         " MouseArea { anchors.fill: parent; onPressed: parent.on = !parent.on } }\n");

    QProcess sim;
    const quint16 port = startSim(sim, store);
    auto session = testsession::make({true, false});
    if (port == 0 || !testsession::connectTcpAndWait(session.get(), port)) {
        std::fprintf(stderr, "the simulated controller did not answer\n");
        return 1;
    }
    KelbInterface *kelb = testsession::kelbOf(session.get());
    BoardQmlGate gate(kelb);
    gate.grantByOption();
    // The mobile tab's size, or another: FW_BENCH_SIZE=1920x1080 is the
    // --loadQmlKelb window's.
    QSize size(500, 600);
    if (const QStringList wh = qEnvironmentVariable("FW_BENCH_SIZE").split(QLatin1Char('x')); wh.size() == 2) {
        size = QSize(wh[0].toInt(), wh[1].toInt());
    }
    QQuickWindow window;
    window.resize(size);
    window.show();
    waitUntil([&]() { return window.isExposed(); }, 5000);
    QQmlEngine own;
    own.rootContext()->setContextProperty(QStringLiteral("KelbIf"), kelb);
    int valuesShown = 0;
    QObject::connect(kelb->commands(), &Commands::valuesReceived, &window, [&]() { ++valuesShown; });

    // The program's own code: created in the window's engine; its frame is
    // the window's next.
    auto makeOwn = [&](const QString &text) -> QQuickItem * {
        QQmlComponent c(&own);
        c.setData(text.toUtf8(), QUrl(QStringLiteral("qrc:/mobile/myCode.qml")));
        auto *item = qobject_cast<QQuickItem *>(c.create());
        if (item) {
            item->setParentItem(window.contentItem());
            item->setSize(window.contentItem()->size());
        } else {
            std::fprintf(stderr, "%s\n", qPrintable(c.errorString()));
        }
        return item;
    };
    auto makeBoard = [&](const QString &text) -> BoardCodeView * {
        return qobject_cast<BoardCodeView *>(gate.create(text, window.contentItem()));
    };

    Figures ownFig;
    Figures boardFig;
    QElapsedTimer clock;
    clock.start();

    // Consent to first frame.
    {
        std::vector<double> ownMs;
        std::vector<double> boardMs;
        for (int i = 0; i < rounds; ++i) {
            qint64 t0 = clock.nsecsElapsed();
            std::unique_ptr<QQuickItem> item(makeOwn(meters));
            const qint64 t1 = nextFrame(window, clock);
            ownMs.push_back(double(t1 - t0) / 1e6);
            item.reset();
            nextFrame(window, clock);

            t0 = clock.nsecsElapsed();
            std::unique_ptr<BoardCodeView> view(makeBoard(meters));
            if (!view || !waitUntil([&]() { return view->framesShown() > 0 || !view->stopReason().isEmpty(); }, 10000)
                || view->framesShown() == 0) {
                std::fprintf(stderr, "board code drew nothing: %s\n", view ? qPrintable(view->stopReason()) : "");
                return 1;
            }
            const qint64 t2 = nextFrame(window, clock);
            boardMs.push_back(double(t2 - t0) / 1e6);
            view.reset();
            nextFrame(window, clock);
        }
        ownFig.firstFrameMs = benchMedian(ownMs);
        boardFig.firstFrameMs = benchMedian(boardMs);
    }

    // A 50 Hz stream of values shown, and the process' peak memory.
    QByteArray reply;
    const auto catchReply = QObject::connect(kelb, &KelbInterface::packetReceived, &window, [&](const QByteArray &p) {
        if (reply.isEmpty() && p.size() > 27 && quint8(p.at(0)) == COMM_GET_VALUES) {
            reply = p;
        }
    });
    // The program's path for a packet from the link, with the values of a
    // turning motor: current and speed (big-endian, at 5 and 23) change.
    int step = 0;
    auto feed = [&]() {
        QByteArray p = reply;
        const qint32 current = qint32(2000 + (step * 137) % 6000);
        const qint32 rpm = qint32(10000 + (step * 911) % 40000);
        ++step;
        for (int i = 0; i < 4; ++i) {
            p[5 + i] = char(quint32(current) >> (24 - 8 * i));
            p[23 + i] = char(quint32(rpm) >> (24 - 8 * i));
        }
        kelb->commands()->processPacket(p);
        emit kelb->packetReceived(p);
    };
    int frames = 0;
    auto measure = [&](qint64 pid, const std::function<void()> &tick, double &total, double &parent) {
        idle(1000);
        valuesShown = 0;
        frames = 0;
        QTimer feeder;
        feeder.setInterval(20);
        QObject::connect(&feeder, &QTimer::timeout, &window, [&]() { tick(); });
        if (tick) {
            feeder.start();
        }
        const double parent0 = processCpuMs();
        const double child0 = childCpuMs(pid);
        QElapsedTimer wall;
        wall.start();
        idle(runMs);
        const double parentMs = processCpuMs() - parent0;
        const double childMs = childCpuMs(pid) - child0;
        const double seconds = double(wall.elapsed()) / 1000.0;
        parent = parentMs / seconds;
        total = (parentMs + childMs) / seconds;
        return seconds;
    };
    const auto frameCount = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&]() { ++frames; });
    auto stream = [&](Figures &fig, qint64 pid) {
        const double seconds = measure(pid, {}, fig.cpuPerSecondMs, fig.parentCpuPerSecondMs);
        fig.valuesShown = int(valuesShown / seconds);
    };
    QString still = meters;
    still.replace(QLatin1String("running: true"), QLatin1String("running: false"));
    auto changing = [&](Figures &fig, qint64 pid) {
        const double seconds = measure(pid, feed, fig.changingCpuPerSecondMs, fig.changingParentCpuPerSecondMs);
        fig.framesPerSecond = int(frames / seconds);
    };
    {
        std::unique_ptr<QQuickItem> item(makeOwn(meters));
        stream(ownFig, 0);
    }
    QObject::disconnect(catchReply);
    if (reply.isEmpty()) {
        std::fprintf(stderr, "the simulated controller sent no values\n");
        return 1;
    }
    {
        std::unique_ptr<QQuickItem> item(makeOwn(still));
        changing(ownFig, 0);
    }
    nextFrame(window, clock);
    {
        std::unique_ptr<BoardCodeView> view(makeBoard(meters));
        if (!view || !waitUntil([&]() { return view->framesShown() > 0; }, 10000)) {
            std::fprintf(stderr, "board code drew nothing\n");
            return 1;
        }
        const qint64 pid = view->processId();
        stream(boardFig, pid);
        boardFig.childPeakKb = benchstatus::statusKb("VmHWM", pid);
        if (!view->stopReason().isEmpty()) {
            std::fprintf(stderr, "board code stopped: %s\n", qPrintable(view->stopReason()));
            return 1;
        }
    }
    nextFrame(window, clock);
    {
        std::unique_ptr<BoardCodeView> view(makeBoard(still));
        if (!view || !waitUntil([&]() { return view->framesShown() > 0; }, 10000)) {
            std::fprintf(stderr, "board code drew nothing\n");
            return 1;
        }
        const qint64 pid = view->processId();
        changing(boardFig, pid);
        boardFig.childPeakKb = qMax(boardFig.childPeakKb, benchstatus::statusKb("VmHWM", pid));
        if (!view->stopReason().isEmpty()) {
            std::fprintf(stderr, "board code stopped: %s\n", qPrintable(view->stopReason()));
            return 1;
        }
    }
    QObject::disconnect(frameCount);
    nextFrame(window, clock);

    // Input to frame.
    const QPointF at(100, 100);
    const int presses = 3 * rounds + 3;
    {
        std::unique_ptr<QQuickItem> item(makeOwn(probe));
        nextFrame(window, clock);
        std::vector<double> ms;
        for (int i = 0; i < presses; ++i) {
            idle(40);
            qint64 shown = -1;
            const auto c = QObject::connect(&window, &QQuickWindow::frameSwapped, &window,
                                            [&]() { shown = shown < 0 ? clock.nsecsElapsed() : shown; });
            const qint64 t0 = clock.nsecsElapsed();
            pressAt(window, at);
            waitUntil([&]() { return shown >= 0; }, 2000);
            QObject::disconnect(c);
            ms.push_back(double(shown - t0) / 1e6);
        }
        ownFig.latencyMs = benchMedian(ms);
        ownFig.latencyMaxMs = *std::max_element(ms.begin(), ms.end());
    }
    nextFrame(window, clock);
    {
        std::unique_ptr<BoardCodeView> view(makeBoard(probe));
        if (!view || !waitUntil([&]() { return view->framesShown() > 0; }, 10000)) {
            std::fprintf(stderr, "board code drew nothing\n");
            return 1;
        }
        idle(300);
        std::vector<double> ms;
        bool on = false;
        for (int i = 0; i < presses; ++i) {
            idle(40);
            on = !on;
            const QColor want = on ? QColor(0, 255, 0) : QColor(0, 0, 255);
            const QPoint px = (at * view->frame().devicePixelRatio()).toPoint();
            bool drawn = false;
            qint64 shown = -1;
            const auto seen = QObject::connect(view.get(), &BoardCodeView::frameShown, &window, [&]() {
                drawn = drawn || view->frame().pixelColor(px).rgb() == want.rgb();
            });
            const auto c = QObject::connect(&window, &QQuickWindow::frameSwapped, &window,
                                            [&]() { shown = drawn && shown < 0 ? clock.nsecsElapsed() : shown; });
            const qint64 t0 = clock.nsecsElapsed();
            pressAt(window, at);
            waitUntil([&]() { return shown >= 0; }, 2000);
            QObject::disconnect(seen);
            QObject::disconnect(c);
            if (shown < 0) {
                std::fprintf(stderr, "a press was never drawn\n");
                return 1;
            }
            ms.push_back(double(shown - t0) / 1e6);
        }
        boardFig.latencyMs = benchMedian(ms);
        boardFig.latencyMaxMs = *std::max_element(ms.begin(), ms.end());
    }

    // What a board tab costs the program itself: its resident memory with
    // the example shown as board code, beside the same with nothing shown,
    // against the bytes of one frame of the window.
    qint64 programExtraKb = -1;
    {
        idle(1000);
        const qint64 before = benchstatus::statusKb("VmRSS");
        QPointer<BoardCodeView> view = makeBoard(meters);
        waitUntil([&]() { return view && view->framesShown() > 5; }, 15000);
        idle(2000);
        const qint64 with = benchstatus::statusKb("VmRSS");
        programExtraKb = before >= 0 && with >= 0 ? with - before : -1;
        delete view;
        nextFrame(window, clock);
    }
    // One frame held in memory takes whole pages.
    const qint64 page = sysconf(_SC_PAGESIZE);
    const qint64 frameKb = (qint64(window.width()) * window.height() * 4 + page - 1) / page * page / 1024;

    // The changing values again, with the board's folder empty and then
    // holding 100,000 entries (its own few among them, within what the walk
    // counts): frames a second, the window's thread's CPU per frame, and the
    // program's CPU a second (the walk's own thread included).
    struct FolderFigures
    {
        int framesPerSecond = 0;
        double guiPerFrameMs = 0;
        double programPerSecondMs = 0;
    };
    auto withFolder = [&](int entries, FolderFigures &fig) -> bool {
        std::unique_ptr<BoardCodeView> view(makeBoard(still));
        if (!view || !waitUntil([&]() { return view->framesShown() > 0; }, 10000)) {
            std::fprintf(stderr, "board code drew nothing\n");
            return false;
        }
        const QString folder = view->folder();
        if (entries > 0 && !makeEntries(folder, entries)) {
            std::fprintf(stderr, "the folder's entries could not be made\n");
            return false;
        }
        idle(1000);
        frames = 0;
        const auto counted = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&]() { ++frames; });
        QTimer feeder;
        feeder.setInterval(20);
        QObject::connect(&feeder, &QTimer::timeout, &window, feed);
        feeder.start();
        const double gui0 = threadCpuMs();
        const double program0 = processCpuMs();
        QElapsedTimer wall;
        wall.start();
        idle(runMs);
        const double guiMs = threadCpuMs() - gui0;
        const double programMs = processCpuMs() - program0;
        const double seconds = double(wall.elapsed()) / 1000.0;
        feeder.stop();
        QObject::disconnect(counted);
        fig.framesPerSecond = int(frames / seconds);
        fig.guiPerFrameMs = guiMs / qMax(1, frames);
        fig.programPerSecondMs = programMs / seconds;
        const QString stopped = view->stopReason();
        view.reset();
        QDir(folder + QStringLiteral("/entries")).removeRecursively();
        nextFrame(window, clock);
        if (!stopped.isEmpty()) {
            std::fprintf(stderr, "board code stopped: %s\n", qPrintable(stopped));
            return false;
        }
        return true;
    };
    FolderFigures emptyFolder;
    FolderFigures fullFolder;
    if (!withFolder(0, emptyFolder) || !withFolder(99990, fullFolder)) {
        return 1;
    }

    // A child gone bad sending as fast as the caps allow (just under them,
    // as a sender's slices and the program's second do not line up): the
    // window's thread's share of a core, from one run of each shape.
    struct Flood
    {
        const char *what;
        QByteArray kind;
        int bytes;
        int rate;
    };
    struct Flooded
    {
        double share = 0;
        int reports = 0;
        QString stopped;
    };
    // As many a second as both caps allow, as the program counts a message
    // (its length and kind, then what it carries).
    const auto atTheCaps = [](const QByteArray &kind, int bytes) {
        const qint64 carried = kind == "status" ? 4 + bytes + 1 : (kind == "log" ? 1 + 4 + bytes : 4 + 1);
        return int(qMin<qint64>(BoardCodeView::kMaxMessagesPerSecond, BoardCodeView::kMaxBytesPerSecond / (5 + carried))
                   * 95 / 100);
    };
    std::vector<Flood> floods{
        {"reports of 1,520 bytes", "status", 1520, 0}, {"reports of one byte", "status", 1, 0},
        {"the longest reports", "status", 16000, 0},   {"log lines of 500 bytes past their own cap", "log", 500, 0},
        {"keep-alives for the link", "packet", 1, 0},
    };
    for (Flood &flood : floods) {
        flood.rate = atTheCaps(flood.kind, flood.bytes);
    }
    std::vector<Flooded> flooded(floods.size());
    for (std::size_t i = 0; i < floods.size(); ++i) {
        const Flood &flood = floods[i];
        Flooded &result = flooded[i];
        qputenv("FW_TEST_FLOOD_KIND", flood.kind);
        qputenv("FW_TEST_FLOOD_BYTES", QByteArray::number(flood.bytes));
        qputenv("FW_TEST_FLOOD_RATE", QByteArray::number(flood.rate));
        BoardCodeView::setProgram(QCoreApplication::applicationFilePath());
        // Each report shown as a shell's status line shows it.
        int reports = 0;
        std::unique_ptr<QQuickItem> line(makeOwn(QStringLiteral("import QtQuick\nText { }")));
        const auto counted
            = QObject::connect(kelb, &KelbInterface::statusMessage, &window, [&](const QString &text, bool) {
                  ++reports;
                  line->setProperty("text", text);
              });
        std::unique_ptr<BoardCodeView> view(makeBoard(QStringLiteral("import QtQuick\nItem {}")));
        BoardCodeView::setProgram(QStringLiteral(FW_TOOL_PATH));
        // The flood begins with the first picture memory, once it is ready.
        idle(1000);
        reports = 0;
        const double gui0 = threadCpuMs();
        QElapsedTimer wall;
        wall.start();
        idle(runMs);
        const double seconds = double(wall.elapsed()) / 1000.0;
        result.share = (threadCpuMs() - gui0) / double(wall.elapsed());
        result.reports = int(reports / seconds);
        result.stopped = view ? view->stopReason() : QStringLiteral("no view");
        QObject::disconnect(counted);
        view.reset();
        line.reset();
        nextFrame(window, clock);
    }
    for (const char *name : {"FW_TEST_FLOOD_KIND", "FW_TEST_FLOOD_BYTES", "FW_TEST_FLOOD_RATE"}) {
        qunsetenv(name);
    }

    sim.terminate();
    sim.waitForFinished(5000);

    const auto mark = [](bool met) { return met ? "met" : "MISSED"; };
    std::printf("consent to first frame, median of %d: own code %.1f ms, board code's process %.1f ms, ratio %.2f"
                " (aim 300 ms: %s)\n",
                rounds, ownFig.firstFrameMs, boardFig.firstFrameMs, boardFig.firstFrameMs / ownFig.firstFrameMs,
                mark(boardFig.firstFrameMs <= 300));
    std::printf("50 Hz values from the simulated controller (%d and %d a second reached the program), CPU per"
                " second: own code %.1f ms, board code %.1f ms (program %.1f ms + its process %.1f ms), ratio %.2f"
                " (aim 1.5: %s)\n",
                ownFig.valuesShown, boardFig.valuesShown, ownFig.cpuPerSecondMs, boardFig.cpuPerSecondMs,
                boardFig.parentCpuPerSecondMs, boardFig.cpuPerSecondMs - boardFig.parentCpuPerSecondMs,
                boardFig.cpuPerSecondMs / ownFig.cpuPerSecondMs,
                mark(boardFig.cpuPerSecondMs <= 1.5 * ownFig.cpuPerSecondMs));
    // The offscreen platform waits for no display: the program's own scene
    // draws as often as the gauges' animations ask, board code's process as
    // often as its frames are taken. Per frame shown, then, as well.
    const double ownPerFrame = ownFig.changingCpuPerSecondMs / qMax(1, ownFig.framesPerSecond);
    const double boardPerFrame = boardFig.changingCpuPerSecondMs / qMax(1, boardFig.framesPerSecond);
    std::printf("50 Hz of changing values (%d and %d frames a second in the program's window), CPU per second:"
                " own code %.1f ms, board code %.1f ms (program %.1f ms + its process %.1f ms), ratio %.2f"
                " (aim 1.5: %s); per frame shown: own code %.2f ms, board code %.2f ms, ratio %.2f\n",
                ownFig.framesPerSecond, boardFig.framesPerSecond, ownFig.changingCpuPerSecondMs,
                boardFig.changingCpuPerSecondMs, boardFig.changingParentCpuPerSecondMs,
                boardFig.changingCpuPerSecondMs - boardFig.changingParentCpuPerSecondMs,
                boardFig.changingCpuPerSecondMs / ownFig.changingCpuPerSecondMs,
                mark(boardFig.changingCpuPerSecondMs <= 1.5 * ownFig.changingCpuPerSecondMs), ownPerFrame,
                boardPerFrame, boardPerFrame / ownPerFrame);
    std::printf("press to frame, median of %d (max): own code %.1f ms (%.1f), board code %.1f ms (%.1f), ratio %.2f"
                " (aim %.1f ms: %s)\n",
                presses, ownFig.latencyMs, ownFig.latencyMaxMs, boardFig.latencyMs, boardFig.latencyMaxMs,
                boardFig.latencyMs / ownFig.latencyMs, kFrameMs + 5, mark(boardFig.latencyMs <= kFrameMs + 5));
    std::printf("board code's process with the Meters example, peak memory (VmHWM): %.1f MiB (aim 80 MiB: %s)\n",
                double(boardFig.childPeakKb) / 1024.0,
                mark(boardFig.childPeakKb >= 0 && boardFig.childPeakKb <= 80 * 1024));
    std::printf("the program's own extra memory for a board tab at %dx%d: %lld KiB, one frame %lld KiB (aim one "
                "frame: %s)\n",
                window.width(), window.height(), programExtraKb, frameKb,
                mark(programExtraKb >= 0 && programExtraKb <= frameKb));
    std::printf("50 Hz of changing values as board code, its folder empty against 100,000 entries: %d and %d frames"
                " a second, ratio %.2f; the window's thread %.2f and %.2f ms per frame, ratio %.2f (aim 1.0); the"
                " program %.1f and %.1f ms CPU a second\n",
                emptyFolder.framesPerSecond, fullFolder.framesPerSecond,
                double(fullFolder.framesPerSecond) / qMax(1, emptyFolder.framesPerSecond), emptyFolder.guiPerFrameMs,
                fullFolder.guiPerFrameMs, fullFolder.guiPerFrameMs / emptyFolder.guiPerFrameMs,
                emptyFolder.programPerSecondMs, fullFolder.programPerSecondMs);
    for (std::size_t i = 0; i < floods.size(); ++i) {
        const Flood &flood = floods[i];
        const Flooded &result = flooded[i];
        std::printf("a child sending %s as fast as the caps allow (%d a second; %d reports a second reached the"
                    " window): the window's thread"
                    " %.0f %% of a core (aim 25 %%: %s)%s%s\n",
                    flood.what, flood.rate, result.reports, result.share * 100, mark(result.share <= 0.25),
                    result.stopped.isEmpty() ? "" : "; stopped: ", qPrintable(result.stopped));
    }
    return 0;
}
