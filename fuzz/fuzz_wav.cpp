// WAV files from outside through the reader and the stream preparation: no
// read past the bytes, a message on every refusal, and stream bytes that
// never hold -128.
#include "fuzzenv.h"

#include "audiofile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzenv::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    int rate = 0;
    const QList<float> samples = decodeWavMono(bytes, &rate, &error);
    if (!samples.isEmpty() && !error.isEmpty()) {
        std::abort();
    }
    if (!samples.isEmpty() && rate > 0) {
        const QByteArray stream = prepareStreamSamples(samples, rate, 12000, 0.0, 120.0, 3.0);
        if (stream.contains(char(-128))) {
            std::abort();
        }
    }
    return 0;
}
