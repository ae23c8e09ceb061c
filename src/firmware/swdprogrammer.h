#pragma once

#include "datatypes.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <cstdint>

class Commands;

// The connected controller acting as SWD programmer for a chip wired to it:
// erase, chunked (optionally LZO-compressed) upload with read-back, reboot.
// Each call blocks until the programmer answered or the wait ended.
class SwdProgrammer : public QObject
{
    Q_OBJECT

public:
    explicit SwdProgrammer(Commands *commands, QObject *parent = nullptr);

    bool eraseFlash();
    // hwType is the connected board's: only a Kelb takes compressed chunks.
    bool uploadFw(QByteArray newFirmware, uint32_t startAddr, bool verify, bool compressionAllowed, HW_TYPE hwType);
    // Takes effect after the next chunk that is written.
    void cancel();
    bool reboot();

signals:
    void fwUploadStatus(QString status, double progress, bool isOngoing);
    void messageDialog(QString title, QString msg, bool isGood, bool richText);

private:
    // Waits for one programmer reply carried by signal; res is -10 unless a
    // reply came. True when one came.
    bool waitRes(void (Commands::*signal)(int), int timeoutMs, int &res);
    // Writes one chunk with its retries; compressed is empty for a plain
    // write. Returns the programmer's result or one of this side's codes.
    int writeChunk(uint32_t addr, const QByteArray &chunk, const QByteArray &compressed, bool verify);

    Commands *mCommands;
    bool mCancel = false;
};
