/*
 * Replaces a program file with a downloaded release through a chain of network replies driven by
 * the event loop. start asks for the checksum list, sumsArrived for its signature,
 * signatureArrived checks both and opens the program download, and downloadFinished compares the
 * digest and calls install. mBusy spans the whole chain, so an object runs one job at a time. The
 * flags for cancelled, too large, stalled and too slow are set before a reply is aborted, which is
 * how the finishing handler tells the causes apart. The partial file's path is also held in a
 * global for the exit and signal handlers.
 */
#include "selfupdate.h"

#include "endingsignals.h"
#include "netrequests.h"
#include "releasesignature.h"
#include "updatebuild.h"
#include "updatecheck.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// The partial download, for the ways out that run no destructor: exit and
// the signals that end a process by default. Only async-signal-safe calls
// touch it in a handler.
char gPartialPath[4096];
// Tells whether gPartialPath holds a file to remove. It has the type that a signal handler may
// read and write.
volatile std::sig_atomic_t gPartialSet = 0;

void removePartial()
{
    if (gPartialSet) {
#ifdef Q_OS_UNIX
        ::unlink(gPartialPath);
#else
        std::remove(gPartialPath);
#endif
        gPartialSet = 0;
    }
}

extern "C" void removePartialAndEnd(int sig)
{
    removePartial();
    // Whatever would have happened without us happens now.
    EndingSignals::endAsBefore(sig);
}

void installPartialCleanup()
{
    // The cleanup is registered once per process, since each further atexit call would add another
    // run of removePartial.
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    std::atexit(removePartial);
    EndingSignals::catchWith(removePartialAndEnd);
}

void setPartial(const QString &path)
{
    installPartialCleanup();
    // Lowered while the path is being replaced, so that a signal arriving meanwhile does not act
    // on a half-copied name.
    gPartialSet = 0;
    const QByteArray name = QFile::encodeName(path);
    // The terminating NUL needs a place too: a name of 4095 bytes fills the buffer exactly, one of
    // 4096 is not recorded and is then removed only by the object itself.
    if (name.size() < qsizetype(sizeof(gPartialPath))) {
        std::memcpy(gPartialPath, name.constData(), std::size_t(name.size()) + 1);
        gPartialSet = 1;
    }
}

void clearPartial()
{
    gPartialSet = 0;
}

QString runningProgramPath()
{
#ifdef Q_OS_LINUX
    // Inside a self-contained image the program file is the image itself.
    const QString image = qEnvironmentVariable("APPIMAGE");
    if (!image.isEmpty()) {
        return image;
    }
#endif
    return QCoreApplication::applicationFilePath();
}

QString buildPlatform()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("linux");
#else
    return QString();
#endif
}

// Data and name of a file reach the disk before the rename makes it the
// program.
bool syncFile(QFile &file)
{
#ifdef Q_OS_UNIX
    return ::fsync(file.handle()) == 0;
#else
    Q_UNUSED(file)
    return true;
#endif
}

void syncFolder(const QString &folder)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    // A folder that cannot be opened is passed over: by now the rename is done, and this only
    // helps it outlast a power loss.
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(folder)
#endif
}

} // namespace

SelfUpdate::SelfUpdate(QObject *parent)
    : QObject(parent)
    , mManager(new QNetworkAccessManager(this))
    , mPublicKeyPem(ReleaseSignature::builtInPublicKey())
    , mExePath(runningProgramPath())
    , mPlatform(buildPlatform())
    , mBuildDate(QStringLiteral(FW_UPDATE_BUILD_DATE))
    , mStallTimer(new QTimer(this))
    , mDeadlineTimer(new QTimer(this))
{
    // Single shot, since it bounds the whole download. It also covers a server that announces no
    // length, where checkTransferTime has nothing to calculate with.
    mDeadlineTimer->setSingleShot(true);
    connect(mDeadlineTimer, &QTimer::timeout, this, [this]() {
        if (mCurrentReply) {
            mTooSlow = true;
            mCurrentReply->abort();
        }
    });
    connect(mStallTimer, &QTimer::timeout, this, [this]() {
        // This timer repeats, and each period is judged by itself. If the last check saw 10000
        // bytes, 14095 now is a gain of 4095 and ends the download, while 14096 is enough and
        // becomes the next starting point.
        if (mProgramBytes - mBytesAtLastCheck < kMinBytesPerStallPeriod && mCurrentReply) {
            mStalled = true;
            mCurrentReply->abort();
            return;
        }
        mBytesAtLastCheck = mProgramBytes;
    });
}

