/*
 * Builds requests and reads replies as byte strings that start with a sub-command byte and hold
 * two-byte numbers high byte first. The parsers check length and first byte before reading
 * further, and answer a malformed reply with an invalid or empty result. No state is kept here, so
 * the caller tracks offsets and the order of requests.
 */
#include "hubprovisioning.h"

#include <algorithm>

namespace {

enum Sub : quint8 {
    SubStatus = 0,
    SubGenerate = 1,
    SubReadCert = 2,
    SubWriteToolCert = 3,
    SubReadSecret = 5,
    SubCrashKey = 7,
    SubWriteFriendCert = 9,
    SubListTools = 10,
    SubRemoveTool = 11,
};

constexpr int kProvisionSecretLen = 32;
constexpr int kTailLen = 32;
constexpr int kFingerprintLen = 32;
constexpr int kToolEntryLen = 1 + kFingerprintLen;

QByteArray sub(quint8 s)
{
    return QByteArray(1, char(s));
}

void appendU16(QByteArray &out, int value)
{
    out.append(char(quint8(value >> 8)));
    out.append(char(quint8(value)));
}

// The caller must have checked that at + 1 is inside the bytes. The casts keep values from 0x80 up
// from turning negative where char is signed.
int u16At(const QByteArray &bytes, int at)
{
    return (quint8(bytes.at(at)) << 8) | quint8(bytes.at(at + 1));
}

}

QByteArray hubProvAskStatus()
{
    return sub(SubStatus);
}

QByteArray hubProvGenerateIdentity()
{
    return sub(SubGenerate);
}

QByteArray hubProvReadCert(int offset)
{
    QByteArray out = sub(SubReadCert);
    appendU16(out, offset);
    return out;
}

QByteArray hubProvReadSecret()
{
    return sub(SubReadSecret);
}

// Layout: sub-command, offset, full size, then up to kHubProvChunkMax bytes. For 1200 bytes at
// offset 1012, the size goes out as 0x04 0xB0, followed by the last 188 bytes. An offset at or
// past the end gives the five header bytes alone.
QByteArray hubProvWriteToolCert(const QByteArray &cert, int offset)
{
    QByteArray out = sub(SubWriteToolCert);
    appendU16(out, offset);
    appendU16(out, int(cert.size()));
    const int count = std::min(std::max(int(cert.size()) - offset, 0), kHubProvChunkMax);
    if (count > 0) {
        out.append(cert.mid(offset, count));
    }
    return out;
}

QByteArray hubProvWriteFriendCert(const QByteArray &cert, int offset)
{
    QByteArray out = hubProvWriteToolCert(cert, offset);
    // The two requests differ only in their first byte.
    out[0] = char(SubWriteFriendCert);
    return out;
}

QByteArray hubProvSetCrashKey(const QByteArray &key)
{
    return sub(SubCrashKey) + key;
}

QByteArray hubProvListTools()
{
    return sub(SubListTools);
}

QByteArray hubProvRemoveTool(const QByteArray &fingerprint)
{
    return sub(SubRemoveTool) + fingerprint;
}

bool hubProvReplyOk(const QByteArray &payload, int s)
{
    return payload.size() >= 2 && quint8(payload.at(0)) == s && payload.at(1) != 0;
}

// Needs five bytes; the tool count sits at byte 3, between the second and third flag. The tail is
// taken only if all of its 32 bytes are there, so it is either complete or empty.
HubProvStatus hubProvParseStatus(const QByteArray &payload)
{
    HubProvStatus st;
    if (payload.size() < 5 || quint8(payload.at(0)) != SubStatus) {
        return st;
    }
    st.valid = true;
    st.identityFlagA = payload.at(1) != 0;
    st.identityFlagB = payload.at(2) != 0;
    st.toolCount = quint8(payload.at(3));
    st.identityFlagC = payload.at(4) != 0;
    if (payload.size() >= 5 + kTailLen) {
        st.tail = payload.mid(5, kTailLen);
    }
    return st;
}

HubProvCertChunk hubProvParseCertChunk(const QByteArray &payload)
{
    HubProvCertChunk c;
    if (payload.size() < 2 || quint8(payload.at(0)) != SubReadCert) {
        return c;
    }
    // A well-formed "no certificate" is valid but not present, and may be just two bytes long.
    if (payload.at(1) == 0) {
        c.valid = true;
        return c;
    }
    if (payload.size() < 6) {
        return c;
    }
    c.valid = true;
    c.present = true;
    c.offset = u16At(payload, 2);
    c.total = u16At(payload, 4);
    c.data = payload.mid(6);
    return c;
}

QByteArray hubProvParseSecret(const QByteArray &payload)
{
    if (payload.size() < 2 + kProvisionSecretLen || quint8(payload.at(0)) != SubReadSecret || payload.at(1) == 0) {
        return {};
    }
    return payload.mid(2, kProvisionSecretLen);
}

// A reply under three bytes leaves both outputs untouched, so callers set them beforehand.
// Otherwise they are filled in even when the board refuses.
bool hubProvParseCrashKeyReply(const QByteArray &payload, int *ownerCount, int *reason)
{
    if (payload.size() < 3 || quint8(payload.at(0)) != SubCrashKey) {
        return false;
    }
    if (ownerCount) {
        *ownerCount = quint8(payload.at(2));
    }
    if (reason) {
        *reason = payload.size() > 3 ? quint8(payload.at(3)) : -1;
    }
    return payload.at(1) != 0;
}

QList<HubProvToolEntry> hubProvParseToolList(const QByteArray &payload, bool *ok)
{
    if (ok) {
        *ok = false;
    }
    if (payload.size() < 2 || quint8(payload.at(0)) != SubListTools) {
        return {};
    }
    const int count = quint8(payload.at(1));
    // The length must fit the count exactly: three entries of 33 bytes make 101 in all. A count of
    // 0 in two bytes is a good, empty list, which ok tells apart from a malformed one.
    if (payload.size() != 2 + kToolEntryLen * count) {
        return {};
    }
    QList<HubProvToolEntry> entries;
    entries.reserve(count);
    for (int i = 0; i < count; i++) {
        const int at = 2 + kToolEntryLen * i;
        entries.append({payload.at(at) != 0, payload.mid(at + 1, kFingerprintLen)});
    }
    if (ok) {
        *ok = true;
    }
    return entries;
}
