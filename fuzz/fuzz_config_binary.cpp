// The binary configuration a board sends, read against the motor or app
// definitions the tool carries. The first input byte picks the definitions
// and whether the right signature is put in front, so that most inputs get
// past it to the fields.
#include "fuzzenv.h"

#include "configparams.h"
#include "definitionsets.h"
#include "kbytearray.h"

#include <cstdint>
#include <cstdlib>

namespace {
ConfigParams *gMc = nullptr;
ConfigParams *gApp = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzenv::init(argc, argv);
    gMc = new ConfigParams();
    gApp = new ConfigParams();
    ConfigParams info;
    bool loaded = false;
    if (!DefinitionSets::loadLatest(gMc, gApp, &info, &loaded) || !loaded || gMc->getSerializeOrder().isEmpty()
        || gApp->getSerializeOrder().isEmpty()) {
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const bool app = data[0] & 1;
    const bool signed_ = data[0] & 2;

    ConfigParams params;
    params = app ? *gApp : *gMc;

    KByteArray wire;
    if (signed_) {
        wire.appendUint32(params.getSignature());
    }
    wire.append(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const qsizetype before = wire.size();

    if (params.deSerialize(wire)) {
        if (wire.size() > before) {
            std::abort();
        }
        // What was read is written back in the same layout and reads again.
        KByteArray again;
        params.serialize(again);
        ConfigParams reader;
        reader = params;
        if (!reader.deSerialize(again) || !again.isEmpty()) {
            std::abort();
        }
    }
    return 0;
}
