/*
 * Sends file requests to the board, exposes blocking file operations and decodes the file replies
 * into signals. The plain calls queue one packet through emitData() and return nothing, so their
 * outcome is known from the matching Rx signal. The fileBlock calls forward to mFileTransfer,
 * which also answers for cancellation, progress and speed.
 */
#include "commands.h"

#include "boardfiletransfer.h"
#include "commandwaits.h"

void Commands::fileList(QString path, QString from)
{
    KByteArray vb;
    vb.appendUint8(COMM_FILE_LIST);
    vb.appendString(path);
    vb.appendString(from);
    emitData(vb, canTarget());
}

void Commands::fileRead(QString path, int offset)
{
    KByteArray vb;
    vb.appendUint8(COMM_FILE_READ);
    vb.appendString(path);
    vb.appendInt32(offset);
    emitData(vb, canTarget());
}

void Commands::fileWrite(QString path, int offset, int size, QByteArray data)
{
    KByteArray vb;
    vb.appendUint8(COMM_FILE_WRITE);
    vb.appendString(path);
    vb.appendInt32(offset);
    vb.appendInt32(size);
    // The data has no length of its own in the packet, so it must come last. The size before it is
    // the caller's argument and is not derived from data.
    vb.append(data);
    emitData(vb, canTarget());
}

void Commands::fileMkdir(QString path)
{
    KByteArray vb;
    vb.appendUint8(COMM_FILE_MKDIR);
    vb.appendString(path);
    emitData(vb, canTarget());
}

void Commands::fileRemove(QString path)
{
    KByteArray vb;
    vb.appendUint8(COMM_FILE_REMOVE);
    vb.appendString(path);
    emitData(vb, canTarget());
}

QVariantList Commands::fileBlockList(QString path)
{
    // Whether the listing failed is asked separately, through fileBlockListFailed().
    return mFileTransfer->list(path);
}

QByteArray Commands::fileBlockRead(QString path)
{
    return mFileTransfer->read(path);
}

bool Commands::fileBlockWrite(QString path, QByteArray data)
{
    return mFileTransfer->write(path, data);
}

bool Commands::fileBlockMkdir(QString path)
{
    return mFileTransfer->mkdir(path);
}

bool Commands::fileBlockRemove(QString path)
{
    return mFileTransfer->remove(path);
}

void Commands::fileBlockCancel()
{
    mFileTransfer->cancel();
}

bool Commands::fileBlockDidCancel()
{
    return mFileTransfer->didCancel();
}

bool Commands::fileBlockListFailed() const
{
    return mFileTransfer->listFailed();
}

bool Commands::lastWaitTimedOut() const
{
    // This asks mWaits, not mFileTransfer, so the answer is about the last wait recorded there and
    // not about a given file operation.
    return mWaits->lastTimedOut();
}

double Commands::getFilePercentage() const
{
    return mFileTransfer->percentage();
}

double Commands::getFileSpeed() const
{
    return mFileTransfer->speed();
}

void Commands::registerFilesDecoders(DecoderTable &t)
{
    addDecoder(t, {COMM_FILE_LIST}, [](Commands &c, int, KByteArray &vb) {
        // The flag precedes the entries and is emitted even when no entry follows it.
        const bool hasMore = vb.popFrontUint8() != 0;
        QList<FILE_LIST_ENTRY> files;
        // Every entry takes at least one byte, so this ends with the payload.
        while (!vb.isEmpty()) {
            FILE_LIST_ENTRY e;
            e.isDir = vb.popFrontUint8() != 0;
            e.size = vb.popFrontInt32();
            e.name = vb.popFrontString();
            files.append(e);
        }
        emit c.fileListRx(hasMore, files);
    });
    addDecoder(t, {COMM_FILE_READ}, [](Commands &c, int, KByteArray &vb) {
        const qint32 offset = vb.popFrontInt32();
        const qint32 size = vb.popFrontInt32();
        // With the two header fields popped, vb holds just the file bytes. size is the number the
        // board reported, not the length of this block.
        emit c.fileReadRx(offset, size, vb);
    });
    addDecoder(t, {COMM_FILE_WRITE}, [](Commands &c, int, KByteArray &vb) {
        // The offset comes before the result here, while the firmware write reply has them the
        // other way round. It lets a receiver match the answer to the block it wrote.
        const qint32 offset = vb.popFrontInt32();
        const bool ok = vb.popFrontUint8() != 0;
        emit c.fileWriteRx(offset, ok);
    });
    // The signal carries a success flag but no path, so overlapping mkdir requests could not be
    // told apart by their replies; the same holds for remove below.
    addDecoder(t, {COMM_FILE_MKDIR},
               [](Commands &c, int, KByteArray &vb) { emit c.fileMkdirRx(vb.popFrontUint8() != 0); });
    addDecoder(t, {COMM_FILE_REMOVE},
               [](Commands &c, int, KByteArray &vb) { emit c.fileRemoveRx(vb.popFrontUint8() != 0); });
}
