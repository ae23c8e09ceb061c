// Log texts from outside (files the user picks, a board's storage) through the
// loader and everything a view does next with the loaded log.
#include "fuzzenv.h"

#include "loganalysisdata.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzenv::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    LogAnalysisData log;
    log.setFilter(size % 2 == 0, 20, 50);
    const int code = log.loadCsv(text);
    if (code < 0 || code > 2) {
        std::abort();
    }
    for (const auto &row : std::as_const(log.rows)) {
        if (row.size() != log.fields.size()) {
            std::abort();
        }
        for (double v : row) {
            if (!std::isfinite(v)) {
                std::abort();
            }
        }
    }
    log.updateTrack(0, 1);
    Q_UNUSED(log.elapsedTimes())
    Q_UNUSED(log.statisticsRows())
    if (!log.selectedRows.isEmpty()) {
        Q_UNUSED(log.formatValues(log.rowAtTime(1)))
    }
    LogAnalysisData back;
    if (code == 0 && back.loadCsv(log.toCsv()) != 0) {
        std::abort();
    }
    return 0;
}
