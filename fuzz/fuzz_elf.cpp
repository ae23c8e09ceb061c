// ELF files the user indexes for crash reports: the build-id reader walks
// section headers and notes at offsets the file gives.
#include "fuzzenv.h"

#include "crashelfindex.h"

#include <cstdint>
#include <cstdlib>

namespace {
QString gElfPath;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    gElfPath = fuzzenv::init(argc, argv) + QStringLiteral("/firmware.elf");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzenv::writeFile(gElfPath, fuzzenv::bytes(data, size));
    const QString buildId = CrashElfIndex::elfBuildId(gElfPath);
    // Hex digits of at most the whole file.
    if (buildId.size() % 2 != 0 || qsizetype(buildId.size() / 2) > qsizetype(size)) {
        std::abort();
    }
    if (CrashElfIndex::fileSha256Hex(gElfPath).size() != 64) {
        std::abort();
    }
    return 0;
}
