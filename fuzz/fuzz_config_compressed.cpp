// The compressed definition arrays a board sends (custom configurations) and
// its compressed interfaces, through the inflate path each takes: a 4-byte
// big-endian length and a zlib stream. The first input byte picks the path.
#include "fuzzenv.h"

#include "boardfetch.h"
#include "configparams.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzenv::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const QByteArray body = fuzzenv::bytes(data + 1, size - 1);

    if (data[0] & 1) {
        QString text;
        qmlFromCompressed(body, &text, data[0] & 2);
        return 0;
    }

    ConfigParams params;
    if (params.loadParamsXmlCompressed(body)) {
        // A set that loaded packs again into an array that loads.
        ConfigParams again;
        if (!again.loadParamsXmlCompressed(params.getParamsXmlCompressed())) {
            std::abort();
        }
    }
    return 0;
}
