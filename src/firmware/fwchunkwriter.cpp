#include "fwchunkwriter.h"

#include "boardsession.h"
#include "commands.h"
#include "fwuploadrun.h"
#include "lzolibrary.h"
#include "signalwait.h"

#include <QtCore/QDebug>

#include <lzo/lzo1x.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// LZO's worst case for one chunk: 384 + 384 / 16 + 64 + 3.
constexpr int kLzoBufferSize = FwChunkWriter::kChunkSize + FwChunkWriter::kChunkSize / 16 + 64 + 3;
// LZO chunks that only the plain rewrite could place, in a row, before LZO is
// given up for the upload.
constexpr int kLzoFailuresAllowed = 3;

bool allErased(const QByteArray &chunk)
{
    return std::all_of(chunk.cbegin(), chunk.cend(), [](char c) { return quint8(c) == 0xFF; });
}

// 0 and the compressed bytes in out, or LZO's error code. work is the
// compressor's scratch memory, kept for a whole upload: clearing half a
// megabyte for every chunk cost more than compressing it.
int lzoCompress(const QByteArray &chunk, QByteArray &out, std::vector<unsigned char> &work)
{
    if (!LzoLibrary::ready()) {
        return LZO_E_ERROR;
    }
    if (work.size() < LZO1X_999_MEM_COMPRESS) {
        work.resize(LZO1X_999_MEM_COMPRESS);
    }
    out.resize(kLzoBufferSize);
    lzo_uint outLen = lzo_uint(out.size());
    const int r
        = LzoLibrary::compress999(reinterpret_cast<const unsigned char *>(chunk.constData()), lzo_uint(chunk.size()),
                                  reinterpret_cast<unsigned char *>(out.data()), &outLen, work.data());
    if (r != LZO_E_OK) {
        out.clear();
        return r;
    }
    out.resize(qsizetype(outLen));
    return 0;
}

}

FwChunkWriter::FwChunkWriter(BoardSession *session, Commands *commands, FwUploadRun &run,
                             std::function<bool()> cancelled, QObject *parent)
    : QObject(parent)
    , mSession(session)
    , mCommands(commands)
    , mRun(run)
    , mCancelled(std::move(cancelled))
{
    mTimer.setSingleShot(true);
    connect(&mTimer, &QTimer::timeout, this, &FwChunkWriter::timedOut);
}

void FwChunkWriter::setTimeouts(int replyMs, int chunkBudgetMs)
{
    mTimeoutMs = qMax(1, replyMs);
    mTotalTimeoutMs = qMax(1, chunkBudgetMs);
}

uint FwChunkWriter::offset() const
{
    return mOffset;
}

bool FwChunkWriter::lzoInUse() const
{
    return mUseLzo && mLzoAllowed;
}

const FwChunkWriter::Stats &FwChunkWriter::stats() const
{
    return mStats;
}

FwChunkWriter::Outcome FwChunkWriter::write(const QByteArray &image, uint startOffset, bool useLzo, bool lzoAllowed)
{
    // The chunks are views into this copy: whatever happens to the caller's
    // array while the upload waits, they stay valid.
    mImage = image;
    mWritten = 0;
    mOffset = startOffset;
    mUseLzo = useLzo;
    mLzoAllowed = lzoAllowed;
    mLzoFailuresInRow = 0;
    mStats = Stats();
    mOwed = 0;
    mPhase = Phase::Idle;
    mStep = Step::NextChunk;
    mFinished = false;
    mOutcome = Outcome::NoReply;

    // One wait for the whole phase: a nested event loop, a timer and their
    // connections for every chunk cost more than the loopback round trip.
    const auto replies = connect(mCommands, &Commands::writeNewAppDataResReceived, this, &FwChunkWriter::replyReceived);
    if (!SignalWait::wait(this, &FwChunkWriter::finished, std::numeric_limits<int>::max(), [this]() { advance(); })) {
        mOutcome = Outcome::NoReply;
    }
    disconnect(replies);
    mTimer.stop();
    mPhase = Phase::Idle;
    mStep = Step::None;
    mChunk.clear();
    mImage.clear();
    return mOutcome;
}

