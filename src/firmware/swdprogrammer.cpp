/*
 * Runs a flash programmer through Commands with blocking request-and-wait calls: an operation
 * sends its command, then waitRes turns the reply signal into a result code. An upload walks the
 * image in small chunks, compresses those that gain from it, and has writeChunk send, retry and
 * optionally read back each one before the next goes out. A failure ends the operation and is told
 * twice, as a dialog message and as a closing status with isOngoing false. uploadFw does not erase
 * by itself, so eraseFlash has to come before it.
 */
#include "swdprogrammer.h"

#include "commands.h"
#include "fwuploader.h"
#include "lzolibrary.h"
#include "signalwait.h"

#include <QtCore/QDebug>

#include <lzo/lzo1x.h>

#include <algorithm>
#include <vector>

namespace {

// Image bytes per write. The LZO output bound below follows from it, and it has to fit 16 bits
// because writeChunk passes chunk lengths as ushort.
constexpr int kSwdChunkSize = 400;
// LZO's worst case for one chunk: 400 + 400 / 16 + 64 + 3.
constexpr int kSwdLzoOutSize = kSwdChunkSize + kSwdChunkSize / 16 + 64 + 3;
constexpr int kSwdEraseWaitMs = 20000;
constexpr int kSwdWaitMs = 3000;
constexpr int kSwdWriteAttempts = 3;

// 1 is the one reply taken as success. The codes from -10 downward are set on this side, so the
// failure texts can tell a missing reply or a bad read-back from a refusal by the programmer.
constexpr int kResDone = 1;
constexpr int kResNoReply = -10;
constexpr int kResVerifyLength = -11;
constexpr int kResVerifyBytes = -12;
constexpr int kResWriteTimedOut = -20;

const QString kSwdTitle = QStringLiteral("SWD Upload");

// Compresses one chunk with LZO1X-999; a negative LZO error code when the
// compressor fails, else LZO_E_OK with out holding the compressed bytes.
int lzoCompressChunk(const QByteArray &chunk, QByteArray &out)
{
    // The error code is negative like the compressor's own, so uploadFw handles a library that is
    // not ready in the same way and goes on with plain writes.
    if (!LzoLibrary::ready()) {
        return LZO_E_ERROR;
    }

    // The size is rounded up to whole lzo_align_t units, which makes the work memory both large
    // enough and suitably aligned.
    std::vector<lzo_align_t> work((LZO1X_999_MEM_COMPRESS + sizeof(lzo_align_t) - 1) / sizeof(lzo_align_t));
    out.resize(kSwdLzoOutSize);
    lzo_uint outLen = lzo_uint(out.size());
    const int res
        = LzoLibrary::compress999(reinterpret_cast<const unsigned char *>(chunk.constData()), lzo_uint(chunk.size()),
                                  reinterpret_cast<unsigned char *>(out.data()), &outLen, work.data());
    if (res < 0) {
        out.clear();
        return res;
    }
    // The buffer was sized for the worst case; uploadFw judges the gain by out.size(), so it must
    // be cut to the real length.
    out.resize(int(outLen));
    return LZO_E_OK;
}

QString eraseFailureText(int res)
{
    switch (res) {
    case kResNoReply:
        return QStringLiteral("Erase timed out");
    case -3:
        return QStringLiteral("Erase failed");
    case -2:
        return QStringLiteral("Could not recognize target");
    case -1:
        return QStringLiteral("Not connected to target");
    default:
        return QStringLiteral("Unknown failure");
    }
}

QString writeFailureText(int res)
{
    switch (res) {
    case kResWriteTimedOut:
        return QStringLiteral("Timed out");
    case kResVerifyBytes:
        return QStringLiteral("Verification failed (-12)");
    case kResVerifyLength:
        return QStringLiteral("Verification failed (-11)");
    case -2:
        return QStringLiteral("Write failed");
    case -1:
        return QStringLiteral("Not connected to target");
    default:
        return QStringLiteral("Unknown failure");
    }
}

}

SwdProgrammer::SwdProgrammer(Commands *commands, QObject *parent)
    : QObject(parent)
    , mCommands(commands)
{
}

bool SwdProgrammer::waitRes(void (Commands::*signal)(int), int timeoutMs, int &res)
{
    // Preset for the callers that look at res and not at the return value: after a timeout they
    // find kResNoReply.
    res = kResNoReply;
    // The handler lives as long as the wait, so a reply after the wait is
    // not taken for this one.
    return SignalWait::waitFor(mCommands, signal, timeoutMs, [&res](int value) {
        res = value;
        return true;
    });
}

bool SwdProgrammer::eraseFlash()
{
    mCommands->bmEraseFlashAll();
    emit fwUploadStatus(QStringLiteral("Erasing flash..."), 0.0, true);

    int res = kResNoReply;
    waitRes(&Commands::bmEraseFlashAllRes, kSwdEraseWaitMs, res);

    if (res == kResDone) {
        emit fwUploadStatus(QStringLiteral("Erase done"), 0.0, false);
        return true;
    }

    const QString msg = eraseFailureText(res);
    emit messageDialog(kSwdTitle, msg, false, false);
    emit fwUploadStatus(msg, 0.0, false);
    return false;
}

