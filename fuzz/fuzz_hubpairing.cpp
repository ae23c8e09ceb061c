// What the hub's pairing side reads from outside: the pairing file, the PEM
// files of this installation's identity, and the relay's answer line. The
// first input byte picks the reader.
#include "fuzzenv.h"

#include "hubclient.h"
#include "hubidentity.h"
#include "hubpairings.h"
#include "ownerfiles.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzenv::init(argc, argv);
    ensureOwnerOnlyDir(HubIdentity::hubDataDir());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const QByteArray in = fuzzenv::bytes(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0: {
        QList<HubPairing> records;
        if (HubPairings::parse(in, &records)) {
            for (const HubPairing &p : std::as_const(records)) {
                if (!p.isValid() || !p.cert.endsWith('\0')) {
                    std::abort();
                }
            }
        } else if (!records.isEmpty()) {
            std::abort();
        }
        break;
    }
    case 1: {
        // The input split in two at its first NUL (or its middle): the
        // certificate file, then the key file.
        const qsizetype nul = in.indexOf('\0');
        const qsizetype half = nul >= 0 ? nul : in.size() / 2;
        if (!writeOwnerOnlyFile(HubIdentity::certPath(), in.left(half))
            || !writeOwnerOnlyFile(HubIdentity::keyPath(), in.mid(nul >= 0 ? half + 1 : half))) {
            break;
        }
        HubIdentity id;
        if (id.readFiles()
            && (!id.certPem.endsWith('\0') || !id.keyPem.endsWith('\0') || id.fingerprintText().size() != 95)) {
            std::abort();
        }
        break;
    }
    default: {
        QByteArray buffer;
        for (const char c : in) {
            const HubClient::RelayLineStep step = HubClient::relayLineStep(buffer, c);
            if (buffer.size() > HubClient::kMaxRelayLine + 1) {
                std::abort();
            }
            if (step != HubClient::LineMore) {
                break;
            }
        }
        break;
    }
    }
    return 0;
}
