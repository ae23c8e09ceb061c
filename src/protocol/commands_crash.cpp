#include "commands.h"

#include <QtCore/QDebug>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>

namespace {

enum CRASH_DUMP_CMD {
    CRASH_DUMP_INFO = 0,
    CRASH_DUMP_READ = 1,
    CRASH_DUMP_ERASE = 2,
    CRASH_DUMP_LIST = 3
};

enum CRASH_COLLECTED_CMD {
    CRASH_COLLECTED_GET_LIST = 0,
    CRASH_COLLECTED_GET_CHUNK = 1
};

constexpr int kDumpInfoWaitMs = 3000;
constexpr int kDumpChunkWaitMs = 2000;
constexpr int kDumpChunkResends = 3;
constexpr int kDumpListWaitMs = 2000;
constexpr int kDumpEraseWaitMs = 3000;
constexpr int kReportWaitMs = 1500;
constexpr int kCollectedWaitMs = 2000;
constexpr int kCollectedMaxChunks = 64;

constexpr int kCollectedEntryLen = 16;
constexpr int kReportRegistersLen = 14 * 4;

KByteArray request(COMM_PACKET_ID id, int sub)
{
    KByteArray vb;
    vb.appendUint8(id);
    vb.appendUint8(quint8(sub));
    return vb;
}

// Up to n bytes from the front, as lower-case hex text.
QString popHex(KByteArray &vb, int n)
{
    const QByteArray bytes = vb.left(n);
    vb.remove(0, bytes.size());
    return QString::fromLatin1(bytes.toHex());
}

CRASH_REPORT decodeCrashReport(KByteArray &vb)
{
    CRASH_REPORT r;
    r.stored = vb.popFrontUint32() != 0;
    r.boots = vb.popFrontUint32();
    r.reset_flags = vb.popFrontUint32();
    r.crash_streak = vb.popFrontUint32();
    r.crash_type = vb.popFrontUint8();
    r.crash_boot = vb.popFrontUint32();
    r.supply_dips = vb.popFrontUint32();
    r.last_dip_s = vb.popFrontUint32();
    r.halt_reason = vb.popFrontString();

    if (!vb.isEmpty()) {
        const int n = vb.popFrontUint8();
        r.build_id = popHex(vb, n);
    }

    if (vb.size() >= kReportRegistersLen) {
        r.has_regs = true;
        for (quint32 *reg : {&r.r0, &r.r1, &r.r2, &r.r3, &r.r12, &r.lr, &r.pc, &r.psr,
                             &r.cfsr, &r.hfsr, &r.mmfar, &r.bfar, &r.afsr, &r.shcsr}) {
            *reg = vb.popFrontUint32();
        }
    }
    return r;
}

}

void Commands::crashDumpInfo(int index)
{
    KByteArray vb = request(COMM_CRASH_DUMP, CRASH_DUMP_INFO);
    vb.appendUint8(quint8(index));
    emitData(vb, canTarget());
}

void Commands::crashDumpRead(uint offset, ushort len, int index)
{
    KByteArray vb = request(COMM_CRASH_DUMP, CRASH_DUMP_READ);
    vb.appendUint32(offset);
    vb.appendUint16(len);
    vb.appendUint8(quint8(index));
    emitData(vb, canTarget());
}

void Commands::crashDumpErase()
{
    emitData(request(COMM_CRASH_DUMP, CRASH_DUMP_ERASE), canTarget());
}

void Commands::crashDumpList()
{
    emitData(request(COMM_CRASH_DUMP, CRASH_DUMP_LIST), canTarget());
}

void Commands::crashReportGet()
{
    KByteArray vb;
    vb.appendUint8(COMM_GET_CRASH_REPORT);
    emitData(vb, canTarget());
}

void Commands::crashCollectedGetList()
{
    emitData(request(COMM_CRASH_COLLECTED, CRASH_COLLECTED_GET_LIST), canTarget());
}

void Commands::crashCollectedGetChunk(int index, uint offset, ushort len)
{
    KByteArray vb = request(COMM_CRASH_COLLECTED, CRASH_COLLECTED_GET_CHUNK);
    vb.appendUint8(quint8(index));
    vb.appendUint32(offset);
    vb.appendUint16(len);
    emitData(vb, canTarget());
}

