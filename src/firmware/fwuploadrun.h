#pragma once

#include "datatypes.h"

#include <QtCore/QObject>
#include <QtCore/QString>

// What one firmware upload shares between its sequence and its chunk writer:
// the target and the retries so far.
class FwUploadRun : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Whether a chunk-write reply belongs to the chunk written at chunkOffset.
    static bool chunkReplyMatches(uint chunkOffset, bool hasOffset, uint replyOffset);

    QString what() const;

    bool fwdCan = false;
    bool isBootloader = false;
    HW_TYPE hwType = HW_TYPE_KELB;
    QString hwName;
    int retries = 0;

signals:
    // The board answered the erase request.
    void eraseAnswered(bool ok);
    // Every link closed while the upload waited.
    void linkLost();
};
