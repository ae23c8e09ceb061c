// Feeds custom-app records, as the vehicle's package would send them, to the
// bridge's record readers; a device id that comes out must be a safe one.
#include "fuzzenv.h"
#include "hapayloads.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzenv::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray record(reinterpret_cast<const char *>(data), qsizetype(size));
    const HaVehicleSettings s = haParseSettings(record);
    if (!s.deviceId.isEmpty() && !haIsValidDeviceId(s.deviceId))
        std::abort();
    haParseMsg(record);
    return 0;
}
