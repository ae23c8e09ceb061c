#include "boardcodeview.h"

#include "boardcodechannel.h"
#include "commands.h"
#include "configparams.h"
#include "foldermeasure.h"
#include "folderwatch.h"
#include "kelbinterface.h"
#include "packet.h"
#include "processsandbox.h"
#include "processwatch.h"
#include "sharedpicture.h"
#include "themecolors.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QThreadPool>
#include <QtGui/QInputMethodEvent>
#include <QtGui/QPainter>
#include <QtQuick/QQuickRenderControl>
#include <QtQuick/QQuickWindow>
#include <QtQuick/QSGImageNode>
#include <QtQuick/QSGRenderNode>
#include <QtQuick/QSGRendererInterface>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using namespace BoardWire;

QString &programPath()
{
    static QString path;
    return path;
}

// Every view there is, for a capture to ask whether one still owes a
// picture. Never freed: a view that goes while the program's statics are
// taken down still finds it.
std::vector<BoardCodeView *> &allViews()
{
    static auto *views = new std::vector<BoardCodeView *>;
    return *views;
}

qint64 steadyMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

qint64 (*gClock)() = steadyMs;

// The longest message the process may send: a packet, a title, a line for
// the log, a report to the user.
constexpr int kMaxFromProcess = 128 * 1024;
constexpr int kMaxPacketBytes = 64 * 1024;
constexpr int kMaxTitleChars = 64;
constexpr int kMaxMessageBytes = 4000 * 4;
constexpr int kMaxLogChars = 500;
constexpr int kMaxReasonChars = 300;
constexpr int kWatchIntervalMs = 250;
// How long a process whose channel closed may take to be told ended.
constexpr int kEndWaitMs = 5000;
// Time run or ready to run near the clock's over this many windows in a row
// (of two seconds): code that never pauses.
constexpr double kBusyShare = 0.9;
constexpr int kBusyWindows = 2;
// Answers that came late (more than a second) this many times within a
// window (of ten seconds): code that keeps its scene busy with pauses in
// between, which a loaded machine keeps from showing as processor time.
constexpr int kLateAnswers = 3;
BoardCodeView::WatchTimes gWatch;
// What a second may bring at most.
constexpr int kMaxMessagesPerSecond = BoardCodeView::kMaxMessagesPerSecond;
constexpr int kMaxFramesPerSecond = 200;
constexpr qint64 kMaxBytesPerSecond = BoardCodeView::kMaxBytesPerSecond;
// Lines the code may write to the program's log in a second, and their
// bytes: the log goes to a file and to standard error, both shared with the
// program. The rest are counted, and the count is logged once.
constexpr int kMaxLogLinesPerSecond = 50;
constexpr qint64 kMaxLogBytesPerSecond = 16000;
// What may wait for the link, at most, when the code hands it a packet: a
// serial or radio link carries some kilobytes a second, and what it cannot
// carry would pile up in the program.
constexpr qint64 kMaxLinkWaitingBytes = qint64(1024) * 1024;
// What the code may keep in its folder. The kernel holds each file to the
// bound on its own; the sum is counted by the process's watch, off the
// window's thread (FolderWatch).
constexpr qint64 kMaxFolderBytes = qint64(64) * 1024 * 1024;
// Message boxes the code may open: one a second; the rest are counted in
// the log.
constexpr qint64 kDialogSpacingMs = 1000;
// After the user closed a box, the next one waits this long; this many
// closed within the window send the rest to the log.
constexpr qint64 kBoxAfterCloseMs = 10000;
constexpr int kClosedBoxesForLog = 3;
constexpr qint64 kClosedBoxesWindowMs = 60000;

// Text from the process as it may be shown or logged: no control
// characters (but line breaks where a box shows it), and in a title nothing
// a label could take for markup.
// forLabel: one line; markup characters are dropped unless keepMarkup, for
// a place that shows them as typed.
QString plain(QString text, int maxChars, bool forLabel, bool keepLines = false, bool keepMarkup = false)
{
    QString out;
    out.reserve(qMin<qsizetype>(text.size(), maxChars));
    for (const QChar c : std::as_const(text)) {
        if (out.size() >= maxChars) {
            break;
        }
        if (keepLines && c == u'\n') {
            out.append(c);
        } else if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
                   || c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph) {
            out.append(forLabel ? QChar(u' ') : QChar(u'?'));
        } else if (forLabel && !keepMarkup && (c == u'<' || c == u'>' || c == u'&')) {
            continue;
        } else {
            out.append(c);
        }
    }
    return out;
}

QString sentTooMuch()
{
    return QStringLiteral("its process sent more than %1 MiB in a second").arg(kMaxBytesPerSecond / (1024 * 1024));
}

QString upperFirst(QString s)
{
    if (!s.isEmpty()) {
        s[0] = s[0].toUpper();
    }
    return s;
}

// What a file of a process's /proc folder says now, in `buffer` (its
// length, or -1). The file is opened at its first look and kept in `fd`
// while the process runs: each look is then one read, where opening it by
// name took an open, a read and a close, several times a second.
qsizetype readProcFile(int &fd, qint64 pid, const char *name, char *buffer, qsizetype size)
{
    if (fd < 0) {
        const QByteArray path = "/proc/" + QByteArray::number(pid) + '/' + name;
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return -1;
        }
    }
    const ssize_t n = ::pread(fd, buffer, size_t(size - 1), 0);
    if (n < 0) {
        return -1;
    }
    buffer[n] = 0;
    return n;
}

// Resident bytes of a process, or -1.
qint64 residentBytes(int &statmFd, qint64 pid)
{
    char text[256];
    if (readProcFile(statmFd, pid, "statm", text, sizeof text) <= 0) {
        return -1;
    }
    return ProcessWatch::residentBytes(text);
}

// Processor time of a process in clock ticks, or -1.
qint64 cpuTicks(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray all = f.readAll();
    const qsizetype close = all.lastIndexOf(')');
    if (close < 0) {
        return -1;
    }
    // After the name: state is field 3, user and system time 14 and 15.
    const QList<QByteArray> fields = all.mid(close + 2).split(' ');
    if (fields.size() < 13) {
        return -1;
    }
    return fields.at(11).toLongLong() + fields.at(12).toLongLong();
}

