#pragma once

#include "boardcodechannel.h"

#include <QtCore/QtGlobal>

class BoardCodeEngine;
class BoardKelbFacade;

// The process that runs code from a board or a package: the program started
// with kOption, the descriptor of its end of the channel and the board's
// folder. It walls itself in through the kernel before it reads any of the
// code, runs it in a board engine with the board facades, draws its scene in
// software into the memory the program hands it and takes its input, size
// and theme as messages (BoardCodeChannel). Nothing of the program's
// settings, display or link is there.
class BoardCodeWorker
{
public:
    static constexpr const char *kOption = BoardWire::kWorkerOption;
    // Address space the process may take (sanitizer builds, which reserve
    // far more for their shadow memory, run without it).
    static constexpr qint64 kAddressSpaceBytes = qint64(2048) * 1024 * 1024;
    static constexpr int kMaxDescriptors = 256;
    // What one file of its folder may grow to: the folder's own bound,
    // which the program counts over all of them.
    static constexpr qint64 kMaxFileBytes = qint64(64) * 1024 * 1024;
    // The longest text one message to the process may carry (the code).
    static constexpr int kMaxIncoming = 64 * 1024 * 1024;
    static constexpr int kMaxSide = BoardWire::kMaxSide;

    // Puts the facades into engine under the names board code knows
    // (KelbIf, Utility, QmlUi); the first is returned.
    static BoardKelbFacade *furnish(BoardCodeEngine *engine);

    // The program's own types for QML, which the code's imports find as
    // they would in the program (what of them board code may not make
    // refuses itself there).
    using TypeRegistration = void (*)();

    // The main of the process.
    static int run(int &argc, char **argv, TypeRegistration registerTypes);
};
