#include "atomicfile.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

AtomicFile::AtomicFile(const QString &path)
    : mPath(path)
{
}

AtomicFile::~AtomicFile()
{
    cancel();
}

bool AtomicFile::open()
{
    const QString openError = QCoreApplication::translate("AtomicFile", "Could not open %1 for writing").arg(mPath);
    const QFileInfo info(mPath);
    if (info.exists() && !info.isFile()) {
        return fail(openError, QCoreApplication::translate("AtomicFile", "Not a regular file"));
    }
    mFile.setFileName(mPath);
    if (!mFile.open(QIODevice::WriteOnly)) {
        return fail(openError, mFile.errorString());
    }
    return true;
}

QIODevice *AtomicFile::device()
{
    return &mFile;
}

bool AtomicFile::write(const QByteArray &data)
{
    if (!mFile.isOpen() || mWriteFailed) {
        return false;
    }
    if (mFile.write(data) != data.size()) {
        mWriteFailed = true;
        return false;
    }
    return true;
}

qint64 AtomicFile::Target::writeData(const char *data, qint64 len)
{
    errno = 0;
    const qint64 written = QSaveFile::writeData(data, len);
    const int err = errno;
    if (written != len) {
        mCut = true;
        if (mWriteReason.isEmpty()) {
            mWriteReason = err != 0 ? QString::fromLocal8Bit(std::strerror(err)) : errorString();
        }
    }
    return written;
}

QString AtomicFile::systemReason(int err) const
{
    if (err != 0) {
        return QString::fromLocal8Bit(std::strerror(err));
    }
    return mFile.writeReason().isEmpty() ? mFile.errorString() : mFile.writeReason();
}

bool AtomicFile::commit()
{
    const QString writeError = QCoreApplication::translate("AtomicFile", "Could not write %1").arg(mPath);
    if (!mFile.isOpen()) {
        if (mError.isEmpty()) {
            return fail(writeError, QCoreApplication::translate("AtomicFile", "The file was not open"));
        }
        return false;
    }

    // Flushed even after a failed write: the flush's error names the cause.
    bool ok = !mWriteFailed && !mFile.cut() && mFile.error() == QFileDevice::NoError;
    errno = 0;
    const bool flushed = mFile.flush();
    QString reason = systemReason(flushed ? 0 : errno);
    ok = flushed && ok;
#ifdef Q_OS_UNIX
    // Some file systems only report a lack of room when the data is synced.
    if (ok && ::fsync(mFile.handle()) != 0) {
        ok = false;
        reason = QString::fromLocal8Bit(std::strerror(errno));
    }
#endif
    if (!ok) {
        cancel();
        return fail(writeError, reason);
    }
    if (!mFile.commit()) {
        return fail(writeError, mFile.errorString());
    }
    return true;
}

void AtomicFile::cancel()
{
    if (mFile.isOpen()) {
        // A cancelled QSaveFile removes its temporary file on commit.
        mFile.cancelWriting();
        mFile.commit();
    }
}

bool AtomicFile::fail(const QString &error, const QString &reason)
{
    mError = error;
    mReason = reason;
    return false;
}