// How long a process's threads ran or stood ready to run, in nanoseconds,
// or -1. On a crowded machine code that spins gets only its share of the
// processor, but it never pauses: the time it waited for its turn counts as
// busy too. Where the kernel keeps no such figures, the processor time alone.
qint64 wantedNs(qint64 pid)
{
    const QByteArray tasks = QByteArray("/proc/") + QByteArray::number(pid) + "/task";
    qint64 total = 0;
    bool any = false;
    if (DIR *d = ::opendir(tasks.constData())) {
        while (const dirent *e = ::readdir(d)) {
            if (e->d_name[0] < '0' || e->d_name[0] > '9') {
                continue;
            }
            QFile f(QString::fromLatin1(tasks + '/' + e->d_name + "/schedstat"));
            if (!f.open(QIODevice::ReadOnly)) {
                continue;
            }
            const QList<QByteArray> fields = f.read(128).trimmed().split(' ');
            if (fields.size() >= 2) {
                total += fields.at(0).toLongLong() + fields.at(1).toLongLong();
                any = true;
            }
        }
        ::closedir(d);
    }
    if (any) {
        return total;
    }
    const qint64 ticks = cpuTicks(pid);
    return ticks < 0 ? -1 : ticks * (1000000000 / sysconf(_SC_CLK_TCK));
}

// Draws the picture with the software scene's own painter, straight into
// the window: no copy of it and no texture beside it.
class PictureNode : public QSGRenderNode
{
public:
    explicit PictureNode(QQuickWindow *window)
        : mWindow(window)
    {
    }

    void set(const QImage &picture, const QRectF &area)
    {
        mPicture = picture;
        mArea = area;
        markDirty(QSGNode::DirtyMaterial);
    }

    void render(const RenderState *state) override
    {
        auto *painter = static_cast<QPainter *>(
            mWindow->rendererInterface()->getResource(mWindow, QSGRendererInterface::PainterResource));
        if (!painter || mPicture.isNull()) {
            return;
        }
        // The clip is in the window's pixels: set before the item's place.
        if (const QRegion *clip = state->clipRegion(); clip && !clip->isEmpty()) {
            painter->setClipRegion(*clip, Qt::ReplaceClip);
        }
        painter->setTransform(matrix()->toTransform());
        painter->setOpacity(inheritedOpacity());
        painter->drawImage(mArea, mPicture);
    }

    StateFlags changedStates() const override { return {}; }
    RenderingFlags flags() const override { return BoundedRectRendering; }
    QRectF rect() const override { return mArea; }

private:
    QQuickWindow *mWindow;
    QImage mPicture;
    QRectF mArea;
};

} // namespace

BoardCodeView::BoardCodeView(KelbInterface *kelb, const QString &folder, QQuickItem *parent)
    : QQuickItem(parent)
    , mKelb(kelb)
    , mFolder(folder)
{
    setAcceptedMouseButtons(Qt::AllButtons);
    setAcceptHoverEvents(true);
    setFlag(ItemIsFocusScope, true);
    setFlag(ItemAcceptsInputMethod, true);
    setActiveFocusOnTab(true);
    setFlag(ItemHasContents, true);
    // Placed in a window as it was made: no change of scene tells of it.
    followWindow(window());
    allViews().push_back(this);

    mEndWait.setSingleShot(true);
    mEndWait.setInterval(kEndWaitMs);
    connect(&mEndWait, &QTimer::timeout, this, &BoardCodeView::brokeOff);
    mSurfaceTimer.setSingleShot(true);
    mSurfaceTimer.setInterval(20);
    connect(&mSurfaceTimer, &QTimer::timeout, this, &BoardCodeView::sendSurface);
    mWatchTimer.setInterval(kWatchIntervalMs);
    connect(&mWatchTimer, &QTimer::timeout, this, &BoardCodeView::watch);

    if (!mKelb) {
        return;
    }
    // Every packet the link gets goes to the code's own protocol object, as
    // the configurations go over each time the program reads them.
    mKelbConnections << connect(mKelb, &KelbInterface::boardCodeMessageClosed, this, &BoardCodeView::boxClosed);
    mKelbConnections << connect(mKelb, &KelbInterface::packetReceived, this, [this](const QByteArray &data) {
        if (mReady) {
            send(PacketIn, Writer().bytes(data).data());
        }
    });
    mKelbConnections << connect(mKelb->mcConfig(), &ConfigParams::updated, this, [this] { sendConfig(-1); });
    mKelbConnections << connect(mKelb->appConfig(), &ConfigParams::updated, this, [this] { sendConfig(-2); });
    mKelbConnections << connect(mKelb, &BoardSession::customConfigLoadDone, this, [this] {
        if (mKelb) {
            for (int i = 0; i < mKelb->customConfigNum(); ++i) {
                sendConfig(i);
            }
        }
    });
    mKelbConnections << connect(mKelb, &BoardSession::portConnectedChanged, this, [this] { sendLink(1); });
    mKelbConnections << connect(mKelb, &BoardSession::fwRxChanged, this,
                                [this](bool rx, bool limited) { sendLink(2, rx, limited); });
}

BoardCodeView::~BoardCodeView()
{
    std::erase(allViews(), this);
    // A tab closed in order: the code's process keeps what it stores and
    // ends; one that does not soon is ended.
    if (mProcess && mChannel && mReady && !mChannel->broken()) {
        mProcess->disconnect(this);
        mChannel->disconnect(this);
        mChannel->send(End);
        mChannel->flush();
        mProcess->waitForFinished(1500);
    }
    endProcess();
}

void BoardCodeView::setProgram(const QString &path)
{
    programPath() = path;
}

QString BoardCodeView::program()
{
    return programPath().isEmpty() ? QCoreApplication::applicationFilePath() : programPath();
}

int BoardCodeView::picturesOwed()
{
    int owed = 0;
    for (const BoardCodeView *view : allViews()) {
        if (view->mWaitingFirstFrame) {
            ++owed;
            continue;
        }
        // A size not yet handed over, or handed over and not yet drawn: the
        // picture shown is of the size before, cut or with a margin.
        const bool sized = view->size().width() >= 1 && view->size().height() >= 1;
        if (view->mChannel && view->mReady && view->isVisible() && sized
            && (view->mSurfaceTimer.isActive() || view->mShownSerial != view->mShared.serial || !view->mAtRest)) {
            ++owed;
        }
    }
    return owed;
}

