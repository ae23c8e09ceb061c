#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class Commands;
class FwUploadRun;
class BoardSession;

// The firmware and bootloader uploader: erase, chunked upload with LZO or
// heatshrink, retries, the CAN-wide check, and the progress and status the
// supervision reports while it runs.
class FwUploader : public QObject
{
    Q_OBJECT

public:
    // What an upload needs beyond the board session: whether the link is a
    // hub friend's (boards take firmware only from their owner), and what an
    // application upload needs of the update migration around it.
    struct Hooks
    {
        std::function<bool()> connectedAsFriend;
        // Drops the migration offer from before this update.
        std::function<void()> dropMigrationOffer;
        // Saves the settings of every board the upload reaches; the names
        // the snapshots were stored under.
        std::function<QStringList(bool fwdCan)> snapshot;
        std::function<bool(const QString &name)> hasStoredScript;
        // The upload failed: the snapshots it took offer nothing.
        std::function<void(const QStringList &names)> failed;
    };

    // The session is the parent as well: a session owns at most one
    // uploader, and whoever holds the session finds it with of().
    FwUploader(BoardSession *session, Commands *commands, const Hooks &hooks);

    static FwUploader *of(const BoardSession *session);

    // Writes an image to the connected board, or with fwdCan to every board
    // on its CAN bus; the array is consumed on the way. One upload at a time.
    bool upload(QByteArray &fw, bool isBootloader, bool fwdCan, bool useLzo, bool autoDisconnect);
    void cancel();
    // The status a successful upload ends with; whoever reports the end of
    // an upload compares against this one text.
    static QString doneText();
    // From 0.0 up while an upload runs, -1.0 otherwise.
    double progress() const;
    QString status() const;
    bool isBootloader() const;
    bool isRunning() const;
    int snapshotCount() const;
    bool scriptSaved() const;
    bool compressed() const;
    void setLargeBootloaderModel(const QString &model);
    void setTimeouts(int chunkReplyMs, int chunkBudgetMs, int eraseBufferMs, int eraseBootloaderMs);

signals:
    void fwUploadStatus(QString status, double progress, bool isOngoing);
    void messageDialog(QString title, QString msg, bool isGood, bool richText);
    // A successful upload has ended: every chunk written and, for an
    // application image, the jump to the bootloader sent.
    void uploadSucceeded(bool isBootloader);

private:
    bool uploadImpl(QByteArray &fw, bool isBootloader, bool fwdCan, bool useLzo, bool autoDisconnect);
    bool canCheck();
    bool eraseBufferBlocking(FwUploadRun &run, int fwSize);
    bool eraseBootloaderBlocking(FwUploadRun &run);
    // Waits for one erase reply; 1 erased, -1 refused, -10 no reply, -11
    // the link closed first.
    int eraseWait(FwUploadRun &run, int timeoutMs, const std::function<void()> &request);
    bool sendJump(const FwUploadRun &run);
    void end(const QString &status);

    BoardSession *mSession;
    Commands *mCommands;
    Hooks mHooks;

    bool mRunning = false;
    bool mIsBootloader = false;
    bool mCancel = false;
    double mProgress = -1.0;
    QString mStatus = QStringLiteral("FW Upload Status");
    int mSnapshotCount = 0;
    bool mScriptSaved = false;
    bool mCompressed = false;
    int mTimeoutMs = 3000;
    int mTotalTimeoutMs = 60000;
    int mEraseBufferTimeoutMs = 90000;
    int mEraseBootloaderTimeoutMs = 20000;
    QString mLargeBootloaderModel;
};
