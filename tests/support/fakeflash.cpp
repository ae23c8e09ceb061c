/*
 * Answers a board's version, erase, write and reboot requests against a memory array, so that an
 * update is judged by what it leaves in flash. The constructor routes the commands to answer(),
 * which folds the typed and all-CAN forms into the plain ones and then erases, programs or
 * reboots. An image is staged from offset 0, and reboot() installs it only if unpackAt() accepts
 * its header and CRC. The array starts as 0x5A and programming can only clear bits, so an image
 * written without an erase normally fails that check.
 */
#include "fakeflash.h"

#include "commands.h"
#include "heatshrinkdecoder.h"
#include "kbytearray.h"
#include "packet.h"

#include <QtCore/QRandomGenerator>

#include <lzo/lzo1x.h>

#include <vector>

namespace {

// Four bytes of length word and two of CRC, both big-endian, stand before the payload.
constexpr int kHeaderSize = 6;

// Multiples stay as they are: with step 4, 8 gives 11 / 4 * 4 = 8 and 10 gives 13 / 4 * 4 = 12.
// The step must not be 0.
quint32 roundUp(quint32 value, quint32 step)
{
    return (value + step - 1) / step * step;
}

// Each byte passes through quint8 first, because a signed char such as 0xCC would otherwise spread
// its sign into the higher bytes.
quint32 bigEndian32(const QByteArray &b, int at)
{
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) | (quint32(quint8(b[at + 2])) << 8)
        | quint32(quint8(b[at + 3]));
}

}

FakeFlash::FakeFlash(FakeBoard *board, QObject *parent)
    : QObject(parent)
    , mFlash(int(kFlashSize), char(0x5A))
{
    const QList<int> ids = {
        COMM_GET_FW_VERSION,
        COMM_JUMP_TO_BOOTLOADER,
        COMM_ERASE_NEW_APP,
        COMM_WRITE_NEW_APP_DATA,
        COMM_JUMP_TO_BOOTLOADER_ALL_CAN,
        COMM_ERASE_NEW_APP_ALL_CAN,
        COMM_WRITE_NEW_APP_DATA_ALL_CAN,
        COMM_ERASE_BOOTLOADER,
        COMM_ERASE_BOOTLOADER_ALL_CAN,
        COMM_WRITE_NEW_APP_DATA_LZO,
        COMM_WRITE_NEW_APP_DATA_ALL_CAN_LZO,
        COMM_JUMP_TO_BOOTLOADER_HW,
        COMM_ERASE_NEW_APP_HW,
        COMM_WRITE_NEW_APP_DATA_HW,
        COMM_ERASE_BOOTLOADER_HW,
    };
    // The handlers capture this object, so it must stay alive as long as the board may call them.
    for (const int id : ids) {
        board->setHandler(id, [this](const QByteArray &request) { return answer(request); });
    }
    mBoard = board;
}

void FakeFlash::setVersion(int major, int minor)
{
    mMajor = major;
    mMinor = minor;
}

void FakeFlash::setHardware(const QString &hwName, HW_TYPE hwType)
{
    mHwName = hwName;
    mHwType = hwType;
}

void FakeFlash::setUuid(const QByteArray &uuid)
{
    mUuid = uuid;
}

// The values wait until reboot() installs an image; a negative major keeps the current version.
void FakeFlash::setVersionAfterUpdate(int major, int minor)
{
    mMajorAfter = major;
    mMinorAfter = minor;
}

void FakeFlash::setEraseAnswer(EraseAnswer answer)
{
    mEraseAnswer = answer;
}

void FakeFlash::setErasePrint(const QString &line)
{
    mErasePrint = line;
}

void FakeFlash::setReplyOffsets(bool withOffset)
{
    mReplyOffsets = withOffset;
}

// The two CAN commands are hooked up only here. An empty map still makes the ping answered, with
// no ids in it.
void FakeFlash::setCanNodes(const QMap<int, QString> &hwNameById)
{
    mCanNodes = hwNameById;
    for (const int id : {int(COMM_PING_CAN), int(COMM_FORWARD_CAN)}) {
        mBoard->setHandler(id, [this](const QByteArray &request) { return answer(request); });
    }
}

quint32 FakeFlash::bootloaderOffset() const
{
    switch (mHwType) {
    case HW_TYPE_KELB:
        return 0x60000;
    case HW_TYPE_KELB_BMS:
        return 0x1E000;
    case HW_TYPE_CUSTOM_MODULE:
        return 0xE000;
    }
    return 0x60000;
}

// A range running past the end is clipped, so the result can be shorter than size.
QByteArray FakeFlash::read(quint32 offset, int size) const
{
    if (offset >= kFlashSize || size < 0) {
        return QByteArray();
    }
    return mFlash.mid(qsizetype(offset), size);
}