QString BoardCodeView::picturesOwedSentence()
{
    if (picturesOwed() == 0) {
        return QString();
    }
    const bool drewNothing = std::any_of(allViews().cbegin(), allViews().cend(),
                                         [](const BoardCodeView *view) { return view->mWaitingFirstFrame; });
    return drewNothing ? QStringLiteral("a board interface drew nothing in time")
                       : QStringLiteral("a board interface was still drawing; the picture shows its last frame");
}

qint64 BoardCodeView::processId() const
{
    return mProcess ? mProcess->processId() : 0;
}

bool BoardCodeView::load(const QString &text, const QString &name)
{
    mText = text;
    mName = name;
    return start();
}

void BoardCodeView::reload()
{
    if (!mText.isEmpty()) {
        start();
    }
}

bool BoardCodeView::start()
{
    endProcess();
    mStopReason.clear();
    mLoaded = false;
    mReady = false;
    mFrame = QImage();
    update();

    int pair[2] = {-1, -1};
    // The process' end alone crosses into it (and is closed here once it
    // started); nothing else of the program's does.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
        stop(QStringLiteral("no channel to its process could be made (%1)")
                 .arg(QString::fromLocal8Bit(strerror(errno))));
        return false;
    }
    ::fcntl(pair[0], F_SETFD, FD_CLOEXEC);
    const int childEnd = pair[1];
    mChannel = new BoardCodeChannel(pair[0], kMaxFromProcess, false, this);
    connect(mChannel, &BoardCodeChannel::message, this, &BoardCodeView::onMessage);
    connect(mChannel, &BoardCodeChannel::closed, this, [this](const QString &why) {
        // A process that ended closes its end first: its own end says more.
        // On a busy machine it is told a while after the channel, so the
        // checks that ask it for answers wait with the verdict.
        mBrokeOff = why;
        if (mProcess && mProcess->state() != QProcess::NotRunning) {
            mWatchTimer.stop();
            mEndWait.start();
        } else if (mProcess) {
            processEnded();
        } else {
            brokeOff();
        }
    });

    mProcess = new QProcess(this);
    // Qt draws there in software and keeps no compiled copies; nothing of
    // the user's session goes along, and it has a process group of its own
    // and ends with the program (ProcessSandbox::prepare).
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name :
         {"QML_IMPORT_PATH", "QML2_IMPORT_PATH", "QT_SCREEN_SCALE_FACTORS", "QT_SCALE_FACTOR", "QT_PLUGIN_PATH"}) {
        env.remove(QString::fromLatin1(name));
    }
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    env.insert(QStringLiteral("QML_DISABLE_DISK_CACHE"), QStringLiteral("1"));
    mProcess->setProcessEnvironment(env);
    ProcessSandbox::prepare(*mProcess, childEnd);
    mProcess->setStandardInputFile(QProcess::nullDevice());
    mProcess->setStandardOutputFile(QProcess::nullDevice());
    mErrorsHeld.clear();
    if (ProcessSandbox::logsUnlistedCalls()) {
        // A developer asked for the calls its filter refuses unlisted. They
        // come on a pipe of the process's own, read here into the log within
        // the log's bounds: the program's own standard error (a file, where
        // it was started so) would be the code's to truncate or fill.
        connect(mProcess, &QProcess::readyReadStandardError, this, &BoardCodeView::readErrors);
    } else {
        mProcess->setStandardErrorFile(QProcess::nullDevice());
    }
    connect(mProcess, &QProcess::finished, this, &BoardCodeView::processEnded);
    connect(mProcess, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            stop(QStringLiteral("its process could not be started"));
        }
    });
    mWaitingFirstFrame = true;
    mAtRest = false;
    mStarted.start();
    mRateWindowAt = gClock();
    mMessagesInWindow = 0;
    mFramesInWindow = 0;
    mBytesInWindow = 0;
    mLogLinesInWindow = 0;
    mLogBytesInWindow = 0;
    mWantedAtWindowNs = -1;
    mBusyWindows = 0;
    mWatchTimer.start();
    mProcess->start(program(), {QString::fromLatin1(BoardWire::kWorkerOption), QString::number(childEnd), mFolder});
    ::close(childEnd);
    // Taken while the process cannot have been reaped yet (that happens on
    // this thread), so it names this process for as long as it is held.
    if (mPidFd >= 0) {
        ::close(std::exchange(mPidFd, -1));
    }
    if (!mProcess) {
        // It could not be started, and was told so.
        return false;
    }
    if (mProcess->processId() > 0) {
        mPidFd = int(::syscall(SYS_pidfd_open, pid_t(mProcess->processId()), 0));
    }
    if (mPidFd >= 0) {
        // Its threads and folder are watched from a thread of their own,
        // which ends it there and then; this thread hears why afterwards.
        const qint64 pid = mProcess->processId();
        const QPointer<BoardCodeView> self(this);
        const quint32 round = mWatchRound;
        mProcessWatch = std::make_unique<ProcessWatch>(
            pid, ::fcntl(mPidFd, F_DUPFD_CLOEXEC, 0),
            [self, round](const QString &reason) {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self, round, reason]() {
                        if (self && self->mWatchRound == round) {
                            self->stop(reason);
                        }
                    },
                    Qt::QueuedConnection);
            },
            mFolder.isEmpty() ? nullptr : std::make_unique<FolderWatch>(mFolder, pid, kMaxFolderBytes));
    } else if (mProcess->state() != QProcess::NotRunning) {
        stop(QStringLiteral("its process could not be watched (%1)").arg(QString::fromLocal8Bit(strerror(errno))));
        return false;
    }
    return mProcess != nullptr;
}

