#include "fwuploader.h"

#include "boardsession.h"
#include "commands.h"
#include "eventwaits.h"
#include "firmwareimage.h"
#include "fwchunkwriter.h"
#include "fwuploadrun.h"
#include "heatshrinkcodec.h"
#include "signalwait.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>

#include <algorithm>

namespace {

constexpr int kLzoWriteId = COMM_WRITE_NEW_APP_DATA_LZO;
constexpr int kCanVersionWaitMs = 4000;
constexpr int kMaxCanId = 254;

constexpr uint kBootloaderOffsetKelb = 0x60000;
constexpr uint kBootloaderOffsetBms = 0x1E000;
constexpr uint kBootloaderOffsetModule = 0xE000;
constexpr uint kBootloaderOffsetLargeModule = 0x1E000;

}

FwUploader::FwUploader(BoardSession *session, Commands *commands, const Hooks &hooks)
    : QObject(session)
    , mSession(session)
    , mCommands(commands)
    , mHooks(hooks)
{
}

FwUploader *FwUploader::of(const BoardSession *session)
{
    return session ? session->findChild<FwUploader *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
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
    if (mHooks.connectedAsFriend()) {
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
        // The read can take seconds: the bar says so rather than showing
        // what the last upload ended with.
        mProgress = 0.0;
        mStatus = tr("Reading the board's settings");
        emit fwUploadStatus(mStatus, 0.0, true);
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
    mSession->fwVersionBlocking(&local, kCanVersionWaitMs);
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
    const bool wasIgnoring = mSession->isIgnoringCanChanges();
    const QList<int> ids = mSession->scanCan();
    mSession->ignoreCanChange(true);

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
        mSession->fwVersionBlocking(&p, kCanVersionWaitMs);
        if (p.hwType == HW_TYPE_KELB && p.hw != local.hw) {
            emit messageDialog(tr("Firmware Upload"),
                               tr("All Kelbs on the CAN-bus must have the same hardware version to upload "
                                  "firmware to all of them at the same time. You must update them individually."),
                               false, false);
            mCommands->setSendCan(false, -1);
            mSession->ignoreCanChange(wasIgnoring);
            end(tr("CAN check failed"));
            return false;
        }
    }

    mCommands->setSendCan(false, -1);
    mSession->ignoreCanChange(wasIgnoring);
    return true;
}

int FwUploader::eraseWait(FwUploadRun &run, int timeoutMs, const std::function<void()> &request)
{
    if (!mSession->isPortConnected()) {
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
    const auto lost = connect(mSession, &BoardSession::portConnectedChanged, &run, [this, &run]() {
        if (!mSession->isPortConnected()) {
            emit run.linkLost();
        }
    });
    SignalWait::waitUnless(&run, &FwUploadRun::eraseAnswered, &FwUploadRun::linkLost, timeoutMs, request);
    disconnect(answered);
    disconnect(lost);
    if (result == -10 && !mSession->isPortConnected()) {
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
    EventWaits::processPendingEvents();
    if (!mSession->isPortConnected()) {
        return false;
    }
    mCommands->jumpToBootloader(run.fwdCan, run.hwType, run.hwName);
    // A link that fails while the jump goes out has not delivered it.
    EventWaits::processPendingEvents();
    return mSession->isPortConnected();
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

    const FW_RX_PARAMS params = mSession->getLastFwRxParams();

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

    // Sizes are judged before anything reaches the board: an image refused
    // here has erased nothing there.
    const qsizetype plainSize = fw.size();
    mCompressed = false;
    bool compressed = false;
    bool lzoFits = true;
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
        lzoFits = false;
    } else if (s > FirmwareImage::kFwMaxImageSize) {
        emit messageDialog(tr("Firmware too big"),
                           tr("The firmware you are trying to upload is unreasonably large, most likely it is an "
                              "invalid file"),
                           false, false);
        end(mStatus);
        return false;
    } else {
        lzoFits = params.hwType == HW_TYPE_KELB;
    }

    if (fwdCan && !canCheck()) {
        return false;
    }

    FwUploadRun run;
    run.fwdCan = fwdCan;
    run.isBootloader = isBootloader;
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
        if (!eraseBufferBlocking(run, int(plainSize))) {
            end(mStatus);
            return false;
        }
    }

    const bool lzoAllowed = lzoFits && mCommands->getLimitedCompatibilityCommands().contains(kLzoWriteId);
    const qsizetype progressBase = fw.size();

    // The header is what tells the reader that the bytes are compressed, so
    // a compressed image always carries one, bootloader or not.
    if (!isBootloader || compressed) {
        fw.prepend(FirmwareImage::firmwareHeader(fw, compressed));
    }

    FwChunkWriter writer(mSession, mCommands, run, [this]() { return mCancel; });
    writer.setTimeouts(mTimeoutMs, mTotalTimeoutMs);
    const QString uploadingText = tr("Uploading ") + run.what();
    connect(&writer, &FwChunkWriter::chunkWritten, this, [&](uint endOffset) {
        mProgress = double(endOffset - startOffset) / double(progressBase);
        mStatus = run.retries > 0 ? uploadingText + tr(" (%1 retries)").arg(run.retries) : uploadingText;
        emit fwUploadStatus(mStatus, mProgress, true);
    });
    connect(&writer, &FwChunkWriter::retrying, this, [&]() {
        mStatus = tr("Uploading %1 (retrying, %2 retries)").arg(run.what()).arg(run.retries);
        emit fwUploadStatus(mStatus, mProgress, true);
    });

    const FwChunkWriter::Outcome outcome = writer.write(fw, startOffset, useLzo, lzoAllowed);
    // The written part leaves the caller's array once, not chunk by chunk.
    fw.remove(0, qsizetype(writer.offset() - startOffset));

    if (outcome == FwChunkWriter::Outcome::Cancelled) {
        end(tr("Upload cancelled"));
        return false;
    }
    if (outcome != FwChunkWriter::Outcome::Written) {
        const uint offset = writer.offset();
        QString message;
        if (mCancel) {
            message = tr("Upload cancelled");
        } else if (!mSession->isPortConnected()) {
            message = tr("Firmware upload failed: the connection closed");
        } else if (outcome == FwChunkWriter::Outcome::Refused) {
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
    if (writer.lzoInUse()) {
        const FwChunkWriter::Stats &st = writer.stats();
        const qint64 skippedBytes = qint64(st.skippedChunks) * FwChunkWriter::kChunkSize;
        const qint64 sentBase = qint64(progressBase) - skippedBytes;
        qDebug() << "Uploaded:" << st.uploadedBytes << "Initial Size:" << progressBase
                 << "Compression Ratio:" << (sentBase > 0 ? double(st.uploadedBytes) / double(sentBase) : 0.0)
                 << "\nCompressed chunks:" << st.compressedChunks << "Incompressible chunks:" << st.incompressibleChunks
                 << "\nSkipped chunks:" << st.skippedChunks << "(" << skippedBytes << "b )";
    }

    if (!isBootloader) {
        // The jump's bytes get out before any link closes.
        EventWaits::sleepWithEventLoop(500);
        if (autoDisconnect) {
            mSession->disconnectPort();
        }
    }

    emit uploadSucceeded(isBootloader);
    return true;
}