int SwdProgrammer::writeChunk(uint32_t addr, const QByteArray &chunk, const QByteArray &compressed, bool verify)
{
    // Without the programmer's memory read a board in limited mode would
    // drop the read-back, so verification is left out there.
    const bool canReadBack
        = !mCommands->isLimitedMode() || mCommands->getLimitedCompatibilityCommands().contains(COMM_BM_READ_MEM);

    // Another attempt is made only when no reply came. Any reply, good or bad, ends the loop, and
    // a failed read-back ends it even earlier. Three silent attempts, each waiting up to 3000 ms
    // for the reply, end in kResWriteTimedOut.
    for (int attempt = 0; attempt < kSwdWriteAttempts; attempt++) {
        if (compressed.isEmpty()) {
            mCommands->bmWriteFlash(addr, chunk);
        } else {
            // The compressed form also carries the uncompressed length, which is at most 400 here.
            mCommands->bmWriteFlashLzo(addr, ushort(chunk.size()), compressed);
        }

        int res = kResNoReply;
        waitRes(&Commands::bmWriteFlashRes, kSwdWaitMs, res);

        // Verified whatever the reply said: a write whose reply got lost may
        // still have reached the target.
        if (verify && canReadBack) {
            const QByteArray readBack = mCommands->bmReadMemWait(addr, ushort(chunk.size()), kSwdWaitMs);
            if (readBack.size() != chunk.size()) {
                return kResVerifyLength;
            }
            if (readBack != chunk) {
                return kResVerifyBytes;
            }
        }

        if (res != kResNoReply) {
            return res;
        }
    }
    return kResWriteTimedOut;
}

bool SwdProgrammer::uploadFw(QByteArray newFirmware, uint32_t startAddr, bool verify, bool compressionAllowed,
                             HW_TYPE hwType)
{
    const bool lzoCapable
        = mCommands->getLimitedCompatibilityCommands().contains(COMM_BM_WRITE_FLASH_LZO) && hwType == HW_TYPE_KELB;
    bool compressing = lzoCapable && compressionAllowed;

    // Cleared for each upload, so a cancel() made before this call has no effect on it.
    mCancel = false;
    const double initialSize = double(newFirmware.size());
    uint32_t addr = startAddr;
    qint64 uploadedBytes = 2;
    int compressedChunks = 0;
    int plainChunks = 0;

    while (!newFirmware.isEmpty()) {
        const QByteArray chunk = newFirmware.left(kSwdChunkSize);
        QByteArray compressed;
        qint64 countedBytes = chunk.size();

        if (compressing) {
            const int lzoRes = lzoCompressChunk(chunk, compressed);
            if (lzoRes < 0) {
                qWarning() << "LZO Compress Error" << lzoRes;
                // One compressor failure turns compression off for the rest of the upload. This
                // chunk goes out plain, and the statistics at the end are left out.
                compressing = false;
                compressed.clear();
            } else if (compressed.size() + 2 < chunk.size()) {
                // Compression has to save more than two bytes: 400 bytes packed into 397 count as
                // 399 and go out compressed, while 398 would count as 400 and the chunk is sent
                // plain.
                countedBytes = compressed.size() + 2;
            } else {
                compressed.clear();
            }
        }

        if (compressed.isEmpty()) {
            plainChunks++;
        } else {
            compressedChunks++;
        }

        const int res = writeChunk(addr, chunk, compressed, verify);
        newFirmware.remove(0, chunk.size());

        if (res != kResDone) {
            const QString msg = writeFailureText(res);
            emit messageDialog(kSwdTitle, msg, false, false);
            emit fwUploadStatus(msg, 0.0, false);
            return false;
        }

        addr += uint32_t(chunk.size());
        // Progress counts image bytes, not transferred ones. An image of 1000 bytes goes out as
        // 400, 400 and 200, giving 0.4, 0.8 and 1.0.
        emit fwUploadStatus(QStringLiteral("Uploading firmware over SWD"), double(addr - startAddr) / initialSize,
                            true);

        // Looked at between chunks, so a cancelled upload leaves the target partly written. A
        // cancel during the last chunk still ends as cancelled.
        if (mCancel) {
            emit fwUploadStatus(QStringLiteral("Upload cancelled"), 0.0, false);
            return false;
        }
        uploadedBytes += countedBytes;
    }

    if (compressing) {
        qDebug() << "Uploaded:" << uploadedBytes << "Initial Size:" << initialSize
                 << "Compression Ratio:" << (initialSize > 0.0 ? double(uploadedBytes) / initialSize : 0.0)
                 << "Compressed chunks:" << compressedChunks << "Incompressible chunks:" << plainChunks;
    }

    emit fwUploadStatus(FwUploader::doneText(), 1.0, false);
    return true;
}

void SwdProgrammer::cancel()
{
    mCancel = true;
}

bool SwdProgrammer::reboot()
{
    mCommands->bmReboot();

    int res = kResNoReply;
    // Success means that a reply arrived in time; the value it carries is not judged.
    if (waitRes(&Commands::bmRebootRes, kSwdWaitMs, res)) {
        return true;
    }

    const QString msg = QStringLiteral("Reboot: Timed out");
    emit messageDialog(kSwdTitle, msg, false, false);
    emit fwUploadStatus(msg, 1.0, false);
    return false;
}