void BoardCodeView::processEnded()
{
    // Its last words (why it stopped) may still wait on the channel.
    if (mProcess && mChannel && !mChannel->broken()) {
        mChannel->readNow();
    }
    if (!mProcess) {
        return;
    }
    // Ended by its watch: the bound it passed says why.
    if (const QString verdict = mProcessWatch ? mProcessWatch->verdict() : QString(); !verdict.isEmpty()) {
        stop(verdict);
        return;
    }
    if (mProcess->exitStatus() == QProcess::CrashExit) {
        stop(QStringLiteral("its process crashed"));
    } else if (mProcess->exitCode() == kExitLibraryUnavailable && !mReady) {
        stop(QStringLiteral("its process could not load the program's board-code library, which is missing or "
                            "of another build; reinstall the program"));
    } else {
        stop(QStringLiteral("its process ended (exit code %1)").arg(mProcess->exitCode()));
    }
}

void BoardCodeView::brokeOff()
{
    stop(QStringLiteral("its process broke off: %1").arg(mBrokeOff));
}

void BoardCodeView::endProcess()
{
    reportDroppedLogLines();
    mWatchTimer.stop();
    mProcessWatch.reset();
    ++mWatchRound;
    if (mPidFd >= 0) {
        ::close(std::exchange(mPidFd, -1));
    }
    if (mProcStatmFd >= 0) {
        ::close(std::exchange(mProcStatmFd, -1));
    }
    mSurfaceTimer.stop();
    mEndWait.stop();
    if (mProcess) {
        // Whatever the channel still holds is not read from here on, even
        // when this runs inside one of its messages.
        if (mChannel) {
            mChannel->abandon();
        }
        QProcess *process = std::exchange(mProcess, nullptr);
        process->disconnect(this);
        const qint64 pid = process->processId();
        if (pid > 0) {
            // The whole group: whatever it may have started goes with it.
            ::kill(-pid_t(pid), SIGKILL);
            ::kill(pid_t(pid), SIGKILL);
        }
        if (process->state() != QProcess::NotRunning) {
            process->waitForFinished(3000);
        }
        // Its own signals may be what ended it.
        process->deleteLater();
    }
    if (mChannel) {
        BoardCodeChannel *channel = std::exchange(mChannel, nullptr);
        channel->abandon();
        channel->disconnect(this);
        channel->deleteLater();
    }
    mShared = Shared();
    mReady = false;
    mFrameWaiting = false;
    mSceneHasFrame = false;
}

void BoardCodeView::stop(const QString &reason)
{
    if (!mProcess && !mChannel) {
        return;
    }
    endProcess();
    mStoppedPicture = QImage();
    const bool wasLoaded = std::exchange(mLoaded, false);
    mStopReason = upperFirst(plain(reason, kMaxReasonChars, false));
    if (!mStopReason.endsWith(u'.')) {
        mStopReason.append(u'.');
    }
    mWaitingFirstFrame = false;
    qWarning().noquote() << QStringLiteral("Board Interface Stopped: %1").arg(mStopReason);
    update();
    if (wasLoaded) {
        emit loadedChanged();
    }
    emit stopped(mStopReason);
}

void BoardCodeView::send(quint8 kind, const QByteArray &payload)
{
    if (!mChannel || !mReady) {
        return;
    }
    // Input is placed in the scene at the size the user sees: a size still
    // waiting to be handed over goes first.
    const bool input
        = kind == Mouse || kind == Hover || kind == Wheel || kind == Key || kind == Commit || kind == Focus;
    if (input && mSurfaceTimer.isActive()) {
        mSurfaceTimer.stop();
        sendSurface();
        if (!mChannel || !mReady) {
            return;
        }
    }
    mChannel->send(kind, payload);
}

void BoardCodeView::onReady()
{
    mReady = true;
    mAskedAt = -1;
    mLateAnswers.clear();
    sendTheme();
    if (mKelb) {
        send(Units, Writer().u8(mKelb->useImperialUnits()).u8(mKelb->speedGaugeUseNegativeValues()).data());
    }
    sendLink(0);
    sendConfigs();
    sendSurface();
    send(Load, Writer().text(mName).text(mText).data());
}

void BoardCodeView::setThemeColors(const QVariantMap &colors)
{
    if (colors == mThemeColors) {
        return;
    }
    mThemeColors = colors;
    mStoppedPicture = QImage();
    emit themeColorsChanged();
    if (mProcess) {
        sendTheme();
    }
    // A stopped item paints in them itself.
    update();
}

void BoardCodeView::sendTheme()
{
    // The theme as data: its mode, whether the window draws in colours of
    // its own, and every colour by name.
    QHash<QString, QRgb> colors = ThemeColors::all();
    for (auto it = colors.begin(); it != colors.end(); ++it) {
        it.value() = color(it.key()).rgba();
    }
    // The window's own theme: one chosen since waits for the restart, and
    // so does the board's scene.
    mThemeSent = ThemeColors::shownDarkMode() || !mThemeColors.isEmpty();
    mColorsSent = ThemeColors::all();
    Writer w;
    w.u8(mThemeSent).u8(!mThemeColors.isEmpty()).u32(quint32(colors.size()));
    for (auto it = colors.cbegin(); it != colors.cend(); ++it) {
        w.text(it.key()).u32(it.value());
    }
    send(Theme, w.data());
}

QColor BoardCodeView::color(const QString &name) const
{
    const QColor own = QColor::fromString(mThemeColors.value(name).toString());
    return own.isValid() ? own : ThemeColors::getAppQColor(name);
}

void BoardCodeView::sendLink(int event, bool rx, bool limited)
{
    if (!mReady) {
        return;
    }
    const bool connected = mKelb && mKelb->isPortConnected();
    const FW_RX_PARAMS p = mKelb ? mKelb->getLastFwRxParams() : FW_RX_PARAMS();
    Commands *commands = mKelb ? mKelb->commands() : nullptr;
    Writer w;
    w.u8(connected).text(mKelb ? mKelb->getConnectedPortName() : QString());
    w.i32(p.major).i32(p.minor).text(p.fwName).text(p.hw).bytes(p.uuid).u8(p.isPaired).i32(p.isTestFw);
    w.i32(int(p.hwType)).i32(p.customConfigNum).u8(p.hasPhaseFilters).u8(p.hasQmlHw).u8(p.qmlHwFullscreen);
    w.u8(p.hasQmlApp).u8(p.qmlAppFullscreen).u8(p.nrfNameSupported).u8(p.nrfPinSupported).u32(p.hwConfCrc);
    w.u8(commands && commands->isFriendLink());
    w.u8(event == 2 ? limited : (commands && commands->isLimitedMode()));
    w.u8(quint8(event)).u8(rx);
    send(LinkState, w.data());
}