void FwChunkWriter::replyReceived(bool ok, bool hasOffset, uint replyOffset)
{
    if (mOwed > 0) {
        mOwed--;
    }
    if (mPhase == Phase::Draining) {
        if (mOwed == 0) {
            mTimer.stop();
            mPhase = Phase::Idle;
            mStep = Step::StartWrite;
            advance();
        }
        return;
    }
    if (mPhase != Phase::Awaiting || !FwUploadRun::chunkReplyMatches(mOffset, hasOffset, replyOffset)) {
        return;
    }
    mTimer.stop();
    mPhase = Phase::Idle;
    mResult = ok ? 1 : -1;
    mStep = Step::AttemptEnded;
    advance();
}

void FwChunkWriter::timedOut()
{
    switch (mPhase) {
    case Phase::Draining:
        // The replies that did not come within one reply time-out are lost.
        mOwed = 0;
        mStep = Step::StartWrite;
        break;
    case Phase::Awaiting:
        mStep = Step::AttemptEnded;
        break;
    case Phase::Pausing:
        mStep = Step::Retry;
        break;
    case Phase::Idle:
        return;
    }
    mPhase = Phase::Idle;
    advance();
}

void FwChunkWriter::advance()
{
    if (mAdvancing || mFinished) {
        return;
    }
    mAdvancing = true;
    while (!mFinished) {
        const Step step = std::exchange(mStep, Step::None);
        switch (step) {
        case Step::None:
            mAdvancing = false;
            return;
        case Step::NextChunk:
            nextChunk();
            break;
        case Step::StartWrite:
            startWrite();
            break;
        case Step::Send:
            send();
            break;
        case Step::AttemptEnded:
            attemptEnded();
            break;
        case Step::Retry:
            mRun.retries++;
            qWarning().noquote()
                << QStringLiteral("Retrying the chunk at %1 (retry %2 of this upload)").arg(mOffset).arg(mRun.retries);
            emit retrying();
            mStep = Step::Send;
            break;
        }
    }
    mAdvancing = false;
    emit finished();
}

void FwChunkWriter::nextChunk()
{
    if (mWritten >= mImage.size()) {
        finish(Outcome::Written);
        return;
    }
    if (mCancelled()) {
        finish(Outcome::Cancelled);
        return;
    }

    // A view into the image: the chunk is copied once, into the request.
    mChunk
        = QByteArray::fromRawData(mImage.constData() + mWritten, qMin<qsizetype>(kChunkSize, mImage.size() - mWritten));
    if (allErased(mChunk)) {
        mStats.skippedChunks++;
        mWritten += mChunk.size();
        mOffset += uint(mChunk.size());
        emit chunkWritten(mOffset);
        mStep = Step::NextChunk;
        return;
    }

    mKind = Kind::Plain;
    if (mUseLzo && mLzoAllowed) {
        const int err = lzoCompress(mChunk, mPacked, mLzoWork);
        if (err != 0) {
            qWarning() << "LZO Compress Error" << err;
            mUseLzo = false;
        } else if (mPacked.size() + 2 < mChunk.size()) {
            mKind = Kind::Lzo;
        }
    }

    if (mOwed <= 0) {
        mOwed = 0;
        mStep = Step::StartWrite;
        return;
    }
    // Replies that come now answer earlier chunks; the ones that do not come
    // within one reply time-out are taken as lost.
    qDebug() << "Waiting for" << mOwed << "late chunk replies before the next chunk";
    mPhase = Phase::Draining;
    mTimer.start(mTimeoutMs);
}

