/*
 * Imitates a board's script storage: a code area and a QML area of kAreaSize bytes, filled with
 * 0xFF when erased. Requests enter through answer, which applies the scripted faults, handles the
 * single-script commands itself and passes package commands to store. The area bytes are the only
 * record of what is installed: packagesIn parses them into a list, and changes to that list are
 * written back through layOut and setArea. A package upload stays in mPending until its finish
 * request, so an unfinished one never touches an area. Settings live apart from both areas and are
 * reached through console.
 */
#include "fakecodestore.h"

#include "commands.h"
#include "fakeflash.h"
#include "kbytearray.h"
#include "packet.h"

#include <algorithm>

#include <QtCore/QRegularExpression>
#include <QtCore/QtEndian>

namespace {

constexpr int kHeader = 64;

// Used for stored images and package headers alike, so both depend on the project's own CRC.
quint16 crcOf(const QByteArray &b)
{
    return Packet::crc16(reinterpret_cast<const unsigned char *>(b.constData()), uint(b.size()));
}

// A whole stored image at pos: its length, or 0.
qsizetype storedImageAt(const QByteArray &area, qsizetype pos)
{
    // An image is a 4-byte length, a 2-byte CRC, a 2-byte flags word and then the payload, all
    // big-endian. The length counts the payload alone.
    if (area.size() - pos < 8) {
        return 0;
    }
    const quint64 len = qFromBigEndian<quint32>(area.constData() + pos);
    // The sum is made in 64 bits because erased flash reads as length 0xFFFFFFFF, which would wrap
    // to a small number in 32 bits and pass the test.
    if (len == 0 || len + 8 > quint64(area.size() - pos)) {
        return 0;
    }
    // The CRC covers the flags word and the payload, hence len + 2 bytes from offset 6. A length
    // of 10 checks 12 bytes and returns 18.
    const QByteArray image = area.mid(pos + 6, qsizetype(len + 2));
    return crcOf(image) == qFromBigEndian<quint16>(area.constData() + pos + 4) ? qsizetype(len + 8) : 0;
}

QByteArray cutUtf8(const QString &text, int limit)
{
    QString t = text;
    QByteArray b = t.toUtf8();
    // Shortens the text rather than the bytes, so a multi-byte character is not split. Fourteen
    // two-byte letters make 28 bytes; with a limit of 27 one letter goes and 26 bytes remain.
    while (b.size() > limit) {
        t.chop(1);
        b = t.toUtf8();
    }
    return b;
}

qsizetype roundUp16(qsizetype n)
{
    // 164 becomes 176, while 176 stays as it is.
    return (n + 15) / 16 * 16;
}

} // namespace

FakeCodeStore::FakeCodeStore(FakeBoard *board, QObject *parent)
    : QObject(parent)
    , mCode(kAreaSize, char(0xFF))
    , mQml(kAreaSize, char(0xFF))
{
    const QList<int> ids = {COMM_LISP_READ_CODE,   COMM_LISP_WRITE_CODE, COMM_LISP_ERASE_CODE, COMM_LISP_SET_RUNNING,
                            COMM_QML_UI_APP_GET,   COMM_QML_UI_ERASE,    COMM_QML_UI_WRITE,    COMM_LISP_SEND_REPL_CMD,
                            COMM_LISP_STREAM_CODE, kPkgCommand};
    for (const int id : ids) {
        // The handlers replace the board's earlier scripts for these ids and hold this object's
        // pointer, so the store must outlive any request the board may still receive.
        board->setHandler(id, [this](const QByteArray &request) { return answer(request); });
    }
}

void FakeCodeStore::setCodeArea(const QByteArray &bytes)
{
    // Longer input is cut and shorter input padded as erased flash, so the area keeps exactly
    // kAreaSize bytes. The content is not checked, which lets a test plant damaged images.
    mCode = bytes.left(kAreaSize) + QByteArray(qMax(0, kAreaSize - int(bytes.size())), char(0xFF));
}

