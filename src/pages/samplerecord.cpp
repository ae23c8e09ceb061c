/*
 * Decodes one sampling reply front to back; each pop removes its bytes, so the order of the reads
 * is the wire layout.
 */
#include "samplerecord.h"

#include "kbytearray.h"

SampleRecord SampleRecord::read(const QByteArray &payload)
{
    SampleRecord r;
    KByteArray vb(payload);
    if (payload.size() >= 44) {
        r.hasIndex = true;
        r.index = vb.popFrontInt16();
    }
    r.curr1 = vb.popFrontFloat32();
    r.curr2 = vb.popFrontFloat32();
    // Thirty bytes hold seven 4-byte floats and two single bytes, so curr3 is present; otherwise
    // currents 10 and -4 give -6.
    if (vb.size() >= 30) {
        r.curr3 = vb.popFrontFloat32();
    } else {
        r.curr3 = -(r.curr1 + r.curr2);
    }
    r.volt1 = vb.popFrontFloat32();
    r.volt2 = vb.popFrontFloat32();
    r.volt3 = vb.popFrontFloat32();
    r.vZero = vb.popFrontFloat32();
    r.currTot = vb.popFrontFloat32();
    r.sampleFreq = vb.popFrontFloat32();
    r.status = vb.popFrontUint8();
    r.phase = vb.popFrontUint8();
    return r;
}
