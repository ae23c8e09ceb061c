#include "fwuploader.h"

#include "commands.h"
#include "eventwaits.h"
#include "firmwareimage.h"
#include "fwuploadrun.h"
#include "heatshrinkcodec.h"
#include "kelbinterface.h"
#include "signalwait.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QElapsedTimer>
#include <QtCore/QScopeGuard>

#include <lzo/lzo1x.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int kChunkSize = 384;
// LZO's worst case for one chunk: 384 + 384 / 16 + 64 + 3.
constexpr int kLzoBufferSize = kChunkSize + kChunkSize / 16 + 64 + 3;
constexpr int kLzoWriteId = COMM_WRITE_NEW_APP_DATA_LZO;
// LZO chunks that only the plain rewrite could place, in a row, before LZO is
// given up for the upload.
constexpr int kLzoFailuresAllowed = 3;
constexpr int kCanVersionWaitMs = 4000;
constexpr int kMaxCanId = 254;

constexpr uint kBootloaderOffsetKelb = 0x60000;
constexpr uint kBootloaderOffsetBms = 0x1E000;
constexpr uint kBootloaderOffsetModule = 0xE000;
constexpr uint kBootloaderOffsetLargeModule = 0x1E000;

bool lzoReady()
{
    static const bool ready = lzo_init() == LZO_E_OK;
    return ready;
}

bool allErased(const QByteArray &chunk)
{
    return std::all_of(chunk.cbegin(), chunk.cend(), [](char c) { return quint8(c) == 0xFF; });
}

// 0 and the compressed bytes in out, or LZO's error code. work is the
// compressor's scratch memory, kept for a whole upload: clearing half a
// megabyte for every chunk cost more than compressing it.
int lzoCompress(const QByteArray &chunk, QByteArray &out, std::vector<unsigned char> &work)
{
    if (!lzoReady()) {
        return LZO_E_ERROR;
    }
    if (work.size() < LZO1X_999_MEM_COMPRESS) {
        work.resize(LZO1X_999_MEM_COMPRESS);
    }
    out.resize(kLzoBufferSize);
    lzo_uint outLen = lzo_uint(out.size());
    const int r = lzo1x_999_compress(reinterpret_cast<const unsigned char *>(chunk.constData()), lzo_uint(chunk.size()),
                                     reinterpret_cast<unsigned char *>(out.data()), &outLen, work.data());
    if (r != LZO_E_OK) {
        out.clear();
        return r;
    }
    out.resize(qsizetype(outLen));
    return 0;
}

}

FwUploader::FwUploader(KelbInterface *kelb, Commands *commands, const Hooks &hooks, QObject *parent)
    : QObject(parent)
    , mKelb(kelb)
    , mCommands(commands)
    , mHooks(hooks)
{
}

void FwUploader::cancel()
{
    mCancel = true;
}

QString FwUploader::doneText()
{
    return tr("Upload done");
}

double FwUploader::progress() const
{
    return mProgress;
}

QString FwUploader::status() const
{
    return mStatus;
}

bool FwUploader::isBootloader() const
{
    return mIsBootloader;
}

bool FwUploader::isRunning() const
{
    return mRunning;
}

int FwUploader::snapshotCount() const
{
    return mSnapshotCount;
}

bool FwUploader::scriptSaved() const
{
    return mScriptSaved;
}

bool FwUploader::compressed() const
{
    return mCompressed;
}

void FwUploader::setLargeBootloaderModel(const QString &model)
{
    mLargeBootloaderModel = model;
}

void FwUploader::setTimeouts(int chunkReplyMs, int chunkBudgetMs, int eraseBufferMs, int eraseBootloaderMs)
{
    mTimeoutMs = qMax(1, chunkReplyMs);
    mTotalTimeoutMs = qMax(1, chunkBudgetMs);
    mEraseBufferTimeoutMs = qMax(1, eraseBufferMs);
    mEraseBootloaderTimeoutMs = qMax(1, eraseBootloaderMs);
}