void FakeCodeStore::setQmlArea(const QByteArray &bytes)
{
    mQml = bytes.left(kAreaSize) + QByteArray(qMax(0, kAreaSize - int(bytes.size())), char(0xFF));
}

// Builds the 64-byte header that packagesIn reads back. Blob length is at byte 8, settings base at
// 12, settings count at 14, name at 20, version at 48 and CRC at 62; changing a field's place
// means changing both methods.
QByteArray FakeCodeStore::packageHeader(const QString &name, const QString &version, int blobLen, int settingsBase,
                                        int settingsCount)
{
    KByteArray h;
    h.append("PKG1");
    h.appendUint32(0xFFFFFFFF);
    h.appendUint32(quint32(blobLen));
    h.appendUint16(quint16(settingsBase));
    h.appendUint16(quint16(settingsCount));
    h.appendUint16(0);
    h.appendUint16(0);
    // One byte less than the field, so a terminating zero always fits; the version is treated the
    // same way.
    QByteArray n = cutUtf8(name, 27);
    h.append(n + QByteArray(28 - n.size(), 0));
    QByteArray v = cutUtf8(version, 11);
    h.append(v + QByteArray(12 - v.size(), 0));
    h.appendUint16(0);
    // The CRC covers bytes 0 to 3 and 8 to 61. The four 0xFF bytes at offset 4 are left out.
    const QByteArray crcPart = h.left(4) + h.mid(8, 54);
    h.appendUint16(crcOf(crcPart));
    return h;
}

// Walks the area from its start and stops at the first position that holds no valid entry, so a
// damaged header also hides every package behind it. Only the header CRC is checked for a package;
// its blob is taken as it is.
QList<FakeCodeStore::Package> FakeCodeStore::packagesIn(const QByteArray &area)
{
    QList<Package> out;
    qsizetype pos = 0;
    while (area.size() - pos >= 8) {
        if (area.mid(pos, 4) == "PKG1" && area.size() - pos >= kHeader) {
            const QByteArray h = area.mid(pos, kHeader);
            const QByteArray crcPart = h.left(4) + h.mid(8, 54);
            const qint64 len = qFromBigEndian<quint32>(h.constData() + 8);
            if (crcOf(crcPart) != qFromBigEndian<quint16>(h.constData() + 62) || len > area.size() - pos - kHeader) {
                break;
            }
            Package p;
            p.name = QString::fromUtf8(h.mid(20, 28).split('\0').first());
            p.version = QString::fromUtf8(h.mid(48, 12).split('\0').first());
            p.settingsBase = qFromBigEndian<quint16>(h.constData() + 12);
            p.settingsCount = qFromBigEndian<quint16>(h.constData() + 14);
            p.blob = area.mid(pos + kHeader, qsizetype(len));
            out.append(p);
            // Entries start on 16-byte boundaries. Rounding can carry pos past the end, where the
            // signed difference in the loop condition turns negative and ends the walk.
            pos = roundUp16(pos + kHeader + len);
            continue;
        }
        // An image without a package header, as the single-script commands write it, counts only
        // at the very start of the area. It becomes a raw entry with no name.
        const qsizetype len = pos == 0 ? storedImageAt(area, pos) : 0;
        if (len == 0) {
            break;
        }
        Package p;
        p.raw = true;
        p.blob = area.mid(pos, len);
        out.append(p);
        pos = roundUp16(pos + len);
    }
    return out;
}

// The reverse of packagesIn: entries are packed without gaps, each padded with 0xFF to a multiple
// of 16. A blob of 100 bytes takes 64 + 100 = 164, padded to 176.
QByteArray FakeCodeStore::layOut(const QList<Package> &packages)
{
    QByteArray area;
    for (const Package &p : packages) {
        if (!p.raw) {
            area.append(packageHeader(p.name, p.version, int(p.blob.size()), p.settingsBase, p.settingsCount));
        }
        area.append(p.blob);
        area.append(QByteArray(roundUp16(area.size()) - area.size(), char(0xFF)));
    }
    return area;
}