// Checks the header, then the CRC, and only then unpacks: the CRC covers the payload as stored, so
// for a compressed image it is taken over the compressed bytes. On failure the result is empty and
// *error, if given, holds the reason; on success *error is left untouched.
QByteArray FakeFlash::unpackAt(quint32 offset, QString *error) const
{
    auto fail = [error](const QString &why) {
        if (error) {
            *error = why;
        }
        return QByteArray();
    };

    // This also keeps the unsigned subtraction in the length check below from wrapping.
    if (offset > kFlashSize - kHeaderSize) {
        return fail(QStringLiteral("no room for a header"));
    }
    const QByteArray header = mFlash.mid(qsizetype(offset), kHeaderSize);
    const quint32 word = bigEndian32(header, 0);
    const quint16 crc = quint16((quint8(header[4]) << 8) | quint8(header[5]));
    const quint32 len = word & 0xFFFFFFu;
    // The top byte tells the format, 0 for plain and 0xCC for compressed: 0xCC001234 is a
    // compressed payload of 0x1234 bytes. Erased flash reads as marker 0xFF and is turned down
    // here.
    const quint32 marker = word >> 24;
    if (marker != 0 && marker != 0xCC) {
        return fail(QStringLiteral("bad length word"));
    }
    if (len == 0 || len > kFlashSize - offset - kHeaderSize) {
        return fail(QStringLiteral("bad length"));
    }
    const QByteArray payload = mFlash.mid(qsizetype(offset) + kHeaderSize, qsizetype(len));
    const quint16 actual = Packet::crc16(reinterpret_cast<const unsigned char *>(payload.constData()),
                                         static_cast<unsigned int>(payload.size()));
    if (actual != crc) {
        return fail(QStringLiteral("CRC mismatch"));
    }
    if (marker == 0) {
        return payload;
    }

    std::vector<uint8_t> out;
    const auto status = HeatshrinkDecoder::decode(reinterpret_cast<const uint8_t *>(payload.constData()),
                                                  std::size_t(payload.size()), out, kFlashSize);
    if (status != HeatshrinkDecoder::Status::Ok) {
        return fail(QStringLiteral("compressed image does not unpack"));
    }
    // The bytes are copied, since the vector ends with this function.
    return QByteArray(reinterpret_cast<const char *>(out.data()), qsizetype(out.size()));
}

QByteArray FakeFlash::versionReply(int major, int minor, const QString &hw, HW_TYPE hwType) const
{
    KByteArray vb;
    vb.appendUint8(COMM_GET_FW_VERSION);
    vb.appendInt8(qint8(major));
    vb.appendInt8(qint8(minor));
    vb.appendString(hw);
    // The UUID goes in without a length, so its size decides where the fields behind it start.
    vb.append(mUuid);
    vb.appendUint8(0); // paired
    vb.appendUint8(0); // test build
    vb.appendUint8(quint8(hwType));
    vb.appendUint8(0); // custom configurations
    return vb;
}

QList<FakeBoard::Reply> FakeFlash::eraseReply(int replyId, bool ok)
{
    QList<FakeBoard::Reply> replies;
    // The print goes ahead of the refusal, so the host already has the text when the failure
    // arrives.
    if (!ok && !mErasePrint.isEmpty()) {
        KByteArray print;
        print.appendUint8(COMM_PRINT);
        print.append(mErasePrint.toLatin1());
        replies.append(FakeBoard::Reply::payload(print));
    }
    KByteArray vb;
    vb.appendUint8(quint8(replyId));
    vb.appendUint8(ok ? 1 : 0);
    replies.append(FakeBoard::Reply::payload(vb));
    return replies;
}

QByteArray FakeFlash::writeReply(bool ok, quint32 offset) const
{
    KByteArray vb;
    // Compressed writes are answered under this id too. The reply is two bytes long, or six with
    // the offset.
    vb.appendUint8(COMM_WRITE_NEW_APP_DATA);
    vb.appendUint8(ok ? 1 : 0);
    if (mReplyOffsets) {
        vb.appendUint32(offset);
    }
    return vb;
}

bool FakeFlash::program(quint32 offset, const QByteArray &data)
{
    // The offset is tested before it is subtracted, so the difference cannot wrap. Empty data
    // counts as a failed write.
    if (data.isEmpty() || offset > kFlashSize || quint32(data.size()) > kFlashSize - offset) {
        return false;
    }
    char *dst = mFlash.data() + offset;
    for (qsizetype i = 0; i < data.size(); ++i) {
        // Writing 0x3C over an erased 0xFF gives 0x3C, but over an unerased 0x5A it gives 0x18.
        // Repeating the same write changes nothing, so a resent block does no harm.
        dst[i] = char(quint8(dst[i]) & quint8(data[i]));
    }
    return true;
}

