/*
 * Walks a directory tree depth first, handing entries and their status to a callback. walk() opens
 * the top folder and walkFrom() recurses, opening subfolders relative to their parent's
 * descriptor. One entry count is shared by the whole tree, and a result other than Whole stops all
 * levels.
 */
#include "descriptorwalk.h"

#include <QtCore/QFile>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

using Seen = DescriptorWalk::Seen;

// Takes over dirFd: closedir() closes it, or the explicit close when fdopendir() fails.
Seen walkFrom(int dirFd, int depth, const DescriptorWalk::Bounds &bounds, int &entries,
              const DescriptorWalk::Visit &visit)
{
    DIR *d = ::fdopendir(dirFd);
    if (!d) {
        ::close(dirFd);
        return Seen::Unseen;
    }
    Seen seen = Seen::Whole;
    while (seen == Seen::Whole) {
        // readdir() returns null both at the end and on error; only errno tells them apart.
        errno = 0;
        const dirent *e = ::readdir(d);
        if (!e) {
            seen = errno == 0 ? Seen::Whole : Seen::Unseen;
            break;
        }
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) {
            continue;
        }
        if (++entries > bounds.maxEntries) {
            seen = Seen::TooManyEntries;
            break;
        }
        struct stat st
        {
        };
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                // Gone since it was listed.
                continue;
            }
            seen = Seen::Unseen;
            break;
        }
        if (!S_ISDIR(st.st_mode)) {
            visit(::dirfd(d), e->d_name, st);
            continue;
        }
        // The top folder is depth 0, so maxDepth 1 lets its subfolders be read but not theirs.
        // Each level keeps a descriptor open, which this bounds too.
        if (depth + 1 > bounds.maxDepth) {
            seen = Seen::TooDeep;
            break;
        }
        // O_NOFOLLOW refuses a folder swapped for a link since fstatat().
        const int sub = ::openat(::dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) {
            // An error other than ENOENT sets Unseen, and the loop condition then ends the walk.
            seen = errno == ENOENT ? Seen::Whole : Seen::Unseen;
            continue;
        }
        // What it holds now, not what it held when listed.
        struct stat own
        {
        };
        if (::fstat(sub, &own) == 0) {
            visit(::dirfd(d), e->d_name, own);
        }
        seen = walkFrom(sub, depth + 1, bounds, entries, visit);
    }
    ::closedir(d);
    return seen;
}

} // namespace

DescriptorWalk::Seen DescriptorWalk::walk(const QString &folder, const Bounds &bounds, const Visit &visit,
                                          struct stat *top)
{
    if (top) {
        *top = {};
    }
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT ? Seen::Whole : Seen::Unseen;
    }
    if (top && ::fstat(fd, top) != 0) {
        ::close(fd);
        return Seen::Unseen;
    }
    int entries = 0;
    return walkFrom(fd, 0, bounds, entries, visit);
}
