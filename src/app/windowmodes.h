#pragma once

#include "appmodes.h"

#include <QtCore/QString>

class MainWindow;

// The window and touch modes as they run inside the interface library: the
// QML-file window, the mobile or simple interface, the board setup window and
// the desktop window.

// Runs one of those modes in this process and returns its exit code; any
// other mode is not one of them and ends with kExitModeUnavailable.
int runWindowModeHere(AppMode mode, int &argc, char **argv, CliOptions &opts, bool dark);

// What of the command-line job this library holds: the camera bench.
void installInterfaceServicesHere();

// The desktop window as the program starts it, with every host hook
// installed on its connection; the caller owns it.
MainWindow *createDesktopWindow();

// The hooks that only a window host has to give: the QML scripting page's
// window and the welcome panel's host of a board's own interfaces.
void installWindowHostHooks();