void FakeFlash::erase(quint32 from, quint32 size)
{
    const quint32 end = qMin(kFlashSize, from + size);
    if (from < end) {
        // The replacement is as long as the range it replaces, which keeps the array at its full
        // size.
        mFlash.replace(qsizetype(from), qsizetype(end - from), QByteArray(qsizetype(end - from), char(0xFF)));
    }
}

// A rejected image leaves the installed one and the version as they were, but still counts as a
// reboot. The signal comes last, so its receivers see the final state.
void FakeFlash::reboot()
{
    mReboots++;
    QString why;
    const QByteArray image = unpackAt(0, &why);
    if (image.isEmpty()) {
        mInstallError = why;
        emit rebooted(false);
        return;
    }
    mInstalled = image;
    mInstallError.clear();
    if (mMajorAfter >= 0) {
        mMajor = mMajorAfter;
        mMinor = mMinorAfter;
    }
    emit rebooted(true);
}

// Fields are popped from the front of vb, so by the second switch it holds just the arguments of
// the plain command, whichever form came in.
QList<FakeBoard::Reply> FakeFlash::answer(const QByteArray &request)
{
    KByteArray vb(request);
    if (vb.isEmpty()) {
        return {};
    }
    int id = vb.popFrontUint8();

    switch (id) {
    case COMM_JUMP_TO_BOOTLOADER_HW:
    case COMM_ERASE_NEW_APP_HW:
    case COMM_WRITE_NEW_APP_DATA_HW:
    case COMM_ERASE_BOOTLOADER_HW: {
        // Typed forms reach the boards of one hardware type and name.
        const HW_TYPE type = HW_TYPE(vb.popFrontUint8());
        const QString name = vb.popFrontString();
        // A mismatch gets silence, not a refusal, as the request was meant for other boards.
        if (type != mHwType || name != mHwName) {
            return {};
        }
        id = id == COMM_JUMP_TO_BOOTLOADER_HW  ? COMM_JUMP_TO_BOOTLOADER
            : id == COMM_ERASE_NEW_APP_HW      ? COMM_ERASE_NEW_APP
            : id == COMM_WRITE_NEW_APP_DATA_HW ? COMM_WRITE_NEW_APP_DATA
                                               : COMM_ERASE_BOOTLOADER;
        break;
    }
    case COMM_JUMP_TO_BOOTLOADER_ALL_CAN:
        id = COMM_JUMP_TO_BOOTLOADER;
        break;
    case COMM_ERASE_NEW_APP_ALL_CAN:
        id = COMM_ERASE_NEW_APP;
        break;
    case COMM_WRITE_NEW_APP_DATA_ALL_CAN:
        id = COMM_WRITE_NEW_APP_DATA;
        break;
    case COMM_ERASE_BOOTLOADER_ALL_CAN:
        id = COMM_ERASE_BOOTLOADER;
        break;
    case COMM_WRITE_NEW_APP_DATA_ALL_CAN_LZO:
        id = COMM_WRITE_NEW_APP_DATA_LZO;
        break;
    default:
        break;
    }

    switch (id) {
    case COMM_GET_FW_VERSION:
        return {FakeBoard::Reply::payload(versionReply(mMajor, mMinor, mHwName, mHwType))};
    case COMM_ERASE_NEW_APP: {
        if (vb.size() < 4) {
            return eraseReply(COMM_ERASE_NEW_APP, false);
        }
        const qint64 size = vb.popFrontInt32();
        // Counted before the scripted answer is looked at, so silent and refused erases are
        // included; a request too short to name a size is not.
        mErases++;
        if (mEraseAnswer == EraseAnswer::Silent) {
            return {};
        }
        if (mEraseAnswer == EraseAnswer::Refuse || size < 0 || size + kHeaderSize > qint64(kFlashSize)) {
            return eraseReply(COMM_ERASE_NEW_APP, false);
        }
        // The requested size leaves out the header, so a size of 100 erases the sectors that cover
        // 106 bytes. The sum is made in 64 bits, where the largest 32-bit size cannot overflow.
        erase(0, roundUp(quint32(size + kHeaderSize), kSectorSize));
        return eraseReply(COMM_ERASE_NEW_APP, true);
    }
    case COMM_ERASE_BOOTLOADER:
        mErases++;
        if (mEraseAnswer == EraseAnswer::Silent) {
            return {};
        }
        if (mEraseAnswer == EraseAnswer::Refuse) {
            return eraseReply(COMM_ERASE_BOOTLOADER, false);
        }
        erase(bootloaderOffset(), kSectorSize);
        return eraseReply(COMM_ERASE_BOOTLOADER, true);
    case COMM_WRITE_NEW_APP_DATA: {
        mWrites++;
        // Four offset bytes and at least one data byte are needed.
        if (vb.size() < 5) {
            return {FakeBoard::Reply::payload(writeReply(false, 0))};
        }
        const quint32 offset = vb.popFrontUint32();
        return {FakeBoard::Reply::payload(writeReply(program(offset, vb), offset))};
    }
    case COMM_WRITE_NEW_APP_DATA_LZO: {
        mWrites++;
        mLzoWrites++;
        // Four offset bytes, two for the unpacked length and at least one compressed byte.
        if (vb.size() < 7) {
            return {FakeBoard::Reply::payload(writeReply(false, 0))};
        }
        const quint32 offset = vb.popFrontUint32();
        const quint16 len = vb.popFrontUint16();
        QByteArray plain(len, '\0');
        // Goes in as the room in plain and comes back as the length produced; the safe decoder
        // reports an error instead of writing past that room.
        lzo_uint outLen = len;
        const int r
            = lzo1x_decompress_safe(reinterpret_cast<const unsigned char *>(vb.constData()), lzo_uint(vb.size()),
                                    reinterpret_cast<unsigned char *>(plain.data()), &outLen, nullptr);
        // Flash is touched only after the data unpacked to exactly the stated length.
        const bool ok = r == LZO_E_OK && outLen == len && program(offset, plain);
        return {FakeBoard::Reply::payload(writeReply(ok, offset))};
    }
    // No reply is sent; the outcome shows in the rebooted signal and in later version replies.
    case COMM_JUMP_TO_BOOTLOADER:
        reboot();
        return {};
    case COMM_PING_CAN: {
        KByteArray vb2;
        vb2.appendUint8(COMM_PING_CAN);
        // QMap iterates by key, so the ids go out in ascending order.
        for (auto it = mCanNodes.cbegin(); it != mCanNodes.cend(); ++it) {
            vb2.appendUint8(quint8(it.key()));
        }
        return {FakeBoard::Reply::payload(vb2)};
    }
    case COMM_FORWARD_CAN: {
        const int canId = vb.popFrontUint8();
        // Nodes answer nothing but the version request, and the emptiness test must come before
        // at(0).
        if (!mCanNodes.contains(canId) || vb.isEmpty() || quint8(vb.at(0)) != COMM_GET_FW_VERSION) {
            return {};
        }
        // A node shares this board's version and UUID; only its name is its own, and its type is
        // fixed.
        return {FakeBoard::Reply::payload(versionReply(mMajor, mMinor, mCanNodes.value(canId), HW_TYPE_KELB))};
    }
    default:
        return {};
    }
}