void FwChunkWriter::startWrite()
{
    mElapsed.start();
    mAttemptTimeout = mTimeoutMs;
    mRefusals = 0;
    mAttempts = 0;
    mStep = Step::Send;
}

void FwChunkWriter::send()
{
    mResult = 0;
    mPhase = Phase::Awaiting;
    mOwed++;
    if (mKind == Kind::Lzo) {
        mCommands->writeNewAppDataLzo(mPacked, mOffset, quint16(mChunk.size()), mRun.fwdCan);
    } else {
        mCommands->writeNewAppData(mChunk, mOffset, mRun.fwdCan, mRun.hwType, mRun.hwName);
    }
    // A reply that came while the request went out has set the next step.
    if (mPhase == Phase::Awaiting) {
        const qint64 left = qint64(mTotalTimeoutMs) - mElapsed.elapsed();
        mTimer.start(int(qMax<qint64>(1, qMin<qint64>(mAttemptTimeout, left))));
    }
}

void FwChunkWriter::attemptEnded()
{
    const bool lzo = mKind == Kind::Lzo;
    mAttempts++;

    if (mResult == 1) {
        if (mAttempts > 1) {
            qWarning().noquote() << QStringLiteral("Chunk at %1 written after %2 attempts in %3 s")
                                        .arg(mOffset)
                                        .arg(mAttempts)
                                        .arg(double(mElapsed.elapsed()) / 1000.0, 0, 'f', 1);
        }
        writeEnded(1);
        return;
    }

    qWarning() << "Write chunk failed:" << (mResult == -1 ? "refused" : "no reply") << "LZO:" << lzo
               << "Addr:" << mOffset << "Size:" << (lzo ? mPacked.size() : mChunk.size()) << "Attempt:" << mAttempts;

    bool stop = false;
    if (mResult == -1) {
        if (lzo || mRefusals >= 2) {
            stop = true;
        } else {
            mRefusals++;
        }
    }
    if (mCancelled() || !mSession->isPortConnected() || (lzo && mAttempts > 1)
        || mElapsed.elapsed() >= mTotalTimeoutMs) {
        stop = true;
    }
    if (stop) {
        writeEnded(mResult != 0 ? mResult : -20);
        return;
    }

    if (mResult == -1) {
        // A board that refused a chunk gets a moment before the same chunk
        // comes again.
        mPhase = Phase::Pausing;
        mTimer.start(qMin(mTimeoutMs, 1000));
        return;
    }
    mAttemptTimeout = qMin(mAttemptTimeout * 3 / 2, qMax(mTimeoutMs, 10000));
    mStep = Step::Retry;
}

void FwChunkWriter::writeEnded(int res)
{
    switch (mKind) {
    case Kind::Lzo:
        mStats.compressedChunks++;
        mStats.uploadedBytes += mPacked.size() + 2;
        if (res == 1) {
            mLzoFailuresInRow = 0;
        } else {
            mKind = Kind::PlainAfterLzo;
            mStep = Step::StartWrite;
            return;
        }
        break;
    case Kind::PlainAfterLzo:
        if (res == 1) {
            qWarning() << "Writing LZO failed, but regular write was OK.";
            if (mLzoFailuresInRow >= kLzoFailuresAllowed) {
                qWarning() << "Lzo does not seem to work with the current FW, disabling it for this upload.";
                mLzoAllowed = false;
            }
            mLzoFailuresInRow++;
        }
        break;
    case Kind::Plain:
        mStats.incompressibleChunks++;
        mStats.uploadedBytes += mChunk.size();
        break;
    }

    if (res != 1) {
        finish(res == -1 ? Outcome::Refused : Outcome::NoReply);
        return;
    }
    mWritten += mChunk.size();
    mOffset += uint(mChunk.size());
    emit chunkWritten(mOffset);
    mStep = Step::NextChunk;
}

void FwChunkWriter::finish(Outcome outcome)
{
    mOutcome = outcome;
    mFinished = true;
}
