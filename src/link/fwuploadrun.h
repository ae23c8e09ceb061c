#pragma once

#include "datatypes.h"

#include <QtCore/QObject>
#include <QtCore/QString>

// What one firmware upload shares between its sequence and its chunk writer:
// the target, the retries so far and the chunk replies still owed.
class FwUploadRun : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Whether a chunk-write reply belongs to the chunk written at chunkOffset.
    static bool chunkReplyMatches(uint chunkOffset, bool hasOffset, uint replyOffset);

    // Takes one chunk-write reply of the board.
    void replyReceived(bool ok, bool hasOffset, uint replyOffset);
    QString what() const;

    bool fwdCan = false;
    bool isBootloader = false;
    HW_TYPE hwType = HW_TYPE_KELB;
    QString hwName;
    int retries = 0;

    // Writes whose reply has not come yet are owed; a reply without an
    // address cannot say which write it answers, so a chunk is only sent
    // once nothing is owed from the chunks before it.
    int owed = 0;
    bool waiting = false;
    uint chunkOffset = 0;
    // 1 written, -1 refused, 0 no answer yet.
    int result = 0;

signals:
    // The chunk being waited for got its answer.
    void chunkAnswered();
    // Nothing is owed any more.
    void drained();
    // The board answered the erase request.
    void eraseAnswered(bool ok);
    // Every link closed while the upload waited.
    void linkLost();
};
