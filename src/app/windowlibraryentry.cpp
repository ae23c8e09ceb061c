#include "buildinfo.h"
#include "windowlibrary.h"
#include "windowmodes.h"

// What the program resolves when it loads the interface library.

extern "C" Q_DECL_EXPORT const char *fernwickWindowLibraryBuild()
{
    return FW_BUILD_ID;
}

extern "C" Q_DECL_EXPORT int fernwickRunWindowMode(AppMode mode, int &argc, char **argv, CliOptions &opts, bool dark)
{
    return runWindowModeHere(mode, argc, argv, opts, dark);
}

extern "C" Q_DECL_EXPORT void fernwickInstallInterfaceServices()
{
    installInterfaceServicesHere();
}

// The types must stay those the program calls through.
static_assert(std::is_same_v<decltype(&fernwickRunWindowMode), WindowModeRunner>);
static_assert(std::is_same_v<decltype(&fernwickInstallInterfaceServices), InterfaceServicesInstaller>);
