#include "kelbinterface.h"

#include "commands.h"
#include "heatshrinkcodec.h"
#include "boardqueries.h"
#include "eventwaits.h"
#include "firmwareimage.h"

#include <QtCore/QDebug>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QScopeGuard>
#include <QtCore/QTimer>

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

// 0 and the compressed bytes in out, or LZO's error code.
int lzoCompress(const QByteArray &chunk, QByteArray &out)
{
    if (!lzoReady()) {
        return LZO_E_ERROR;
    }
    std::vector<unsigned char> work(LZO1X_999_MEM_COMPRESS);
    out.resize(kLzoBufferSize);
    lzo_uint outLen = lzo_uint(out.size());
    const int r = lzo1x_999_compress(reinterpret_cast<const unsigned char *>(chunk.constData()),
                                     lzo_uint(chunk.size()), reinterpret_cast<unsigned char *>(out.data()),
                                     &outLen, work.data());
    if (r != LZO_E_OK) {
        out.clear();
        return r;
    }
    out.resize(qsizetype(outLen));
    return 0;
}

void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}

// What one upload shares between its sequence and the chunk writer.
struct KelbInterface::FwUploadRun {
    bool fwdCan = false;
    bool isBootloader = false;
    HW_TYPE hwType = HW_TYPE_KELB;
    QString hwName;
    int retries = 0;

    // Chunk replies. Writes whose reply has not come yet are owed; a reply
    // without an address cannot say which write it answers, so a chunk is
    // only sent once nothing is owed from the chunks before it.
    int owed = 0;
    bool waiting = false;
    uint chunkOffset = 0;
    int result = 0;
    QEventLoop *replyLoop = nullptr;
    QEventLoop *drainLoop = nullptr;

    QString what() const
    {
        return isBootloader ? QStringLiteral("Bootloader") : QStringLiteral("Firmware");
    }
};

bool KelbInterface::fwUpload(QByteArray &fw, bool isBootloader, bool fwdCan, bool useLzo, bool autoDisconnect)
{
    if (isHubFriend()) {
        emit messageDialog(tr("Firmware update"),
                           tr("You are connected as a friend, and the board takes firmware only from its owner."),
                           false, false);
        return false;
    }

    // A second upload would share the state, the replies and the snapshots
    // of the first one; it could also be started from a nested event loop of
    // the first one, where nothing else stops it.
    if (mFwUploadRunning) {
        qWarning() << "Firmware upload refused: another upload is running";
        emit messageDialog(tr("Firmware Upload"),
                           tr("Another firmware upload is running. Wait until it has finished or cancel it "
                              "before starting a new one."),
                           false, false);
        return false;
    }

    // An offer from before this update no longer describes the board.
    mMigrationRows.clear();
    mMigrationName.clear();
    mMigrationIsCustom = false;
    mFwUploadRunning = true;

    QStringList names;
    if (isBootloader) {
        mFwUploadScriptSaved = false;
        mFwUploadSnapshotCount = 0;
    } else {
        names = configMigrationSnapshot(fwdCan);
        mFwUploadSnapshotCount = int(names.size());
        mFwUploadScriptSaved = false;
        for (const QString &name : std::as_const(names)) {
            QByteArray script;
            QMap<int, qint32> settings;
            bool hasSettings = false;
            if (mConfigMigration.storedScript(name, script, settings, hasSettings)) {
                mFwUploadScriptSaved = true;
                break;
            }
        }
    }

    const bool ok = fwUploadImpl(fw, isBootloader, fwdCan, useLzo, autoDisconnect);

    if (!ok) {
        // No restore may be offered for an update that did not happen.
        fwUploadFailedScripts(names);
        for (const QString &name : std::as_const(names)) {
            mConfigMigration.discard(name);
        }
    }

    // Kept through the rescue too, so that the board's answers to it start no
    // migration offer and no other upload.
    mFwUploadRunning = false;
    return ok;
}

