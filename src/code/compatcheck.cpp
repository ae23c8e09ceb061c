#include "compatcheck.h"

#include "compatcheckworker.h"
#include "processsandbox.h"
#include "processwatch.h"
#include "terminaltext.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDebug>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

QString &programPath()
{
    static QString path;
    return path;
}

std::function<qint64()> &logClock()
{
    static std::function<qint64()> now;
    return now;
}

qint64 nowMs()
{
    if (logClock()) {
        return logClock()();
    }
    static QElapsedTimer since;
    if (!since.isValid()) {
        since.start();
    }
    return since.elapsed();
}

int &defaultLimitMs()
{
    static int ms = CompatCheck::kLimitMs;
    return ms;
}

// One line of the process' standard output, or nothing when none came
// before the deadline or the process ended.
std::optional<QByteArray> readLine(QProcess *p, QDeadlineTimer deadline)
{
    while (!p->canReadLine()) {
        if (p->state() != QProcess::Running || deadline.hasExpired()) {
            return std::nullopt;
        }
        p->waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    }
    return p->readLine();
}

// The check process's resident memory, read by the watch at each of its
// turns through a descriptor kept open.
class ResidentCheck : public ProcessWatch::Check
{
public:
    explicit ResidentCheck(qint64 pid)
        : mFd(::open(QByteArray("/proc/" + QByteArray::number(pid) + "/statm").constData(), O_RDONLY | O_CLOEXEC))
    {
    }
    ~ResidentCheck() override
    {
        if (mFd >= 0) {
            ::close(mFd);
        }
    }
    QString check(qint64, bool, int &nextMs, const std::function<void(int)> &) override
    {
        // Often enough that a check filling memory as fast as it can is
        // ended near the bound, not at its address space's end.
        nextMs = qMin(nextMs, 20);
        char text[128];
        const ssize_t n = mFd >= 0 ? ::pread(mFd, text, sizeof text - 1, 0) : -1;
        if (n <= 0) {
            return QString();
        }
        text[n] = '\0';
        if (ProcessWatch::residentBytes(text) > CompatCheckWorker::kMaxResidentBytes) {
            return QStringLiteral("it took more than %1 MiB of memory")
                .arg(CompatCheckWorker::kMaxResidentBytes / (1024 * 1024));
        }
        return QString();
    }

private:
    int mFd;
};

} // namespace

CompatCheck::CompatCheck(QObject *parent)
    : QObject(parent)
    , mLimitMs(defaultLimitMs())
{
}

void CompatCheck::setDefaultLimitMs(int ms)
{
    defaultLimitMs() = ms > 0 ? ms : kLimitMs;
}

CompatCheck::~CompatCheck()
{
    stopProcess();
}

void CompatCheck::setProgram(const QString &path)
{
    programPath() = path;
}

QString CompatCheck::program()
{
    return programPath().isEmpty() ? QCoreApplication::applicationFilePath() : programPath();
}

qint64 CompatCheck::processId() const
{
    return mProcess && mProcess->state() == QProcess::Running ? mProcess->processId() : 0;
}

bool CompatCheck::ensureProcess()
{
    if (mProcess && mProcess->state() == QProcess::Running) {
        return true;
    }
    stopProcess();
    mProcess = new QProcess(this);
    // Its output is the description's as much as the process's: never
    // handed to the terminal as it is.
    mProcess->setProcessChannelMode(QProcess::SeparateChannels);
    ProcessSandbox::prepare(*mProcess);
    mErrorLine.clear();
    connect(mProcess, &QProcess::readyReadStandardError, this, [this]() { relayErrors(false); });
    mProcess->start(program(), {QString::fromLatin1(CompatCheckWorker::kOption)});
    const QDeadlineTimer startDeadline(kStartLimitMs);
    const bool started = mProcess->waitForStarted(kStartLimitMs);
    // Its threads are counted from its start, off this thread, which waits
    // for its lines. Not reaped before it is stopped here: the number names
    // it.
    const int pidFd = started ? int(::syscall(SYS_pidfd_open, pid_t(mProcess->processId()), 0)) : -1;
    if (started && pidFd < 0) {
        qWarning().noquote() << "The package check process cannot be watched:" << strerror(errno);
        stopProcess();
        return false;
    }
    if (started) {
        mWatch = std::make_unique<ProcessWatch>(mProcess->processId(), pidFd, nullptr,
                                                std::make_unique<ResidentCheck>(mProcess->processId()));
    }
    const std::optional<QByteArray> ready = started ? readLine(mProcess, startDeadline) : std::nullopt;
    if (!ready || ready->trimmed() != CompatCheckWorker::kReady) {
        qWarning().noquote() << "The package check process did not start:" << mProcess->errorString();
        stopProcess();
        return false;
    }
    return true;
}

void CompatCheck::setClock(const std::function<qint64()> &now)
{
    logClock() = now;
}