int FakeCodeStore::used(const QByteArray &area)
{
    // Measures the parsed packages as they would be packed again, so bytes that belong to no valid
    // entry count as free.
    return int(layOut(packagesIn(area)).size());
}

void FakeCodeStore::setArea(QByteArray &area, const QByteArray &layout)
{
    // The layout must not be longer than kAreaSize. The finish request tests this first, and a
    // delete only takes packages away.
    area = layout + QByteArray(kAreaSize - layout.size(), char(0xFF));
}

void FakeCodeStore::dropNext(int id, int count, int sub)
{
    // Sets the number of faults still to come, replacing an earlier count. For ids other than
    // kPkgCommand, answer looks faults up with sub -1.
    mFaults[key(id, sub)].drop = count;
}

void FakeCodeStore::shiftOffsetNext(int id, int count, int sub)
{
    // Affects write replies and the package data reply: the offset they report is one too high,
    // while the data has gone to the right place.
    mFaults[key(id, sub)].shift = count;
}

void FakeCodeStore::cutNext(int id, int count, int sub)
{
    mFaults[key(id, sub)].cut = count;
}

void FakeCodeStore::setStatus(int sub, int status)
{
    // Changes only the status that is reported. The request still does its work, so a finish told
    // to fail may have stored its package.
    mStatus[sub] = status;
}

bool FakeCodeStore::take(int &counter)
{
    // Uses up one fault per true result, so callers must test their other conditions before
    // calling it.
    if (counter > 0) {
        counter--;
        return true;
    }
    return false;
}

QByteArray FakeCodeStore::codeRead(const QByteArray &area, const QByteArray &request, int id) const
{
    // Served like a board with one script: the stored image at the start of
    // the area, without its header and flags word.
    KByteArray reply;
    reply.appendUint8(quint8(id));
    const qsizetype len = storedImageAt(area, 0);
    if (len == 0) {
        reply.appendInt32(0);
        reply.appendInt32(0);
        return reply;
    }
    // Skips the length, CRC and flags word, so offsets in the request count from the first payload
    // byte.
    const QByteArray payload = area.mid(8, len - 8);
    KByteArray vb(request.mid(1));
    const qint32 want = vb.popFrontInt32();
    const qint32 offset = vb.popFrontInt32();
    // A part reaching past the end is cut there, as the board does for the
    // first short read of a small script.
    if (want < 0 || offset < 0 || offset > payload.size()) {
        // An empty result makes answer stay silent. An offset equal to the payload size is still
        // accepted and gives an empty part; with 1000 bytes stored, 400 asked for at 800 returns
        // 200.
        return QByteArray();
    }
    reply.appendInt32(qint32(payload.size()));
    reply.appendInt32(offset);
    reply.append(payload.mid(offset, want));
    return reply;
}

