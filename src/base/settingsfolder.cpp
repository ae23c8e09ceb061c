#include "settingsfolder.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

SettingsFolder::WriteCall gWrite = nullptr;

QString reasonOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

}

void SettingsFolder::setWriteCall(WriteCall call)
{
    gWrite = call;
}

QString SettingsFolder::path()
{
    return QFileInfo(QSettings().fileName()).absolutePath();
}

QString SettingsFolder::writeProblem(const QString &folder)
{
    // One part at a time, so that the part that will not come gives the
    // reason.
    QString at;
    for (const QString &part :
         QDir::cleanPath(QDir(folder).absolutePath()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        at += QLatin1Char('/') + part;
        if (::mkdir(QFile::encodeName(at).constData(), 0777) != 0 && errno != EEXIST) {
            return reasonOf(errno);
        }
    }
    if (!QFileInfo(folder).isDir()) {
        return reasonOf(ENOTDIR);
    }
    // A whole block, so that a disk with no block left says so at once, and
    // synced, so that a file system that takes the bytes first and finds no
    // room for them later says so here.
    QByteArray name = QFile::encodeName(folder + QStringLiteral("/.write-check.XXXXXX"));
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        return reasonOf(errno);
    }
    const QByteArray block(4096, '\0');
    const ssize_t written = (gWrite ? gWrite : ::write)(fd, block.constData(), size_t(block.size()));
    int error = written == block.size() ? 0 : written < 0 ? errno : ENOSPC;
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    ::unlink(name.constData());
    return error == 0 ? QString() : reasonOf(error);
}

QString SettingsFolder::problemText()
{
    const QString folder = path();
    const QString reason = writeProblem(folder);
    return reason.isEmpty() ? QString() : problemText(folder, reason);
}

QString SettingsFolder::problemText(const QString &folder, const QString &reason)
{
    return QCoreApplication::translate("SettingsFolder",
                                       "The settings folder %1 cannot be written: %2. Nothing you change is kept "
                                       "until it can, the introduction included: free some space on its disk (or "
                                       "make it writable) and start the program again.")
        .arg(QDir::toNativeSeparators(folder), reason);
}
