/*
 * Builds the crash-dump, crash-report and collected-crash requests and turns their replies into Qt
 * signals. Each request leaves through emitData() with canTarget(), and its answer arrives later
 * in the lambda that registerCrashDecoders() enters in the decoder table for that packet id. A
 * sub-command byte after the packet id selects the operation, except for the crash report, which
 * has none. The blocking calls hand their work to mCrashDumpReader. Replies are consumed from the
 * front, so the order of the pops is the wire layout and moving one shifts every field after it.
 */
#include "commands.h"

#include "crashdumpreader.h"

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

// Bytes per entry in a collected list: can_id 1, sealed 1, size 2, collected_at_s 4 and
// fingerprint 8 make 16. It must change together with the pops in the GET_LIST decoder.
constexpr int kCollectedEntryLen = 16;
// Fourteen registers of four bytes, 56 in all, matching the list that decodeCrashReport() walks.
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
    // left() yields what is there when fewer than n bytes remain, so the removal below uses the
    // real size, not n. Eight bytes become 16 hex digits.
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

    // The build id is an optional tail: a length byte, then that many raw bytes. A payload ending
    // after halt_reason leaves build_id at its default.
    if (!vb.isEmpty()) {
        const int n = vb.popFrontUint8();
        r.build_id = popHex(vb, n);
    }

    // Registers are taken as a whole set or not at all. With 55 bytes left has_regs is not set and
    // none of them is read.
    if (vb.size() >= kReportRegistersLen) {
        r.has_regs = true;
        // The order of this list is the order on the wire: r12 comes straight after r3, and the
        // fault registers follow psr.
        for (quint32 *reg : {&r.r0, &r.r1, &r.r2, &r.r3, &r.r12, &r.lr, &r.pc, &r.psr, &r.cfsr, &r.hfsr, &r.mmfar,
                             &r.bfar, &r.afsr, &r.shcsr}) {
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
    // The index goes last here, whereas crashCollectedGetChunk() puts it before the offset.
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
    // Built by hand because request() would add a sub-command byte that this packet does not have.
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
    return mCrashDumpReader->readDump(res, appSha, index);
}

int Commands::crashDumpBlockList(int *slotCount, QList<int> *sizes, QStringList *shas)
{
    return mCrashDumpReader->listDumps(slotCount, sizes, shas);
}

int Commands::crashDumpBlockErase()
{
    return mCrashDumpReader->eraseDumps();
}

CRASH_REPORT Commands::crashReportBlocking(bool *ok)
{
    return mCrashDumpReader->report(ok);
}

QList<CRASH_COLLECTED_ENTRY> Commands::crashCollectedList(bool *ok)
{
    return mCrashDumpReader->collectedList(ok);
}

QByteArray Commands::crashCollectedRead(int index, bool *ok)
{
    return mCrashDumpReader->collectedRead(index, ok);
}

void Commands::registerCrashDecoders(DecoderTable &t)
{
    addDecoder(t, {COMM_CRASH_DUMP}, [](Commands &c, int, KByteArray &vb) {
        // Without a sub-command byte there is no layout to choose, so no signal is emitted.
        if (vb.isEmpty()) {
            return;
        }
        switch (vb.popFrontUint8()) {
        case CRASH_DUMP_INFO: {
            // Each field is popped into a local first: C++ does not fix the order in which
            // function arguments are evaluated, so several pops inside the emit could read the
            // fields swapped.
            const short res = vb.popFrontInt16();
            const uint size = vb.popFrontUint32();
            const uint addr = vb.popFrontUint32();
            const QString appSha = vb.isEmpty() ? QString() : vb.popFrontString();
            emit c.crashDumpInfoRx(res, size, addr, appSha);
            break;
        }
        case CRASH_DUMP_READ: {
            const short res = vb.popFrontInt16();
            const uint offset = vb.popFrontUint32();
            const uint size = vb.popFrontUint32();
            // What is left after the ten header bytes is the dump data. On a non-zero result the
            // signal carries an empty array instead, so leftovers are not taken for data.
            emit c.crashDumpReadRx(res, offset, size, res == 0 ? QByteArray(vb) : QByteArray());
            break;
        }
        case CRASH_DUMP_ERASE:
            emit c.crashDumpEraseRx(vb.popFrontInt16());
            break;
        case CRASH_DUMP_LIST: {
            const short res = vb.popFrontInt16();
            const int slotCount = vb.popFrontUint8();
            const int n = vb.popFrontUint8();
            QList<int> sizes;
            QStringList shas;
            // An entry starts with a four-byte size, hence more than three bytes must remain. A
            // truncated reply gives fewer than n entries.
            for (int i = 0; i < n && vb.size() > 3; i++) {
                sizes.append(vb.popFrontInt32());
                // An empty string stands in for an absent hash, which keeps sizes and shas equally
                // long and matched by index.
                shas.append(vb.isEmpty() ? QString() : vb.popFrontString());
            }
            emit c.crashDumpListRx(res, slotCount, sizes, shas);
            break;
        }
        default:
            break;
        }
    });
    addDecoder(t, {COMM_GET_CRASH_REPORT},
               [](Commands &c, int, KByteArray &vb) { emit c.crashReportRx(decodeCrashReport(vb)); });
    addDecoder(t, {COMM_CRASH_COLLECTED}, [](Commands &c, int, KByteArray &vb) {
        if (vb.isEmpty()) {
            return;
        }
        switch (vb.popFrontUint8()) {
        case CRASH_COLLECTED_GET_LIST: {
            const int count = vb.popFrontUint8();
            QList<CRASH_COLLECTED_ENTRY> entries;
            // The count is bounded by the bytes present: a count of 3 with 40 bytes left gives two
            // entries, as the remaining 8 are too few for a third.
            for (int i = 0; i < count && vb.size() >= kCollectedEntryLen; i++) {
                CRASH_COLLECTED_ENTRY e;
                e.can_id = vb.popFrontUint8();
                e.sealed = vb.popFrontUint8() != 0;
                e.size = vb.popFrontUint16();
                e.collected_at_s = vb.popFrontUint32();
                e.fingerprint = popHex(vb, 8);
                entries.append(e);
            }
            emit c.crashCollectedListRx(entries);
            break;
        }
        case CRASH_COLLECTED_GET_CHUNK: {
            const short res = vb.popFrontInt16();
            const int index = vb.popFrontUint8();
            const uint offset = vb.popFrontUint32();
            const uint len = vb.popFrontUint32();
            // len is the value from the header and is not compared with the size of the data
            // passed beside it.
            emit c.crashCollectedReadRx(res, index, offset, len, res == 0 ? QByteArray(vb) : QByteArray());
            break;
        }
        default:
            break;
        }
    });
}
