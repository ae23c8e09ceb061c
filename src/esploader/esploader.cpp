/*
 * Drives a chip's ROM loader by request and reply, with every exchange going through command(),
 * which sends one SLIP frame and waits for the reply that carries the same command number.
 * connect() has to succeed first, because it fills mTarget and mFlashSize, which decide the layout
 * of later requests and the limits on a write. A write then runs as flashStart(), flashWrite() for
 * the blocks in order, and flashVerify(), sharing the mWriting state and the running MD5. Results
 * travel up unchanged as int codes, so a port failure and a refusal by the chip stay
 * distinguishable.
 */
#include "esploader.h"

#include "espchips.h"

#include <QtCore/QtEndian>

namespace {

constexpr uint32_t kCommandTimeoutMs = 3000;
// The ROM erases at roughly this pace; the FLASH_BEGIN wait grows with the region.
constexpr quint64 kEraseMsPerMiB = 30000;
constexpr quint64 kMd5MsPerMiB = 8000;

void put32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// Scales a wait with the region but never goes below the ordinary command time-out. Erasing 64 KiB
// gives 1875 ms and is raised to 3000; 4 MiB gives 120000 ms. The product needs 64 bits: 4 MiB
// times 30000 is already past 32.
uint32_t scaledTimeout(quint64 size, quint64 msPerMiB)
{
    const quint64 t = size * msPerMiB / (1024u * 1024u);
    return uint32_t(qMax<quint64>(kCommandTimeoutMs, t));
}

}

EspLoader::EspLoader(EspLoaderPort port)
    : mPort(std::move(port))
{
}

// Lays out an 8-byte header and then the data, with multi-byte fields in little-endian order. The
// length field counts the data alone, so 36 bytes of data make a 44-byte frame.
QByteArray EspLoader::request(quint8 command, const QByteArray &data, quint32 checksum)
{
    QByteArray out;
    out.reserve(8 + data.size());
    out.append(char(0x00));
    out.append(char(command));
    char len[2];
    qToLittleEndian(quint16(data.size()), len);
    out.append(len, 2);
    put32(out, checksum);
    out.append(data);
    return out;
}

// XORs the bytes into the seed, so empty data yields 0xEF itself.
quint8 EspLoader::checksum(const QByteArray &data)
{
    quint8 sum = kChecksumSeed;
    for (char c : data) {
        sum ^= quint8(c);
    }
    return sum;
}

bool EspLoader::parseResponse(const QByteArray &frame, Response *out)
{
    if (frame.size() < 8 || quint8(frame.at(0)) != 0x01) {
        return false;
    }
    // The size field counts the data plus the two status bytes at its end. The shortest valid
    // reply is therefore 10 bytes with size 2: empty data, status at index 8 and error at index 9.
    const quint16 size = qFromLittleEndian<quint16>(frame.constData() + 2);
    // The announced size must be what arrived, and hold the two status bytes.
    if (size < 2 || frame.size() != 8 + int(size)) {
        return false;
    }
    out->command = quint8(frame.at(1));
    out->value = qFromLittleEndian<quint32>(frame.constData() + 4);
    out->data = frame.mid(8, size - 2);
    out->status = quint8(frame.at(8 + size - 2));
    out->error = quint8(frame.at(8 + size - 1));
    return true;
}

void EspLoader::debug(const char *text)
{
    if (mPort.debugPrint) {
        mPort.debugPrint(text);
    }
}

int EspLoader::send(quint8 command, const QByteArray &data, quint32 checksum)
{
    const QByteArray wire = SlipCodec::encode(request(command, data, checksum));
    // The port takes a 16-bit count. SLIP escaping only lengthens a frame, so this limit also
    // keeps the data length within the header's 16-bit field.
    if (wire.size() > 0xFFFF) {
        return Fail;
    }
    return mPort.write(reinterpret_cast<const uint8_t *>(wire.constData()), uint16_t(wire.size()), kCommandTimeoutMs);
}

