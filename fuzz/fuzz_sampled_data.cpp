// The sampled data page's readers on any bytes: the controller's sample
// record and the CSV file. Every buffer of a read capture must have one entry
// per sample.
#include "fuzzenv.h"

#include "sampledcsv.h"
#include "samplerecord.h"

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
    const SampleRecord r = SampleRecord::read(bytes);
    if (r.hasIndex != (size >= 44)) {
        std::abort();
    }
    SampledCapture c;
    if (SampledCsv::read(bytes, c)) {
        const qsizetype n = c.curr1.size();
        for (qsizetype s : {c.curr2.size(), c.curr3.size(), c.volt1.size(), c.volt2.size(), c.volt3.size(),
                            c.vZero.size(), c.currTot.size(), c.sampleFreq.size(), c.status.size(), c.phase.size()}) {
            if (s != n) {
                std::abort();
            }
        }
        SampledCsv::write(c);
    }
    return 0;
}
