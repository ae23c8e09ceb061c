#include "folderwatch.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QLocale>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Whatever may grow, shrink, appear or go.
constexpr uint32_t kNotices = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_DELETE_SELF
    | IN_MOVED_FROM | IN_MOVED_TO | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;

qint64 fieldOf(const char *text, const char *name)
{
    const char *line = std::strstr(text, name);
    if (!line) {
        return -1;
    }
    const char *value = line + std::strlen(name);
    char *end = nullptr;
    const qint64 n = std::strtoll(value, &end, 10);
    return end == value ? -1 : n;
}

} // namespace

FolderWatch::FolderWatch(const QString &folder, qint64 pid, qint64 bound)
    : mFolder(folder)
    , mPid(pid)
    , mBound(bound)
{
    mNotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    mWatchedWhole = mNotify >= 0;
    watchFolder(QFile::encodeName(folder));
}

FolderWatch::~FolderWatch()
{
    for (int fd : {mNotify, mIoFd}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

int FolderWatch::wakeDescriptor() const
{
    // Once told of a change, the next walk counts it: the notices after it
    // wait in the kernel until then.
    return mChanged ? -1 : mNotify;
}

QString FolderWatch::sentence(FolderMeasure::Cause cause, qint64 bound)
{
    switch (cause) {
    case FolderMeasure::Cause::TooManyEntries:
        return QStringLiteral("it made more than %1 entries in its folder")
            .arg(QLocale(QLocale::English).toString(FolderMeasure::kMaxEntries));
    case FolderMeasure::Cause::TooDeep:
        return QStringLiteral("its folder is more than %1 levels deep").arg(FolderMeasure::kMaxDepth);
    case FolderMeasure::Cause::Bytes:
        break;
    }
    return QStringLiteral("it stored more than %1 MiB").arg(bound / (1024 * 1024));
}

void FolderWatch::watchFolder(const QByteArray &path)
{
    if (mNotify < 0) {
        return;
    }
    if (::inotify_add_watch(mNotify, path.constData(), kNotices) < 0 && errno != ENOENT) {
        // No more watches for this user (its limit), or none here.
        mWatchedWhole = false;
    }
}

void FolderWatch::drainNotices()
{
    if (mNotify < 0) {
        return;
    }
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(mNotify, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        mChanged = true;
    }
}

bool FolderWatch::readWritten(qint64 &pages, qint64 &calls)
{
    if (mIoFd < 0) {
        const QByteArray path = "/proc/" + QByteArray::number(mPid) + "/io";
        mIoFd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (mIoFd < 0) {
            return false;
        }
    }
    char text[1024];
    const ssize_t n = ::pread(mIoFd, text, sizeof text - 1, 0);
    if (n <= 0) {
        return false;
    }
    text[n] = 0;
    // wchar: every byte its write calls took (its channel's among them);
    // write_bytes: what it put into files' pages, mapped ones too, on a
    // file system that writes back to a disk.
    calls = fieldOf(text, "wchar:");
    pages = fieldOf(text, "\nwrite_bytes:");
    return calls >= 0 && pages >= 0;
}

QString FolderWatch::check(qint64 nowMs, bool woken, int &nextMs, const std::function<void(int)> &signal)
{
    if (woken) {
        drainNotices();
    }
    // A folder the kernel tells of wakes the watch with its first change
    // (a write to a file that lost its name among them): until then its
    // counts are read seldom.
    nextMs = mChanged || !mWatchedWhole ? kCountMs : kStillCountMs;
    qint64 pages = -1;
    qint64 calls = -1;
    const bool counted = readWritten(pages, calls);
    const bool first = mWalkAt < 0;
    // What it wrote since the last walk began may all have gone into the
    // folder.
    const qint64 written
        = counted && !first ? qMax<qint64>(0, pages - mPagesAtWalk) + qMax<qint64>(0, calls - mCallsAtWalk) : 0;
    const qint64 room = mBound - mBytes;
    const bool pagesMoved = counted && !first && pages != mPagesAtWalk;
    const qint64 gap = qMax<qint64>(kMinWalkGapMs, mWalkMs * (kWalkShare - 1));
    bool due = first || written * 2 >= room || nowMs - mWalkAt >= kStillWalkMs;
    if (!due && (mChanged || pagesMoved || !mWatchedWhole)) {
        due = nowMs - mWalkEndAt >= gap;
    }
    if (!due) {
        return {};
    }
    // A walk long enough for what it writes meanwhile to spend the room
    // left (a folder of many entries takes a while), or one after it may
    // have spent it already, is made with the process halted, so that what
    // it counts is all there is.
    const double perMs = first || nowMs <= mWalkAt ? 0.0 : double(written) / double(nowMs - mWalkAt);
    const bool halt = written >= room || perMs * double(qMax<qint64>(1, mWalkMs)) * 2 >= double(room - written);
    if (counted) {
        mPagesAtWalk = pages;
        mCallsAtWalk = calls;
    }
    const QString reason = walk(nowMs, halt, signal);
    nextMs = mWatchedWhole ? kStillCountMs : kCountMs;
    return reason;
}

QString FolderWatch::walk(qint64 nowMs, bool halt, const std::function<void(int)> &signal)
{
    // What changed before the walk begins, the walk sees.
    drainNotices();
    mChanged = false;
    if (halt) {
        signal(SIGSTOP);
    }
    QElapsedTimer took;
    took.start();
    const FolderMeasure::Result measured = FolderMeasure::measure(
        mFolder, mPid, FolderMeasure::kMaxEntries, FolderMeasure::kMaxDepth, [this](int dirFd, const char *name) {
            watchFolder("/proc/self/fd/" + QByteArray::number(dirFd) + '/' + name);
        });
    if (measured.over(mBound)) {
        // Left halted: the watch ends it next.
        if (!halt) {
            signal(SIGSTOP);
        }
        return sentence(measured.cause(), mBound);
    }
    if (halt) {
        signal(SIGCONT);
    }
    mBytes = measured.bytes;
    mWalkAt = nowMs;
    mWalkMs = took.elapsed();
    mWalkEndAt = nowMs + mWalkMs;
    return {};
}
