/*
 * Creates and checks files and folders that their owner alone may use. A write goes to a temporary
 * file beside the target, is flushed to disk and only then renamed over the target. The functions
 * share no state and report failure through their result.
 */
#include "ownerfiles.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool ensureOwnerOnlyDir(const QString &dir)
{
    if (QFileInfo(dir).isDir()) {
        return true;
    }
    const QString parent = QFileInfo(dir).absolutePath();
    if (!QDir().mkpath(parent)) {
        return false;
    }
    // The mode leaves group and others no access, and a umask can only take bits away. The second
    // look at the folder accepts one that someone else made after the first check.
    return ::mkdir(QFile::encodeName(dir).constData(), S_IRWXU) == 0 || QFileInfo(dir).isDir();
}

bool writeOwnerOnlyFile(const QString &path, const QByteArray &bytes, QString *error)
{
    auto fail = [error](const QString &text) {
        if (error) {
            *error = text;
        }
        return false;
    };
    // mkstemp creates the file with owner read and write only, whatever the
    // umask, so the secret is never readable by others, not even briefly.
    QByteArray tmpl = QFile::encodeName(path + QStringLiteral(".XXXXXX"));
    // mkstemp replaces the Xs in tmpl with the name it chose, so tmpl names the real file from
    // here on.
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    }
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        ::close(fd);
        ::unlink(tmpl.constData());
        return fail(QStringLiteral("the new file is not owner-only"));
    }
    // A write may take only part: if 60 of 100 bytes go out, the next call starts at offset 60 and
    // asks for 40.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // The text is taken first, as close and unlink may change errno.
            const QString text = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            ::unlink(tmpl.constData());
            return fail(text);
        }
        done += n;
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const QString text = QString::fromLocal8Bit(std::strerror(errno));
        ::unlink(tmpl.constData());
        return fail(text);
    }
    if (::rename(tmpl.constData(), QFile::encodeName(path).constData()) != 0) {
        const QString text = QString::fromLocal8Bit(std::strerror(errno));
        ::unlink(tmpl.constData());
        return fail(text);
    }
    return true;
}

bool isOwnerOnlyFile(const QString &path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return false;
    }
    // Mode 0600 passes; 0640 fails on the group's read bit.
    return (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

void wipeBytes(QByteArray &bytes)
{
    if (!bytes.isEmpty()) {
        // detach first, so the zeros land in this array's own buffer
        bytes.detach();
        // Volatile keeps the compiler from dropping writes that nothing reads afterwards.
        volatile char *p = bytes.data();
        for (qsizetype i = 0; i < bytes.size(); i++) {
            p[i] = 0;
        }
    }
    bytes.clear();
}
