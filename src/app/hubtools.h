#pragma once

#include "clioptions.h"

// --hubFriendId and --hubAcceptInvite: this installation's friend ID, and
// storing an invite a board's owner sent. One pass, no event loop.
int runHubToolsProcess(int &argc, char **argv, const CliOptions &opts);

inline constexpr int kExitNoFriendId = -30;
inline constexpr int kExitInviteRefused = -31;
