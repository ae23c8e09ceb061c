#pragma once

// For the entries that try the watch's own count of a walled process's
// threads on a machine where the kernel would hold them: with
// FW_TEST_NO_PIDS_GROUPS set, a suite run as root hides the pids
// hierarchies from itself and what it starts (a mount namespace of its own,
// an empty read-only folder over /sys/fs/cgroup), so that no group can be
// made, as where the program may not write one. Called first in main, while
// the process runs one thread (a namespace is not unshared from threads
// that share their file-system state).

#include <QtCore/QtGlobal>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace kelbtest {

// Whether the groups are hidden from this process: asked for, root, and the
// kernel allowed it.
inline bool hidePidsGroupsIfAsked()
{
    static const bool hidden = [] {
        if (!qEnvironmentVariableIsSet("FW_TEST_NO_PIDS_GROUPS") || ::geteuid() != 0) {
            return false;
        }
        // Private before anything is mounted: nothing mounted here reaches
        // the machine's own namespace.
        return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
            && ::mount("none", "/sys/fs/cgroup", "tmpfs", MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=4k") == 0;
    }();
    return hidden;
}

} // namespace kelbtest
