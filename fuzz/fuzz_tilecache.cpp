// The tile cache's freshness data: the Cache-Control and Expires headers a
// tile server sends, and the sidecar files read back from the disk cache.
// Input: Cache-Control, Expires and sidecar bytes, separated by "\n--\n".
#include "fuzzenv.h"

#include "osmclient.h"

#include <QtCore/QDateTime>

#include <cstdint>
#include <cstdlib>

namespace {
QString gMetaPath;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    gMetaPath = fuzzenv::init(argc, argv) + QStringLiteral("/0.png.meta");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts = fuzzenv::splitAt(fuzzenv::bytes(data, size), QByteArray("\n--\n"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Whatever a server says, a tile stays fresh for at least 7 days, and
    // the arithmetic on dates never runs out of range.
    const QDateTime expiry = OsmClient::expiryFromHeaders(parts.value(0), parts.value(1), now);
    if (!expiry.isValid() || expiry < now.addDays(7) || expiry > now.addYears(11)) {
        std::abort();
    }
    fuzzenv::writeFile(gMetaPath, parts.value(2));
    const QDateTime fileTime = now.addDays(-1);
    const QDateTime fromSidecar = OsmClient::sidecarExpiry(gMetaPath, fileTime);
    if (!fromSidecar.isValid()) {
        std::abort();
    }
    return 0;
}