// Builds compressible test data that is the same for the same seed, size and gaps setting.
QByteArray FakeFlash::firmwareLike(int size, quint32 seed, bool gaps)
{
    QRandomGenerator rng(seed);
    QList<quint32> words(256);
    for (quint32 &w : words) {
        w = rng.generate();
    }
    QByteArray out;
    // The longest piece is a gap of 1999 bytes, so the overshoot before the final truncation fits
    // in the reserve.
    out.reserve(size + 4096);
    while (out.size() < size) {
        // Of 100 draws, 80 give repeated words, 15 runs of addresses, 2 erased gaps and 3 noise;
        // without gaps those 2 become noise as well.
        const int kind = int(rng.bounded(100));
        if (kind < 80) {
            const int n = 4 + int(rng.bounded(24));
            for (int i = 0; i < n; ++i) {
                // The product of two draws from 0 to 15 favours low indexes and reaches 225 at
                // most, so a few words recur often, which gives a compressor matches to find.
                const quint32 w = words[int(rng.bounded(16) * rng.bounded(16))];
                out.append(reinterpret_cast<const char *>(&w), rng.bounded(2) ? 4 : 2);
            }
        } else if (kind < 95) {
            const int n = 4 + int(rng.bounded(5));
            for (int i = 0; i < n; ++i) {
                // Yields word-aligned values from 0x08000000 to 0x0800FFFC, which share their
                // upper bytes.
                const quint32 address = 0x08000000u + (rng.bounded(0x4000u) << 2);
                out.append(reinterpret_cast<const char *>(&address), 4);
            }
        } else if (kind < 97 && gaps) {
            out.append(QByteArray(400 + int(rng.bounded(1600)), char(0xFF)));
        } else {
            for (int i = 0, n = 16 + int(rng.bounded(48)); i < n; ++i) {
                out.append(char(rng.bounded(256)));
            }
        }
    }
    out.truncate(size);
    return out;
}
