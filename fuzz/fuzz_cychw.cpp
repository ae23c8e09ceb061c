// Hardware names as a controller reports them: recognition of an outside
// maker's controllers, the build choice and its note, and the match against
// firmware folder names. The input is split at the first NUL into name and
// folder list.
#include "fuzzenv.h"

#include "cycsupport.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzenv::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype nul = bytes.indexOf('\0');
    const QString hw = QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
    const QString list = nul < 0 ? QString() : QString::fromUtf8(bytes.mid(nul + 1));
    Q_UNUSED(isCycHardware(hw))
    Q_UNUSED(cycModelNote(cycModelFor(hw)))
    QStringList branches;
    Q_UNUSED(cycBuildFor(hw, &branches))
    Q_UNUSED(hwListMatches(list, hw))
    return 0;
}
