#include "boardcodeworker.h"
#include "boardlibrary.h"
#include "buildinfo.h"
#include "compatcheckworker.h"
#include "registerqmltypes.h"

#include <string_view>

// What the program resolves when it loads the walled processes' library.

extern "C" Q_DECL_EXPORT const char *fernwickBoardLibraryBuild()
{
    return FW_BUILD_ID;
}

extern "C" Q_DECL_EXPORT int fernwickRunBoardCodeWorker(int &argc, char **argv)
{
    return BoardCodeWorker::run(argc, argv, &registerQmlTypes);
}

// The check's engine has none of the program's types: nothing is registered
// for it.
extern "C" Q_DECL_EXPORT int fernwickRunCompatCheckWorker(int &argc, char **argv)
{
    return CompatCheckWorker::run(argc, argv);
}

static_assert(std::string_view(BoardCodeWorker::kOption) == std::string_view(kBoardCodeWorkerOption));

// The types must stay those the program calls through.
static_assert(std::is_same_v<decltype(&fernwickRunBoardCodeWorker), WalledProcessEntry>);
static_assert(std::is_same_v<decltype(&fernwickRunCompatCheckWorker), WalledProcessEntry>);