QByteArray Commands::crashDumpBlockRead(int *res, QString *appSha, int index)
{
    mFileShouldCancel = false;
    if (res) {
        *res = 0;
    }
    if (appSha) {
        appSha->clear();
    }

    short result = 0;
    uint size = 0;
    waitForReply(kDumpInfoWaitMs, [&](ReplyWait &wait) {
        connect(this, &Commands::crashDumpInfoRx, wait.loop,
                [&](short rxRes, uint rxSize, uint, QString rxSha) {
                    if (wait.done) {
                        return;
                    }
                    result = rxRes;
                    size = rxSize;
                    if (appSha) {
                        *appSha = rxSha;
                    }
                    wait.finish();
                });
    }, [&]() { crashDumpInfo(index); });

    if (mLastWaitTimedOut) {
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
        bool answered = false;
        for (int attempt = 0; attempt <= kDumpChunkResends && !answered; attempt++) {
            waitForReply(kDumpChunkWaitMs, [&](ReplyWait &wait) {
                connect(this, &Commands::crashDumpReadRx, wait.loop,
                        [&](short rxRes, uint rxOffset, uint, QByteArray data) {
                            if (wait.done) {
                                return;
                            }
                            if (rxOffset != offset) {
                                qWarning() << "crash dump: chunk for offset" << rxOffset
                                           << "while waiting for" << offset;
                                return;
                            }
                            result = rxRes;
                            if (rxRes == 0) {
                                buffer.append(data);
                            }
                            answered = true;
                            wait.finish();
                        });
            }, [&]() { crashDumpRead(offset, 0, index); });
        }

        if (uint(buffer.size()) == offset) {
            const int code = result != 0 ? result : -1;
            if (res) {
                *res = code;
            }
            qWarning() << "crash dump: stalled at offset" << offset << "of" << size << "res" << code;
            return {};
        }

        reportFileProgress(buffer.size(), size, elapsed.elapsed());

        if (mFileShouldCancel) {
            return {};
        }
    }

    return buffer;
}

