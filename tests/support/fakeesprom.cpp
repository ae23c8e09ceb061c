/*
 * Plays a chip's serial loader on a pseudo-terminal: a worker thread reads what the host sends,
 * cuts it into SLIP frames and answers requests from an emulated flash and register map. The
 * terminal is opened on construction, so the slave path can be handed out before start() launches
 * the thread. The reset gate is a plain member that the thread calls, so it has to be set before
 * start(). mLock covers the flash, the received bytes and the command log, which callers copy out
 * while the thread works; mWriteLock keeps replies and injected bytes from mixing on the line.
 */
#include "fakeesprom.h"

#include "espchips.h"
#include "esploader.h"
#include "slipcodec.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QtEndian>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// The array must hold at least at + 4 bytes; the position needs no alignment.
quint32 get32(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

}

FakeEspRom::FakeEspRom(Chip chip)
    : mChip(chip)
{
    // A flash identification that names no size leaves the usual 4 MiB.
    const quint32 size = EspLoader::flashSizeFromId(chip.flashId);
    mFlashSize = int(size != 0 ? size : 4u * 1024 * 1024);
    mFlash = QByteArray(mFlashSize, char(0xFF));
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    mMaster = posix_openpt(O_RDWR | O_NOCTTY);
    if (mMaster < 0 || grantpt(mMaster) != 0 || unlockpt(mMaster) != 0) {
        mMaster = -1;
        return;
    }
    mSlavePath = QString::fromLocal8Bit(ptsname(mMaster));
}

FakeEspRom::~FakeEspRom()
{
    // The order matters: the thread sees the flag after at most one poll timeout, and the
    // descriptor may be closed only once nothing polls or reads it. If start() was never called,
    // there is no thread to join.
    mStop = true;
    if (mThread.joinable()) {
        mThread.join();
    }
    if (mMaster >= 0) {
        close(mMaster);
    }
}

// Call this once per object: assigning over a std::thread that is still joinable ends the program.
void FakeEspRom::start()
{
    mThread = std::thread([this] { run(); });
}

void FakeEspRom::inject(const QByteArray &bytes)
{
    std::lock_guard<std::mutex> g(mWriteLock);
    // write() may take only part of the bytes, so the loop goes on from where it stopped and gives
    // up on an error.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(mMaster, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0) {
            return;
        }
        done += n;
    }
}

// The returned array shares its data only until the thread's next append detaches it, so the
// caller's copy does not change.
QByteArray FakeEspRom::received() const
{
    std::lock_guard<std::mutex> g(mLock);
    return mReceived;
}

QByteArray FakeEspRom::flash() const
{
    std::lock_guard<std::mutex> g(mLock);
    return mFlash;
}

int FakeEspRom::commandCount(quint8 command) const
{
    std::lock_guard<std::mutex> g(mLock);
    return int(mCommands.count(command));
}

void FakeEspRom::run()
{
    SlipCodec slip(8192);
    char buf[4096];
    while (!mStop) {
        pollfd p{mMaster, POLLIN, 0};
        // The 20 ms timeout bounds how long the destructor waits for the thread to notice mStop.
        if (poll(&p, 1, 20) <= 0) {
            continue;
        }
        const ssize_t n = read(mMaster, buf, sizeof(buf));
        if (n <= 0) {
            // No slave open yet, or it just closed.
            usleep(5000);
            continue;
        }
        {
            std::lock_guard<std::mutex> g(mLock);
            mReceived.append(buf, int(n));
        }
        // One read may end inside a frame or hold several, so the decoder lives across reads and
        // is fed byte by byte.
        for (ssize_t i = 0; i < n; i++) {
            // The decoder is fed before the gate is asked, so framing stays in step while the chip
            // is silent; frames completed then are dropped, though their bytes are already in
            // mReceived.
            if (slip.feed(buf[i]) && (!mGate || mGate())) {
                handle(slip.frame());
            }
        }
    }
}

// The length field counts the data and the two status bytes behind it: an empty answer states 2,
// an MD5 of 32 characters states 34, sent as 22 00.
void FakeEspRom::reply(quint8 command, quint32 value, const QByteArray &data, quint8 status, quint8 error)
{
    QByteArray body = data;
    body.append(char(status));
    body.append(char(error));
    QByteArray frame;
    frame.append(char(0x01));
    frame.append(char(command));
    char b[4];
    qToLittleEndian(quint16(body.size()), b);
    frame.append(b, 2);
    qToLittleEndian(value, b);
    frame.append(b, 4);
    frame.append(body);
    const QByteArray wire = SlipCodec::encode(frame);
    std::lock_guard<std::mutex> g(mWriteLock);
    qsizetype done = 0;
    while (done < wire.size()) {
        const ssize_t n = write(mMaster, wire.constData() + done, size_t(wire.size() - done));
        if (n <= 0) {
            return;
        }
        done += n;
    }
}

// A plain write is just remembered. A start command is judged by usr and usr2 as they stand, so
// the host must set those first. Writing 0x40000 to the command register leaves 0 there, so a host
// that polls for completion sees it at the first read.
void FakeEspRom::writeRegister(quint32 address, quint32 value)
{
    const EspChip *chip = mChip.chipId >= 0 ? EspChips::byChipId(mChip.chipId) : EspChips::byMagic(mChip.magic);
    EspSpiRegisters regs{};
    constexpr quint32 kCmdUsr = 1u << 18;
    if (chip && EspChips::spiRegisters(chip->kind, &regs) && address == regs.cmd && (value & kCmdUsr)) {
        // The controller runs the command at once and clears its start bit.
        if ((mRegisters.value(regs.usr2) & 0xFF) == 0x9F && (mRegisters.value(regs.usr) & (1u << 28))) {
            mRegisters[regs.w0] = mChip.flashId;
        }
        mRegisters[address] = value & ~kCmdUsr;
        return;
    }
    mRegisters[address] = value;
}

