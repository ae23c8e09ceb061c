#include "boardcodeworker.h"
#include "buildinfo.h"
#include "compatcheckworker.h"
#include "corelibrary.h"
#include "registerqmltypes.h"
#include "windowlibrary.h"
#include "windowmodes.h"

#include <string_view>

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

extern "C" Q_DECL_EXPORT int fernwickRunCompatCheckWorker(int &argc, char **argv)
{
    if (argc >= 2 && qstrcmp(argv[1], BoardCodeWorker::kOption) == 0) {
        return BoardCodeWorker::run(argc, argv, &registerQmlTypes);
    }
    return CompatCheckWorker::run(argc, argv);
}

static_assert(std::string_view(BoardCodeWorker::kOption) == std::string_view(kBoardCodeWorkerOption));

// The types must stay those the program calls through.
static_assert(std::is_same_v<decltype(&fernwickRunWindowMode), WindowModeRunner>);
static_assert(std::is_same_v<decltype(&fernwickInstallInterfaceServices), InterfaceServicesInstaller>);
static_assert(std::is_same_v<decltype(&fernwickRunCompatCheckWorker), CompatCheckWorkerRunner>);