int Commands::crashDumpBlockList(int *slotCount, QList<int> *sizes, QStringList *shas)
{
    bool answered = false;
    short result = 0;
    int rxSlotCount = 0;
    QList<int> rxSizes;
    QStringList rxShas;
    waitForReply(kDumpListWaitMs, [&](ReplyWait &wait) {
        connect(this, &Commands::crashDumpListRx, wait.loop,
                [&](short res, int rxSlots, QList<int> s, QStringList h) {
                    if (wait.done) {
                        return;
                    }
                    answered = true;
                    result = res;
                    rxSlotCount = rxSlots;
                    rxSizes = s;
                    rxShas = h;
                    wait.finish();
                });
    }, [this]() { crashDumpList(); });

    if (!answered) {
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

int Commands::crashDumpBlockErase()
{
    bool answered = false;
    short result = 0;
    waitForReply(kDumpEraseWaitMs, [&](ReplyWait &wait) {
        connect(this, &Commands::crashDumpEraseRx, wait.loop, [&](short res) {
            if (wait.done) {
                return;
            }
            answered = true;
            result = res;
            wait.finish();
        });
    }, [this]() { crashDumpErase(); });

    if (!answered) {
        qWarning() << "crash dump: no answer to the erase";
        return -1;
    }
    return result;
}

CRASH_REPORT Commands::crashReportBlocking(bool *ok)
{
    CRASH_REPORT report;
    bool answered = false;
    waitForReply(kReportWaitMs, [&](ReplyWait &wait) {
        connect(this, &Commands::crashReportRx, wait.loop, [&](CRASH_REPORT rx) {
            if (wait.done) {
                return;
            }
            report = rx;
            answered = true;
            wait.finish();
        });
    }, [this]() { crashReportGet(); });

    if (ok) {
        *ok = answered;
    }
    return report;
}

QList<CRASH_COLLECTED_ENTRY> Commands::crashCollectedList(bool *ok)
{
    QList<CRASH_COLLECTED_ENTRY> entries;
    bool answered = false;
    waitForReply(kCollectedWaitMs, [&](ReplyWait &wait) {
        connect(this, &Commands::crashCollectedListRx, wait.loop, [&](QList<CRASH_COLLECTED_ENTRY> rx) {
            if (wait.done) {
                return;
            }
            entries = rx;
            answered = true;
            wait.finish();
        });
    }, [this]() { crashCollectedGetList(); });

    if (ok) {
        *ok = answered;
    }
    return entries;
}

QByteArray Commands::crashCollectedRead(int index, bool *ok)
{
    if (ok) {
        *ok = false;
    }
    QByteArray buffer;
    uint total = 0;

    for (int chunk = 0; chunk < kCollectedMaxChunks; chunk++) {
        const uint offset = uint(buffer.size());
        bool answered = false;
        short result = 0;
        waitForReply(kCollectedWaitMs, [&](ReplyWait &wait) {
            connect(this, &Commands::crashCollectedReadRx, wait.loop,
                    [&](short rxRes, int rxIndex, uint rxOffset, uint len, QByteArray data) {
                        if (wait.done || rxIndex != int(quint8(index)) || rxOffset != offset) {
                            return;
                        }
                        result = rxRes;
                        if (rxRes == 0) {
                            total = len;
                            buffer.append(data);
                        }
                        answered = true;
                        wait.finish();
                    });
        }, [&]() { crashCollectedGetChunk(index, offset, 0); });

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

    if (ok) {
        *ok = total != 0 && quint64(buffer.size()) == total;
    }
    return buffer;
}

bool Commands::rxCrash(int id, KByteArray &vb)
{
    switch (id) {
    case COMM_CRASH_DUMP: {
        if (vb.isEmpty()) {
            return true;
        }
        switch (vb.popFrontUint8()) {
        case CRASH_DUMP_INFO: {
            const short res = vb.popFrontInt16();
            const uint size = vb.popFrontUint32();
            const uint addr = vb.popFrontUint32();
            const QString appSha = vb.isEmpty() ? QString() : vb.popFrontString();
            emit crashDumpInfoRx(res, size, addr, appSha);
            break;
        }
        case CRASH_DUMP_READ: {
            const short res = vb.popFrontInt16();
            const uint offset = vb.popFrontUint32();
            const uint size = vb.popFrontUint32();
            emit crashDumpReadRx(res, offset, size, res == 0 ? QByteArray(vb) : QByteArray());
            break;
        }
        case CRASH_DUMP_ERASE:
            emit crashDumpEraseRx(vb.popFrontInt16());
            break;
        case CRASH_DUMP_LIST: {
            const short res = vb.popFrontInt16();
            const int slotCount = vb.popFrontUint8();
            const int n = vb.popFrontUint8();
            QList<int> sizes;
            QStringList shas;
            for (int i = 0; i < n && vb.size() > 3; i++) {
                sizes.append(vb.popFrontInt32());
                shas.append(vb.isEmpty() ? QString() : vb.popFrontString());
            }
            emit crashDumpListRx(res, slotCount, sizes, shas);
            break;
        }
        default:
            break;
        }
        return true;
    }
    case COMM_GET_CRASH_REPORT:
        emit crashReportRx(decodeCrashReport(vb));
        return true;
    case COMM_CRASH_COLLECTED: {
        if (vb.isEmpty()) {
            return true;
        }
        switch (vb.popFrontUint8()) {
        case CRASH_COLLECTED_GET_LIST: {
            const int count = vb.popFrontUint8();
            QList<CRASH_COLLECTED_ENTRY> entries;
            for (int i = 0; i < count && vb.size() >= kCollectedEntryLen; i++) {
                CRASH_COLLECTED_ENTRY e;
                e.can_id = vb.popFrontUint8();
                e.sealed = vb.popFrontUint8() != 0;
                e.size = vb.popFrontUint16();
                e.collected_at_s = vb.popFrontUint32();
                e.fingerprint = popHex(vb, 8);
                entries.append(e);
            }
            emit crashCollectedListRx(entries);
            break;
        }
        case CRASH_COLLECTED_GET_CHUNK: {
            const short res = vb.popFrontInt16();
            const int index = vb.popFrontUint8();
            const uint offset = vb.popFrontUint32();
            const uint len = vb.popFrontUint32();
            emit crashCollectedReadRx(res, index, offset, len, res == 0 ? QByteArray(vb) : QByteArray());
            break;
        }
        default:
            break;
        }
        return true;
    }
    default:
        return false;
    }
}