bool KelbInterface::fwUpdate(QByteArray newFirmware)
{
    return fwUpload(newFirmware, false, false, true, false);
}

void KelbInterface::fwUploadCancel()
{
    mFwUploadCancel = true;
}

double KelbInterface::getFwUploadProgress() const
{
    return mFwUploadProgress;
}

QString KelbInterface::getFwUploadStatus() const
{
    return mFwUploadStatus;
}

bool KelbInterface::isCurrentFwBootloader() const
{
    return mFwIsBootloader;
}

QObject *KelbInterface::rideLog()
{
    // The ride logger comes with the ride logging; until then there is none.
    return nullptr;
}

bool KelbInterface::isFwUploadRunning() const
{
    return mFwUploadRunning;
}

int KelbInterface::fwUploadSnapshotCount() const
{
    return mFwUploadSnapshotCount;
}

bool KelbInterface::fwUploadScriptSaved() const
{
    return mFwUploadScriptSaved;
}

bool KelbInterface::fwUploadCompressed() const
{
    return mFwUploadCompressed;
}

void KelbInterface::setFwLargeBootloaderModel(const QString &model)
{
    mFwLargeBootloaderModel = model;
}

void KelbInterface::setFwUploadTimeouts(int chunkReplyMs, int chunkBudgetMs, int eraseBufferMs, int eraseBootloaderMs)
{
    mFwTimeoutMs = qMax(1, chunkReplyMs);
    mFwTotalTimeoutMs = qMax(1, chunkBudgetMs);
    mFwEraseBufferTimeoutMs = qMax(1, eraseBufferMs);
    mFwEraseBootloaderTimeoutMs = qMax(1, eraseBootloaderMs);
}

void KelbInterface::fwUploadEnd(const QString &status)
{
    mFwUploadProgress = -1.0;
    mFwUploadStatus = status;
    emit fwUploadStatus(mFwUploadStatus, -1.0, false);
}

bool KelbInterface::fwUploadCanCheck()
{
    FW_RX_PARAMS local;
    BoardQueries::getFwVersionBlocking(this, &local, kCanVersionWaitMs);
    if (local.hw.isEmpty()) {
        emit messageDialog(tr("Firmware Upload"), tr("Could not read hardware version"), false, false);
        fwUploadEnd(tr("Read HW version failed"));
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
        fwUploadEnd(tr("CAN check failed"));
        return false;
    }

    mFwUploadStatus = tr("Scanning CAN bus...");
    emit fwUploadStatus(mFwUploadStatus, mFwUploadProgress, true);
    // Taken before the scan, which lets go of the CAN changes when it ends.
    const bool wasIgnoring = isIgnoringCanChanges();
    const QList<int> ids = scanCan();
    ignoreCanChange(true);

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
        BoardQueries::getFwVersionBlocking(this, &p, kCanVersionWaitMs);
        if (p.hwType == HW_TYPE_KELB && p.hw != local.hw) {
            emit messageDialog(tr("Firmware Upload"),
                               tr("All Kelbs on the CAN-bus must have the same hardware version to upload "
                                  "firmware to all of them at the same time. You must update them individually."),
                               false, false);
            mCommands->setSendCan(false, -1);
            ignoreCanChange(wasIgnoring);
            fwUploadEnd(tr("CAN check failed"));
            return false;
        }
    }

    mCommands->setSendCan(false, -1);
    ignoreCanChange(wasIgnoring);
    return true;
}

