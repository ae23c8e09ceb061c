#pragma once

#include "commands.h"
#include "fakeboard.h"
#include "fakeboardlink.h"

// A Commands object joined to a scripted board over loopback, for the suites
// of the protocol object and the jobs it owns.
struct BoardRig
{
    Commands commands;
    FakeBoard board;
    FakeBoardLink link{&commands};

    bool start() { return board.listen() && link.connectTo(&board); }
};
