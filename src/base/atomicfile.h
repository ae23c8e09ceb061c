#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QSaveFile>
#include <QtCore/QString>

// One whole-file write: the new content is built beside the file and takes
// its place only once every byte has reached the disk; until then, and after
// any failure, the old file stays as it was.
class AtomicFile
{
public:
    explicit AtomicFile(const QString &path);
    // Drops an uncommitted write, so an early return never leaves a half file.
    ~AtomicFile();

    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // A path that exists but is not a regular file (a device, a FIFO, a
    // folder) is refused: putting a file in its place would destroy it.
    bool open();
    // For streams that write into the file; every failed write is kept and
    // fails the commit.
    QIODevice *device();
    bool write(const QByteArray &data);
    // Checks every write, flushes and syncs before the rename: a full disk
    // may only show when the last buffered bytes go out, and QSaveFile alone
    // would put such a cut file in place and report success.
    bool commit();
    void cancel();

    QString path() const { return mPath; }
    // "Could not open %1 for writing" or "Could not write %1" with the path,
    // once a step has failed.
    QString errorString() const { return mError; }
    // The system's reason for the failure ("No space left on device"), also
    // for a write through device() that failed before any commit.
    QString reason() const { return mReason.isEmpty() ? mFile.writeReason() : mReason; }

private:
    // Keeps the system's reason when a write comes up short: Qt reports a
    // write cut by a full disk or a file size limit without one.
    class Target : public QSaveFile
    {
    public:
        QString writeReason() const { return mWriteReason; }
        // A write came up short: Qt reports that as success when some bytes
        // went out, and the file would be committed cut.
        bool cut() const { return mCut; }

    protected:
        qint64 writeData(const char *data, qint64 len) override;

    private:
        QString mWriteReason;
        bool mCut = false;
    };

    bool fail(const QString &error, const QString &reason);
    // errno when it names one, else what the file says.
    QString systemReason(int err) const;

    QString mPath;
    Target mFile;
    QString mError;
    QString mReason;
    bool mWriteFailed = false;
};
