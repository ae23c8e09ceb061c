// Code images and LispBM texts from a package or a board: the first input
// byte picks the reader, the rest is the input. Names come back once each,
// none empty, and nothing is read outside the input.
#include "codeloader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    QStringList names;
    if (data[0] % 2 == 0) {
        names = CodeLoader::lispGlobalNames(body);
    } else {
        CodeLoader::collectLispDefines(names, body);
    }
    QStringList unique = names;
    unique.removeDuplicates();
    if (unique.size() != names.size() || names.contains(QString())) {
        std::abort();
    }
    return 0;
}
