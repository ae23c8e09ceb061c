#pragma once

#include "clioptions.h"

// Exit code of --tcpHub or --tcpHubRelay when a server cannot listen.
constexpr int kExitServerNotListening = -1;

// The TCP hub and the rendezvous relay as a headless process (--tcpHub,
// --tcpHubRelay); returns when a server cannot start or the loop ends.
int runHubServerProcess(int &argc, char **argv, const CliOptions &opts);