QList<FakeBoard::Reply> FakeCodeStore::answer(const QByteArray &request)
{
    if (request.isEmpty()) {
        return {};
    }
    const int id = quint8(request.at(0));
    const int sub = id == kPkgCommand && request.size() > 1 ? quint8(request.at(1)) : -1;
    Fault &fault = mFaults[key(id, sub)];
    // A dropped request has no effect at all, as if it had been lost on the way to the board.
    // Shifted and cut replies, by contrast, follow work that was done.
    if (take(fault.drop)) {
        return {};
    }

    QByteArray reply;
    switch (id) {
    case COMM_LISP_READ_CODE:
    case COMM_QML_UI_APP_GET:
        reply = codeRead(id == COMM_LISP_READ_CODE ? mCode : mQml, request, id);
        break;
    case COMM_LISP_ERASE_CODE:
    case COMM_QML_UI_ERASE:
        (id == COMM_LISP_ERASE_CODE ? mCode : mQml).fill(char(0xFF));
        // Erasing the code area also stops the running script; erasing the QML area does not.
        if (id == COMM_LISP_ERASE_CODE) {
            mRunning = false;
        }
        reply = QByteArray(1, char(id)) + QByteArray(1, 1);
        break;
    case COMM_LISP_WRITE_CODE:
    case COMM_QML_UI_WRITE: {
        QByteArray &area = id == COMM_LISP_WRITE_CODE ? mCode : mQml;
        KByteArray vb(request.mid(1));
        const quint32 offset = vb.popFrontUint32();
        const int refuseAfter = mRefuseAfter.value(id, -1);
        // Accepted writes are counted per command id and refused ones are not, so once the limit
        // is reached the refusal lasts. With a limit of 3 and a count from 0, the fourth write is
        // refused.
        const bool refused = refuseAfter >= 0 && mAccepted.value(id) >= refuseAfter;
        // Added in 64 bits so that an offset near the 32-bit limit cannot wrap and look as if it
        // fits.
        const bool ok = !refused && quint64(offset) + quint64(vb.size()) <= quint64(kAreaSize);
        if (ok) {
            mAccepted[id]++;
        }
        if (ok) {
            // Replaces as many bytes as it inserts, which keeps the area's size constant. Old
            // content is overwritten whether or not it was erased.
            area.replace(qsizetype(offset), vb.size(), vb);
        }
        KByteArray r;
        r.appendUint8(quint8(id));
        r.appendUint8(ok ? 1 : 0);
        r.appendUint32(take(fault.shift) ? offset + 1 : offset);
        reply = r;
        break;
    }
    case COMM_LISP_SET_RUNNING:
        // A request without the state byte counts as a stop.
        mRunning = request.size() > 1 && request.at(1) != 0;
        reply = QByteArray(1, char(id)) + QByteArray(1, 1);
        break;
    case COMM_LISP_STREAM_CODE: {
        KByteArray vb(request.mid(1));
        const quint32 offset = vb.popFrontUint32();
        // Two more fields stand between the offset and the data; they are taken off so that vb
        // holds only the streamed bytes.
        vb.popFrontUint32();
        vb.popFrontInt8();
        // Offset 0 starts a new stream. Later pieces are appended in order of arrival; their
        // offset is echoed but does not place them.
        if (offset == 0) {
            mStreamed.clear();
        }
        mStreamed.append(vb);
        KByteArray r;
        r.appendUint8(quint8(id));
        r.appendUint32(offset);
        r.appendInt16(mStreamResult);
        reply = r;
        break;
    }
    case COMM_LISP_SEND_REPL_CMD: {
        const QByteArray text = request.mid(1);
        const QList<FakeBoard::Reply> settingsReply = console(QString::fromLatin1(text.left(text.indexOf('\0'))));
        // A line that console understands gets its answer; any other line gets all the prepared
        // prints, or silence when there are none.
        if (!settingsReply.isEmpty()) {
            return settingsReply;
        }
        QList<FakeBoard::Reply> prints;
        for (const QString &text : std::as_const(mReplPrints)) {
            prints.append(FakeBoard::Reply::payload(QByteArray(1, char(COMM_LISP_PRINT)) + text.toLatin1()));
        }
        return prints;
    }
    case kPkgCommand:
        if (!mStoreEnabled || request.size() < 2) {
            return {};
        }
        reply = QByteArray(1, char(kPkgCommand)) + store(request.mid(1));
        // The data reply is command, sub, a zero byte, status and then the offset, which therefore
        // starts at byte 4. Testing sub first keeps other requests from using up the fault.
        if (sub == 2 && take(fault.shift) && reply.size() >= 8) {
            const quint32 offset = qFromBigEndian<quint32>(reply.constData() + 4) + 1;
            qToBigEndian(offset, reply.data() + 4);
        }
        break;
    default:
        return {};
    }

    // Tested before the cut, so a request that gets silence does not use up a cut fault.
    if (reply.isEmpty()) {
        return {};
    }
    if (take(fault.cut)) {
        // Leaves just the id, or the command and sub command, so that the receiver finds its
        // fields missing.
        reply = reply.left(id == kPkgCommand ? 2 : 1);
    }
    return {FakeBoard::Reply::payload(reply)};
}

