#pragma once

#include "slipcodec.h"

#include <QtCore/QByteArray>
#include <QtCore/QCryptographicHash>

#include <cstdint>
#include <functional>

// The serial line as the loader reaches it; the program supplies each call.
// write and read return 0 (done), 1 (failed) or 2 (timed out); read fills
// exactly count bytes or times out.
struct EspLoaderPort
{
    std::function<int(const uint8_t *data, uint16_t count, uint32_t timeoutMs)> write;
    std::function<int(uint8_t *buffer, uint16_t count, uint32_t timeoutMs)> read;
    std::function<void()> enterBootloader;
    std::function<void()> resetTarget;
    std::function<void(uint32_t ms)> delayMs;
    std::function<void(uint32_t ms)> startTimer;
    std::function<uint32_t()> remainingTime;
    std::function<void(const char *text)> debugPrint;
};

// Speaks the ESP ROM serial loader: SLIP frames of a direction byte, the
// command, a length, a checksum or value word and the data. It synchronises,
// recognises the chip by its security information or its detect register,
// attaches the SPI flash, reads its size from the flash chip's identification
// and describes it, changes the line rate, erases and
// writes a region in numbered blocks, and checks the region by MD5.
//
// One instance holds one chip's state: its kind, its flash size and the
// write in progress. Results are 0 (success), 1 (failure), 2 (time-out) or
// one of the codes below.
class EspLoader
{
public:
    enum Result {
        Ok = 0,
        Fail = 1,
        Timeout = 2,
        // The chip answered with a non-zero status.
        DeviceError = 3,
        // The chip answered something that is not the expected reply.
        InvalidResponse = 4,
        // The detect register or chip id names no known chip.
        UnknownChip = 5,
        // A region that does not start on a 4 KiB sector boundary.
        NotAligned = 6,
        // A region that ends past the chip's flash.
        OutOfFlash = 7,
        // A write beyond the region given to flashStart, or without one.
        InvalidState = 8,
        // The MD5 of the region on the chip differs from what was written.
        Md5Mismatch = 9,
    };

    enum Command : quint8 {
        FlashBegin = 0x02,
        FlashData = 0x03,
        FlashEnd = 0x04,
        Sync = 0x08,
        WriteReg = 0x09,
        ReadReg = 0x0A,
        SpiSetParams = 0x0B,
        SpiAttach = 0x0D,
        ChangeBaudrate = 0x0F,
        SpiFlashMd5 = 0x13,
        GetSecurityInfo = 0x14,
    };

    // One reply of the chip.
    struct Response
    {
        quint8 command = 0;
        quint32 value = 0;
        QByteArray data;
        quint8 status = 0;
        quint8 error = 0;
    };

    static constexpr quint32 kSectorSize = 0x1000;
    static constexpr quint32 kDefaultFlashSize = 4u * 1024u * 1024u;
    static constexpr quint8 kChecksumSeed = 0xEF;

    explicit EspLoader(EspLoaderPort port);

    // The request frame before SLIP encoding.
    static QByteArray request(quint8 command, const QByteArray &data, quint32 checksum = 0);
    static quint8 checksum(const QByteArray &data);
    // Reads a decoded reply frame; false for anything that is not one.
    static bool parseResponse(const QByteArray &frame, Response *out);
    // The size a flash identification (manufacturer, type, capacity byte as
    // the chip sends them) names; 0 for one that names no plausible size.
    static quint32 flashSizeFromId(quint32 id);

    int connect(uint32_t syncTimeoutMs, int trials);
    int target() const { return mTarget; }
    int changeTransmissionRate(uint32_t baud);
    int flashStart(uint32_t offset, uint32_t imageSize, uint32_t blockSize);
    int flashWrite(uint8_t *buffer, uint32_t size);
    int flashVerify();
    void resetTarget();

    quint32 flashSize() const { return mFlashSize; }
    // Forgets the line's half-read frame, after the port was reopened.
    void resetLine() { mSlip.reset(); }

private:
    int send(quint8 command, const QByteArray &data, quint32 checksum = 0);
    int receive(quint8 command, uint32_t timeoutMs, Response *out);
    int command(quint8 command, const QByteArray &data, uint32_t timeoutMs, Response *out = nullptr,
                quint32 checksum = 0);
    int detectChip();
    int readReg(quint32 address, quint32 *value);
    int writeReg(quint32 address, quint32 value);
    int readFlashId(quint32 *id);
    int detectFlashSize();
    void debug(const char *text);

    EspLoaderPort mPort;
    SlipCodec mSlip;
    int mTarget = 14;
    quint32 mFlashSize = kDefaultFlashSize;
    // The write in progress.
    bool mWriting = false;
    quint32 mOffset = 0;
    quint32 mImageSize = 0;
    quint32 mBlockSize = 0;
    quint32 mWritten = 0;
    quint32 mSequence = 0;
    QCryptographicHash mMd5{QCryptographicHash::Md5};
};
