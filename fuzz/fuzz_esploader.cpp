// Bytes from an ESP chip's serial line: SLIP decoding under its frame cap,
// and every decoded frame read as a loader reply.
#include "fuzzenv.h"

#include "esploader.h"
#include "slipcodec.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzenv::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    SlipCodec codec(512);
    for (const QByteArray &frame : codec.decodeAll(bytes)) {
        if (frame.size() > 512) {
            abort();
        }
        EspLoader::Response r;
        if (EspLoader::parseResponse(frame, &r) && r.data.size() + 10 != frame.size()) {
            abort();
        }
    }
    // What goes out comes back unchanged.
    if (!bytes.isEmpty() && bytes.size() < 400) {
        SlipCodec back(1024);
        const QList<QByteArray> frames = back.decodeAll(SlipCodec::encode(bytes));
        if (frames.size() != 1 || frames.first() != bytes) {
            abort();
        }
    }
    return 0;
}