bool FwUploader::upload(QByteArray &fw, bool isBootloader, bool fwdCan, bool useLzo, bool autoDisconnect)
{
    if (mKelb->isHubFriend()) {
        emit messageDialog(tr("Firmware update"),
                           tr("You are connected as a friend, and the board takes firmware only from its owner."),
                           false, false);
        return false;
    }

    // A second upload would share the state, the replies and the snapshots
    // of the first one; it could also be started from a nested event loop of
    // the first one, where nothing else stops it.
    if (mRunning) {
        qWarning() << "Firmware upload refused: another upload is running";
        emit messageDialog(tr("Firmware Upload"),
                           tr("Another firmware upload is running. Wait until it has finished or cancel it "
                              "before starting a new one."),
                           false, false);
        return false;
    }

    // An offer from before this update no longer describes the board.
    mHooks.dropMigrationOffer();
    mRunning = true;

    QStringList names;
    if (isBootloader) {
        mScriptSaved = false;
        mSnapshotCount = 0;
    } else {
        names = mHooks.snapshot(fwdCan);
        mSnapshotCount = int(names.size());
        mScriptSaved = std::any_of(names.cbegin(), names.cend(), mHooks.hasStoredScript);
    }

    const bool ok = uploadImpl(fw, isBootloader, fwdCan, useLzo, autoDisconnect);

    if (!ok) {
        // No restore may be offered for an update that did not happen.
        mHooks.failed(names);
    }

    // Kept through the rescue too, so that the board's answers to it start no
    // migration offer and no other upload.
    mRunning = false;
    return ok;
}

void FwUploader::end(const QString &status)
{
    mProgress = -1.0;
    mStatus = status;
    emit fwUploadStatus(mStatus, -1.0, false);
}

bool FwUploader::canCheck()
{
    FW_RX_PARAMS local;
    mKelb->fwVersionBlocking(&local, kCanVersionWaitMs);
    if (local.hw.isEmpty()) {
        emit messageDialog(tr("Firmware Upload"), tr("Could not read hardware version"), false, false);
        end(tr("Read HW version failed"));
        return false;
    }

    if (local.hwType != HW_TYPE_KELB) {
        return true;
    }

    if (mCommands->getSendCan()) {
        emit messageDialog(tr("Firmware Upload"),
                           tr("CAN forwarding must be disabled when uploading firmware to all Kelbs at the same "
                              "time."),
                           false, false);
        end(tr("CAN check failed"));
        return false;
    }

    mStatus = tr("Scanning CAN bus...");
    emit fwUploadStatus(mStatus, mProgress, true);
    // Taken before the scan, which lets go of the CAN changes when it ends.
    const bool wasIgnoring = mKelb->isIgnoringCanChanges();
    const QList<int> ids = mKelb->scanCan();
    mKelb->ignoreCanChange(true);

    // The list is the board's: a node is asked once, and never at the
    // broadcast id.
    QList<int> visited;
    for (const int id : ids) {
        if (id < 0 || id > kMaxCanId || visited.contains(id)) {
            continue;
        }
        visited.append(id);
        mCommands->setSendCan(true, id);
        FW_RX_PARAMS p;
        mKelb->fwVersionBlocking(&p, kCanVersionWaitMs);
        if (p.hwType == HW_TYPE_KELB && p.hw != local.hw) {
            emit messageDialog(tr("Firmware Upload"),
                               tr("All Kelbs on the CAN-bus must have the same hardware version to upload "
                                  "firmware to all of them at the same time. You must update them individually."),
                               false, false);
            mCommands->setSendCan(false, -1);
            mKelb->ignoreCanChange(wasIgnoring);
            end(tr("CAN check failed"));
            return false;
        }
    }

    mCommands->setSendCan(false, -1);
    mKelb->ignoreCanChange(wasIgnoring);
    return true;
}