SelfUpdate::~SelfUpdate()
{
    // mNewFile is set only while a program download is under way, so a job that is destroyed
    // earlier or later has no file to remove here.
    if (mNewFile) {
        mNewFile->close();
        dropNewFile();
    }
}

bool SelfUpdate::canUpdate() const
{
    if (mPublicKeyPem.isEmpty() || mPlatform.isEmpty() || mExePath.isEmpty()) {
        return false;
    }
    const QFileInfo exe(mExePath);
    if (!exe.exists()) {
        return false;
    }
    // The folder must be writable, not just the program file, because the new file is created
    // beside it and then renamed over it.
    return QFileInfo(exe.absolutePath()).isWritable();
}

void SelfUpdate::removeOldCopy()
{
    if (!mExePath.isEmpty()) {
        QFile::remove(mExePath + QStringLiteral(".old"));
    }
}

bool SelfUpdate::launchDetached(QString program)
{
    return QProcess::startDetached(program, QStringList());
}

void SelfUpdate::fail(const QString &error)
{
    // Cleared before the signal, so that a slot connected to finished may call start again at
    // once.
    mBusy = false;
    emit finished(false, error);
}

QNetworkReply *SelfUpdate::get(const QString &name, bool capped)
{
    // The flag belongs to one request, so it is reset here for each file of the chain.
    mTooLarge = false;
    QNetworkReply *reply = mManager->get(NetRequests::makeNetworkRequest(QUrl(mReleaseDir + name)));
    mCurrentReply = reply;
    if (capped) {
        // The announced total is tested as well as the received count, which can stop a large
        // answer before its body arrives. With the reply as context, the connection ends with it.
        connect(reply, &QNetworkReply::downloadProgress, reply, [this, reply](qint64 received, qint64 total) {
            if (received > kMaxListBytes || total > kMaxListBytes) {
                mTooLarge = true;
                reply->abort();
            }
        });
    }
    return reply;
}

void SelfUpdate::start(QString release, QString channel)
{
    if (mBusy) {
        return;
    }
    if (!canUpdate()) {
        // Refusals in start are emitted before it returns, so a caller must connect to finished
        // first. A call during a running job returns without a signal.
        emit finished(false, QStringLiteral("this build cannot update itself"));
        return;
    }
    // The name becomes one folder of the URL, so a slash or a parent step in it is refused.
    if (release.isEmpty() || release.contains(QLatin1Char('/')) || release.contains(QLatin1String(".."))) {
        emit finished(false, QStringLiteral("no release to update to"));
        return;
    }
    const QString base = UpdateCheck::releasesBaseUrl();
    if (base.isEmpty()) {
        emit finished(false, QStringLiteral("no release server is configured"));
        return;
    }
    mBusy = true;
    mCancelled = false;
    mRelease = release;
    mChannel = channel;
    mReleaseDir = base + QStringLiteral("v/") + release + QLatin1Char('/');
    QNetworkReply *reply = get(QStringLiteral("SHA256SUMS"), true);
    connect(reply, &QNetworkReply::finished, this, [this, reply]() { sumsArrived(reply); });
}

void SelfUpdate::cancel()
{
    if (!mBusy) {
        return;
    }
    // Set before abort, which emits finished: the handler may run inside that call and has to find
    // the flag already up.
    mCancelled = true;
    if (mCurrentReply) {
        mCurrentReply->abort();
    }
}

