#include "foldermeasure.h"

#include "descriptorwalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

qint64 heldBytes(const struct stat &st)
{
    return qMax<qint64>(st.st_size, qint64(st.st_blocks) * 512);
}

} // namespace

FolderMeasure::Result FolderMeasure::measure(const QString &folder, qint64 pid, int maxEntries, int maxDepth)
{
    Result result;
    result.uncounted
        = !DescriptorWalk::walk(folder, {maxEntries, maxDepth},
                                [&result](int, const char *, const struct stat &st) { result.bytes += heldBytes(st); });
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