bool KelbInterface::eraseBufferBlocking(bool fwdCan, int fwSize)
{
    const FW_RX_PARAMS params = getLastFwRxParams();
    int result = -10;
    QStringList printed;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto replyConn = connect(mCommands, &Commands::eraseNewAppResReceived, &loop, [&](bool ok) {
        result = ok ? 1 : -1;
        loop.quit();
    });
    // Boards say why they refuse an erase in print lines before the answer.
    const auto printConn = connect(mCommands, &Commands::printReceived, &loop,
                                   [&printed](QString str) { printed.append(str); });

    mFwUploadStatus = tr("Erasing buffer");
    emit fwUploadStatus(mFwUploadStatus, 0.0, true);
    mCommands->eraseNewApp(fwdCan, uint(fwSize), params.hwType, params.hw);
    if (result == -10) {
        timer.start(mFwEraseBufferTimeoutMs);
        loop.exec();
    }
    disconnect(replyConn);
    disconnect(printConn);

    if (result == 1) {
        mFwUploadStatus = tr("Erase done");
        // The upload goes on: isOngoing false would tell listeners it ended.
        emit fwUploadStatus(mFwUploadStatus, 0.0, true);
        return true;
    }

    QString message;
    if (result == -1) {
        message = tr("Erasing buffer failed");
        if (!printed.isEmpty()) {
            message += QStringLiteral(": ") + printed.join(QLatin1Char(' '));
        }
    } else {
        message = tr("Erase timed out");
    }
    emit messageDialog(tr("Firmware Upload"), message, false, false);
    mFwUploadStatus = message;
    emit fwUploadStatus(message, 0.0, false);
    return false;
}

bool KelbInterface::eraseBootloaderBlocking(bool fwdCan)
{
    const FW_RX_PARAMS params = getLastFwRxParams();
    int result = -10;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto replyConn = connect(mCommands, &Commands::eraseBootloaderResReceived, &loop, [&](bool ok) {
        result = ok ? 1 : -1;
        loop.quit();
    });

    mFwUploadStatus = tr("Erasing bootloader...");
    emit fwUploadStatus(mFwUploadStatus, 0.0, true);
    mCommands->eraseBootloader(fwdCan, params.hwType, params.hw);
    if (result == -10) {
        timer.start(mFwEraseBootloaderTimeoutMs);
        loop.exec();
    }
    disconnect(replyConn);

    if (result == 1) {
        mFwUploadStatus = tr("Erase done");
        emit fwUploadStatus(mFwUploadStatus, 0.0, true);
        return true;
    }

    const QString message = result == -1 ? tr("Erasing bootloader failed") : tr("Erase timed out");
    emit messageDialog(tr("Firmware Upload"), message, false, false);
    mFwUploadStatus = message;
    emit fwUploadStatus(message, 0.0, false);
    return false;
}

void KelbInterface::fwDrainChunkReplies(FwUploadRun &run)
{
    if (run.owed <= 0) {
        run.owed = 0;
        return;
    }

    // Replies that come now answer earlier chunks; the ones that do not come
    // within one reply time-out are taken as lost.
    qDebug() << "Waiting for" << run.owed << "late chunk replies before the next chunk";
    QEventLoop loop;
    QTimer::singleShot(mFwTimeoutMs, &loop, &QEventLoop::quit);
    run.drainLoop = &loop;
    loop.exec();
    run.drainLoop = nullptr;
    run.owed = 0;
}

int KelbInterface::fwWriteChunk(FwUploadRun &run, uint offset, const QByteArray &data, bool lzo,
                                quint16 decompressedLen)
{
    QElapsedTimer elapsed;
    elapsed.start();
    int attemptTimeout = mFwTimeoutMs;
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
            const qint64 left = qint64(mFwTotalTimeoutMs) - elapsed.elapsed();
            QEventLoop loop;
            QTimer timer;
            timer.setSingleShot(true);
            connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
            timer.start(int(qMax<qint64>(1, qMin<qint64>(attemptTimeout, left))));
            run.replyLoop = &loop;
            loop.exec();
            run.replyLoop = nullptr;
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
        if (mFwUploadCancel || !isPortConnected() || (lzo && attempts > 1)
            || elapsed.elapsed() >= mFwTotalTimeoutMs) {
            stop = true;
        }
        if (stop) {
            break;
        }

        if (run.result == -1) {
            waitMs(qMin(mFwTimeoutMs, 1000));
        } else {
            attemptTimeout = qMin(attemptTimeout * 3 / 2, qMax(mFwTimeoutMs, 10000));
        }
        run.retries++;
        qWarning().noquote()
            << QStringLiteral("Retrying the chunk at %1 (retry %2 of this upload)").arg(offset).arg(run.retries);
        mFwUploadStatus = tr("Uploading %1 (retrying, %2 retries)").arg(run.what()).arg(run.retries);
        emit fwUploadStatus(mFwUploadStatus, mFwUploadProgress, true);
    }

    return run.result != 0 ? run.result : -20;
}