void SelfUpdate::sumsArrived(QNetworkReply *reply)
{
    reply->deleteLater();
    if (mCancelled) {
        fail(QStringLiteral("cancelled"));
        return;
    }
    // Tested before the reply's own error, because the abort that follows a size overrun shows up
    // there too and would hide the real reason.
    if (mTooLarge) {
        fail(QStringLiteral("SHA256SUMS: larger than 1 MB"));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        fail(QStringLiteral("SHA256SUMS: ") + reply->errorString());
        return;
    }
    // Kept byte for byte as received, since the signature covers exactly these bytes.
    mSums = reply->readAll();
    QNetworkReply *sig = get(QStringLiteral("SHA256SUMS.sig"), true);
    connect(sig, &QNetworkReply::finished, this, [this, sig]() { signatureArrived(sig); });
}

void SelfUpdate::signatureArrived(QNetworkReply *reply)
{
    reply->deleteLater();
    if (mCancelled) {
        fail(QStringLiteral("cancelled"));
        return;
    }
    if (mTooLarge) {
        fail(QStringLiteral("the release is not signed (the signature is larger than 1 MB)"));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        fail(QStringLiteral("the release is not signed (") + reply->errorString() + QLatin1Char(')'));
        return;
    }
    const QString verifyError = ReleaseSignature::verify(mSums, reply->readAll(), mPublicKeyPem);
    if (!verifyError.isEmpty()) {
        fail(QStringLiteral("SHA256SUMS: ") + verifyError);
        return;
    }
    // The list is interpreted only after its signature has verified; mEntry, which names the file
    // and its digest, comes from those same bytes.
    const QString identityError = ReleaseSums::identityError(mSums, mRelease, mChannel, mBuildDate);
    if (!identityError.isEmpty()) {
        fail(identityError);
        return;
    }
    // Several matching lines are refused like none, since it would be unclear which file is meant.
    if (ReleaseSums::platformEntries(mSums, mPlatform, &mEntry) != 1) {
        fail(QStringLiteral("the release has no ") + mPlatform + QStringLiteral(" download"));
        return;
    }
    mNewFile = std::make_unique<QFile>(newPath());
    // Recorded before the file is created, so that a signal right after open already finds the
    // path.
    setPartial(newPath());
    if (!mNewFile->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        mNewFile.reset();
        clearPartial();
        fail(QStringLiteral("cannot write ") + newPath());
        return;
    }
    // Counters, flags and hash may hold the remains of an earlier job on this object, so they
    // start afresh before the request.
    mHash.reset();
    mWriteFailed = false;
    mProgramBytes = 0;
    mBytesAtLastCheck = 0;
    mStalled = false;
    mTooSlow = false;
    QNetworkReply *file = get(mEntry.path, false);
    file->setReadBufferSize(kReadBufferBytes);
    connect(file, &QNetworkReply::downloadProgress, this, [this, file](qint64 received, qint64 total) {
        // An announced size over the cap is refused before its body fills
        // the disk.
        if (total > mMaxProgramBytes) {
            mTooLarge = true;
            file->abort();
            return;
        }
        checkTransferTime(received, total);
        if (mTooSlow) {
            return;
        }
        emit progress(received, total);
    });
    mStallTimer->start(NetRequests::netStallMs());
    mTransferClock.start();
    mDeadlineTimer->start(mTransferLimitMs);
    connect(file, &QNetworkReply::readyRead, this, [this, file]() { downloadData(file); });
    connect(file, &QNetworkReply::finished, this, [this, file]() { downloadFinished(file); });
}

void SelfUpdate::downloadData(QNetworkReply *reply)
{
    if (!mNewFile || mTooLarge) {
        return;
    }
    // Asks for one byte beyond the cap to notice an overrun. With a cap of 1000 and 990 bytes
    // taken, it reads up to 11: ten reach the cap and pass, the eleventh makes 1001 and aborts.
    const QByteArray data = reply->read(mMaxProgramBytes - mProgramBytes + 1);
    if (data.isEmpty()) {
        return;
    }
    mProgramBytes += data.size();
    if (mProgramBytes > mMaxProgramBytes) {
        mTooLarge = true;
        reply->abort();
        return;
    }
    mHash.addData(data);
    if (mNewFile->write(data) != data.size()) {
        mWriteFailed = true;
    }
}

