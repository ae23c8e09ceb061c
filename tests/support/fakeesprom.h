#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

// An ESP chip's ROM loader on the master side of a pseudo-terminal, served
// from a thread of its own so that the program's blocking waits meet a peer
// that keeps talking. It holds as much flash as its flash identification
// names (0xFF when erased), answers SYNC, the security information (chips
// with a chip id) or the detect register (older chips), register reads and
// writes (a read-identification command run through the chip's SPI
// controller leaves the identification in its first data register), SPI
// attach and parameters, the rate change,
// FLASH_BEGIN/DATA/END and MD5 from its memory. It keeps the block count and
// block size that FLASH_BEGIN announces, and fails with a status every data
// block out of sequence, with a bad checksum, of another size than announced
// or past the announced count.
// It stays silent until the line reset says the chip was put into its
// loader, when a reset gate is given.
class FakeEspRom
{
public:
    struct Chip
    {
        quint32 magic = 0;
        int chipId = -1;
        // Manufacturer, type and capacity byte; this one names 4 MiB.
        quint32 flashId = 0x1640EF;
    };

    explicit FakeEspRom(Chip chip);
    ~FakeEspRom();

    bool isValid() const { return mMaster >= 0; }
    QString slavePath() const { return mSlavePath; }

    void setResetGate(std::function<bool()> gate) { mGate = std::move(gate); }
    void setRefuseBaud(bool refuse) { mRefuseBaud = refuse; }
    void setMd5Silent(bool silent) { mMd5Silent = silent; }
    // Refuses FLASH_BEGIN at this offset.
    void setFailBeginAt(qint64 offset) { mFailBeginAt = offset; }
    void start();
    // Puts bytes on the line as they are, outside any reply.
    void inject(const QByteArray &bytes);

    // Everything the host sent, in order.
    QByteArray received() const;
    QByteArray flash() const;
    quint32 baud() const { return mBaud; }
    int commandCount(quint8 command) const;
    int badBlocks() const { return mBadBlocks; }
    // What the last FLASH_BEGIN announced.
    quint32 announcedSize() const { return mAnnouncedSize; }
    quint32 announcedBlocks() const { return mAnnouncedBlocks; }
    quint32 announcedBlockSize() const { return mAnnouncedBlockSize; }
    // The flash size the last SPI parameters named.
    quint32 describedFlashSize() const { return mDescribedFlashSize; }

private:
    void run();
    void handle(const QByteArray &frame);
    void writeRegister(quint32 address, quint32 value);
    void reply(quint8 command, quint32 value, const QByteArray &data, quint8 status = 0, quint8 error = 0);

    Chip mChip;
    int mFlashSize = 0;
    QMap<quint32, quint32> mRegisters;
    std::atomic<quint32> mDescribedFlashSize{0};
    int mMaster = -1;
    QString mSlavePath;
    std::function<bool()> mGate;
    std::atomic<bool> mRefuseBaud{false};
    std::atomic<bool> mMd5Silent{false};
    std::atomic<qint64> mFailBeginAt{-1};
    std::atomic<bool> mStop{false};
    std::atomic<quint32> mBaud{115200};
    std::atomic<int> mBadBlocks{0};
    std::thread mThread;
    mutable std::mutex mLock;
    std::mutex mWriteLock;
    QByteArray mReceived;
    QByteArray mFlash;
    QList<quint8> mCommands;
    quint32 mExpectedSeq = 0;
    std::atomic<quint32> mAnnouncedSize{0};
    std::atomic<quint32> mAnnouncedBlocks{0};
    std::atomic<quint32> mAnnouncedBlockSize{0};
    quint32 mFlashOffset = 0;
    quint32 mFlashWritten = 0;
};