void BoardCodeView::sendConfig(int which)
{
    if (!mReady || !mKelb) {
        return;
    }
    ConfigParams *config
        = which == -1 ? mKelb->mcConfig() : (which == -2 ? mKelb->appConfig() : mKelb->customConfig(which));
    if (config) {
        send(Config, Writer().i32(which).bytes(config->getParamsXmlCompressed()).data());
    }
}

void BoardCodeView::sendConfigs()
{
    sendConfig(-1);
    sendConfig(-2);
    if (mKelb) {
        for (int i = 0; i < mKelb->customConfigNum(); ++i) {
            sendConfig(i);
        }
    }
}

void BoardCodeView::sendSurface()
{
    if (!mReady || !mChannel) {
        return;
    }
    const QSizeF logical = size();
    if (logical.width() < 1 || logical.height() < 1) {
        return;
    }
    const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels(qBound(1, int(std::ceil(logical.width() * dpr)), BoardWire::kMaxSide),
                       qBound(1, int(std::ceil(logical.height() * dpr)), BoardWire::kMaxSide));
    if (!mShared.image.isNull() && pixels == mShared.pixels) {
        return;
    }
    const int stride = pixels.width() * 4;
    const qint64 bytes = qint64(stride) * pixels.height();
    // Sealed at its size: the process can neither grow nor shrink it under
    // this side's reading.
    const int fd = ::memfd_create("board-code-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0 || ::ftruncate(fd, off_t(bytes)) != 0
        || ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        stop(QStringLiteral("no memory for its pictures could be made"));
        return;
    }
    // What is shown until the next picture comes keeps the memory it was
    // drawn in.
    QImage picture = SharedPicture::map(fd, pixels, stride);
    if (picture.isNull()) {
        ::close(fd);
        stop(QStringLiteral("no memory for its pictures could be mapped"));
        return;
    }
    mShared.image = std::move(picture);
    mFrameWaiting = false;
    mShared.serial = ++mNextSerial;
    mShared.pixels = pixels;
    mShared.stride = stride;
    mChannel->send(Surface,
                   Writer()
                       .u32(mShared.serial)
                       .f64(logical.width())
                       .f64(logical.height())
                       .i32(pixels.width())
                       .i32(pixels.height())
                       .i32(stride)
                       .f64(dpr)
                       .data(),
                   fd);
    ::close(fd);
}

void BoardCodeView::setClock(qint64 (*now)())
{
    gClock = now ? now : steadyMs;
}

void BoardCodeView::setWatchTimes(const WatchTimes &times)
{
    gWatch = times;
}

BoardCodeView::WatchTimes BoardCodeView::watchTimes()
{
    return gWatch;
}

void BoardCodeView::rollRateWindow()
{
    const qint64 now = gClock();
    if (now - mRateWindowAt < 1000) {
        return;
    }
    mRateWindowAt = now;
    mMessagesInWindow = 0;
    mFramesInWindow = 0;
    mBytesInWindow = 0;
    mLogLinesInWindow = 0;
    mLogBytesInWindow = 0;
    reportDroppedDialogs();
    reportDroppedLogLines();
}

void BoardCodeView::reportDroppedDialogs()
{
    // Each note names the rule that held its boxes back, short enough for
    // a phone's status line.
    const auto tell = [this](int count, const QString &rule) {
        const QString note
            = QStringLiteral("Board code: %1 not shown: %2")
                  .arg(count == 1 ? QStringLiteral("1 box") : QStringLiteral("%1 boxes").arg(count), rule);
        qWarning().noquote() << note;
        // The window says it too, where the user looks.
        if (mKelb) {
            mKelb->emitStatusMessage(note, false);
        }
    };
    if (const int tooSoon = std::exchange(mDialogsDropped, 0); tooSoon > 0) {
        tell(tooSoon, QStringLiteral("over one a second"));
    }
    if (const int replaced = std::exchange(mBoxesReplaced, 0); replaced > 0) {
        tell(replaced, QStringLiteral("within %1 s of a close").arg(kBoxAfterCloseMs / 1000));
    }
}

void BoardCodeView::offerBox(const Box &box)
{
    const qint64 now = gClock();
    if (mBoxesToLog) {
        qWarning().noquote() << box.title + QStringLiteral(": ") + box.text;
        return;
    }
    // A box right after the user closed one waits; a later one takes its
    // place, and the one it replaced counts as not shown.
    if (!mBoxesClosed.isEmpty() && now - mBoxesClosed.last() < kBoxAfterCloseMs) {
        if (mHeldBox) {
            ++mBoxesReplaced;
        }
        mHeldBox = box;
        return;
    }
    reportDroppedDialogs();
    mDialogShownAt = now;
    if (mKelb) {
        mBoxOpen = true;
        emit mKelb->boardCodeMessage(box.title, box.text, box.good);
    }
}

void BoardCodeView::showHeldBox()
{
    if (mHeldBox && (mBoxesClosed.isEmpty() || gClock() - mBoxesClosed.last() >= kBoxAfterCloseMs)) {
        const Box box = *std::exchange(mHeldBox, std::nullopt);
        offerBox(box);
    }
}

void BoardCodeView::boxClosed()
{
    if (!std::exchange(mBoxOpen, false)) {
        return;
    }
    const qint64 now = gClock();
    mBoxesClosed.append(now);
    mBoxesClosed.removeIf([now](qint64 at) { return now - at >= kClosedBoxesWindowMs; });
    if (mBoxesClosed.size() >= kClosedBoxesForLog && !mBoxesToLog) {
        mBoxesToLog = true;
        mHeldBox.reset();
        const QString note = QStringLiteral("Board code: %1 of its message boxes were closed within a minute; its "
                                            "further boxes go to the log only")
                                 .arg(kClosedBoxesForLog);
        qWarning().noquote() << note;
        if (mKelb) {
            mKelb->emitStatusMessage(note, false);
        }
    }
}

