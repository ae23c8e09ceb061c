#include "boardcodeworker.h"
#include "boardlibrary.h"
#include "buildinfo.h"
#include "registerqmltypes.h"

#include <string_view>

// What the program resolves when it loads the board-code process's library.

extern "C" Q_DECL_EXPORT const char *fernwickBoardLibraryBuild()
{
    return FW_BUILD_ID;
}

extern "C" Q_DECL_EXPORT int fernwickRunBoardCodeWorker(int &argc, char **argv)
{
    return BoardCodeWorker::run(argc, argv, &registerQmlTypes);
}

static_assert(std::string_view(BoardCodeWorker::kOption) == std::string_view(kBoardCodeWorkerOption));

// The type must stay the one the program calls through.
static_assert(std::is_same_v<decltype(&fernwickRunBoardCodeWorker), BoardCodeWorkerEntry>);
