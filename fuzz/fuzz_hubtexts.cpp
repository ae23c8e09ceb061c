// Texts and payloads that reach the hub code from outside: friend IDs and
// invites people paste, provisioning replies from a board, sealed reports and
// the crash records inside them. The first input byte picks the reader.
#include "fuzzenv.h"

#include "crashrecord.h"
#include "friendids.h"
#include "hubprovisioning.h"
#include "sealedreport.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzenv::init(argc, argv);
    // A key of its own, so that reports get past the recipient lookup.
    ensureCrashOwnerKey();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const QByteArray in = fuzzenv::bytes(data + 1, size - 1);
    const QString text = QString::fromUtf8(in);
    switch (data[0] % 6) {
    case 0: {
        const QByteArray bytes = decodePrefixedBase64(text, QStringLiteral("fernwick-friend:"));
        const QByteArray pem = certFromFriendId(text);
        if (!pem.isEmpty() && bytes.isEmpty()) {
            std::abort();
        }
        break;
    }
    case 1: {
        const HubPairing p = parseInvite(text);
        if (!p.relayHost.isEmpty() && (!p.isComplete() || !p.cert.endsWith('\0'))) {
            std::abort();
        }
        break;
    }
    case 2: {
        const HubProvStatus st = hubProvParseStatus(in);
        const HubProvCertChunk chunk = hubProvParseCertChunk(in);
        const QByteArray secret = hubProvParseSecret(in);
        int owners = 0;
        int reason = 0;
        hubProvParseCrashKeyReply(in, &owners, &reason);
        bool ok = false;
        const QList<HubProvToolEntry> tools = hubProvParseToolList(in, &ok);
        if ((st.valid && !st.tail.isEmpty() && st.tail.size() != 32) || (chunk.data.size() > in.size())
            || (!secret.isEmpty() && secret.size() != 32) || (ok && tools.size() * 33 + 2 != in.size())) {
            std::abort();
        }
        hubProvReplyOk(in, 3);
        break;
    }
    case 3:
    case 4: {
        QString error;
        const QByteArray opened = unsealCrashReport(in, &error);
        if (opened.isEmpty() == error.isEmpty() && !opened.isEmpty()) {
            std::abort();
        }
        break;
    }
    default:
        crashRecordLines(in, [](const QString &id) { return id; });
        isCrashRecord(in);
        break;
    }
    return 0;
}
