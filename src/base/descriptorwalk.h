#pragma once

#include <QtCore/QString>

#include <functional>

#include <sys/stat.h>

// A walk over a folder and everything below it by directory descriptors, so
// that no path grows with the tree, following no link, within a number of
// entries and a depth. What the walk may do to an entry (count it, remove
// it) is the caller's; the walk says whether it saw the folder whole.
class DescriptorWalk
{
public:
    struct Bounds
    {
        int maxEntries = 100000;
        int maxDepth = 64;
    };
    // Called for every entry but folders, with the descriptor of the folder
    // it is in.
    using Visit = std::function<void(int dirFd, const char *name, const struct stat &st)>;

    // False when the walk stopped at a bound or at a folder it could not
    // open; a folder that is not there is seen whole, holding nothing.
    static bool walk(const QString &folder, const Bounds &bounds, const Visit &visit);
};
