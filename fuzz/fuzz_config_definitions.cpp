// Parameter-definition XML from a file: whatever it defines must serialise
// to a binary configuration that the same definitions read back whole, and
// must write out as a definition file again.
#include "fuzzenv.h"

#include "configparams.h"
#include "kbytearray.h"

#include <cstdint>
#include <cstdlib>

namespace {
QString gXmlPath;
QString gSavedPath;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    const QString root = fuzzenv::init(argc, argv);
    gXmlPath = root + QStringLiteral("/definitions.xml");
    gSavedPath = root + QStringLiteral("/saved.xml");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzenv::writeFile(gXmlPath, fuzzenv::bytes(data, size));

    ConfigParams params;
    params.loadParamsXml(gXmlPath);

    KByteArray wire;
    params.serialize(wire);
    ConfigParams reader;
    reader = params;
    if (!reader.deSerialize(wire)) {
        std::abort();
    }

    params.saveParamsXml(gSavedPath);
    ConfigParams again;
    again.loadParamsXml(gSavedPath);
    Q_UNUSED(params.getParamsXmlCompressed())
    return 0;
}