void BoardCodeView::reportDroppedLogLines()
{
    if (mLogLinesDropped > 0) {
        qWarning().noquote() << QStringLiteral("Board code: %1 more lines of its log within a second were left out")
                                    .arg(std::exchange(mLogLinesDropped, 0));
    }
}

void BoardCodeView::writeLog(quint8 level, const QString &form, const QString &shown)
{
    mLogBytesInWindow += shown.toUtf8().size();
    if (++mLogLinesInWindow > kMaxLogLinesPerSecond || mLogBytesInWindow > kMaxLogBytesPerSecond) {
        ++mLogLinesDropped;
        return;
    }
    const QString text = form.arg(shown);
    if (level == QtDebugMsg || level == QtInfoMsg) {
        qInfo().noquote() << text;
    } else {
        qWarning().noquote() << text;
    }
}

void BoardCodeView::readErrors()
{
    if (!mProcess) {
        return;
    }
    rollRateWindow();
    const QByteArray came = mProcess->readAllStandardError();
    // What it writes there counts with what it sends: the window's thread
    // reads it.
    if ((mBytesInWindow += came.size()) > kMaxBytesPerSecond) {
        stop(sentTooMuch());
        return;
    }
    mErrorsHeld += came;
    // A line is as long as one of its log's at most; what runs on past
    // that is a line of its own.
    const qsizetype longest = kMaxLogChars * 4;
    qsizetype from = 0;
    while (from < mErrorsHeld.size()) {
        const qsizetype end = mErrorsHeld.indexOf('\n', from);
        if (end < 0 && mErrorsHeld.size() - from < longest) {
            break;
        }
        const qsizetype length = qMin(end < 0 ? longest : end - from, longest);
        if (mLogLinesInWindow >= kMaxLogLinesPerSecond || mLogBytesInWindow > kMaxLogBytesPerSecond) {
            // Left out whatever it holds: not made into text first.
            ++mLogLinesInWindow;
            ++mLogLinesDropped;
        } else {
            writeLog(QtWarningMsg, QStringLiteral("Board code's process: %1"),
                     plain(QString::fromUtf8(mErrorsHeld.constData() + from, length), kMaxLogChars, false));
        }
        from = end >= 0 && end - from <= longest ? end + 1 : from + length;
    }
    mErrorsHeld.remove(0, from);
}

void BoardCodeView::onMessage(quint8 kind, const QByteArray &payload)
{
    rollRateWindow();
    if (++mMessagesInWindow > kMaxMessagesPerSecond) {
        stop(QStringLiteral("its process sent more than %1 messages in a second").arg(kMaxMessagesPerSecond));
        return;
    }
    if ((mBytesInWindow += payload.size() + 5) > kMaxBytesPerSecond) {
        stop(sentTooMuch());
        return;
    }
    if (!mReady && kind != Ready && kind != Stopped && kind != Log) {
        stop(QStringLiteral("its process sent a message before it was ready"));
        return;
    }
    Reader r(payload);
    auto malformed = [this] { stop(QStringLiteral("its process sent a malformed message")); };
    switch (kind) {
    case Ready:
        if (!r.ok() || mReady) {
            malformed();
            return;
        }
        onReady();
        break;
    case Loaded: {
        const QString name = r.text(1024);
        if (!r.ok() || mLoaded) {
            malformed();
            return;
        }
        mLoaded = true;
        // The host's tree finds the view under the name of the code it
        // shows.
        static const QRegularExpression word(QStringLiteral("^[A-Za-z0-9_]{1,64}$"));
        if (word.match(name).hasMatch()) {
            setObjectName(name);
        }
        emit loadedChanged();
        emit loadedInProcess();
        break;
    }
    case FrameReady: {
        const quint32 serial = r.u32();
        const int w = r.i32();
        const int h = r.i32();
        const QSize pixels(w, h);
        const int stride = r.i32();
        if (!r.ok()) {
            malformed();
            return;
        }
        if (serial < mShared.serial) {
            // Drawn for a size it had before; the next comes for this one.
            break;
        }
        if (serial != mShared.serial || pixels != mShared.pixels || stride != mShared.stride
            || mShared.image.isNull()) {
            stop(QStringLiteral("its process sent a picture of a size it was not given"));
            return;
        }
        if (++mFramesInWindow > kMaxFramesPerSecond) {
            stop(QStringLiteral("its process sent pictures faster than they can be shown"));
            return;
        }
        // One picture for each the window draws: the process draws the
        // next once it is told this one was taken.
        if (!mFrameWaiting) {
            showFrame();
        }
        break;
    }
    case PacketOut: {
        const QByteArray packet = r.bytes(kMaxPacketBytes);
        if (!r.ok()) {
            malformed();
            return;
        }
        // As the program's own requests go: through the link's send step,
        // which keeps a friend's link to what a friend may send.
        if (mKelb && mKelb->commands()) {
            if (mKelb->linkBytesWaiting() + Packet::frameLength(packet.size()) > kMaxLinkWaitingBytes) {
                stop(QStringLiteral("it sent more than the link can carry"));
                return;
            }
            QByteArray data = packet;
            emit mKelb->commands()->dataToSend(data);
        }
        break;
    }
    case AtRest: {
        const quint32 serial = r.u32();
        if (!r.ok()) {
            malformed();
            return;
        }
        // Of the picture shown; one for an older memory says nothing of it.
        mAtRest = serial == mShared.serial && serial == mShownSerial;
        break;
    }
    case Title: {
        const QString title = r.text(kMaxTitleChars * 4);
        if (!r.ok()) {
            malformed();
            return;
        }
        const QString shown = plain(title, kMaxTitleChars, true).trimmed();
        if (shown != mTabTitle) {
            mTabTitle = shown;
            emit tabTitleChanged();
        }
        break;
    }
    case Log: {
        const quint8 level = r.u8();
        const QString line = r.text(kMaxLogChars * 4);
        if (!r.ok()) {
            malformed();
            return;
        }
        writeLog(level, QStringLiteral("Board code: %1"), plain(line, kMaxLogChars, false));
        break;
    }
    case Pong: {
        const quint32 seq = r.u32();
        if (!r.ok() || seq > mPingSeq) {
            malformed();
            return;
        }
        if (seq == mPingSeq) {
            const qint64 now = gClock();
            // It came before the next watch, at the latest.
            if (waitedForAnswerMs(now, 1) > gWatch.lateMs) {
                mLateAnswers.append(now);
                while (!mLateAnswers.isEmpty() && now - mLateAnswers.first() > gWatch.lateWindowMs) {
                    mLateAnswers.removeFirst();
                }
                if (mLateAnswers.size() >= kLateAnswers) {
                    stop(QStringLiteral("it kept its scene busy, answering more than %1 s late %2 times within %3 s")
                             .arg(gWatch.lateMs / 1000)
                             .arg(kLateAnswers)
                             .arg(gWatch.lateWindowMs / 1000));
                    return;
                }
            }
            mAskedAt = -1;
        }
        break;
    }
    case Stopped: {
        const QString reason = r.text(kMaxReasonChars * 4);
        if (!r.ok()) {
            malformed();
            return;
        }
        stop(reason);
        break;
    }
    case Status: {
        const QString text = r.text(kMaxMessageBytes);
        const bool good = r.u8();
        if (!r.ok()) {
            malformed();
            return;
        }
        if (mKelb) {
            mKelb->emitStatusMessage(plain(text, 4000, false), good);
        }
        break;
    }
    case Dialog: {
        const QString title = r.text(800);
        const QString text = r.text(kMaxMessageBytes);
        const bool good = r.u8();
        if (!r.ok()) {
            malformed();
            return;
        }
        // One box at a time, never waited for here, its text as it stands,
        // under a title that says the board's code sent it.
        const qint64 now = gClock();
        if (mDialogShownAt >= 0 && now - mDialogShownAt < kDialogSpacingMs) {
            ++mDialogsDropped;
            break;
        }
        // Every shell shows a box's title as plain text.
        const QString shownTitle = plain(title, 200, true, false, true).trimmed();
        offerBox({shownTitle.isEmpty() ? tr("From the board's code") : tr("From the board's code: %1").arg(shownTitle),
                  plain(text, 4000, false, true), good});
        break;
    }
    default:
        stop(QStringLiteral("its process sent a message the program does not know"));
        break;
    }
}