int FwUploader::eraseWait(FwUploadRun &run, int timeoutMs, const std::function<void()> &request)
{
    if (!mKelb->isPortConnected()) {
        return -11;
    }
    int result = -10;
    const auto answered = connect(&run, &FwUploadRun::eraseAnswered, &run, [&result](bool ok) {
        if (result == -10) {
            result = ok ? 1 : -1;
        }
    });
    // A board that is gone cannot answer: the erase's long time-out is for
    // a board that is busy erasing, not for an empty link.
    const auto lost = connect(mKelb, &KelbInterface::portConnectedChanged, &run, [this, &run]() {
        if (!mKelb->isPortConnected()) {
            emit run.linkLost();
        }
    });
    SignalWait::waitUnless(&run, &FwUploadRun::eraseAnswered, &FwUploadRun::linkLost, timeoutMs, request);
    disconnect(answered);
    disconnect(lost);
    if (result == -10 && !mKelb->isPortConnected()) {
        result = -11;
    }
    return result;
}

bool FwUploader::eraseBufferBlocking(FwUploadRun &run, int fwSize)
{
    QStringList printed;
    // Boards say why they refuse an erase in print lines before the answer.
    const auto printConn
        = connect(mCommands, &Commands::printReceived, this, [&printed](QString str) { printed.append(str); });
    const auto replyConn = connect(mCommands, &Commands::eraseNewAppResReceived, &run, &FwUploadRun::eraseAnswered);

    mStatus = tr("Erasing buffer");
    emit fwUploadStatus(mStatus, 0.0, true);
    const int result = eraseWait(run, mEraseBufferTimeoutMs,
                                 [&]() { mCommands->eraseNewApp(run.fwdCan, uint(fwSize), run.hwType, run.hwName); });
    disconnect(printConn);
    disconnect(replyConn);

    if (result == 1) {
        mStatus = tr("Erase done");
        // The upload goes on: isOngoing false would tell listeners it ended.
        emit fwUploadStatus(mStatus, 0.0, true);
        return true;
    }

    QString message;
    if (result == -1) {
        message = tr("Erasing buffer failed");
        if (!printed.isEmpty()) {
            message += QStringLiteral(": ") + printed.join(QLatin1Char(' '));
        }
    } else if (result == -11) {
        message = tr("Firmware upload failed: the connection closed");
    } else {
        message = tr("Erase timed out");
    }
    emit messageDialog(tr("Firmware Upload"), message, false, false);
    mStatus = message;
    emit fwUploadStatus(message, 0.0, false);
    return false;
}

bool FwUploader::eraseBootloaderBlocking(FwUploadRun &run)
{
    const auto replyConn = connect(mCommands, &Commands::eraseBootloaderResReceived, &run, &FwUploadRun::eraseAnswered);
    mStatus = tr("Erasing bootloader...");
    emit fwUploadStatus(mStatus, 0.0, true);
    const int result = eraseWait(run, mEraseBootloaderTimeoutMs,
                                 [&]() { mCommands->eraseBootloader(run.fwdCan, run.hwType, run.hwName); });
    disconnect(replyConn);

    if (result == 1) {
        mStatus = tr("Erase done");
        emit fwUploadStatus(mStatus, 0.0, true);
        return true;
    }

    const QString message = result == -1 ? tr("Erasing bootloader failed")
        : result == -11                  ? tr("Firmware upload failed: the connection closed")
                                         : tr("Erase timed out");
    emit messageDialog(tr("Firmware Upload"), message, false, false);
    mStatus = message;
    emit fwUploadStatus(message, 0.0, false);
    return false;
}

bool FwUploader::sendJump(const FwUploadRun &run)
{
    // A link that dropped after the last chunk may not have been noticed
    // yet; a jump written into it would be reported as an update that the
    // board never got.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (!mKelb->isPortConnected()) {
        return false;
    }
    mCommands->jumpToBootloader(run.fwdCan, run.hwType, run.hwName);
    // A link that fails while the jump goes out has not delivered it.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return mKelb->isPortConnected();
}

