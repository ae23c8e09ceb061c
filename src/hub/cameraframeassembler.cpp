/*
 * Rebuilds a picture in a buffer allocated at its full announced size, so pieces may arrive in any
 * order. begin() must accept a picture reply first; then takeMissing() hands out offsets to
 * request and addChunk() copies the answers in until isComplete(). Two byte maps, one for received
 * and one for requested chunks, share the same index, which counts from the end of the first
 * piece.
 */
#include "cameraframeassembler.h"

#include <cstring>

bool CameraFrameAssembler::begin(const CameraPictureReply &reply)
{
    // Runs before the checks, so a refused reply also discards the picture held so far.
    reset();
    const qsizetype firstLen = reply.data.size();
    if (reply.status != 0 || reply.total == 0 || reply.total > kMaxTotal || firstLen == 0
        || quint64(firstLen) > reply.total) {
        return false;
    }
    mFrameId = reply.frameId;
    mTotal = reply.total;
    mFirst = quint32(firstLen);
    mData = QByteArray(qsizetype(mTotal), '\0');
    std::memcpy(mData.data(), reply.data.constData(), size_t(firstLen));
    const quint32 rest = mTotal - mFirst;
    // Rounds up. With a total of 1500 and a first piece of 463, 1037 bytes remain and (1037 + 479)
    // / 480 gives 3 chunks, the last 77 bytes long. If the first piece is the whole picture there
    // are 0 chunks and isComplete() holds at once.
    const qsizetype chunks = qsizetype((rest + CameraWire::kChunkLen - 1) / CameraWire::kChunkLen);
    mReceived = QByteArray(chunks, '\0');
    mRequested = QByteArray(chunks, '\0');
    return true;
}

quint32 CameraFrameAssembler::chunkLen(int index) const
{
    // The index must be below the chunk count; beyond it the unsigned subtraction on the next line
    // would wrap.
    const quint32 start = mFirst + quint32(index) * CameraWire::kChunkLen;
    return qMin<quint32>(CameraWire::kChunkLen, mTotal - start);
}

bool CameraFrameAssembler::addChunk(const CameraChunkReply &reply)
{
    if (mTotal == 0 || reply.status != 0 || reply.frameId != mFrameId || reply.offset < mFirst || mFirst >= mTotal) {
        return false;
    }
    const quint32 rel = reply.offset - mFirst;
    if (rel % CameraWire::kChunkLen != 0) {
        return false;
    }
    const quint32 index = rel / CameraWire::kChunkLen;
    // The index is tested first because chunkLen() relies on it. Demanding the exact length keeps
    // the copy below inside mData.
    if (index >= quint32(mReceived.size()) || quint64(reply.data.size()) != chunkLen(int(index))) {
        return false;
    }
    std::memcpy(mData.data() + reply.offset, reply.data.constData(), size_t(reply.data.size()));
    // A repeated chunk is copied again but counted once, otherwise isComplete() could hold with
    // gaps left.
    if (mReceived.at(index) == 0) {
        mReceived[index] = 1;
        mReceivedCount++;
        // After forgetRequests() a late answer is still accepted, though its index is no longer in
        // the list.
        if (mRequested.at(index) != 0) {
            mInFlight.removeOne(int(index));
        }
    }
    return true;
}

bool CameraFrameAssembler::isComplete() const
{
    return mTotal != 0 && mReceivedCount == mReceived.size();
}

QList<quint32> CameraFrameAssembler::takeMissing(int n)
{
    QList<quint32> out;
    const int chunks = int(mReceived.size());
    while (n > 0 && mNextFree < chunks) {
        const int i = mNextFree++;
        if (mReceived.at(i) != 0 || mRequested.at(i) != 0) {
            continue;
        }
        mRequested[i] = 1;
        mInFlight.append(i);
        out.append(mFirst + quint32(i) * CameraWire::kChunkLen);
        n--;
    }
    return out;
}

void CameraFrameAssembler::forgetRequests()
{
    for (int i : std::as_const(mInFlight)) {
        mRequested[i] = 0;
        // Rewinds to the lowest forgotten chunk. If 3 and 5 are outstanding and 4 has arrived, the
        // search restarts at 3 and takeMissing() skips 4.
        mNextFree = qMin(mNextFree, i);
    }
    mInFlight.clear();
}

void CameraFrameAssembler::reset()
{
    mFrameId = 0;
    mTotal = 0;
    mFirst = 0;
    mData = QByteArray();
    mReceived = QByteArray();
    mRequested = QByteArray();
    mInFlight.clear();
    mReceivedCount = 0;
    mNextFree = 0;
}
