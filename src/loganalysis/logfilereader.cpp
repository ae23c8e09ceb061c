#include "logfilereader.h"

#include "loganalysisdata.h"
#include "sizetext.h"

#include <QtCore/QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Enough of a file's start to tell a realtime log by its first header field.
constexpr qint64 kLogFileHeaderPeek = 4096;

LogFileReader::Limits &logFileLimits()
{
    static LogFileReader::Limits limits;
    return limits;
}

} // namespace

LogFileReader::Limits LogFileReader::limits()
{
    return logFileLimits();
}

void LogFileReader::setLimits(const Limits &limits)
{
    logFileLimits() = limits;
}

LogFileReader::LogFileReader(const QString &path)
    : mPath(path)
{
}

QString LogFileReader::mib(qint64 bytes)
{
    return SizeText::mib(bytes);
}

LogHoldLimit LogFileReader::holdLimit(qint64 bytes, const ViewCost &cost)
{
    const Limits l = limits();
    LogHoldLimit hold;
    const double allowed = double(std::max<qint64>(0, bytes)) * l.heldPerByte + double(l.heldAllowance);
    hold.maxBytes = allowed < 9e18 ? qint64(std::floor(allowed)) : std::numeric_limits<qint64>::max();
    hold.perRow = cost.perRow;
    hold.perPoint = cost.perPoint;
    return hold;
}

QString LogFileReader::overLimitText(const QString &name, qint64 bytes)
{
    return tr("Could not open %1: its rows would take more than %2 of memory, the most a log of %3 may take "
              "here; its lines are too short for the values each row holds")
        .arg(name, mib(holdLimit(bytes, {}).maxBytes), mib(bytes));
}

bool LogFileReader::fail(Failure failure, const QString &error)
{
    mFailure = failure;
    mError = error;
    return false;
}

bool LogFileReader::open()
{
    mFailure = Failure::None;
    mError.clear();
    mFile.close();
#ifdef Q_OS_ANDROID
    // A document provider's file is no name of this file system: only the
    // platform's file layer opens it, and it is no device or FIFO.
    if (mPath.startsWith(QLatin1String("content:"))) {
        mFile.setFileName(mPath);
        if (!mFile.open(QIODevice::ReadOnly)) {
            return fail(Failure::CannotOpen, tr("Could not open %1: %2").arg(mPath, mFile.errorString()));
        }
        return checkKindAndSize();
    }
#endif
    const QFileInfo info(mPath);
    if (!info.exists()) {
        return fail(Failure::CannotOpen, tr("Could not open %1: no such file").arg(mPath));
    }
    // Links are followed: a ".csv" link to a device is that device. A FIFO
    // would wait for a writer, a device never end.
    if (!info.isFile()) {
        return fail(Failure::NotRegular, tr("Could not open %1: not a regular file").arg(mPath));
    }
#ifdef Q_OS_UNIX
    // The name may be swapped for a FIFO between the look and the open: it is
    // opened without waiting, and what was opened is looked at again.
    const int fd = ::open(QFile::encodeName(mPath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return fail(Failure::CannotOpen, tr("Could not open %1: %2").arg(mPath, qt_error_string(errno)));
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(Failure::NotRegular, tr("Could not open %1: not a regular file").arg(mPath));
    }
    if (!mFile.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(Failure::CannotOpen, tr("Could not open %1: %2").arg(mPath, mFile.errorString()));
    }
#else
    mFile.setFileName(mPath);
    if (!mFile.open(QIODevice::ReadOnly)) {
        return fail(Failure::CannotOpen, tr("Could not open %1: %2").arg(mPath, mFile.errorString()));
    }
#endif
    return checkKindAndSize();
}

bool LogFileReader::checkKindAndSize()
{
    mSize = mFile.size();
    // A header that has not told its kind by the longest line a log may have
    // is no realtime one.
    mKind = LogAnalysisData::isRealtimeLogStart(mFile.peek(kLogFileHeaderPeek));
    if (mKind < 0) {
        mKind = LogAnalysisData::isRealtimeLogStart(mFile.peek(LogAnalysisData::kMaxLineBytes));
    }
    const Limits l = limits();
    const qint64 cap = mKind == 1 ? l.realtimeMaxBytes : l.csvMaxBytes;
    if (mSize > cap) {
        mFile.close();
        const SizeText::Pair sizes = SizeText::againstLimit(mSize, cap);
        return fail(Failure::TooLarge,
                    tr("Could not open %1: it is %2, larger than the %3 a log opened here may be. Split it "
                       "into shorter logs (for example at its line breaks with split -l) and open them one at a "
                       "time.")
                        .arg(mPath, sizes.size, sizes.limit));
    }
    return true;
}

int LogFileReader::readCsv(LogAnalysisData &log, const ViewCost &cost)
{
    const int code = log.loadCsv(&mFile, holdLimit(mSize, cost));
    if (code == LogAnalysisData::kOverLimit) {
        fail(Failure::OverLimit, overLimitText(mPath, mSize));
        return -1;
    }
    if (code == 1) {
        // A realtime log after all, told by a header longer than the peek.
        mKind = 1;
        if (!mFile.seek(0)) {
            fail(Failure::CannotRead, tr("Could not read %1: %2").arg(mPath, mFile.errorString()));
            return -1;
        }
    }
    return code;
}

int LogFileReader::readRealtime(LogAnalysisData &log, const ViewCost &cost)
{
    const bool ok = log.loadRtLog(&mFile, holdLimit(mSize, cost));
    if (log.overLimit) {
        fail(Failure::OverLimit, overLimitText(mPath, mSize));
        return -1;
    }
    if (!ok) {
        fail(Failure::CannotRead, tr("Could not read %1: %2").arg(mPath, mFile.errorString()));
        return -1;
    }
    return 0;
}

int LogFileReader::read(LogAnalysisData &log, const ViewCost &cost)
{
    if (!isRealtime()) {
        const int code = readCsv(log, cost);
        if (code != 1) {
            return code;
        }
    }
    return readRealtime(log, cost);
}
