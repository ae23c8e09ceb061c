#pragma once

class BoardSession;

// Restores the default motor and app configurations on the connected board
// and, on request, on every motor controller on its CAN bus.
class DefaultConfRestore
{
public:
    static bool restoreConfAll(BoardSession *kelb, bool can, bool mc, bool app);
};