bool CompatCheck::threadsBoundByKernel() const
{
    return mProcess && ProcessSandbox::kernelThreadBound(mProcess->processId()) > 0;
}

void CompatCheck::relayErrors(bool all)
{
    // A line without its end is passed on in pieces of this size.
    constexpr qsizetype kMaxLine = 4096;
    if (mProcess) {
        mErrorLine += mProcess->readAllStandardError();
    }
    // Taken from the front once, not line by line: a flood of short lines
    // would otherwise move the rest of the buffer for each.
    qsizetype at = 0;
    for (;;) {
        qsizetype end = mErrorLine.indexOf('\n', at);
        const bool ended = end >= 0;
        if (!ended && mErrorLine.size() - at >= kMaxLine) {
            end = at + kMaxLine;
        } else if (!ended && all && at < mErrorLine.size()) {
            end = mErrorLine.size();
        } else if (!ended) {
            break;
        }
        passOn(mErrorLine.mid(at, end - at));
        at = end + (ended ? 1 : 0);
    }
    mErrorLine.remove(0, at);
    if (all) {
        reportLeftOut();
    }
}

void CompatCheck::passOn(const QByteArray &line)
{
    const qint64 now = nowMs();
    if (mWindowStartMs < 0 || now - mWindowStartMs >= 1000) {
        reportLeftOut();
        mWindowStartMs = now;
        mLinesInWindow = 0;
        mBytesInWindow = 0;
    }
    const QString shown = TerminalText::printableMessage(QString::fromUtf8(line));
    mBytesInWindow += shown.toUtf8().size();
    if (++mLinesInWindow > kMaxLinesPerSecond || mBytesInWindow > kMaxBytesPerSecond) {
        mLinesLeftOut++;
        return;
    }
    qWarning().noquote() << shown;
}

void CompatCheck::reportLeftOut()
{
    if (mLinesLeftOut > 0) {
        qWarning().noquote() << QStringLiteral(
                                    "Package check: %1 more lines of its output within a second were left out")
                                    .arg(std::exchange(mLinesLeftOut, 0));
    }
}

void CompatCheck::stopProcess()
{
    if (!mProcess) {
        return;
    }
    // A check that overran or misbehaved gets no chance to finish.
    if (mProcess->state() != QProcess::NotRunning) {
        mProcess->kill();
        mProcess->waitForFinished(5000);
    }
    relayErrors(true);
    mWatch.reset();
    delete mProcess;
    mProcess = nullptr;
}

bool CompatCheck::check(const QString &descQml, const QString &pkgName, const FW_RX_PARAMS &rxp, bool *runOk)
{
    mLastReason.clear();
    if (descQml.isEmpty()) {
        return true;
    }
    auto notAnswered = [&]() {
        if (runOk) {
            *runOk = false;
        }
    };
    auto refused = [&](const QString &reason) {
        mLastReason = reason;
        qWarning().noquote() << QStringLiteral("Package %1 counts as not compatible: %2.").arg(pkgName, reason);
        notAnswered();
        return false;
    };
    const QString refusedImport = CompatCheckWorker::refusedImport(descQml);
    if (!refusedImport.isEmpty()) {
        return refused(QStringLiteral("its check imports %1, which a check may not use").arg(refusedImport));
    }
    if (!ensureProcess()) {
        // Nothing of the description ran: the program cannot tell.
        qWarning().noquote() << "Failed to run isCompatible from package" << pkgName;
        notAnswered();
        return true;
    }

    CompatCheckWorker::Request request;
    request.qml = descQml;
    request.pkgName = pkgName;
    request.rxp = rxp;
    request.limitMs = mLimitMs;
    mProcess->write(CompatCheckWorker::encodeRequest(request) + '\n');
    const std::optional<QByteArray> line = readLine(mProcess, QDeadlineTimer(mLimitMs + kAnswerGraceMs));
    const std::optional<CompatCheckWorker::Answer> answer
        = line ? CompatCheckWorker::decodeAnswer(*line) : std::nullopt;
    if (!answer) {
        // Overran, crashed, hit its memory limit or answered nonsense: the
        // process is not asked again.
        const bool ended = mProcess->state() != QProcess::Running;
        const QString verdict = mWatch ? mWatch->verdict() : QString();
        stopProcess();
        if (!verdict.isEmpty()) {
            return refused(verdict);
        }
        return refused(ended ? QStringLiteral("its check ended the check process without an answer")
                             : QStringLiteral("its check gave no answer within %1 ms and was stopped").arg(mLimitMs));
    }
    // What it printed while it answered, and how much of that was left out.
    relayErrors(false);
    reportLeftOut();
    if (answer->cut) {
        stopProcess();
    }
    if (!answer->reason.isEmpty()) {
        return refused(answer->reason);
    }
    if (runOk && answer->runOk) {
        *runOk = *answer->runOk;
    }
    return answer->compatible;
}
