// The experiment recording's CSV reader on any bytes: the twelve series stay
// of one length and finite, and what is written back reads and writes again
// to the same bytes.
#include "fuzzenv.h"

#include "experimentcsv.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzenv::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const ExperimentSamples s = ExperimentCsv::read(fuzzenv::bytes(data, size));
    for (const QList<double> *series : {&s.time, &s.currentIn, &s.currentMotor, &s.voltageIn, &s.power, &s.erpm,
                                        &s.tempFet, &s.tempFet1, &s.tempFet2, &s.tempFet3, &s.tempMotor, &s.duty}) {
        if (series->size() != s.size()) {
            std::abort();
        }
        for (double v : *series) {
            if (!std::isfinite(v)) {
                std::abort();
            }
        }
    }
    const QByteArray once = ExperimentCsv::write(s);
    const ExperimentSamples back = ExperimentCsv::read(once);
    if (back.size() != s.size() || ExperimentCsv::write(back) != once) {
        std::abort();
    }
    return 0;
}