int EspLoader::receive(quint8 command, uint32_t timeoutMs, Response *out)
{
    // One timer covers the whole wait. Stray bytes and replies to other commands use up the same
    // allowance, so a chatty line cannot prolong it.
    mPort.startTimer(timeoutMs);
    for (;;) {
        const uint32_t left = mPort.remainingTime();
        if (left == 0) {
            return Timeout;
        }
        uint8_t byte = 0;
        const int r = mPort.read(&byte, 1, left);
        if (r != Ok) {
            return r;
        }
        if (!mSlip.feed(char(byte))) {
            continue;
        }
        Response resp;
        if (!parseResponse(mSlip.frame(), &resp)) {
            debug("Dropped a frame that is not a loader reply");
            continue;
        }
        // Replies to earlier commands (the extra SYNC answers) are passed over.
        if (resp.command != command) {
            continue;
        }
        *out = resp;
        return resp.status == 0 ? Ok : DeviceError;
    }
}

int EspLoader::command(quint8 cmd, const QByteArray &data, uint32_t timeoutMs, Response *out, quint32 checksum)
{
    const int w = send(cmd, data, checksum);
    if (w != Ok) {
        return w;
    }
    Response resp;
    const int r = receive(cmd, timeoutMs, &resp);
    // The reply is copied out on failure too; after a time-out it holds the zero defaults, not an
    // earlier answer.
    if (out) {
        *out = resp;
    }
    return r;
}

int EspLoader::connect(uint32_t syncTimeoutMs, int trials)
{
    // Old state goes first, so a failed connection leaves the kind unknown and flashWrite()
    // refusing data.
    mTarget = EspChips::kUnknown;
    mWriting = false;
    mSlip.reset();
    mPort.enterBootloader();

    QByteArray sync("\x07\x07\x12\x20", 4);
    sync.append(QByteArray(32, char(0x55)));
    int r = Timeout;
    for (int i = 0; i < trials; i++) {
        r = command(Sync, sync, syncTimeoutMs);
        if (r == Ok) {
            break;
        }
        // A broken port ends the attempts at once, while a time-out or a refusal is worth another
        // SYNC.
        if (r == Fail) {
            return r;
        }
    }
    if (r != Ok) {
        return r;
    }
    // The ROM answers one SYNC several times; let the rest arrive and be passed over.
    mPort.delayMs(20);

    r = detectChip();
    if (r != Ok) {
        return r;
    }
    if (mTarget != 0) {
        r = command(SpiAttach, QByteArray(8, '\0'), kCommandTimeoutMs);
        if (r != Ok) {
            return r;
        }
    }
    // Runs after the attach, since the identification is read from the flash chip itself, and
    // before the parameters, which carry the size found here.
    r = detectFlashSize();
    if (r != Ok) {
        return r;
    }
    QByteArray params;
    put32(params, 0);
    put32(params, mFlashSize);
    put32(params, 64 * 1024);
    put32(params, kSectorSize);
    put32(params, 256);
    put32(params, 0xFFFF);
    return command(SpiSetParams, params, kCommandTimeoutMs);
}

int EspLoader::detectChip()
{
    Response resp;
    int r = command(GetSecurityInfo, QByteArray(), kCommandTimeoutMs, &resp);
    // The chip id occupies bytes 12 to 15, hence the minimum of 16. Id 9, for example, selects the
    // ESP32-S3 row, kind 4. A shorter reply falls through to the detect register, as a refusal
    // does.
    if (r == Ok && resp.data.size() >= 16) {
        const int chipId = int(qFromLittleEndian<quint32>(resp.data.constData() + 12));
        const EspChip *chip = EspChips::byChipId(chipId);
        if (!chip) {
            return UnknownChip;
        }
        mTarget = chip->kind;
        return Ok;
    }
    if (r == Fail || r == Timeout) {
        return r;
    }
    // Older ROMs refuse the request; their detect register names them.
    QByteArray addr;
    put32(addr, EspChips::kChipDetectMagicReg);
    r = command(ReadReg, addr, kCommandTimeoutMs, &resp);
    if (r != Ok) {
        return r;
    }
    const EspChip *chip = EspChips::byMagic(resp.value);
    if (!chip) {
        return UnknownChip;
    }
    mTarget = chip->kind;
    return Ok;
}

