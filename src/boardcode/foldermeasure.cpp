#include "foldermeasure.h"

#include "descriptorwalk.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

qint64 measuredBytes(const struct stat &st)
{
    return qMax<qint64>(st.st_size, qint64(st.st_blocks) * 512);
}

// Each file once, by the kernel's own name for it: a file with three names
// holds its blocks once.
class Counted
{
public:
    explicit Counted(FolderMeasure::Result &result)
        : mResult(result)
    {
    }

    void add(const struct stat &st)
    {
        if (!mSeen.contains({quint64(st.st_dev), quint64(st.st_ino)})) {
            mSeen.insert({quint64(st.st_dev), quint64(st.st_ino)});
            mInodes.insert(quint64(st.st_ino));
            mResult.bytes += measuredBytes(st);
        }
    }

    // A mapping's line names its file's device as the file system's, which
    // is not always the one a stat gives (a Btrfs subvolume's): only the
    // number is compared.
    bool hasInode(quint64 ino) const { return mInodes.contains(ino); }

private:
    FolderMeasure::Result &mResult;
    QSet<QPair<quint64, quint64>> mSeen;
    QSet<quint64> mInodes;
};

void countAsUnseen(FolderMeasure::Result &result)
{
    if (!result.uncounted) {
        result.uncounted = true;
        result.uncountedBy = FolderMeasure::Cause::Bytes;
    }
}

// A task of it that will not run its code again: a zombie, or one the
// kernel is taking down (its PF_EXITING flag).
bool taskEnding(const QString &statPath)
{
    QFile stat(statPath);
    if (!stat.open(QIODevice::ReadOnly)) {
        // Gone since it was listed.
        return true;
    }
    // pid (name) state ppid pgrp session tty tpgid flags ...; the name may
    // hold anything, so the fields are counted from its closing bracket.
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    const QList<QByteArray> fields = line.mid(close + 1).simplified().split(' ');
    if (close < 0 || fields.size() < 7) {
        return false;
    }
    constexpr quint64 kExiting = 0x4;
    const char state = fields.at(0).isEmpty() ? '?' : fields.at(0).at(0);
    return state == 'Z' || state == 'X' || (fields.at(6).toULongLong() & kExiting) != 0;
}

// A process gone, or on its way out in every one of its threads: the kernel
// lets go of its descriptors and mappings as it exits, and stops letting
// them be looked at, so what cannot be read of it then is not held against
// the count. One thread that still runs (its first thread may have ended on
// its own) keeps the count strict.
bool processEnding(qint64 pid)
{
    const QString base = QStringLiteral("/proc/%1").arg(pid);
    QDir tasks(base + QStringLiteral("/task"));
    if (!tasks.exists()) {
        return !QFile::exists(base);
    }
    const QStringList ids = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &id : ids) {
        if (!taskEnding(tasks.filePath(id + QStringLiteral("/stat")))) {
            return false;
        }
    }
    return true;
}

// The files the process holds open that have no name left. False when its
// list could not be read while it runs.
bool countOpenFiles(qint64 pid, Counted &counted)
{
    const QByteArray fds = "/proc/" + QByteArray::number(pid) + "/fd";
    const int fdDir = ::open(fds.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDir < 0) {
        // A process that is gone holds nothing.
        return errno == ENOENT || errno == ESRCH || processEnding(pid);
    }
    DIR *d = ::fdopendir(fdDir);
    if (!d) {
        ::close(fdDir);
        return false;
    }
    bool whole = true;
    for (;;) {
        errno = 0;
        const dirent *e = ::readdir(d);
        if (!e) {
            whole = errno == 0 || errno == ENOENT || errno == ESRCH;
            break;
        }
        if (e->d_name[0] == '.') {
            continue;
        }
        struct stat st
        {
        };
        if (::fstatat(::dirfd(d), e->d_name, &st, 0) == 0) {
            if (S_ISREG(st.st_mode) && st.st_nlink == 0) {
                counted.add(st);
            }
        } else if (errno != ENOENT) {
            // Closed since it was listed is fine; one that is there and
            // cannot be looked at is not.
            whole = false;
        }
    }
    ::closedir(d);
    return whole || processEnding(pid);
}

// The files the process keeps only by a mapping: a file mapped, closed and
// unlinked keeps its blocks with no name and no descriptor. Its mappings
// list it as deleted under the name it had, which lay in the folder (the
// walls let it make names nowhere else); its size is read through the
// mapping's own entry where the kernel lets this process follow it, and a
// file it cannot size counts as over.
bool countMappedFiles(qint64 pid, const QByteArray &folder, Counted &counted)
{
    const QByteArray base = "/proc/" + QByteArray::number(pid);
    QFile maps(QString::fromLatin1(base + "/maps"));
    if (!maps.open(QIODevice::ReadOnly)) {
        return processEnding(pid);
    }
    const QByteArray deleted = " (deleted)";
    const QByteArray within = folder + '/';
    bool whole = true;
    QSet<quint64> asked;
    // Its size reads as 0: read to its end.
    const QByteArray all = maps.readAll();
    for (const QByteArray &line : all.split('\n')) {
        if (!line.endsWith(deleted)) {
            continue;
        }
        // range perms offset device inode path
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6) {
            continue;
        }
        const qsizetype pathAt = line.indexOf('/');
        if (pathAt < 0 || !line.mid(pathAt).startsWith(within)) {
            continue;
        }
        bool ok = false;
        const quint64 ino = fields.at(4).toULongLong(&ok);
        if (!ok || ino == 0 || counted.hasInode(ino) || asked.contains(ino)) {
            continue;
        }
        asked.insert(ino);
        struct stat st
        {
        };
        if (::stat((base + "/map_files/" + fields.at(0)).constData(), &st) == 0 && quint64(st.st_ino) == ino) {
            counted.add(st);
        } else if (errno != ENOENT) {
            whole = false;
        }
    }
    return whole || processEnding(pid);
}

} // namespace

FolderMeasure::Result FolderMeasure::measure(const QString &folder, qint64 pid, int maxEntries, int maxDepth,
                                             const EachFolder &eachFolder)
{
    Result result;
    Counted counted(result);
    struct stat top
    {
    };
    const DescriptorWalk::Seen seen = DescriptorWalk::walk(
        folder, {maxEntries, maxDepth},
        [&counted, &eachFolder](int dirFd, const char *name, const struct stat &st) {
            counted.add(st);
            if (eachFolder && S_ISDIR(st.st_mode)) {
                eachFolder(dirFd, name);
            }
        },
        &top);
    if (top.st_ino != 0) {
        counted.add(top);
    }
    switch (seen) {
    case DescriptorWalk::Seen::Whole:
        break;
    case DescriptorWalk::Seen::TooManyEntries:
        result.uncounted = true;
        result.uncountedBy = Cause::TooManyEntries;
        break;
    case DescriptorWalk::Seen::TooDeep:
        result.uncounted = true;
        result.uncountedBy = Cause::TooDeep;
        break;
    case DescriptorWalk::Seen::Unseen:
        countAsUnseen(result);
        break;
    }
    if (pid <= 0) {
        return result;
    }
    // A file the process still holds takes its room on disk after its last
    // name is gone, and one made without a name never had one.
    if (!countOpenFiles(pid, counted)) {
        countAsUnseen(result);
    }
    const QString real = QFileInfo(folder).canonicalFilePath();
    if (!real.isEmpty() && !countMappedFiles(pid, QFile::encodeName(real), counted)) {
        countAsUnseen(result);
    }
    return result;
}
