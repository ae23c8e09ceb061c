#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>

// The payloads of the hub provisioning command (id 160) without the id: the
// requests the tool sends and the parsers of the board's replies.

// The status reply: identity flags, how many tools the board lists, and a
// tail the tool keeps without reading.
struct HubProvStatus
{
    bool valid = false;
    bool identityFlagA = false;
    bool identityFlagB = false;
    int toolCount = 0;
    bool identityFlagC = false;
    QByteArray tail;

    bool hasIdentity() const { return identityFlagA && identityFlagB && identityFlagC; }
};

// One chunk of the board's certificate.
struct HubProvCertChunk
{
    bool valid = false;
    bool present = false;
    int offset = 0;
    int total = 0;
    QByteArray data;
};

// One tool on the board's list.
struct HubProvToolEntry
{
    bool isFriend = false;
    QByteArray fingerprint;
};

inline constexpr int kHubProvChunkMax = 506;

QByteArray hubProvAskStatus();
QByteArray hubProvGenerateIdentity();
QByteArray hubProvReadCert(int offset);
QByteArray hubProvReadSecret();
QByteArray hubProvWriteToolCert(const QByteArray &cert, int offset);
QByteArray hubProvWriteFriendCert(const QByteArray &cert, int offset);
QByteArray hubProvSetCrashKey(const QByteArray &key);
QByteArray hubProvListTools();
QByteArray hubProvRemoveTool(const QByteArray &fingerprint);

bool hubProvReplyOk(const QByteArray &payload, int sub);
HubProvStatus hubProvParseStatus(const QByteArray &payload);
HubProvCertChunk hubProvParseCertChunk(const QByteArray &payload);
QByteArray hubProvParseSecret(const QByteArray &payload);
bool hubProvParseCrashKeyReply(const QByteArray &payload, int *ownerCount, int *reason);
QList<HubProvToolEntry> hubProvParseToolList(const QByteArray &payload, bool *ok);