// Handles one package request, given without its command byte; the caller ensures that the sub
// command is there. A nonzero kind byte selects the code area and zero the QML area, each with its
// own pending upload.
QByteArray FakeCodeStore::store(const QByteArray &req)
{
    const int sub = quint8(req.at(0));
    KByteArray vb(req.mid(1));
    auto status = [this, sub](int fallback) {
        // A status set with setStatus wins over the computed one.
        return QByteArray(1, char(sub)) + QByteArray(1, char(qint8(mStatus.value(sub, fallback))));
    };
    auto takeName = [&vb]() {
        const qsizetype end = vb.indexOf(char(0));
        const QByteArray n = end < 0 ? QByteArray(vb) : vb.left(end);
        // Takes the terminating zero too, so the next field starts at the front of vb. A name
        // without one swallows the rest of the request.
        vb.remove(0, end < 0 ? vb.size() : end + 1);
        return QString::fromUtf8(n);
    };

    switch (sub) {
    case 0:
        return report();
    case 1: {
        const int kind = vb.popFrontUint8() ? 1 : 0;
        Pending &p = mPending[kind];
        p.name = takeName();
        p.version = takeName();
        const qint32 size = vb.popFrontInt32();
        p.settings = vb.popFrontInt16();
        p.takeLegacy = vb.popFrontUint8() != 0;
        const QByteArray &area = kind ? mCode : mQml;
        // Room is needed for the header as well: with 176 bytes used, a blob of 100 needs 176 + 64
        // + 100 = 340. Padding is not counted here, so the finish request checks the real layout
        // again.
        if (size <= 0 || used(area) + kHeader + size > kAreaSize) {
            return status(-1);
        }
        // Parts that are never written stay 0xFF, as in erased flash.
        p.blob = QByteArray(size, char(0xFF));
        p.open = true;
        return status(0);
    }
    case 2: {
        const int kind = vb.popFrontUint8() ? 1 : 0;
        const quint32 offset = vb.popFrontUint32();
        Pending &p = mPending[kind];
        int st = 0;
        // The offset counts within the pending blob, not within the area.
        if (!p.open || quint64(offset) + quint64(vb.size()) > quint64(p.blob.size())) {
            st = -3;
        } else {
            p.blob.replace(qsizetype(offset), vb.size(), vb);
        }
        KByteArray r;
        r.appendUint8(2);
        r.appendUint8(0);
        r.appendInt8(qint8(mStatus.value(2, st)));
        r.appendUint32(offset);
        return r;
    }
    case 3: {
        const int kind = vb.popFrontUint8() ? 1 : 0;
        Pending &p = mPending[kind];
        if (!p.open) {
            return status(-7);
        }
        // Closed before the checks, so a failed finish needs a new begin request.
        p.open = false;
        // The blob must be exactly one valid image: a blob of 108 bytes needs a length field of
        // 100 and a matching CRC.
        if (storedImageAt(p.blob, 0) != p.blob.size()) {
            return status(-6);
        }
        QByteArray &area = kind ? mCode : mQml;
        QList<Package> packages = packagesIn(area);
        Package pkg;
        pkg.name = p.name;
        pkg.version = p.version;
        pkg.blob = p.blob;
        if (kind == 1) {
            int base = 0;
            for (const Package &other : std::as_const(packages)) {
                // A new package's settings start after the highest block in use. Blocks at 0 with
                // 4 settings and at 4 with 3 give base 7; a gap left lower down by a deleted
                // package is not reused.
                base = qMax(base, other.settingsBase + other.settingsCount);
            }
            if (p.takeLegacy) {
                const auto legacy
                    = std::find_if(packages.cbegin(), packages.cend(), [](const Package &other) { return other.raw; });
                if (legacy != packages.cend()) {
                    // The new package takes over the raw image's settings base and its place in
                    // storage. The base must be read before erase, which ends the iterator's
                    // validity.
                    base = legacy->settingsBase;
                    packages.erase(legacy);
                }
            }
            pkg.settingsBase = base;
            pkg.settingsCount = p.settings;
        }
        // A stored package of the same name is not replaced; it stays until a delete request
        // removes it.
        packages.append(pkg);
        const QByteArray layout = layOut(packages);
        // Checked before setArea, so a layout that does not fit leaves the area as it was.
        if (layout.size() > kAreaSize) {
            return status(-1);
        }
        setArea(area, layout);
        return status(0);
    }
    case 4: {
        const QString name = takeName();
        bool found = false;
        for (QByteArray *area : {&mCode, &mQml}) {
            QList<Package> packages = packagesIn(*area);
            const qsizetype before = packages.size();
            // An empty name means the raw image. Both areas are searched, so one request removes a
            // package's code and its QML.
            packages.removeIf([&name](const Package &p) { return p.raw ? name.isEmpty() : p.name == name; });
            if (packages.size() != before) {
                found = true;
                // Packages behind the removed one move forward, but keep their settings base
                // because it is stored in their header.
                setArea(*area, layOut(packages));
            }
        }
        return status(found ? 0 : -8);
    }
    case 5: {
        const int kind = vb.popFrontUint8() ? 1 : 0;
        const QString name = takeName();
        const quint32 offset = vb.popFrontUint32();
        const int want = vb.popFrontInt16();
        QByteArray blob;
        for (const Package &p : packagesIn(kind ? mCode : mQml)) {
            if (p.raw ? name.isEmpty() : p.name == name) {
                // The loop runs on after a match, so the last package of that name is the one
                // read.
                blob = p.blob;
            }
        }
        KByteArray r;
        r.appendUint8(5);
        r.appendUint8(0);
        r.appendUint32(quint32(blob.size()));
        r.appendUint32(offset);
        // A want below zero must not reach mid, which would return everything up to the end. An
        // unknown name leaves blob empty and gives size 0 with no data.
        if (offset < quint32(blob.size()) && want > 0) {
            r.append(blob.mid(qsizetype(offset), want));
        }
        return r;
    }
    default:
        return status(-3);
    }
}

