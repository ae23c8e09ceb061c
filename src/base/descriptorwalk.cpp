#include "descriptorwalk.h"

#include <QtCore/QFile>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool walkFrom(int dirFd, int depth, const DescriptorWalk::Bounds &bounds, int &entries,
              const DescriptorWalk::Visit &visit)
{
    DIR *d = ::fdopendir(dirFd);
    if (!d) {
        ::close(dirFd);
        return false;
    }
    bool whole = true;
    while (whole) {
        errno = 0;
        const dirent *e = ::readdir(d);
        if (!e) {
            whole = errno == 0;
            break;
        }
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) {
            continue;
        }
        if (++entries > bounds.maxEntries) {
            whole = false;
            break;
        }
        struct stat st
        {
        };
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // Gone since it was listed.
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            visit(::dirfd(d), e->d_name, st);
            continue;
        }
        if (depth + 1 > bounds.maxDepth) {
            whole = false;
            break;
        }
        const int sub = ::openat(::dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) {
            whole = errno == ENOENT;
            continue;
        }
        whole = walkFrom(sub, depth + 1, bounds, entries, visit);
    }
    ::closedir(d);
    return whole;
}

} // namespace

bool DescriptorWalk::walk(const QString &folder, const Bounds &bounds, const Visit &visit)
{
    const int top = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (top < 0) {
        return errno == ENOENT;
    }
    int entries = 0;
    return walkFrom(top, 0, bounds, entries, visit);
}
