/*
 * Reads crash dumps, crash reports and collected entries from the board through calls that block.
 * Each request goes out from the start lambda of a waitFor, and the accept lambda copies the reply
 * into locals. Data longer than one reply is gathered in chunks, the buffer's length serving as
 * the next offset. readDump alone resends lost chunks, reports progress and can be cancelled; the
 * other methods try each request once.
 */
#include "crashdumpreader.h"

#include "boardfiletransfer.h"
#include "commands.h"
#include "commandwaits.h"

#include <QtCore/QDebug>
#include <QtCore/QElapsedTimer>

namespace {

constexpr int kDumpInfoWaitMs = 3000;
constexpr int kDumpChunkWaitMs = 2000;
// Resends come on top of the first try: four waits of 2000 ms, so a silent board holds one offset
// for about 8 seconds.
constexpr int kDumpChunkResends = 3;
constexpr int kDumpListWaitMs = 2000;
constexpr int kDumpEraseWaitMs = 3000;
constexpr int kReportWaitMs = 1500;
constexpr int kCollectedWaitMs = 2000;
constexpr int kCollectedMaxChunks = 64;

}

CrashDumpReader::CrashDumpReader(Commands *commands, CommandWaits *waits, BoardFileTransfer *progress)
    : QObject(commands)
    , mCommands(commands)
    , mWaits(waits)
    , mProgress(progress)
{
}

// An empty array means there is no dump to use, and *res tells only part of the cause: it stays 0
// when the size request goes unanswered, the board reports size 0 or the read is cancelled, and
// otherwise holds the board's code or -1.
QByteArray CrashDumpReader::readDump(int *res, QString *appSha, int index)
{
    mProgress->begin();
    if (res) {
        *res = 0;
    }
    if (appSha) {
        appSha->clear();
    }

    short result = 0;
    uint size = 0;
    const bool answered = mWaits->waitFor(
        &Commands::crashDumpInfoRx, kDumpInfoWaitMs,
        [&](short rxRes, uint rxSize, uint, const QString &rxSha) {
            result = rxRes;
            size = rxSize;
            if (appSha) {
                *appSha = rxSha;
            }
            return true;
        },
        [&]() { mCommands->crashDumpInfo(index); });

    if (!answered) {
        qWarning() << "crash dump: no answer asking for the size";
        return {};
    }
    if (result != 0 || size == 0) {
        if (res) {
            *res = result;
        }
        return {};
    }

    QElapsedTimer elapsed;
    elapsed.start();
    QByteArray buffer;

    while (quint64(buffer.size()) < size) {
        const uint offset = uint(buffer.size());
        bool chunkAnswered = false;
        for (int attempt = 0; attempt <= kDumpChunkResends && !chunkAnswered; attempt++) {
            chunkAnswered = mWaits->waitFor(
                &Commands::crashDumpReadRx, kDumpChunkWaitMs,
                [&](short rxRes, uint rxOffset, uint, const QByteArray &data) {
                    // A resend can bring two replies for one offset. If 0 was asked twice, the
                    // second copy may arrive while 400 is awaited; refusing it keeps the wait
                    // running and the data from being appended twice.
                    if (rxOffset != offset) {
                        qWarning() << "crash dump: chunk for offset" << rxOffset << "while waiting for" << offset;
                        return false;
                    }
                    // An error code also ends the attempt, so a refused chunk is not requested
                    // again.
                    result = rxRes;
                    if (rxRes == 0) {
                        buffer.append(data);
                    }
                    return true;
                },
                [&]() { mCommands->crashDumpRead(offset, 0, index); });
        }

        // No growth means time-outs, an error code or an empty chunk, which would otherwise repeat
        // the same request endlessly. Without an error code from the board, -1 is reported.
        if (uint(buffer.size()) == offset) {
            const int code = result != 0 ? result : -1;
            if (res) {
                *res = code;
            }
            qWarning() << "crash dump: stalled at offset" << offset << "of" << size << "res" << code;
            return {};
        }

        mProgress->reportProgress(buffer.size(), size, elapsed.elapsed());

        // Asked after each stored chunk, the last included; what was read so far is discarded.
        if (mProgress->didCancel()) {
            return {};
        }
    }

    return buffer;
}