void BoardCodeView::showFrame()
{
    if (mShared.image.isNull() || !mChannel) {
        return;
    }
    mFrame = mShared.image;
    mFrameDpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    mFrameWaiting = true;
    ++mFramesShown;
    mShownSerial = mShared.serial;
    mAtRest = false;
    mWaitingFirstFrame = false;
    update();
    emit frameShown();
}

void BoardCodeView::followWindow(QQuickWindow *shownIn)
{
    QObject::disconnect(mDrewConnection);
    if (shownIn) {
        // A scene inside a widget is drawn on this thread by the widget and
        // never swapped: its rendering is done when this queued call runs.
        // Waiting for a swap there would show the first picture and no other.
        const bool inWidget = QQuickRenderControl::renderWindowFor(shownIn) != nullptr;
        mDrewConnection = inWidget
            ? connect(shownIn, &QQuickWindow::afterRendering, this, &BoardCodeView::windowDrew, Qt::QueuedConnection)
            : connect(shownIn, &QQuickWindow::frameSwapped, this, &BoardCodeView::windowDrew, Qt::QueuedConnection);
    }
}

void BoardCodeView::windowDrew()
{
    // The window drew the waiting picture: the process may draw into the
    // memory again. Until then it does not, so that what is drawn from it
    // is whole (one that writes anyway tears only its own picture).
    if (!mSceneHasFrame.exchange(false) || !mFrameWaiting) {
        return;
    }
    mFrameWaiting = false;
    if (mChannel) {
        mChannel->send(FrameTaken, Writer().u32(mShared.serial).data());
    }
}

qint64 BoardCodeView::waitedForAnswerMs(qint64 now, int watchesToCome) const
{
    if (mAskedAt < 0) {
        return 0;
    }
    return std::min(now - mAskedAt, qint64(mWatchesSinceAsked + watchesToCome) * kWatchIntervalMs);
}

void BoardCodeView::watch()
{
    if (!mProcess) {
        return;
    }
    rollRateWindow();
    showHeldBox();
    if (!mReady) {
        if (mStarted.elapsed() > gWatch.startMs) {
            stop(QStringLiteral("its process did not start within %1 s").arg(gWatch.startMs / 1000));
        }
        return;
    }
    const qint64 now = gClock();
    if (mAskedAt < 0) {
        mAskedAt = now;
        mWatchesSinceAsked = 0;
    } else {
        ++mWatchesSinceAsked;
        if (waitedForAnswerMs(now, 0) > gWatch.answerMs) {
            stop(QStringLiteral("it stopped answering for %1 s").arg(gWatch.answerMs / 1000));
            return;
        }
    }
    send(Ping, Writer().u32(++mPingSeq).data());
    // The program's theme changed: the code's scene follows.
    if ((ThemeColors::shownDarkMode() || !mThemeColors.isEmpty()) != mThemeSent || ThemeColors::all() != mColorsSent) {
        sendTheme();
    }
    const qint64 pid = mProcess->processId();
    const qint64 resident = residentBytes(mProcStatmFd, pid);
    if (resident > kMemoryLimitBytes) {
        stop(QStringLiteral("it took more than %1 MiB of memory").arg(kMemoryLimitBytes / (1024 * 1024)));
        return;
    }
    if (mWantedAtWindowNs < 0 || mCpuWindow.elapsed() >= gWatch.cpuWindowMs) {
        const qint64 wanted = wantedNs(pid);
        if (mWantedAtWindowNs >= 0 && wanted >= 0) {
            const double wantedMs = double(wanted - mWantedAtWindowNs) / 1e6;
            const double share = wantedMs / double(qMax<qint64>(1, mCpuWindow.elapsed()));
            mBusyWindows = share >= kBusyShare ? mBusyWindows + 1 : 0;
            if (mBusyWindows >= kBusyWindows) {
                stop(QStringLiteral("it kept the processor busy for %1 s without a pause")
                         .arg(kBusyWindows * gWatch.cpuWindowMs / 1000));
                return;
            }
        }
        mWantedAtWindowNs = wanted;
        mCpuWindow.restart();
    }
}

