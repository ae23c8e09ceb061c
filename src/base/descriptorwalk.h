#pragma once

#include <QtCore/QString>

#include <functional>

#include <sys/stat.h>

// A walk over a folder and everything below it by directory descriptors, so
// that no path grows with the tree, following no link, within a number of
// entries and a depth. What the walk may do to an entry (count it, remove
// it) is the caller's; the walk says whether it saw the folder whole, and
// if not, why.
class DescriptorWalk
{
public:
    struct Bounds
    {
        int maxEntries = 100000;
        int maxDepth = 64;
    };
    // Called for every entry below the folder, folders among them (before
    // what they hold), with the descriptor of the folder it is in.
    using Visit = std::function<void(int dirFd, const char *name, const struct stat &st)>;

    enum class Seen {
        Whole,
        // Past the bounds' entries or depth.
        TooManyEntries,
        TooDeep,
        // A folder that could not be opened or read.
        Unseen,
    };

    // A folder that is not there is seen whole, holding nothing. `top`, when
    // given, is the folder's own status (zeroed when it is not there).
    static Seen walk(const QString &folder, const Bounds &bounds, const Visit &visit, struct stat *top = nullptr);
};
