#pragma once

#include "appmodes.h"

// The window and touch interfaces are a library of their own beside the
// program, so that the command-line, service and tool modes never map the
// widget or Quick libraries. This loads it for one window mode.

inline constexpr char kWindowLibraryFile[] = "fernwick-tool-ui.so";
inline constexpr char kWindowLibraryEntry[] = "fernwickRunWindowMode";
inline constexpr char kWindowLibraryBuildEntry[] = "fernwickWindowLibraryBuild";
inline constexpr char kWindowLibraryServicesEntry[] = "fernwickInstallInterfaceServices";

// The entry the library exports: runs a mode with the program's arguments and
// options and returns the exit code.
using WindowModeRunner = int (*)(AppMode mode, int &argc, char **argv, CliOptions &opts, bool dark);
// The library's other entry: installs what of the command-line job needs Qt
// Gui (the camera bench).
using InterfaceServicesInstaller = void (*)();

// Loads the library and runs the window mode in it. A library that is
// missing or belongs to another build ends the run with a message saying so
// and kExitModeUnavailable.
int runWindowMode(AppMode mode, int &argc, char **argv, CliOptions &opts, bool dark);

// Loads the library and installs its services into the command-line job;
// false, with the reason logged, when it cannot.
bool installInterfaceServices();
// A process that holds the window modes itself (a test linking them) runs
// them through runner instead of loading the library; null loads it again.
void setWindowModeRunner(WindowModeRunner runner);
