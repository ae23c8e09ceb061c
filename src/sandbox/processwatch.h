#pragma once

#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <functional>
#include <memory>

// Watches a walled process from a thread of its own, so that nothing the
// thread that started it does (a long layout, a modal question, a check
// that waits for an answer) delays a watch: the process's threads, and what
// the owner adds (a count of its folder). A bound passed ends the process
// from the watch's thread at once, by the kernel's handle on it (never by
// its number, which may be another's by then); the owner is told why
// afterwards, on the watch's thread.
//
// Where the kernel bounds the process's threads itself (ProcessSandbox
// gives it a user namespace of its own with a process limit), the count is
// read seldom; where it cannot, often enough that a process starting
// threads as fast as it can is ended before it holds kMaxHeldThreads.
class ProcessWatch
{
public:
    // What the owner checks at each turn of the watch, on its thread.
    class Check
    {
    public:
        virtual ~Check() = default;
        // A descriptor whose readiness wakes the watch (-1: none).
        virtual int wakeDescriptor() const { return -1; }
        // The reason to end the process (empty: none); `woken` says the
        // descriptor is readable; `nextMs` may be lowered to come back
        // sooner. `signal` sends a signal to the process (to halt it while
        // its count is taken).
        virtual QString check(qint64 nowMs, bool woken, int &nextMs, const std::function<void(int)> &signal) = 0;
    };

    // The threads a walled process may hold at once.
    static constexpr int kMaxThreads = 64;
    // Where only this watch counts them: the most it lets one hold.
    static constexpr int kMaxHeldThreads = 256;
    // How often the count is read where the kernel does not hold it.
    static constexpr int kThreadCountMs = 2;
    // And where it does: a bound it enforces needs no hurry.
    static constexpr int kSlowTurnMs = 250;
    // How long after the start the kernel's bound is looked for; the watch
    // then says in the log which of the two holds.
    static constexpr int kBoundSeenWithinMs = 2000;

    // pidFd is the watch's own (it closes it). `stopped` runs on the watch's
    // thread once, after the process was ended, with the reason; never once
    // the watch is deleted.
    ProcessWatch(qint64 pid, int pidFd, std::function<void(const QString &)> stopped,
                 std::unique_ptr<Check> check = nullptr);
    // Does not wait for a count under way: the watch's thread ends after it.
    ~ProcessWatch();
    ProcessWatch(const ProcessWatch &) = delete;
    ProcessWatch &operator=(const ProcessWatch &) = delete;

    // Why the watch ended the process; empty while it did not.
    QString verdict() const;
    // Whether the kernel holds the process to kMaxThreads (known once the
    // process runs what it was started for; false before).
    bool threadsBoundByKernel() const;
    // The most threads the watch saw it hold.
    int mostThreadsSeen() const;

    // The sentence for a process past its thread bound.
    static QString threadsSentence();
    // The resident bytes a process's statm text gives, -1 where it gives
    // none.
    static qint64 residentBytes(const char *statm);

private:
    struct State;
    static void run(const std::shared_ptr<State> &state);
    std::shared_ptr<State> mState;
};