void FwUploader::drainChunkReplies(FwUploadRun &run)
{
    if (run.owed <= 0) {
        run.owed = 0;
        return;
    }

    // Replies that come now answer earlier chunks; the ones that do not come
    // within one reply time-out are taken as lost.
    qDebug() << "Waiting for" << run.owed << "late chunk replies before the next chunk";
    SignalWait::wait(&run, &FwUploadRun::drained, mTimeoutMs);
    run.owed = 0;
}

int FwUploader::writeChunk(FwUploadRun &run, uint offset, const QByteArray &data, bool lzo, quint16 decompressedLen)
{
    QElapsedTimer elapsed;
    elapsed.start();
    int attemptTimeout = mTimeoutMs;
    int refusals = 0;
    int attempts = 0;
    run.chunkOffset = offset;

    for (;;) {
        run.result = 0;
        run.waiting = true;
        run.owed++;
        if (lzo) {
            mCommands->writeNewAppDataLzo(data, offset, decompressedLen, run.fwdCan);
        } else {
            mCommands->writeNewAppData(data, offset, run.fwdCan, run.hwType, run.hwName);
        }
        if (run.result == 0) {
            const qint64 left = qint64(mTotalTimeoutMs) - elapsed.elapsed();
            SignalWait::wait(&run, &FwUploadRun::chunkAnswered,
                             int(qMax<qint64>(1, qMin<qint64>(attemptTimeout, left))));
        }
        run.waiting = false;
        attempts++;

        if (run.result == 1) {
            if (attempts > 1) {
                qWarning().noquote() << QStringLiteral("Chunk at %1 written after %2 attempts in %3 s")
                                            .arg(offset)
                                            .arg(attempts)
                                            .arg(double(elapsed.elapsed()) / 1000.0, 0, 'f', 1);
            }
            return 1;
        }

        qWarning() << "Write chunk failed:" << (run.result == -1 ? "refused" : "no reply") << "LZO:" << lzo
                   << "Addr:" << offset << "Size:" << data.size() << "Attempt:" << attempts;

        bool stop = false;
        if (run.result == -1) {
            if (lzo || refusals >= 2) {
                stop = true;
            } else {
                refusals++;
            }
        }
        if (mCancel || !mKelb->isPortConnected() || (lzo && attempts > 1) || elapsed.elapsed() >= mTotalTimeoutMs) {
            stop = true;
        }
        if (stop) {
            break;
        }

        if (run.result == -1) {
            EventWaits::sleepWithEventLoop(qMin(mTimeoutMs, 1000));
        } else {
            attemptTimeout = qMin(attemptTimeout * 3 / 2, qMax(mTimeoutMs, 10000));
        }
        run.retries++;
        qWarning().noquote()
            << QStringLiteral("Retrying the chunk at %1 (retry %2 of this upload)").arg(offset).arg(run.retries);
        mStatus = tr("Uploading %1 (retrying, %2 retries)").arg(run.what()).arg(run.retries);
        emit fwUploadStatus(mStatus, mProgress, true);
    }

    return run.result != 0 ? run.result : -20;
}

