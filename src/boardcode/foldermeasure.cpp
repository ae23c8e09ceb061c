#include "foldermeasure.h"

#include <QtCore/QFile>
#include <QtCore/QList>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

qint64 heldBytes(const struct stat &st)
{
    return qMax<qint64>(st.st_size, qint64(st.st_blocks) * 512);
}

// Every entry below an open directory; false when the walk had to stop.
bool walk(int dirFd, int depth, int maxDepth, int maxEntries, int &entries, qint64 &total)
{
    DIR *d = ::fdopendir(dirFd);
    if (!d) {
        ::close(dirFd);
        return false;
    }
    bool whole = true;
    while (whole) {
        errno = 0;
        dirent *e = ::readdir(d);
        if (!e) {
            whole = errno == 0;
            break;
        }
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) {
            continue;
        }
        if (++entries > maxEntries) {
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
            total += heldBytes(st);
            continue;
        }
        if (depth + 1 > maxDepth) {
            whole = false;
            break;
        }
        const int sub = ::openat(::dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) {
            whole = errno == ENOENT;
            continue;
        }
        whole = walk(sub, depth + 1, maxDepth, maxEntries, entries, total);
    }
    ::closedir(d);
    return whole;
}

} // namespace

FolderMeasure::Result FolderMeasure::measure(const QString &folder, qint64 pid, int maxEntries, int maxDepth)
{
    Result result;
    const int top = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (top < 0) {
        // No folder yet holds nothing.
        result.uncounted = errno != ENOENT;
    } else {
        int entries = 0;
        result.uncounted = !walk(top, 0, maxDepth, maxEntries, entries, result.bytes);
    }
    if (pid <= 0) {
        return result;
    }
    // A file the process still holds takes its room on disk after its last
    // name is gone, and one made without a name never had one.
    const QByteArray fds = "/proc/" + QByteArray::number(pid) + "/fd";
    const int fdDir = ::open(fds.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDir < 0) {
        return result;
    }
    DIR *d = ::fdopendir(fdDir);
    if (!d) {
        ::close(fdDir);
        return result;
    }
    while (dirent *e = ::readdir(d)) {
        if (e->d_name[0] == '.') {
            continue;
        }
        struct stat st
        {
        };
        if (::fstatat(::dirfd(d), e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 0) {
            result.bytes += heldBytes(st);
        }
    }
    ::closedir(d);
    return result;
}
