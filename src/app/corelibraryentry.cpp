#include "appmodes.h"
#include "buildinfo.h"
#include "corelibrary.h"

// What the program resolves when it loads the library of its modes.

extern "C" Q_DECL_EXPORT const char *fernwickCoreLibraryBuild()
{
    return FW_BUILD_ID;
}

extern "C" Q_DECL_EXPORT int fernwickRunModes(int &argc, char **argv, CliOptions &opts, QSettings &settings, bool dark)
{
    return runModes(argc, argv, opts, settings, dark);
}

// The type must stay the one the program calls through.
static_assert(std::is_same_v<decltype(&fernwickRunModes), CoreModesEntry>);
