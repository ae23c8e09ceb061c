#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <functional>
#include <vector>

class Commands;
class FwUploadRun;
class BoardSession;

// The chunk phase of one firmware upload: the image's chunks in order, each
// sent from the slot that took its predecessor's reply, with the retries,
// the LZO fallback, the late-reply drain and the time-outs on one timer.
class FwChunkWriter : public QObject
{
    Q_OBJECT

public:
    static constexpr int kChunkSize = 384;

    enum class Outcome {
        Written,
        Refused,
        NoReply,
        Cancelled
    };

    struct Stats
    {
        qint64 uploadedBytes = 2;
        int compressedChunks = 0;
        int incompressibleChunks = 0;
        int skippedChunks = 0;
    };

    FwChunkWriter(BoardSession *session, Commands *commands, FwUploadRun &run, std::function<bool()> cancelled,
                  QObject *parent = nullptr);

    void setTimeouts(int replyMs, int chunkBudgetMs);
    // Writes image from startOffset on and returns when every chunk is
    // written or one could not be. Cancelled: the cancel came between two
    // chunks; a cancel during a chunk ends it as that chunk's failure.
    Outcome write(const QByteArray &image, uint startOffset, bool useLzo, bool lzoAllowed);

    // The address of the chunk being written, or after the last one.
    uint offset() const;
    // Whether LZO was still in use when the chunks ended.
    bool lzoInUse() const;
    const Stats &stats() const;

signals:
    // The chunk before end is written (or all erased and skipped).
    void chunkWritten(uint end);
    // A chunk is sent again; the run's retries count it.
    void retrying();
    void finished();

private:
    enum class Phase {
        Idle,
        Draining,
        Awaiting,
        Pausing
    };
    enum class Kind {
        Plain,
        Lzo,
        PlainAfterLzo
    };

    enum class Step {
        None,
        NextChunk,
        StartWrite,
        Send,
        AttemptEnded,
        Retry
    };

    void replyReceived(bool ok, bool hasOffset, uint replyOffset);
    void timedOut();
    // Takes steps until one needs an answer or a pause; a reply that comes
    // synchronously while a request goes out only sets the next step.
    void advance();
    void nextChunk();
    void startWrite();
    void send();
    void attemptEnded();
    void writeEnded(int res);
    void finish(Outcome outcome);

    BoardSession *mSession;
    Commands *mCommands;
    FwUploadRun &mRun;
    std::function<bool()> mCancelled;
    QTimer mTimer;
    int mTimeoutMs = 3000;
    int mTotalTimeoutMs = 60000;

    QByteArray mImage;
    qsizetype mWritten = 0;
    uint mOffset = 0;
    QByteArray mChunk;
    QByteArray mPacked;
    std::vector<unsigned char> mLzoWork;
    bool mUseLzo = false;
    bool mLzoAllowed = false;
    int mLzoFailuresInRow = 0;
    Stats mStats;

    Phase mPhase = Phase::Idle;
    // What advance does next; None while it waits.
    Step mStep = Step::None;
    bool mAdvancing = false;
    bool mFinished = false;
    Outcome mOutcome = Outcome::Written;

    // One write of the current chunk, with its attempts.
    Kind mKind = Kind::Plain;
    QElapsedTimer mElapsed;
    int mAttemptTimeout = 0;
    int mRefusals = 0;
    int mAttempts = 0;
    // 1 written, -1 refused, 0 no answer yet.
    int mResult = 0;
    // Writes whose reply has not come yet are owed; a reply without an
    // address cannot say which write it answers, so a chunk is only sent
    // once nothing is owed from the chunks before it.
    int mOwed = 0;
};