quint32 EspLoader::flashSizeFromId(quint32 id)
{
    // The capacity byte is the power of two of the size: 256 KiB to 64 MiB
    // is what these chips carry; all ones or zeros is a line with no chip.
    const quint32 capacity = (id >> 16) & 0xFF;
    if (capacity < 0x12 || capacity > 0x1A) {
        return 0;
    }
    // An id of 0x1640EF has capacity byte 0x16, which is 22, and 1 << 22 is 4 MiB.
    return quint32(1) << capacity;
}

int EspLoader::readReg(quint32 address, quint32 *value)
{
    QByteArray data;
    put32(data, address);
    Response resp;
    const int r = command(ReadReg, data, kCommandTimeoutMs, &resp);
    if (r == Ok) {
        *value = resp.value;
    }
    return r;
}

int EspLoader::writeReg(quint32 address, quint32 value)
{
    QByteArray data;
    put32(data, address);
    put32(data, value);
    put32(data, 0xFFFFFFFF);
    put32(data, 0);
    return command(WriteReg, data, kCommandTimeoutMs);
}

// Has the SPI controller run a user-defined command by writing its registers over the serial line.
// Each step runs only while r is still Ok, so the first error skips the rest and is returned.
int EspLoader::readFlashId(quint32 *id)
{
    EspSpiRegisters regs{};
    if (!EspChips::spiRegisters(mTarget, &regs)) {
        return UnknownChip;
    }
    constexpr quint32 kUsrCommand = 1u << 31;
    constexpr quint32 kUsrMiso = 1u << 28;
    constexpr quint32 kCmdUsr = 1u << 18;
    constexpr quint32 kReadId = 0x9F;
    constexpr quint32 kIdBits = 24;

    quint32 oldUsr = 0;
    quint32 oldUsr2 = 0;
    int r = readReg(regs.usr, &oldUsr);
    if (r == Ok) {
        r = readReg(regs.usr2, &oldUsr2);
    }
    if (r == Ok) {
        r = writeReg(regs.mosiDataLength, 0);
    }
    if (r == Ok) {
        // The length register holds the bit count minus one: 23 for 24 bits.
        r = writeReg(regs.misoDataLength, kIdBits - 1);
    }
    if (r == Ok) {
        r = writeReg(regs.usr, kUsrCommand | kUsrMiso);
    }
    if (r == Ok) {
        // The top four bits give the command length minus one, so 7 means an 8-bit opcode.
        r = writeReg(regs.usr2, (7u << 28) | kReadId);
    }
    // Cleared beforehand so that leftover data cannot pass for an identification.
    if (r == Ok) {
        r = writeReg(regs.w0, 0);
    }
    if (r == Ok) {
        r = writeReg(regs.cmd, kCmdUsr);
    }
    bool done = false;
    // The controller clears the start bit when the command has finished. Each poll is a full
    // serial round trip, so ten of them need no added delay.
    for (int i = 0; r == Ok && i < 10 && !done; i++) {
        quint32 cmd = 0;
        r = readReg(regs.cmd, &cmd);
        done = (cmd & kCmdUsr) == 0;
    }
    if (r == Ok && !done) {
        r = Timeout;
    }
    if (r == Ok) {
        r = readReg(regs.w0, id);
    }
    if (r == Ok) {
        r = writeReg(regs.usr, oldUsr);
    }
    if (r == Ok) {
        r = writeReg(regs.usr2, oldUsr2);
    }
    if (r == Ok) {
        *id &= 0xFFFFFF;
    }
    return r;
}

int EspLoader::detectFlashSize()
{
    mFlashSize = kDefaultFlashSize;
    quint32 id = 0;
    const int r = readFlashId(&id);
    // A line that fails ends the connection; a chip that cannot tell keeps
    // the common size, and the chip itself refuses writes beyond its flash.
    if (r == Fail) {
        return r;
    }
    const quint32 size = r == Ok ? flashSizeFromId(id) : 0;
    if (size == 0) {
        debug("Flash size unknown, taking 4 MiB");
        return Ok;
    }
    mFlashSize = size;
    return Ok;
}

