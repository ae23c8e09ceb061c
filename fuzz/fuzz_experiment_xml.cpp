// The experiment plot's XML reader on any bytes: it must keep every record's
// x and y lists equal in length, and what it read must write back out.
#include "fuzzenv.h"

#include "experimentplotfile.h"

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
    const ExperimentPlotFile::LoadResult r = ExperimentPlotFile::fromXml(bytes);
    for (const ExperimentGraph &g : r.content.graphs) {
        if (g.xData.size() != g.yData.size()) {
            std::abort();
        }
    }
    const QByteArray again = ExperimentPlotFile::toXml(r.content.xLabel, r.content.yLabel, r.content.graphs);
    if (!ExperimentPlotFile::fromXml(again).plotFound) {
        std::abort();
    }
    ExperimentPlotFile::toCsv(r.content.graphs);
    return 0;
}
