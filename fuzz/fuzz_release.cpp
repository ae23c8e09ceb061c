// A release's checksum list and signature from the release server: the
// platform choice over the list and the strict decoding and check of the
// signature. The first byte picks the platform; the rest is split at the
// first NUL into list and signature.
#include "fuzzenv.h"

#include "releasesignature.h"
#include "releasesums.h"

#include <cstdint>

namespace {
QByteArray gKey;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzenv::init(argc, argv);
    gKey = ReleaseSignature::builtInPublicKey();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    static const char *const kPlatforms[] = {"linux", "windows", "other"};
    const QString platform = QString::fromLatin1(kPlatforms[data[0] % 3]);
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const qsizetype nul = rest.indexOf('\0');
    const QByteArray list = nul < 0 ? rest : rest.left(nul);
    const QByteArray sig = nul < 0 ? QByteArray() : rest.mid(nul + 1);

    ReleaseSums::Entry entry;
    Q_UNUSED(ReleaseSums::platformEntries(list, platform, &entry))
    QByteArray der;
    Q_UNUSED(ReleaseSignature::decode(sig, &der))
    Q_UNUSED(ReleaseSignature::verify(list, sig, gKey))
    // The signature text read as a key as well: the key parser must refuse it
    // cleanly.
    Q_UNUSED(ReleaseSignature::verify(list, sig, sig))
    return 0;
}
