#pragma once

#include "releasesums.h"

#include <QtCore/QByteArray>
#include <QtCore/QCryptographicHash>
#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <memory>

class QFile;
class QTimer;
class QNetworkAccessManager;
class QNetworkReply;

// Replaces the running program file with the build of a release: checks the
// signed checksum list (and that it is the list of that release on that
// channel, of a build not older than the running one), downloads this
// platform's file while hashing it, and puts it in place in one rename only
// when the digest matches. The running process goes on unchanged. A partial
// download is removed however the process ends: by the job, its destruction,
// exit, or a termination, interrupt or hang-up signal.
class SelfUpdate : public QObject
{
    Q_OBJECT

public:
    explicit SelfUpdate(QObject *parent = nullptr);
    ~SelfUpdate() override;

    // channel: the channel whose file named release.
    Q_INVOKABLE void start(QString release, QString channel);
    Q_INVOKABLE void cancel();

    bool canUpdate() const;
    // Whether a release-signing key is built in (or was set); without one no
    // release can be checked.
    bool hasPublicKey() const { return !mPublicKeyPem.isEmpty(); }
    void removeOldCopy();
    static bool launchDetached(QString program);

    QString exePath() const { return mExePath; }
    QString platform() const { return mPlatform; }
    bool isBusy() const { return mBusy; }
    // The program file to replace; the running one by default.
    void setExePath(const QString &path) { mExePath = path; }
    // Another release-signing key than the built-in one (tests make their
    // own); it is never read from a setting or the environment.
    void setPublicKeyPem(const QByteArray &pem) { mPublicKeyPem = pem; }
    void setPlatform(const QString &platform) { mPlatform = platform; }
    // Another build date (yyyymmdd) for the running program, for tests.
    void setBuildDate(const QString &date) { mBuildDate = date; }

    // The checksum list and its signature are small; anything larger is
    // refused before it is read.
    static constexpr qint64 kMaxListBytes = 1024 * 1024;
    // No program build comes near this; an endless body is cut here.
    static constexpr qint64 kMaxProgramBytes = 1024LL * 1024 * 1024;
    // Bytes the program download must move in each stall period: a trickle
    // that keeps the connection alive without progress is cut as a stall.
    static constexpr qint64 kMinBytesPerStallPeriod = 4096;
    // What the network layer may hold of the program file before it is
    // hashed and written: the rest waits in the kernel.
    static constexpr qint64 kReadBufferBytes = 1024 * 1024;
    // A program download that cannot finish within this time, at the rate it
    // has so far for the length the server announced (or at all, when none
    // is announced), is cut.
    static constexpr int kTransferTimeLimitMs = 3600 * 1000;
    void setMaxProgramBytes(qint64 bytes) { mMaxProgramBytes = bytes; }
    void setTransferTimeLimitMs(int ms) { mTransferLimitMs = ms; }

signals:
    void progress(qlonglong received, qlonglong total);
    void finished(bool ok, QString error);

private:
    void fail(const QString &error);
    QNetworkReply *get(const QString &name, bool capped);
    void sumsArrived(QNetworkReply *reply);
    void signatureArrived(QNetworkReply *reply);
    void downloadData(QNetworkReply *reply);
    void downloadFinished(QNetworkReply *reply);
    QString install();
    void dropNewFile();
    void checkTransferTime(qint64 received, qint64 total);
    QString newPath() const { return mExePath + QStringLiteral(".new"); }

    QNetworkAccessManager *mManager;
    QByteArray mPublicKeyPem;
    QString mExePath;
    QString mPlatform;
    QString mBuildDate;
    bool mBusy = false;
    bool mCancelled = false;
    QPointer<QNetworkReply> mCurrentReply;

    QString mRelease;
    QString mChannel;
    QString mReleaseDir;
    QByteArray mSums;
    ReleaseSums::Entry mEntry;
    std::unique_ptr<QFile> mNewFile;
    QCryptographicHash mHash{QCryptographicHash::Sha256};
    bool mTooLarge = false;
    bool mWriteFailed = false;
    qint64 mMaxProgramBytes = kMaxProgramBytes;
    qint64 mProgramBytes = 0;
    qint64 mBytesAtLastCheck = 0;
    bool mStalled = false;
    QTimer *mStallTimer;
    int mTransferLimitMs = kTransferTimeLimitMs;
    QElapsedTimer mTransferClock;
    QTimer *mDeadlineTimer;
    bool mTooSlow = false;
};
