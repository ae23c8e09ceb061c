#pragma once

#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <functional>

// What a board's code keeps on disk, as the kernel holds it: the files and
// folders in its folder and below (a folder's own blocks too, which stay
// after its entries go), the files its process holds open that have no name
// left (unlinked, or made without one), and those it keeps only by a
// mapping, each file once however many names it has, at its length or its
// blocks, whichever is more. The walk goes by directory descriptors, so no
// path grows with the tree, follows no link, and gives up past a number of
// entries or a depth: a folder it cannot count whole, or a file it cannot
// see into, counts as over any bound.
class FolderMeasure
{
public:
    // Why a folder counts as over, when it does.
    enum class Cause {
        Bytes,
        TooManyEntries,
        TooDeep,
    };

    struct Result
    {
        qint64 bytes = 0;
        // Too many entries, too deep, or a directory, a process's files or
        // a file it maps that could not be read: the folder could not be
        // counted whole.
        bool uncounted = false;
        // What stopped the count, while uncounted; a folder or file it could
        // not see into is over by its bytes.
        Cause uncountedBy = Cause::Bytes;
        bool over(qint64 bound) const { return uncounted || bytes > bound; }
        Cause cause() const { return uncounted ? uncountedBy : Cause::Bytes; }
    };

    static constexpr int kMaxEntries = 100000;
    // Far past what a store of the code's own makes, and few enough
    // descriptors held at once for the walk.
    static constexpr int kMaxDepth = 64;

    // `pid` 0 leaves open and mapped files out. `eachFolder` is handed
    // every folder below as the walk meets it (the descriptor of the folder
    // it is in, and its name).
    using EachFolder = std::function<void(int dirFd, const char *name)>;
    static Result measure(const QString &folder, qint64 pid, int maxEntries = kMaxEntries, int maxDepth = kMaxDepth,
                          const EachFolder &eachFolder = {});
};