bool FwUploader::uploadImpl(QByteArray &fw, bool isBootloader, bool fwdCan, bool useLzo, bool autoDisconnect)
{
    bool unpacked = true;
    fw = FirmwareImage::removeFirmwareHeader(fw, &unpacked);
    mIsBootloader = isBootloader;
    mProgress = 0.0;
    mCancel = false;

    // Neither may reach the board: the jump at the end would install nothing
    // or the remains of a damaged file.
    if (!unpacked || fw.isEmpty()) {
        const QString message = unpacked ? tr("The firmware image is empty.")
                                         : tr("The firmware image is damaged: its compressed content does not "
                                              "unpack.");
        emit messageDialog(tr("Firmware Upload"), message, false, false);
        end(message);
        return false;
    }

    if (fwdCan && !canCheck()) {
        return false;
    }

    FwUploadRun run;
    run.fwdCan = fwdCan;
    run.isBootloader = isBootloader;
    const FW_RX_PARAMS params = mKelb->getLastFwRxParams();
    run.hwType = params.hwType;
    run.hwName = params.hw;

    if (isBootloader) {
        if (mCommands->getLimitedSupportsEraseBootloader()) {
            mStatus = tr("Erasing bootloader");
            emit fwUploadStatus(mStatus, mProgress, true);
            if (!eraseBootloaderBlocking(run)) {
                end(tr("Erasing bootloader failed"));
                return false;
            }
        }
    } else {
        mStatus = tr("Erasing buffer");
        emit fwUploadStatus(mStatus, mProgress, true);
        if (!eraseBufferBlocking(run, int(fw.size()))) {
            end(mStatus);
            return false;
        }
    }

    bool lzoAllowed = mCommands->getLimitedCompatibilityCommands().contains(kLzoWriteId);

    uint startOffset = 0;
    if (isBootloader) {
        switch (params.hwType) {
        case HW_TYPE_KELB:
            startOffset = kBootloaderOffsetKelb;
            break;
        case HW_TYPE_KELB_BMS:
            startOffset = kBootloaderOffsetBms;
            break;
        case HW_TYPE_CUSTOM_MODULE:
            startOffset = !mLargeBootloaderModel.isEmpty() && params.hw == mLargeBootloaderModel
                ? kBootloaderOffsetLargeModule
                : kBootloaderOffsetModule;
            break;
        }
    }

    mCompressed = false;
    bool compressed = false;
    const qsizetype s = fw.size();
    if (s > FirmwareImage::kFwMaxPlainSize && s < FirmwareImage::kFwMinLargePlainSize) {
        mCompressed = !isBootloader;
        compressed = true;
        qDebug() << "Firmware is big, using heatshrink compression library";
        HeatshrinkCodec codec;
        fw = codec.encode(fw);
        const qsizetype n = fw.size();
        qDebug() << "New size:" << n << "(" << double(n) * 100.0 / double(s) << "%)";
        if (n > FirmwareImage::kFwMaxPlainSize) {
            emit messageDialog(tr("Firmware too big"),
                               tr("The firmware you are trying to upload is too large for the bootloader even "
                                  "after compression."),
                               false, false);
            end(mStatus);
            return false;
        }
        lzoAllowed = false;
    } else if (s > FirmwareImage::kFwMaxImageSize) {
        emit messageDialog(tr("Firmware too big"),
                           tr("The firmware you are trying to upload is unreasonably large, most likely it is an "
                              "invalid file"),
                           false, false);
        end(mStatus);
        return false;
    } else {
        lzoAllowed = lzoAllowed && params.hwType == HW_TYPE_KELB;
    }

    const qsizetype progressBase = fw.size();

    // The header is what tells the reader that the bytes are compressed, so
    // a compressed image always carries one, bootloader or not.
    if (!isBootloader || compressed) {
        fw.prepend(FirmwareImage::firmwareHeader(fw, compressed));
    }

    qint64 uploadedBytes = 2;
    int compressedChunks = 0;
    int incompressibleChunks = 0;
    int skippedChunks = 0;
    int lzoFailuresInRow = 0;
    uint offset = startOffset;

    const auto replyConn = connect(mCommands, &Commands::writeNewAppDataResReceived, &run, &FwUploadRun::replyReceived);
    const auto disconnectReplies = qScopeGuard([replyConn] { disconnect(replyConn); });

    // Chunks are taken from the front by position; the array gives up the
    // written part once, when the loop is left, instead of moving the rest
    // of the image forward after every chunk.
    qsizetype written = 0;
    std::vector<unsigned char> lzoWork;
    const QString uploadingText = tr("Uploading ") + run.what();
    const auto dropWritten = qScopeGuard([&fw, &written] { fw.remove(0, written); });
    // The chunks below are views into these bytes; holding them keeps the
    // views valid whatever happens to the caller's array in the waits.
    const QByteArray image = fw;

    while (written < image.size()) {
        if (mCancel) {
            end(tr("Upload cancelled"));
            return false;
        }

        // A view into the image: the chunk is copied once, into the request.
        const QByteArray chunk
            = QByteArray::fromRawData(image.constData() + written, qMin<qsizetype>(kChunkSize, image.size() - written));
        int res = 1;

        if (allErased(chunk)) {
            skippedChunks++;
        } else {
            drainChunkReplies(run);

            QByteArray packed;
            bool sendLzo = false;
            if (useLzo && lzoAllowed) {
                const int err = lzoCompress(chunk, packed, lzoWork);
                if (err != 0) {
                    qWarning() << "LZO Compress Error" << err;
                    useLzo = false;
                } else if (packed.size() + 2 < chunk.size()) {
                    sendLzo = true;
                }
            }

            if (sendLzo) {
                res = writeChunk(run, offset, packed, true, quint16(chunk.size()));
                compressedChunks++;
                uploadedBytes += packed.size() + 2;
                if (res == 1) {
                    lzoFailuresInRow = 0;
                } else {
                    res = writeChunk(run, offset, chunk, false, 0);
                    if (res == 1) {
                        qWarning() << "Writing LZO failed, but regular write was OK.";
                        if (lzoFailuresInRow >= kLzoFailuresAllowed) {
                            qWarning() << "Lzo does not seem to work with the current FW, disabling it for this "
                                          "upload.";
                            lzoAllowed = false;
                        }
                        lzoFailuresInRow++;
                    }
                }
            } else {
                res = writeChunk(run, offset, chunk, false, 0);
                incompressibleChunks++;
                uploadedBytes += chunk.size();
            }
        }

        if (res != 1) {
            QString message;
            if (mCancel) {
                message = tr("Upload cancelled");
            } else if (!mKelb->isPortConnected()) {
                message = tr("Firmware upload failed: the connection closed");
            } else if (res == -1) {
                message = tr("Firmware upload failed: the board refused the chunk at %1").arg(offset);
            } else {
                message = tr("Firmware upload timed out: no reply for the chunk at %1 in %2 s, %3 retries in all")
                              .arg(offset)
                              .arg(mTotalTimeoutMs / 1000)
                              .arg(run.retries);
            }
            emit messageDialog(tr("Firmware Upload"), message, false, false);
            end(message);
            return false;
        }

        written += chunk.size();
        offset += uint(chunk.size());

        mProgress = double(offset - startOffset) / double(progressBase);
        mStatus = run.retries > 0 ? uploadingText + tr(" (%1 retries)").arg(run.retries) : uploadingText;
        emit fwUploadStatus(mStatus, mProgress, true);
    }

    if (!isBootloader && !sendJump(run)) {
        const QString message = tr("Firmware upload failed: the connection closed before the jump to the "
                                   "bootloader could be sent");
        emit messageDialog(tr("Firmware Upload"), message, false, false);
        end(message);
        return false;
    }

    mProgress = -1.0;
    mStatus = doneText();
    emit fwUploadStatus(mStatus, 1.0, false);

    if (run.retries > 0) {
        qWarning().noquote() << QStringLiteral("Firmware upload done, with %1 chunk retries").arg(run.retries);
    }
    if (useLzo && lzoAllowed) {
        const qint64 sentBase = qint64(progressBase) - qint64(skippedChunks) * kChunkSize;
        qDebug() << "Uploaded:" << uploadedBytes << "Initial Size:" << progressBase
                 << "Compression Ratio:" << (sentBase > 0 ? double(uploadedBytes) / double(sentBase) : 0.0)
                 << "\nCompressed chunks:" << compressedChunks << "Incompressible chunks:" << incompressibleChunks
                 << "\nSkipped chunks:" << skippedChunks << "(" << skippedChunks * kChunkSize << "b )";
    }

    if (!isBootloader) {
        // The jump's bytes get out before any link closes.
        EventWaits::sleepWithEventLoop(500);
        if (autoDisconnect) {
            mKelb->disconnectPort();
        }
    }

    emit uploadSucceeded(isBootloader);
    return true;
}
