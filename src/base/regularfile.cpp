#include "regularfile.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString notRegular(const QString &path)
{
    return QStringLiteral("%1 is not a regular file").arg(path);
}

QString tooLarge(const QString &path, qint64 maxBytes)
{
    return QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(maxBytes);
}

} // namespace

QString RegularFile::refusal(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        return QStringLiteral("%1 does not exist").arg(path);
    }
    // QFileInfo follows links: a link to a device reads as that device.
    return info.isFile() ? QString() : notRegular(path);
}

bool RegularFile::read(const QString &path, qint64 maxBytes, QByteArray *data, QString *error, bool *tooBig)
{
    data->clear();
    if (tooBig) {
        *tooBig = false;
    }
    auto fail = [error](const QString &reason) {
        if (error) {
            *error = reason;
        }
        return false;
    };
    auto failTooLarge = [&]() {
        if (tooBig) {
            *tooBig = true;
        }
        return fail(tooLarge(path, maxBytes));
    };
    // The program's own resources are no file anybody else can name.
    if (path.startsWith(QLatin1Char(':'))) {
        QFile resource(path);
        if (!resource.open(QIODevice::ReadOnly)) {
            return fail(QStringLiteral("Could not open %1").arg(path));
        }
        if (resource.size() > maxBytes) {
            return failTooLarge();
        }
        // At its known size: readAll grows its buffer in steps, past twice
        // the size of a definition file, beside the inflated copy the
        // resource holds while open.
        *data = resource.read(resource.size());
        return true;
    }
#ifdef Q_OS_UNIX
    // Without O_NONBLOCK opening a FIFO with no writer would wait for ever;
    // the type is then checked on what was opened, not on the name again.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return fail(QStringLiteral("Could not open %1").arg(path));
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(notRegular(path));
    }
    if (st.st_size > maxBytes) {
        ::close(fd);
        return failTooLarge();
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(QStringLiteral("Could not open %1").arg(path));
    }
#else
    if (const QString reason = refusal(path); !reason.isEmpty()) {
        return fail(reason);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return fail(QStringLiteral("Could not open %1").arg(path));
    }
#endif
    // A file that grows while it is read is still held to the cap.
    QByteArray bytes;
    char chunk[65536];
    for (;;) {
        const qint64 got = file.read(chunk, sizeof chunk);
        if (got < 0) {
            return fail(QStringLiteral("Could not read %1").arg(path));
        }
        if (got == 0) {
            break;
        }
        if (bytes.size() + got > maxBytes) {
            return failTooLarge();
        }
        bytes.append(chunk, got);
    }
    *data = std::move(bytes);
    return true;
}