void FakeEspRom::handle(const QByteArray &frame)
{
    // A request has a direction byte of 0 and an eight-byte header; anything else is ignored
    // without an answer.
    if (frame.size() < 8 || frame.at(0) != 0) {
        return;
    }
    const quint8 cmd = quint8(frame.at(1));
    const int size = qFromLittleEndian<quint16>(frame.constData() + 2);
    const quint32 sum = get32(frame, 4);
    const QByteArray data = frame.mid(8);
    // A frame refused here never reaches mCommands, so commandCount() leaves it out.
    if (data.size() != size) {
        reply(cmd, 0, {}, 1, 0xC0);
        return;
    }
    {
        std::lock_guard<std::mutex> g(mLock);
        mCommands.append(cmd);
    }

    switch (cmd) {
    case EspLoader::Sync:
        // One SYNC yields three replies, so the host has to drain the surplus before its next
        // command.
        for (int i = 0; i < 3; i++) {
            reply(cmd, 0x20120707, {});
        }
        break;
    case EspLoader::GetSecurityInfo:
        if (mChip.chipId < 0) {
            reply(cmd, 0, {}, 1, 5);
        } else {
            QByteArray info(20, '\0');
            qToLittleEndian(quint32(mChip.chipId), info.data() + 12);
            reply(cmd, 0, info);
        }
        break;
    case EspLoader::ReadReg: {
        const quint32 address = get32(data, 0);
        reply(cmd, address == 0x40001000 ? mChip.magic : mRegisters.value(address), {});
        break;
    }
    case EspLoader::WriteReg:
        if (data.size() < 16) {
            reply(cmd, 0, {}, 1, 5);
            break;
        }
        writeRegister(get32(data, 0), get32(data, 4));
        reply(cmd, 0, {});
        break;
    case EspLoader::SpiSetParams:
        mDescribedFlashSize = get32(data, 4);
        reply(cmd, 0, {});
        break;
    case EspLoader::SpiAttach:
        reply(cmd, 0, {});
        break;
    case EspLoader::ChangeBaudrate:
        if (mRefuseBaud) {
            reply(cmd, 0, {}, 1, 5);
        } else {
            reply(cmd, 0, {});
            mBaud = get32(data, 0);
        }
        break;
    case EspLoader::FlashBegin: {
        const quint32 eraseSize = get32(data, 0);
        const quint32 offset = get32(data, 12);
        // The sum is taken in 64 bits so that it cannot wrap. The default mFailBeginAt of -1
        // matches no offset, as the unsigned offset is widened first.
        if (quint64(offset) + eraseSize > quint64(quint32(mFlashSize)) || offset % 0x1000 != 0
            || qint64(offset) == mFailBeginAt) {
            reply(cmd, 0, {}, 1, 0x32);
            break;
        }
        // Erasing covers whole 4 KiB sectors: offset 0x1000 with size 0x1234 ends at 0x2234,
        // rounded up to 0x3000, so 0x2000 bytes are erased.
        const quint32 end = qMin<quint32>((offset + eraseSize + 0xFFF) & ~0xFFFu, quint32(mFlashSize));
        {
            std::lock_guard<std::mutex> g(mLock);
            mFlash.replace(int(offset), int(end - offset), QByteArray(int(end - offset), char(0xFF)));
            mFlashOffset = offset;
            mFlashWritten = 0;
        }
        mExpectedSeq = 0;
        mAnnouncedSize = eraseSize;
        mAnnouncedBlocks = get32(data, 4);
        mAnnouncedBlockSize = get32(data, 8);
        reply(cmd, 0, {});
        break;
    }
    case EspLoader::FlashData: {
        const quint32 len = get32(data, 0);
        const quint32 seq = get32(data, 4);
        const QByteArray block = data.mid(16);
        // Even the last block must have the full announced size, so the host pads it. A refused
        // block leaves mExpectedSeq alone, and the same number can be sent again.
        if (seq != mExpectedSeq || quint32(block.size()) != len || EspLoader::checksum(block) != quint8(sum)
            || len != mAnnouncedBlockSize || seq >= mAnnouncedBlocks) {
            mBadBlocks++;
            reply(cmd, 0, {}, 1, 0x07);
            break;
        }
        {
            std::lock_guard<std::mutex> g(mLock);
            const quint32 at = mFlashOffset + mFlashWritten;
            if (quint64(at) + len <= quint64(quint32(mFlashSize))) {
                mFlash.replace(int(at), int(len), block);
            }
            mFlashWritten += len;
        }
        mExpectedSeq++;
        reply(cmd, 0, {});
        break;
    }
    case EspLoader::FlashEnd:
        reply(cmd, 0, {});
        break;
    case EspLoader::SpiFlashMd5: {
        if (mMd5Silent) {
            break;
        }
        const quint32 addr = get32(data, 0);
        const quint32 len = get32(data, 4);
        QByteArray region;
        {
            std::lock_guard<std::mutex> g(mLock);
            region = mFlash.mid(int(addr), int(len));
        }
        // The digest goes out as 32 hex characters, not as 16 raw bytes.
        reply(cmd, 0, QCryptographicHash::hash(region, QCryptographicHash::Md5).toHex());
        break;
    }
    default:
        reply(cmd, 0, {}, 1, 5);
        break;
    }
}