int CrashDumpReader::listDumps(int *slotCount, QList<int> *sizes, QStringList *shas)
{
    short result = 0;
    int rxSlotCount = 0;
    QList<int> rxSizes;
    QStringList rxShas;
    const bool answered = mWaits->waitFor(
        &Commands::crashDumpListRx, kDumpListWaitMs,
        [&](short res, int rxSlots, const QList<int> &s, const QStringList &h) {
            result = res;
            rxSlotCount = rxSlots;
            rxSizes = s;
            rxShas = h;
            return true;
        },
        [this]() { mCommands->crashDumpList(); });

    if (!answered) {
        // The caller's outputs are untouched in this case; after a reply they are filled, even if
        // its code is not 0.
        return -1;
    }
    if (slotCount) {
        *slotCount = rxSlotCount;
    }
    if (sizes) {
        *sizes = rxSizes;
    }
    if (shas) {
        *shas = rxShas;
    }
    return result;
}

int CrashDumpReader::eraseDumps()
{
    short result = 0;
    const bool answered = mWaits->waitFor(
        &Commands::crashDumpEraseRx, kDumpEraseWaitMs,
        [&](short res) {
            result = res;
            return true;
        },
        [this]() { mCommands->crashDumpErase(); });

    if (!answered) {
        qWarning() << "crash dump: no answer to the erase";
        return -1;
    }
    return result;
}

CRASH_REPORT CrashDumpReader::report(bool *ok)
{
    CRASH_REPORT report;
    const bool answered = mWaits->waitFor(
        &Commands::crashReportRx, kReportWaitMs,
        [&](const CRASH_REPORT &rx) {
            report = rx;
            return true;
        },
        [this]() { mCommands->crashReportGet(); });

    // A time-out hands back the report as constructed, so ok is what tells it from an answer.
    if (ok) {
        *ok = answered;
    }
    return report;
}

QList<CRASH_COLLECTED_ENTRY> CrashDumpReader::collectedList(bool *ok)
{
    QList<CRASH_COLLECTED_ENTRY> entries;
    const bool answered = mWaits->waitFor(
        &Commands::crashCollectedListRx, kCollectedWaitMs,
        [&](const QList<CRASH_COLLECTED_ENTRY> &rx) {
            entries = rx;
            return true;
        },
        [this]() { mCommands->crashCollectedGetList(); });

    // Tells an empty list the board sent from one left empty by a time-out.
    if (ok) {
        *ok = answered;
    }
    return entries;
}

QByteArray CrashDumpReader::collectedRead(int index, bool *ok)
{
    if (ok) {
        *ok = false;
    }
    QByteArray buffer;
    uint total = 0;

    // The cap ends the loop even if the announced total is not reached; the data so far is then
    // returned with *ok false.
    for (int chunk = 0; chunk < kCollectedMaxChunks; chunk++) {
        const uint offset = uint(buffer.size());
        short result = 0;
        const bool answered = mWaits->waitFor(
            &Commands::crashCollectedReadRx, kCollectedWaitMs,
            [&](short rxRes, int rxIndex, uint rxOffset, uint len, const QByteArray &data) {
                // The index is compared in its one-byte form, so 258 matches a reply for 2; a late
                // reply for another entry or offset is passed over.
                if (rxIndex != int(quint8(index)) || rxOffset != offset) {
                    return false;
                }
                result = rxRes;
                if (rxRes == 0) {
                    total = len;
                    buffer.append(data);
                }
                return true;
            },
            [&]() { mCommands->crashCollectedGetChunk(index, offset, 0); });

        if (!answered || result != 0) {
            return {};
        }
        if (total != 0 && quint64(buffer.size()) >= total) {
            break;
        }
        if (uint(buffer.size()) == offset) {
            return {};
        }
    }

    // True needs an exact match: with total 1000, a buffer of 1100 bytes leaves the loop but gives
    // false.
    if (ok) {
        *ok = total != 0 && quint64(buffer.size()) == total;
    }
    return buffer;
}
