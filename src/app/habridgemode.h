#pragma once

#include "clioptions.h"
#include "habridge.h"

#include <QtCore/QString>

// What the --haBridge branch needs before it starts: the bridge's options
// with the broker password read in, or the message and exit code that end
// the run.
struct HaBridgeSetup
{
    HaBridge::Options options;
    QString error;
    QString warning;
    int exitCode = 0;
};

HaBridgeSetup prepareHaBridge(const CliOptions &opts);
int runHaBridgeProcess(int &argc, char **argv, const CliOptions &opts);

// Exit code of a --kelbHub device that matches no paired board.
constexpr int kExitNoPairing = -25;
