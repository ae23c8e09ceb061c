#include "commands.h"

#include <QtCore/QEventLoop>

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
    QByteArray result;
    bmReadMem(addr, size);
    // The first reply of this kind ends the wait, whichever read it answers;
    // an error code without data looks like a time-out except for
    // lastWaitTimedOut().
    waitForReply(timeoutMs, [this, &result](ReplyWait &wait) {
        connect(this, &Commands::bmReadMemRes, wait.loop, [&result, &wait](int, QByteArray data) {
            if (wait.done) {
                return;
            }
            result = data;
            wait.finish();
        });
    });
    return result;
}

int Commands::bmWriteMemWait(uint32_t addr, QByteArray data, int timeoutMs)
{
    int result = -10;
    bmWriteFlash(addr, data);
    waitForReply(timeoutMs, [this, &result](ReplyWait &wait) {
        connect(this, &Commands::bmWriteFlashRes, wait.loop, [&result, &wait](int res) {
            if (wait.done) {
                return;
            }
            result = res;
            wait.finish();
        });
    });
    return result;
}

bool Commands::rxSwd(int id, KByteArray &vb)
{
    switch (id) {
    case COMM_BM_CONNECT:
        emit bmConnRes(vb.popFrontInt16());
        return true;
    case COMM_BM_ERASE_FLASH_ALL:
        emit bmEraseFlashAllRes(vb.popFrontInt16());
        return true;
    case COMM_BM_WRITE_FLASH:
    case COMM_BM_WRITE_FLASH_LZO:
        emit bmWriteFlashRes(vb.popFrontInt16());
        return true;
    case COMM_BM_REBOOT:
        emit bmRebootRes(vb.popFrontInt16());
        return true;
    case COMM_BM_DISCONNECT:
        emit ackReceived(QStringLiteral("COMM_BM_DISCONNECT OK"));
        return true;
    case COMM_BM_MAP_PINS_DEFAULT:
        emit bmMapPinsDefaultRes(vb.popFrontInt16() != 0);
        return true;
    case COMM_BM_MAP_PINS_NRF5X:
        emit bmMapPinsNrf5xRes(vb.popFrontInt16() != 0);
        return true;
    case COMM_BM_READ_MEM: {
        const int res = vb.popFrontInt16();
        emit bmReadMemRes(res, vb);
        return true;
    }
    default:
        return false;
    }
}
