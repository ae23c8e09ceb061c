/*
 * Sends the SWD programmer's commands and turns their replies into signals. The plain methods
 * return once emitData has the packet; the outcome arrives later through the decoder registered
 * for the same id. The two Wait methods instead block in mWaits, which issues the same commands
 * and listens for the same signals.
 */
#include "commands.h"

#include "commandwaits.h"

namespace {

KByteArray request(COMM_PACKET_ID id)
{
    KByteArray vb;
    vb.appendUint8(id);
    return vb;
}

}

void Commands::bmConnect()
{
    emitData(request(COMM_BM_CONNECT), canTarget());
}

void Commands::bmEraseFlashAll()
{
    emitData(request(COMM_BM_ERASE_FLASH_ALL), canTarget());
}

void Commands::bmWriteFlash(uint32_t addr, QByteArray data)
{
    KByteArray vb = request(COMM_BM_WRITE_FLASH);
    vb.appendUint32(addr);
    vb.append(data);
    emitData(vb, canTarget());
}

// Sends data as given, so the caller compresses it first; decompressedLen travels as 16 bits and
// thus cannot exceed 65535.
void Commands::bmWriteFlashLzo(uint32_t addr, ushort decompressedLen, QByteArray data)
{
    KByteArray vb = request(COMM_BM_WRITE_FLASH_LZO);
    vb.appendUint32(addr);
    vb.appendUint16(decompressedLen);
    vb.append(data);
    emitData(vb, canTarget());
}

void Commands::bmReboot()
{
    emitData(request(COMM_BM_REBOOT), canTarget());
}

void Commands::bmDisconnect()
{
    emitData(request(COMM_BM_DISCONNECT), canTarget());
}

void Commands::bmMapPinsDefault()
{
    emitData(request(COMM_BM_MAP_PINS_DEFAULT), canTarget());
}

void Commands::bmMapPinsNrf5x()
{
    emitData(request(COMM_BM_MAP_PINS_NRF5X), canTarget());
}

void Commands::bmReadMem(uint32_t addr, ushort size)
{
    KByteArray vb = request(COMM_BM_READ_MEM);
    vb.appendUint32(addr);
    vb.appendUint16(size);
    emitData(vb, canTarget());
}

QByteArray Commands::bmReadMemWait(uint32_t addr, ushort size, int timeoutMs)
{
    return mWaits->bmReadMem(addr, size, timeoutMs);
}

// Goes out as a bmWriteFlash request; -10 stands for no reply in time.
int Commands::bmWriteMemWait(uint32_t addr, QByteArray data, int timeoutMs)
{
    return mWaits->bmWriteMem(addr, data, timeoutMs);
}

void Commands::registerSwdDecoders(DecoderTable &t)
{
    addDecoder(t, {COMM_BM_CONNECT}, [](Commands &c, int, KByteArray &vb) { emit c.bmConnRes(vb.popFrontInt16()); });
    addDecoder(t, {COMM_BM_ERASE_FLASH_ALL},
               [](Commands &c, int, KByteArray &vb) { emit c.bmEraseFlashAllRes(vb.popFrontInt16()); });
    // Both kinds of write raise one signal, so a listener, bmWriteMemWait included, cannot tell
    // from it which of them was answered.
    addDecoder(t, {COMM_BM_WRITE_FLASH, COMM_BM_WRITE_FLASH_LZO},
               [](Commands &c, int, KByteArray &vb) { emit c.bmWriteFlashRes(vb.popFrontInt16()); });
    addDecoder(t, {COMM_BM_REBOOT}, [](Commands &c, int, KByteArray &vb) { emit c.bmRebootRes(vb.popFrontInt16()); });
    // This reply's payload is not read; it surfaces as a general acknowledgement text.
    addDecoder(t, {COMM_BM_DISCONNECT},
               [](Commands &c, int, KByteArray &) { emit c.ackReceived(QStringLiteral("COMM_BM_DISCONNECT OK")); });
    addDecoder(t, {COMM_BM_MAP_PINS_DEFAULT},
               [](Commands &c, int, KByteArray &vb) { emit c.bmMapPinsDefaultRes(vb.popFrontInt16() != 0); });
    addDecoder(t, {COMM_BM_MAP_PINS_NRF5X},
               [](Commands &c, int, KByteArray &vb) { emit c.bmMapPinsNrf5xRes(vb.popFrontInt16() != 0); });
    addDecoder(t, {COMM_BM_READ_MEM}, [](Commands &c, int, KByteArray &vb) {
        // The code must come off first: what then remains in vb is the memory content that goes
        // out with the signal.
        const int res = vb.popFrontInt16();
        emit c.bmReadMemRes(res, vb);
    });
}
