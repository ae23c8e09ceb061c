#include "fakeswdtarget.h"

#include "commands.h"
#include "kbytearray.h"

#include <lzo/lzo1x.h>

namespace {

QList<FakeBoard::Reply> int16Reply(int id, int res)
{
    KByteArray vb;
    vb.appendUint8(quint8(id));
    vb.appendInt16(qint16(res));
    return {FakeBoard::Reply::payload(vb)};
}

}

FakeSwdTarget::FakeSwdTarget(FakeBoard *board, quint32 flashBase, int flashSize, QObject *parent)
    : QObject(parent)
    , mFlashBase(flashBase)
    , mFlash(flashSize, char(0xFF))
    , mUicr(kUicrSize, char(0xFF))
{
    lzo_init();
    board->setHandler(COMM_BM_CONNECT, [this](const QByteArray &) { return int16Reply(COMM_BM_CONNECT, mConnectRes); });
    board->setHandler(COMM_BM_MAP_PINS_DEFAULT,
                      [](const QByteArray &) { return int16Reply(COMM_BM_MAP_PINS_DEFAULT, 1); });
    board->setHandler(COMM_BM_MAP_PINS_NRF5X,
                      [this](const QByteArray &) { return int16Reply(COMM_BM_MAP_PINS_NRF5X, mNrfPinMap ? 1 : 0); });
    board->setHandler(COMM_BM_DISCONNECT, [](const QByteArray &) { return int16Reply(COMM_BM_DISCONNECT, 1); });
    board->setHandler(COMM_BM_ERASE_FLASH_ALL, [this](const QByteArray &) {
        mErases++;
        mFlash.fill(char(0xFF));
        return int16Reply(COMM_BM_ERASE_FLASH_ALL, 1);
    });
    board->setHandler(COMM_BM_REBOOT, [this](const QByteArray &) {
        mReboots++;
        return int16Reply(COMM_BM_REBOOT, 1);
    });
    board->setHandler(COMM_BM_WRITE_FLASH, [this](const QByteArray &req) { return write(req); });
    board->setHandler(COMM_BM_WRITE_FLASH_LZO, [this](const QByteArray &req) { return write(req); });
    board->setHandler(COMM_BM_READ_MEM, [this](const QByteArray &req) { return read(req); });
}

void FakeSwdTarget::setUicrWord(int offset, quint32 value)
{
    for (int i = 0; i < 4; i++) {
        mUicr[offset + i] = char(value >> (24 - 8 * i));
    }
}

QByteArray *FakeSwdTarget::regionFor(quint32 addr, int size, int *offset)
{
    const qint64 f = qint64(addr) - qint64(mFlashBase);
    if (f >= 0 && f + size <= mFlash.size()) {
        *offset = int(f);
        return &mFlash;
    }
    const qint64 u = qint64(addr) - qint64(kUicrBase);
    if (u >= 0 && u + size <= mUicr.size()) {
        *offset = int(u);
        return &mUicr;
    }
    return nullptr;
}

QList<FakeBoard::Reply> FakeSwdTarget::write(const QByteArray &req)
{
    if (mSilent) {
        return {};
    }
    const int id = quint8(req.at(0));
    KByteArray vb(req.mid(1));
    const quint32 addr = vb.popFrontUint32();
    QByteArray data;
    if (id == COMM_BM_WRITE_FLASH_LZO) {
        const int len = vb.popFrontUint16();
        data.resize(len);
        lzo_uint outLen = lzo_uint(len);
        const int r
            = lzo1x_decompress_safe(reinterpret_cast<const unsigned char *>(vb.constData()), lzo_uint(vb.size()),
                                    reinterpret_cast<unsigned char *>(data.data()), &outLen, nullptr);
        if (r != LZO_E_OK || int(outLen) != len) {
            return int16Reply(id, -2);
        }
    } else {
        data = vb;
    }
    int offset = 0;
    QByteArray *region = regionFor(addr, int(data.size()), &offset);
    if (!region) {
        return int16Reply(id, -2);
    }
    // Flash bits only clear.
    for (int i = 0; i < data.size(); i++) {
        (*region)[offset + i] = char(quint8(region->at(offset + i)) & quint8(data.at(i)));
    }
    mWrites++;
    mWriteLog.append({addr, data});
    if (mOnWrite) {
        mOnWrite(mWrites);
    }
    return int16Reply(id, 1);
}

QList<FakeBoard::Reply> FakeSwdTarget::read(const QByteArray &req)
{
    if (mSilent) {
        return {};
    }
    KByteArray vb(req.mid(1));
    const quint32 addr = vb.popFrontUint32();
    const int size = vb.popFrontUint16();
    KByteArray reply;
    reply.appendUint8(COMM_BM_READ_MEM);
    int offset = 0;
    const QByteArray *region = regionFor(addr, size, &offset);
    if (!region) {
        reply.appendInt16(-2);
        return {FakeBoard::Reply::payload(reply)};
    }
    reply.appendInt16(1);
    reply.append(region->mid(offset, size));
    return {FakeBoard::Reply::payload(reply)};
}
