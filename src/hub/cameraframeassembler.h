#pragma once

#include "camerawire.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>

// Reassembles one camera picture from the first piece of its picture reply
// and the 480-byte chunks after it, and hands out the chunks still to ask for.
class CameraFrameAssembler
{
public:
    // Largest picture the tool takes. The announced total is allocated at
    // once, so a board cannot make the tool reserve more than this.
    static constexpr quint32 kMaxTotal = 8u * 1024u * 1024u;

    bool begin(const CameraPictureReply &reply);
    bool addChunk(const CameraChunkReply &reply);
    bool isComplete() const;
    QList<quint32> takeMissing(int n);
    int inFlight() const { return mInFlight.size(); }
    void forgetRequests();
    void reset();

    quint32 frameId() const { return mFrameId; }
    quint32 total() const { return mTotal; }
    int chunkCount() const { return int(mReceived.size()); }
    const QByteArray &data() const { return mData; }

private:
    quint32 chunkLen(int index) const;

    quint32 mFrameId = 0;
    quint32 mTotal = 0;
    quint32 mFirst = 0;
    QByteArray mData;
    QByteArray mReceived;
    QByteArray mRequested;
    // Chunks asked for and not yet here, so forgetting them does not walk
    // the whole picture.
    QList<int> mInFlight;
    int mReceivedCount = 0;
    // Every chunk below this one has arrived or is asked for, so handing out
    // chunks costs the same at any picture size.
    int mNextFree = 0;
};