// Only tells the chip to change. The port's own rate is the caller's to switch once this returns
// Ok.
int EspLoader::changeTransmissionRate(uint32_t baud)
{
    QByteArray data;
    put32(data, baud);
    put32(data, 0);
    return command(ChangeBaudrate, data, kCommandTimeoutMs);
}

int EspLoader::flashStart(uint32_t offset, uint32_t imageSize, uint32_t blockSize)
{
    mWriting = false;
    if (blockSize == 0) {
        return InvalidState;
    }
    if (offset % kSectorSize != 0) {
        return NotAligned;
    }
    // Added in 64 bits, because offset 0xFFFFF000 plus 0x2000 would wrap to 0x1000 and pass.
    if (quint64(offset) + imageSize > mFlashSize) {
        return OutOfFlash;
    }
    // Rounds up so a partial last block counts: 2500 bytes in blocks of 1024 make 3.
    const quint32 blocks = (imageSize + blockSize - 1) / blockSize;
    QByteArray data;
    put32(data, imageSize);
    put32(data, blocks);
    put32(data, blockSize);
    put32(data, offset);
    if (EspChips::flashBeginHasEncryptionWord(mTarget)) {
        put32(data, 0);
    }
    const int r = command(FlashBegin, data, scaledTimeout(imageSize, kEraseMsPerMiB));
    if (r != Ok) {
        return r;
    }
    // Set only after the chip has accepted the region; an earlier return leaves writing disabled.
    mWriting = true;
    mOffset = offset;
    mImageSize = imageSize;
    mBlockSize = blockSize;
    mWritten = 0;
    mSequence = 0;
    mMd5.reset();
    return Ok;
}

// The buffer must have room for mBlockSize bytes even when size is smaller, as its tail is
// overwritten with padding.
int EspLoader::flashWrite(uint8_t *buffer, uint32_t size)
{
    if (!mWriting || size > mBlockSize || quint64(mWritten) + size > mImageSize) {
        return InvalidState;
    }
    // Hashes the image bytes without the padding, because the chip is later asked for the MD5 of
    // exactly mImageSize bytes.
    mMd5.addData(QByteArrayView(reinterpret_cast<const char *>(buffer), size));
    QByteArray block(reinterpret_cast<const char *>(buffer), size);
    // Pads with 0xFF, the value of erased flash. With 2500 bytes in blocks of 1024, the last block
    // has 452 bytes of image and 572 of padding.
    block.append(QByteArray(int(mBlockSize - size), char(0xFF)));
    // The caller's buffer holds one full block, padded as the chip gets it.
    memcpy(buffer + size, block.constData() + size, mBlockSize - size);
    QByteArray data;
    put32(data, mBlockSize);
    put32(data, mSequence);
    put32(data, 0);
    put32(data, 0);
    data.append(block);
    // The checksum covers the padded block but not the four words in front of it.
    const int r = command(FlashData, data, kCommandTimeoutMs, nullptr, checksum(block));
    if (r != Ok) {
        return r;
    }
    mSequence++;
    mWritten += size;
    return Ok;
}

int EspLoader::flashVerify()
{
    if (!mWriting) {
        return InvalidState;
    }
    QByteArray end;
    put32(end, 1); // stay in the loader
    int r = command(FlashEnd, end, kCommandTimeoutMs);
    if (r != Ok) {
        return r;
    }
    QByteArray data;
    put32(data, mOffset);
    put32(data, mImageSize);
    put32(data, 0);
    put32(data, 0);
    Response resp;
    r = command(SpiFlashMd5, data, scaledTimeout(mImageSize, kMd5MsPerMiB), &resp);
    if (r != Ok) {
        return r;
    }
    QByteArray remote = resp.data;
    // Accepts the digest as 16 raw bytes or as 32 hex characters, bringing both to lower-case hex
    // before comparing.
    if (remote.size() == 16) {
        remote = remote.toHex();
    }
    if (remote.size() != 32) {
        return InvalidResponse;
    }
    return remote.toLower() == mMd5.result().toHex() ? int(Ok) : int(Md5Mismatch);
}

void EspLoader::resetTarget()
{
    // The reset ends the loader session, so further blocks are refused until flashStart() succeeds
    // again.
    mWriting = false;
    mPort.resetTarget();
}