void BoardCodeView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        mSurfaceTimer.start();
        update();
    }
}

void BoardCodeView::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange) {
        followWindow(value.window);
    }
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange) {
        mSurfaceTimer.start();
    }
}

QRectF BoardCodeView::reloadButton() const
{
    const QSizeF button(160, 40);
    return QRectF(QPointF((width() - button.width()) / 2, height() / 2 + 20), button);
}

QSGNode *BoardCodeView::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    // Runs while the item's thread waits for the scene.
    QQuickWindow *shownIn = window();
    const QRectF area(QPointF(0, 0), size());
    QImage picture;
    if (!mStopReason.isEmpty()) {
        const double dpr = shownIn ? shownIn->effectiveDevicePixelRatio() : 1.0;
        picture = stoppedPicture(QSize(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr))), dpr);
    } else {
        picture = mFrame;
        mSceneHasFrame = mFrameWaiting;
    }
    if (!shownIn || picture.isNull() || area.isEmpty()) {
        delete old;
        return nullptr;
    }
    if (shownIn->rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
        auto *node = old ? static_cast<PictureNode *>(old) : new PictureNode(shownIn);
        node->set(picture, area);
        return node;
    }
    // Elsewhere the scene draws from a texture of its own.
    auto *node = old ? static_cast<QSGImageNode *>(old) : shownIn->createImageNode();
    node->setOwnsTexture(true);
    node->setTexture(shownIn->createTextureFromImage(picture));
    node->setRect(area);
    node->setSourceRect(QRectF(QPointF(0, 0), picture.size()));
    node->markDirty(QSGNode::DirtyMaterial);
    return node;
}

QImage BoardCodeView::stoppedPicture(QSize pixels, double dpr) const
{
    if (pixels.isEmpty()) {
        return {};
    }
    if (mStoppedPicture.size() == pixels) {
        return mStoppedPicture;
    }
    QImage shown(pixels, QImage::Format_ARGB32_Premultiplied);
    shown.setDevicePixelRatio(dpr);
    QPainter p(&shown);
    QPainter *painter = &p;
    const QRectF area(QPointF(0, 0), size());
    painter->fillRect(area, color(QStringLiteral("normalBackground")));
    painter->setPen(color(QStringLiteral("lightText")));
    QFont font = painter->font();
    font.setPointSizeF(font.pointSizeF() * 1.1);
    painter->setFont(font);
    const QRectF textArea(16, 16, qMax(1.0, width() - 32), qMax(1.0, height() / 2));
    painter->drawText(textArea, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap,
                      tr("Board Interface Stopped: %1").arg(mStopReason));
    const QRectF button = reloadButton();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(color(QStringLiteral("lightAccent")));
    painter->setPen(Qt::NoPen);
    painter->drawRoundedRect(button, 4, 4);
    painter->setPen(color(QStringLiteral("darkBackground")));
    painter->drawText(button, Qt::AlignCenter, tr("Load Again"));
    p.end();
    mStoppedPicture = shown;
    return shown;
}

void BoardCodeView::sendMouse(QMouseEvent *event)
{
    event->accept();
    const QPointF at = event->position();
    send(Mouse,
         Writer()
             .u8(quint8(event->type()))
             .f64(at.x())
             .f64(at.y())
             .u32(quint32(event->button()))
             .u32(quint32(event->buttons()))
             .u32(quint32(event->modifiers()))
             .data());
}

void BoardCodeView::mousePressEvent(QMouseEvent *event)
{
    if (!mStopReason.isEmpty()) {
        event->accept();
        if (reloadButton().contains(event->position())) {
            reload();
        }
        return;
    }
    forceActiveFocus(Qt::MouseFocusReason);
    sendMouse(event);
}

void BoardCodeView::mouseMoveEvent(QMouseEvent *event)
{
    sendMouse(event);
}

void BoardCodeView::mouseReleaseEvent(QMouseEvent *event)
{
    sendMouse(event);
}

void BoardCodeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    sendMouse(event);
}

void BoardCodeView::hoverMoveEvent(QHoverEvent *event)
{
    const QPointF at = event->position();
    send(Hover, Writer().f64(at.x()).f64(at.y()).u32(quint32(event->modifiers())).data());
}

void BoardCodeView::wheelEvent(QWheelEvent *event)
{
    event->accept();
    const QPointF at = event->position();
    send(Wheel,
         Writer()
             .f64(at.x())
             .f64(at.y())
             .i32(event->pixelDelta().x())
             .i32(event->pixelDelta().y())
             .i32(event->angleDelta().x())
             .i32(event->angleDelta().y())
             .u32(quint32(event->buttons()))
             .u32(quint32(event->modifiers()))
             .u8(quint8(event->phase()))
             .u8(event->inverted())
             .data());
}

void BoardCodeView::keyPressEvent(QKeyEvent *event)
{
    event->accept();
    send(Key,
         Writer()
             .u8(quint8(event->type()))
             .i32(event->key())
             .u32(quint32(event->modifiers()))
             .text(event->text().left(64))
             .u8(event->isAutoRepeat())
             .u32(quint32(event->count()))
             .data());
}

void BoardCodeView::keyReleaseEvent(QKeyEvent *event)
{
    keyPressEvent(event);
}

void BoardCodeView::inputMethodEvent(QInputMethodEvent *event)
{
    event->accept();
    if (!event->commitString().isEmpty()) {
        send(Commit, Writer().text(event->commitString().left(1024)).data());
    }
}

void BoardCodeView::focusInEvent(QFocusEvent *event)
{
    QQuickItem::focusInEvent(event);
    send(Focus, Writer().u8(1).u8(quint8(event->reason())).data());
}

void BoardCodeView::focusOutEvent(QFocusEvent *event)
{
    QQuickItem::focusOutEvent(event);
    send(Focus, Writer().u8(0).u8(quint8(event->reason())).data());
}

QImage BoardCodeView::frame() const
{
    QImage copy = mFrame.copy();
    copy.setDevicePixelRatio(mFrameDpr);
    return copy;
}