QByteArray FakeCodeStore::report() const
{
    const QList<Package> code = packagesIn(mCode);
    const QList<Package> qml = packagesIn(mQml);
    int settingsUsed = 0;
    for (const Package &p : code) {
        // Only code packages are counted, as only they are given a settings block on finish.
        settingsUsed += p.settingsCount;
    }

    KByteArray r;
    r.appendUint8(0);
    r.appendUint8(1);
    r.appendUint8(quint8(mMaxPackages));
    r.appendUint32(kAreaSize);
    r.appendUint32(quint32(kAreaSize - used(mCode)));
    r.appendUint32(kAreaSize);
    r.appendUint32(quint32(kAreaSize - used(mQml)));
    r.appendUint16(quint16(mSettingsSpace));
    r.appendUint16(quint16(qMax(0, mSettingsSpace - settingsUsed)));
    r.appendUint8(quint8(mLang));

    QList<Package> entries = code;
    for (const Package &q : qml) {
        bool known = false;
        for (const Package &c : code) {
            // Packages are paired by name and the two raw images with each other, so code and QML
            // of one package share an entry.
            known = known || (c.raw ? q.raw : c.name == q.name);
        }
        if (!known) {
            Package onlyQml = q;
            // In an entry the blob stands for the code image, so it is emptied for a package that
            // has only QML. Its code size and CRC are then reported as 0 and the running flag
            // stays off.
            onlyQml.blob.clear();
            entries.append(onlyQml);
        }
    }
    r.appendUint8(quint8(entries.size()));
    int index = 0;
    for (const Package &p : std::as_const(entries)) {
        QByteArray qmlBlob;
        for (const Package &q : qml) {
            if (p.raw ? q.raw : q.name == p.name) {
                qmlBlob = q.blob;
            }
        }
        quint8 flags = 0;
        if (!qmlBlob.isEmpty()) {
            flags |= 0x02;
            // Byte 7 is the low byte of the image's flags word. A QML image with 2 there gives
            // 0x02 + 0x08 = 0x0A.
            if (qmlBlob.size() > 7 && qmlBlob.at(7) == 2) {
                flags |= 0x08;
            }
        }
        if (p.raw) {
            flags |= 0x04;
        }
        // There is one running state for the whole store, so every entry with code shows it.
        if (mRunning && !p.blob.isEmpty()) {
            flags |= 0x10;
        }
        r.appendUint8(quint8(index++));
        r.append(p.name.toUtf8());
        r.append(char(0));
        r.append(p.version.toUtf8());
        r.append(char(0));
        r.appendUint8(flags);
        r.appendUint32(quint32(p.blob.size()));
        r.appendUint32(quint32(qmlBlob.size()));
        r.appendUint16(quint16(p.settingsBase));
        r.appendUint16(quint16(p.settingsCount));
        // Reports the CRC held in the image at byte 4 instead of computing it again; 0 stands for
        // no image.
        r.appendUint16(p.blob.size() >= 8 ? qFromBigEndian<quint16>(p.blob.constData() + 4) : 0);
        r.appendUint16(qmlBlob.size() >= 8 ? qFromBigEndian<quint16>(qmlBlob.constData() + 4) : 0);
    }
    return r;
}