void SelfUpdate::checkTransferTime(qint64 received, qint64 total)
{
    // The first sixtieth of the time is not judged: a connection's rate
    // takes a moment to settle.
    const qint64 elapsed = mTransferClock.elapsed();
    if (mTooSlow || !mCurrentReply || total <= 0 || received <= 0 || elapsed < mTransferLimitMs / 60) {
        return;
    }
    // Projects the total time from the average rate so far. With a limit of 3600000 ms, 10 of 400
    // MB after 120000 ms projects to 4800000 ms, so the download is cut.
    if (double(elapsed) * double(total) / double(received) > double(mTransferLimitMs)) {
        mTooSlow = true;
        mCurrentReply->abort();
    }
}

void SelfUpdate::downloadFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    mStallTimer->stop();
    mDeadlineTimer->stop();
    // Takes what the reply still buffers before the file is closed, or the tail would be absent
    // from both file and hash.
    downloadData(reply);
    // flush hands Qt's own buffer to the system first; syncFile can push to disk only what the
    // system already has.
    bool written = !mWriteFailed && mNewFile->flush() && mNewFile->error() == QFileDevice::NoError;
    written = written && syncFile(*mNewFile);
    mNewFile->close();
    mNewFile.reset();

    if (mCancelled) {
        dropNewFile();
        fail(QStringLiteral("cancelled"));
        return;
    }
    if (written && !mTooLarge && !mStalled && !mTooSlow && reply->error() == QNetworkReply::NoError) {
        // Nothing is renamed before this comparison, so a mismatch leaves the installed program as
        // it was.
        if (QString::fromLatin1(mHash.result().toHex()) != mEntry.digest) {
            dropNewFile();
            fail(QStringLiteral("the download does not match SHA256SUMS"));
            return;
        }
        const QString error = install();
        if (!error.isEmpty()) {
            dropNewFile();
            fail(error);
            return;
        }
        // The partial file has become the program under another name, so the exit handlers must
        // forget its old path.
        clearPartial();
        mBusy = false;
        emit finished(true, QString());
        return;
    }
    dropNewFile();
    if (mTooLarge) {
        fail(QStringLiteral("the download is larger than %1 bytes").arg(mMaxProgramBytes));
    } else if (mStalled) {
        fail(QStringLiteral("the download stalled (less than %1 bytes in %2 ms)")
                 .arg(kMinBytesPerStallPeriod)
                 .arg(NetRequests::netStallMs()));
    } else if (mTooSlow) {
        fail(QStringLiteral("the download is too slow to finish within %1 s").arg(mTransferLimitMs / 1000.0));
    } else {
        fail(reply->error() != QNetworkReply::NoError ? reply->errorString()
                                                      : QStringLiteral("writing the download failed"));
    }
}

void SelfUpdate::dropNewFile()
{
    QFile::remove(newPath());
    clearPartial();
}

QString SelfUpdate::install()
{
    const QString n = newPath();
    const QString e = mExePath;
    // A program file that its owner cannot run would be a broken install.
    if (!QFile::setPermissions(n, QFile::permissions(e) | QFileDevice::ReadOwner | QFileDevice::ExeOwner)) {
        return QStringLiteral("could not make the new file executable");
    }
    // Windows does not let a running program be overwritten but does let it be renamed, so it goes
    // to .old first. If the second rename fails, the old file is moved back. The branch follows
    // mPlatform, which setPlatform can change.
    if (mPlatform == QLatin1String("windows")) {
        const QString old = e + QStringLiteral(".old");
        QFile::remove(old);
        if (!QFile::rename(e, old)) {
            return QStringLiteral("could not move the running file aside");
        }
        if (!QFile::rename(n, e)) {
            QFile::rename(old, e);
            return QStringLiteral("could not put the new file in place");
        }
        return QString();
    }
    // std::rename replaces an existing target in one step on POSIX systems, whereas QFile::rename
    // refuses when the target exists.
    if (std::rename(QFile::encodeName(n).constData(), QFile::encodeName(e).constData()) != 0) {
        return QStringLiteral("could not put the new file in place");
    }
    syncFolder(QFileInfo(e).absolutePath());
    return QString();
}
