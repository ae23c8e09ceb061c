#pragma once

#include "fakeboard.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>

#include <functional>

// A chip behind the SWD programmer of a FakeBoard: it answers the
// programmer's connect (66, with the result set), erase-all (67), plain and
// LZO writes (68, 83), memory reads (80), reboot (69), disconnect and the two
// pin maps. The chip has flash at 0x8000000 (an STM32) or at 0 (an NRF5x)
// and an NRF52 UICR block at 0x10001000; erased bytes read 0xFF. A write or
// read outside both is answered with -2. With setSilent the chip answers no
// memory request at all.
class FakeSwdTarget : public QObject
{
    Q_OBJECT

public:
    static constexpr quint32 kUicrBase = 0x10001000;
    static constexpr int kUicrSize = 0x400;

    FakeSwdTarget(FakeBoard *board, quint32 flashBase, int flashSize, QObject *parent = nullptr);

    void setConnectResult(int res) { mConnectRes = res; }
    void setNrfPinMap(bool ok) { mNrfPinMap = ok; }
    void setSilent(bool silent) { mSilent = silent; }
    // Called after every write that reached the memory, with their count.
    void setOnWrite(std::function<void(int)> onWrite) { mOnWrite = std::move(onWrite); }

    QByteArray flash() const { return mFlash; }
    QByteArray uicr() const { return mUicr; }
    void setUicrWord(int offset, quint32 value);
    int eraseCount() const { return mErases; }
    int rebootCount() const { return mReboots; }
    int writeCount() const { return mWrites; }
    // Every write as (address, bytes) in arrival order.
    QList<QPair<quint32, QByteArray>> writes() const { return mWriteLog; }

private:
    QList<FakeBoard::Reply> write(const QByteArray &req);
    QList<FakeBoard::Reply> read(const QByteArray &req);
    QByteArray *regionFor(quint32 addr, int size, int *offset);

    quint32 mFlashBase;
    QByteArray mFlash;
    QByteArray mUicr;
    int mConnectRes = 1;
    bool mNrfPinMap = true;
    bool mSilent = false;
    int mErases = 0;
    int mReboots = 0;
    int mWrites = 0;
    QList<QPair<quint32, QByteArray>> mWriteLog;
    std::function<void(int)> mOnWrite;
};
