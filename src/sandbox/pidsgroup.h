#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QtGlobal>

#include <memory>

#include <sys/types.h>

// A pids control group of one walled process's own, for where the kernel's
// process limit cannot hold it: the program runs as root, whose tasks that
// limit never counts. The program makes it beneath its own group in a pids
// hierarchy it may write, with the bound on its tasks; the child enters it
// between fork and exec, so the kernel refuses every thread past the bound
// from the first. It goes once the process is gone (what a run of the
// program that ended abruptly left is removed at the next run's first).
class PidsGroup
{
public:
    // Null where none can be made: not root, no pids hierarchy, one the
    // program may not write, a bound the kernel refused.
    static std::unique_ptr<PidsGroup> make(int maxTasks);
    ~PidsGroup();
    PidsGroup(const PidsGroup &) = delete;
    PidsGroup &operator=(const PidsGroup &) = delete;

    // In the child between fork and exec: moves the calling process into
    // the group. Calls the kernel alone; does nothing where the descriptor
    // it was made with is not the group's any more.
    void enter() const;
    // Once the process was reaped: removes the group (nothing while a task
    // is still in it; the destructor tries again).
    void remove();
    // Its folder in the hierarchy.
    QByteArray path() const { return mPath; }

    // The bound on tasks of the pids group the process runs in, in the
    // hierarchy make uses; 0 where there is none, it is unlimited or the
    // process is gone.
    static int boundOf(qint64 pid);

private:
    PidsGroup() = default;
    QByteArray mPath;
    int mProcs = -1;
    dev_t mDevice = 0;
    ino_t mInode = 0;
};