bool KelbInterface::fwUploadImpl(QByteArray &fw, bool isBootloader, bool fwdCan, bool useLzo, bool autoDisconnect)
{
    bool unpacked = true;
    fw = FirmwareImage::removeFirmwareHeader(fw, &unpacked);
    mFwIsBootloader = isBootloader;
    mFwUploadProgress = 0.0;
    mFwUploadCancel = false;

    // Neither may reach the board: the jump at the end would install nothing
    // or the remains of a damaged file.
    if (!unpacked || fw.isEmpty()) {
        const QString message = unpacked ? tr("The firmware image is empty.")
                                         : tr("The firmware image is damaged: its compressed content does not "
                                              "unpack.");
        emit messageDialog(tr("Firmware Upload"), message, false, false);
        fwUploadEnd(message);
        return false;
    }

    if (fwdCan && !fwUploadCanCheck()) {
        return false;
    }

    FwUploadRun run;
    run.fwdCan = fwdCan;
    run.isBootloader = isBootloader;
    const FW_RX_PARAMS params = getLastFwRxParams();
    run.hwType = params.hwType;
    run.hwName = params.hw;

    if (isBootloader) {
        if (mCommands->getLimitedSupportsEraseBootloader()) {
            mFwUploadStatus = tr("Erasing bootloader");
            emit fwUploadStatus(mFwUploadStatus, mFwUploadProgress, true);
            if (!eraseBootloaderBlocking(fwdCan)) {
                fwUploadEnd(tr("Erasing bootloader failed"));
                return false;
            }
        }
    } else {
        mFwUploadStatus = tr("Erasing buffer");
        emit fwUploadStatus(mFwUploadStatus, mFwUploadProgress, true);
        if (!eraseBufferBlocking(fwdCan, int(fw.size()))) {
            fwUploadEnd(mFwUploadStatus);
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
            startOffset = !mFwLargeBootloaderModel.isEmpty() && params.hw == mFwLargeBootloaderModel
                ? kBootloaderOffsetLargeModule
                : kBootloaderOffsetModule;
            break;
        }
    }

    mFwUploadCompressed = false;
    bool compressed = false;
    const qsizetype s = fw.size();
    if (s > FirmwareImage::kFwMaxPlainSize && s < FirmwareImage::kFwMinLargePlainSize) {
        mFwUploadCompressed = !isBootloader;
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
            fwUploadEnd(mFwUploadStatus);
            return false;
        }
        lzoAllowed = false;
    } else if (s > FirmwareImage::kFwMaxImageSize) {
        emit messageDialog(tr("Firmware too big"),
                           tr("The firmware you are trying to upload is unreasonably large, most likely it is an "
                              "invalid file"),
                           false, false);
        fwUploadEnd(mFwUploadStatus);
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

    const auto replyConn = connect(mCommands, &Commands::writeNewAppDataResReceived, this,
                                   [&run](bool ok, bool hasOffset, uint replyOffset) {
        if (run.owed > 0) {
            run.owed--;
        }
        if (!run.waiting) {
            if (run.drainLoop && run.owed == 0) {
                run.drainLoop->quit();
            }
            return;
        }
        if (!chunkReplyMatches(run.chunkOffset, hasOffset, replyOffset)) {
            return;
        }
        run.result = ok ? 1 : -1;
        if (run.replyLoop) {
            run.replyLoop->quit();
        }
    });
    const auto disconnectReplies = qScopeGuard([replyConn] { disconnect(replyConn); });

    while (!fw.isEmpty()) {
        if (mFwUploadCancel) {
            fwUploadEnd(tr("Upload cancelled"));
            return false;
        }

        const QByteArray chunk = fw.left(kChunkSize);
        int res = 1;

        if (allErased(chunk)) {
            skippedChunks++;
        } else {
            fwDrainChunkReplies(run);

            QByteArray packed;
            bool sendLzo = false;
            if (useLzo && lzoAllowed) {
                const int err = lzoCompress(chunk, packed);
                if (err != 0) {
                    qWarning() << "LZO Compress Error" << err;
                    useLzo = false;
                } else if (packed.size() + 2 < chunk.size()) {
                    sendLzo = true;
                }
            }

            if (sendLzo) {
                res = fwWriteChunk(run, offset, packed, true, quint16(chunk.size()));
                compressedChunks++;
                uploadedBytes += packed.size() + 2;
                if (res == 1) {
                    lzoFailuresInRow = 0;
                } else {
                    res = fwWriteChunk(run, offset, chunk, false, 0);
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
                res = fwWriteChunk(run, offset, chunk, false, 0);
                incompressibleChunks++;
                uploadedBytes += chunk.size();
            }
        }

        if (res != 1) {
            QString message;
            if (mFwUploadCancel) {
                message = tr("Upload cancelled");
            } else if (!isPortConnected()) {
                message = tr("Firmware upload failed: the connection closed");
            } else if (res == -1) {
                message = tr("Firmware upload failed: the board refused the chunk at %1").arg(offset);
            } else {
                message = tr("Firmware upload timed out: no reply for the chunk at %1 in %2 s, %3 retries in all")
                              .arg(offset)
                              .arg(mFwTotalTimeoutMs / 1000)
                              .arg(run.retries);
            }
            emit messageDialog(tr("Firmware Upload"), message, false, false);
            fwUploadEnd(message);
            return false;
        }

        fw.remove(0, chunk.size());
        offset += uint(chunk.size());

        mFwUploadProgress = double(offset - startOffset) / double(progressBase);
        mFwUploadStatus = tr("Uploading ") + run.what();
        if (run.retries > 0) {
            mFwUploadStatus += tr(" (%1 retries)").arg(run.retries);
        }
        emit fwUploadStatus(mFwUploadStatus, mFwUploadProgress, true);
    }

    mFwUploadProgress = -1.0;
    mFwUploadStatus = tr("Upload done");
    emit fwUploadStatus(mFwUploadStatus, 1.0, false);

    if (run.retries > 0) {
        qWarning().noquote() << QStringLiteral("Firmware upload done, with %1 chunk retries").arg(run.retries);
    }
    if (useLzo && lzoAllowed) {
        const qint64 sentBase = qint64(progressBase) - qint64(skippedChunks) * kChunkSize;
        qDebug() << "Uploaded:" << uploadedBytes << "Initial Size:" << progressBase << "Compression Ratio:"
                 << (sentBase > 0 ? double(uploadedBytes) / double(sentBase) : 0.0)
                 << "\nCompressed chunks:" << compressedChunks << "Incompressible chunks:" << incompressibleChunks
                 << "\nSkipped chunks:" << skippedChunks << "(" << skippedChunks * kChunkSize << "b )";
    }

    if (!isBootloader) {
        mCommands->jumpToBootloader(fwdCan, params.hwType, params.hw);
        EventWaits::sleepWithEventLoop(500);
        if (autoDisconnect) {
            disconnectPort();
        }
    }

    return true;
}
