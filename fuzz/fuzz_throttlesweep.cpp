// A throttle sweep fed any stream of (time, volts) pairs, as a faulty sensor
// or link could deliver them, NaN and infinities included: every figure of
// the summary stays finite and the phase only moves forward.
#include "fuzzenv.h"

#include "throttlesweep.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void requireFinite(const QVariant &value)
{
    if (value.typeId() == QMetaType::Double && !std::isfinite(value.toDouble())) {
        std::abort();
    }
}

}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzenv::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ThrottleSweep sweep;
    int lastPhase = sweep.phase;
    for (size_t at = 0; at + 2 * sizeof(double) <= size; at += 2 * sizeof(double)) {
        double t;
        double v;
        std::memcpy(&t, data + at, sizeof(double));
        std::memcpy(&v, data + at + sizeof(double), sizeof(double));
        sweep.addSample(t, v);
        if (sweep.phase < lastPhase) {
            std::abort();
        }
        lastPhase = sweep.phase;
        const QVariantMap summary = sweep.summary();
        for (auto it = summary.cbegin(); it != summary.cend(); ++it) {
            requireFinite(it.value());
        }
    }
    return 0;
}
