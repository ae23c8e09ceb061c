#pragma once

#include "foldermeasure.h"
#include "processwatch.h"

#include <QtCore/QString>

// What a board's code keeps in its folder, counted from the watch's own
// thread whenever it may have changed: the kernel told of a change in the
// folder (inotify), or counts the process wrote into files. Between walks
// the room left is spent by what the kernel counts the process wrote: when
// that could have spent half of it the folder is walked at once, and when
// it could have spent all of it the process is halted while it is walked,
// so that code writing at a disk's full speed is stopped near the bound. A
// folder that tells nothing is still walked now and then, for a shape that
// neither count sees.
class FolderWatch : public ProcessWatch::Check
{
public:
    FolderWatch(const QString &folder, qint64 pid, qint64 bound);
    ~FolderWatch() override;

    int wakeDescriptor() const override;
    QString check(qint64 nowMs, bool woken, int &nextMs, const std::function<void(int)> &signal) override;

    // The sentence for a folder over its bound by this cause.
    static QString sentence(FolderMeasure::Cause cause, qint64 bound);

    // How often the write counts are read while the folder changes, and
    // while the kernel tells of no change.
    static constexpr int kCountMs = 5;
    static constexpr int kStillCountMs = 100;
    // A still folder is walked again after this long.
    static constexpr int kStillWalkMs = 2000;
    // A folder that changes is walked at most as often as a walk takes
    // this share of the time, and never sooner than this.
    static constexpr int kWalkShare = 10;
    static constexpr int kMinWalkGapMs = 2;

private:
    QString walk(qint64 nowMs, bool halt, const std::function<void(int)> &signal);
    void drainNotices();
    void watchFolder(const QByteArray &path);
    // What the process wrote into files' pages (where the kernel counts it)
    // and through its write calls; false without a count.
    bool readWritten(qint64 &pages, qint64 &calls);

    QString mFolder;
    qint64 mPid;
    qint64 mBound;
    int mNotify = -1;
    int mIoFd = -1;
    // Every folder has a watch: without, any turn may have changed it.
    bool mWatchedWhole = true;
    bool mChanged = true;
    qint64 mBytes = 0;
    qint64 mPagesAtWalk = -1;
    qint64 mCallsAtWalk = -1;
    qint64 mWalkAt = -1;
    qint64 mWalkEndAt = -1;
    qint64 mWalkMs = 0;
};