// Uploads in mPending are left alone, as are the recorded stream and stored lines.
void FakeCodeStore::wipe(bool settingsToo)
{
    mCode.fill(char(0xFF));
    mQml.fill(char(0xFF));
    mRunning = false;
    if (settingsToo) {
        mSettings.clear();
    }
}

void FakeCodeStore::wipeOnReboot(FakeFlash *flash, bool settingsToo)
{
    // Wipes only when the reboot installed something; a plain reboot keeps the areas. The value of
    // settingsToo is fixed at this call, and each call adds another connection.
    connect(flash, &FakeFlash::rebooted, this, [this, settingsToo](bool installed) {
        if (installed) {
            wipe(settingsToo);
        }
    });
}

// Recognises two exact forms of console line, a settings read and a settings store. An empty list
// tells answer that the line was neither.
QList<FakeBoard::Reply> FakeCodeStore::console(const QString &line)
{
    auto print = [](const QString &text) {
        return QList<FakeBoard::Reply>{
            FakeBoard::Reply::payload(QByteArray(1, char(COMM_LISP_PRINT)) + text.toLatin1())};
    };

    static const QRegularExpression read(QStringLiteral("^\\(map eeprom-read-i \\(range (\\d+) (\\d+)\\)\\)$"));
    const QRegularExpressionMatch r = read.match(line);
    // A prepared answer replaces the real settings, whatever range was asked for.
    if (r.hasMatch() && !mSettingsReadAnswer.isEmpty()) {
        return print(mSettingsReadAnswer);
    }
    if (r.hasMatch()) {
        const int from = r.captured(1).toInt();
        // The end of the range is exclusive and capped at kSettingsCount. With 5 stored at address
        // 0 and -1 at 2, range 0 3 prints (5i32 nil -1i32).
        const int to = qMin(r.captured(2).toInt(), kSettingsCount);
        QStringList items;
        for (int a = from; a < to; a++) {
            items.append(mSettings.contains(a) ? QStringLiteral("%1i32").arg(mSettings.value(a))
                                               : QStringLiteral("nil"));
        }
        return print(QStringLiteral("(") + items.join(QLatin1Char(' ')) + QStringLiteral(")"));
    }

    if (line.startsWith(QStringLiteral("(progn (eeprom-store-i ")) && line.endsWith(QStringLiteral(" t)"))) {
        static const QRegularExpression store(QStringLiteral("\\(eeprom-store-i (\\d+) (-?\\d+)i32\\)"));
        auto it = store.globalMatch(line);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const int address = m.captured(1).toInt();
            // Addresses outside the settings are skipped, yet the line is still recorded and
            // answered with t.
            if (address < kSettingsCount) {
                mSettings.insert(address, m.captured(2).toInt());
            }
        }
        mStores.append(line);
        return print(QStringLiteral("t"));
    }
    return {};
}
