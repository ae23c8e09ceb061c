#pragma once

#include <QtCore/QString>
#include <QtCore/QtGlobal>

// What a board's code keeps on disk: the files in its folder and below, and
// the files its process holds open that have no name left (unlinked, or
// made without one), each at its length or its blocks, whichever is more.
// The walk goes by directory descriptors, so no path grows with the tree,
// follows no link, and gives up past a number of entries or a depth: a
// folder it cannot count whole counts as over any bound.
class FolderMeasure
{
public:
    struct Result
    {
        qint64 bytes = 0;
        // Too many entries, too deep, or a directory that could not be
        // opened: the folder could not be counted whole.
        bool uncounted = false;
        bool over(qint64 bound) const { return uncounted || bytes > bound; }
    };

    static constexpr int kMaxEntries = 100000;
    // Far past what a store of the code's own makes, and few enough
    // descriptors held at once for the walk.
    static constexpr int kMaxDepth = 64;

    // `pid` 0 leaves open files out.
    static Result measure(const QString &folder, qint64 pid, int maxEntries = kMaxEntries, int maxDepth = kMaxDepth);
};
