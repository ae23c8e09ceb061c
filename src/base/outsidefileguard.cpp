#include "outsidefileguard.h"

#include "boardcodeengine.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLibraryInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QVariant>
#include <QtCore/private/qabstractfileengine_p.h>
#include <QtCore/private/qfsfileengine_p.h>

#include <sys/stat.h>

#include <utility>

namespace {

// The guard's own work (the paths it resolves, the refusal it logs, a
// message handler writing that line to a log file) never comes back to it.
thread_local bool tBusy = false;

class Busy
{
public:
    Busy() { tBusy = true; }
    ~Busy() { tBusy = false; }
    Busy(const Busy &) = delete;
    Busy &operator=(const Busy &) = delete;
};

QString absoluteClean(const QString &path)
{
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path);
}

bool within(const QString &path, const QString &folder)
{
    return !folder.isEmpty() && (path == folder || path.startsWith(folder + QLatin1Char('/')));
}

// Where a path really leads: through every link, and for a file not made
// yet, through the links of the folder it would go in.
QString realPath(const QString &path)
{
    const QFileInfo info(absoluteClean(path));
    if (info.exists()) {
        return info.canonicalFilePath();
    }
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : folder + QLatin1Char('/') + info.fileName();
}

// A second name of a file elsewhere, made inside the folder, leads out of it
// as a link does.
bool hardLinked(const QString &path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1;
}

bool inOwnFolder(const QString &path, const BoardCodeEngine *engine)
{
    const QString folder = QFileInfo(engine->folder()).canonicalFilePath();
    const QString real = realPath(path);
    return !folder.isEmpty() && within(real, folder) && !hardLinked(real);
}

// Folders the engine itself reads while outside code runs (the modules it
// imports) stay visible.
bool inQtModules(const QString &path)
{
    const QString clean = absoluteClean(path);
    return within(clean, QDir::cleanPath(QLibraryInfo::path(QLibraryInfo::QmlImportsPath)))
        || within(clean, QDir::cleanPath(QLibraryInfo::path(QLibraryInfo::PluginsPath)));
}

bool refuse(const char *what, const QString &path)
{
    const Busy busy;
    qWarning().noquote() << QStringLiteral("%1 %2 refused to code from a board or a package.")
                                .arg(QLatin1String(what), QDir::toNativeSeparators(path));
    return false;
}

// A file outside code named: read as any file, changed in no way.
class RefusingFileEngine : public QFSFileEngine
{
public:
    RefusingFileEngine(const QString &file, const BoardCodeEngine *engine)
        : QFSFileEngine(file)
        , mPath(file)
        , mEngine(engine)
        , mVisibleFolder(inQtModules(file))
    {
    }

    bool open(QIODevice::OpenMode mode, std::optional<QFile::Permissions> permissions) override
    {
        // Checked before the file is touched: a refused save truncates
        // nothing.
        if (mode & (QIODevice::WriteOnly | QIODevice::Append | QIODevice::Truncate)) {
            setError(QFile::OpenError, QStringLiteral("Permission denied"));
            return refuse("Writing", mPath);
        }
        return QFSFileEngine::open(mode, permissions);
    }
    bool remove() override { return refuse("Removing", mPath); }
    bool copy(const QString &newName) override { return refuse("Writing", newName); }
    bool rename(const QString &newName) override { return refuse("Renaming", newName); }
    bool renameOverwrite(const QString &newName) override { return refuse("Renaming", newName); }
    bool link(const QString &newName) override { return refuse("Linking", newName); }
    bool mkdir(const QString &dirName, bool createParents, std::optional<QFile::Permissions> permissions) const override
    {
        // Qt names the folder a path is made in apart from the path it makes.
        if (mEngine && inOwnFolder(dirName, mEngine)) {
            return QFSFileEngine::mkdir(dirName, createParents, permissions);
        }
        return refuse("Making the folder", dirName);
    }
    bool rmdir(const QString &dirName, bool) const override { return refuse("Removing the folder", dirName); }
    bool setSize(qint64) override { return refuse("Truncating", mPath); }
    bool setPermissions(uint) override { return refuse("Changing", mPath); }
    bool setFileTime(const QDateTime &, FileTime) override { return refuse("Changing", mPath); }

    // A folder outside code may not list does not exist for it: a folder
    // model given one shows nothing and starts no listing.
    FileFlags fileFlags(FileFlags type) const override
    {
        const FileFlags flags = QFSFileEngine::fileFlags(type | DirectoryType | ExistsFlag);
        if (!mVisibleFolder && (flags & DirectoryType)) {
            if (!std::exchange(mToldHidden, true)) {
                refuse("Listing", mPath);
            }
            return FileFlags();
        }
        return flags & type;
    }
    QStringList entryList(QDir::Filters filters, const QStringList &names) const override
    {
        if (!mVisibleFolder) {
            refuse("Listing", mPath);
            return {};
        }
        return QFSFileEngine::entryList(filters, names);
    }
    Iterator *beginEntryList(QDir::Filters filters, const QStringList &names) override
    {
        if (!mVisibleFolder) {
            refuse("Listing", mPath);
            return nullptr;
        }
        return QFSFileEngine::beginEntryList(filters, names);
    }

private:
    QString mPath;
    const BoardCodeEngine *mEngine = nullptr;
    bool mVisibleFolder;
    mutable bool mToldHidden = false;
};

class Handler : public QAbstractFileEngineHandler
{
public:
    QAbstractFileEngine *create(const QString &fileName) const override
    {
        if (tBusy || fileName.isEmpty() || fileName.startsWith(QLatin1Char(':'))
            || fileName.startsWith(QLatin1String("qrc:")) || fileName.startsWith(QLatin1String("assets:"))) {
            return nullptr;
        }
        const Busy busy;
        const BoardCodeEngine *engine = BoardCodeEngine::running();
        if (!engine || inOwnFolder(fileName, engine)) {
            return nullptr;
        }
        return new RefusingFileEngine(fileName, engine);
    }
};

} // namespace

void OutsideFileGuard::install()
{
    // Made after Qt's list of handlers, so it leaves that list before the
    // list goes at exit: files opened by exit handlers later must not find
    // a list that is gone.
    static Handler handler;
    Q_UNUSED(handler);
}

QString OutsideFileGuard::ownFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/boardcode");
}

QString OutsideFileGuard::boardFolder(const QString &uuid)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{1,64}$"));
    return ownFolder() + QLatin1Char('/') + (hex.match(uuid).hasMatch() ? uuid : QStringLiteral("unknown"));
}
