#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <sys/mount.h>

// A file system of a few kilobytes (tmpfs) mounted in a temporary folder while
// the object lives, for writes onto a disk that really fills up. Mounting
// needs privileges a CI runner may lack: mounted() says whether it worked,
// and the test skips otherwise.
class SmallTmpfs
{
public:
    explicit SmallTmpfs(int kilobytes = 64)
    {
        if (mDir.isValid()) {
            const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
            mMounted
                = ::mount("tmpfs", QFile::encodeName(mDir.path()).constData(), "tmpfs", 0, options.constData()) == 0;
        }
    }

    ~SmallTmpfs()
    {
        if (mMounted) {
            ::umount2(QFile::encodeName(mDir.path()).constData(), MNT_DETACH);
        }
    }

    SmallTmpfs(const SmallTmpfs &) = delete;
    SmallTmpfs &operator=(const SmallTmpfs &) = delete;

    bool mounted() const { return mMounted; }
    QString filePath(const QString &name) const { return mDir.filePath(name); }

    // Takes the room that is left with a file named "filler", so that the
    // next byte written anywhere on it fails.
    void fill() const
    {
        QFile filler(filePath(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            return;
        }
        const QByteArray page(4096, 'f');
        while (filler.write(page) == page.size()) {
        }
        while (filler.write("f", 1) == 1) {
        }
    }

private:
    QTemporaryDir mDir;
    bool mMounted = false;
};
