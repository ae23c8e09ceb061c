#include "pidsgroup.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QList>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char *kPrefix = "fernwick-walled-";

// Where the pids controller is mounted, and how a process's group in it is
// named in /proc/<pid>/cgroup.
struct Hierarchy
{
    QByteArray mount; // empty: none
    QByteArray root;  // the mount's root within the hierarchy
    bool unified = false;
};

QByteArray readSmall(const QByteArray &path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.read(64 * 1024);
}

Hierarchy findHierarchy()
{
    Hierarchy found;
    Hierarchy unified;
    for (const QByteArray &line : readSmall("/proc/self/mountinfo").split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype separator = fields.indexOf("-");
        // Names the kernel had to escape (a space, say) are not ours to guess.
        if (separator < 6 || fields.size() < separator + 4 || line.contains('\\')) {
            continue;
        }
        const QByteArray &type = fields.at(separator + 1);
        if (type == "cgroup" && fields.at(separator + 3).split(',').contains("pids")) {
            found = {fields.at(4), fields.at(3), false};
            break;
        }
        if (type == "cgroup2" && unified.mount.isEmpty()) {
            unified = {fields.at(4), fields.at(3), true};
        }
    }
    return found.mount.isEmpty() ? unified : found;
}

const Hierarchy &hierarchy()
{
    static const Hierarchy mounted = findHierarchy();
    return mounted;
}

// The folder of the process's group in the hierarchy; empty where it has
// none there or it lies outside what is mounted.
QByteArray groupFolder(const Hierarchy &where, const QByteArray &pid)
{
    if (where.mount.isEmpty()) {
        return {};
    }
    for (const QByteArray &line : readSmall("/proc/" + pid + "/cgroup").split('\n')) {
        // "<id>:<controllers>:<path>"; the unified hierarchy's id is 0 and
        // its controllers empty.
        const qsizetype first = line.indexOf(':');
        const qsizetype second = first < 0 ? -1 : line.indexOf(':', first + 1);
        if (second < 0) {
            continue;
        }
        const QByteArray controllers = line.mid(first + 1, second - first - 1);
        const bool ours = where.unified ? line.startsWith("0::") : controllers.split(',').contains("pids");
        if (!ours) {
            continue;
        }
        QByteArray path = line.mid(second + 1);
        if (where.root != "/") {
            if (path != where.root && !path.startsWith(where.root + '/')) {
                return {};
            }
            path = path.mid(where.root.size());
        }
        if (path.contains("/..") || path.contains('\\')) {
            return {};
        }
        return path == "/" || path.isEmpty() ? where.mount : where.mount + path;
    }
    return {};
}

bool writeSmall(const QByteArray &path, const QByteArray &text)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == ssize_t(text.size());
    ::close(fd);
    return written;
}

// The groups an earlier run of the program left when it ended abruptly:
// named by its process number, which no longer runs.
void removeLeftBehind(const QByteArray &parent)
{
    const QStringList names = QDir(QString::fromLocal8Bit(parent))
                                  .entryList({QString::fromLatin1(kPrefix) + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool ok = false;
        const pid_t owner = pid_t(name.mid(int(qstrlen(kPrefix))).section(u'-', 0, 0).toInt(&ok));
        if (ok && owner > 0 && owner != ::getpid() && ::kill(owner, 0) != 0 && errno == ESRCH) {
            ::rmdir((parent + '/' + QFile::encodeName(name)).constData());
        }
    }
}

} // namespace

std::unique_ptr<PidsGroup> PidsGroup::make(int maxTasks)
{
    if (::geteuid() != 0 || maxTasks <= 0) {
        return nullptr;
    }
    const Hierarchy &where = hierarchy();
    const QByteArray parent = groupFolder(where, "self");
    if (parent.isEmpty() || ::access(parent.constData(), W_OK) != 0) {
        return nullptr;
    }
    if (where.unified) {
        // A group of the unified hierarchy bounds tasks only where its
        // parent hands it the controller.
        if (!readSmall(parent + "/cgroup.subtree_control").simplified().split(' ').contains("pids")) {
            return nullptr;
        }
    }
    static std::once_flag swept;
    std::call_once(swept, [&parent] { removeLeftBehind(parent); });
    static std::atomic<unsigned> made{0};
    std::unique_ptr<PidsGroup> group(new PidsGroup);
    group->mPath = parent + '/' + kPrefix + QByteArray::number(::getpid()) + '-' + QByteArray::number(made++);
    if (::mkdir(group->mPath.constData(), 0755) != 0) {
        return nullptr;
    }
    const QByteArray procs = group->mPath + "/cgroup.procs";
    struct stat st
    {
    };
    group->mProcs = ::open(procs.constData(), O_WRONLY | O_CLOEXEC);
    if (!writeSmall(group->mPath + "/pids.max", QByteArray::number(maxTasks)) || group->mProcs < 0
        || ::fstat(group->mProcs, &st) != 0) {
        return nullptr;
    }
    group->mDevice = st.st_dev;
    group->mInode = st.st_ino;
    return group;
}

PidsGroup::~PidsGroup()
{
    if (mProcs >= 0) {
        ::close(mProcs);
    }
    remove();
}

void PidsGroup::enter() const
{
    struct stat st
    {
    };
    if (mProcs >= 0 && ::fstat(mProcs, &st) == 0 && st.st_dev == mDevice && st.st_ino == mInode) {
        // The writer itself.
        [[maybe_unused]] const ssize_t n = ::write(mProcs, "0", 1);
    }
}

void PidsGroup::remove()
{
    if (!mPath.isEmpty() && ::rmdir(mPath.constData()) == 0) {
        mPath.clear();
    }
}

int PidsGroup::boundOf(qint64 pid)
{
    const QByteArray folder = groupFolder(hierarchy(), QByteArray::number(pid));
    if (folder.isEmpty()) {
        return 0;
    }
    bool ok = false;
    const int bound = readSmall(folder + "/pids.max").trimmed().toInt(&ok);
    return ok && bound > 0 ? bound : 0;
}
