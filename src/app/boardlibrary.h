#pragma once

// The process that runs a board's code loads a library of its own beside the
// program, which holds that process and the types its code imports, and
// nothing of the windows that show it: the program's other libraries (its
// modes, the window and touch interfaces) are never mapped there, nor
// granted to it once it is walled in.

inline constexpr char kBoardLibraryFile[] = "fernwick-tool-board.so";
inline constexpr char kBoardLibraryWorkerEntry[] = "fernwickRunBoardCodeWorker";
inline constexpr char kBoardLibraryBuildEntry[] = "fernwickBoardLibraryBuild";
inline constexpr char kBoardCodeWorkerOption[] = "--boardCodeWorker";

// The entry the library exports: the process's main.
using BoardCodeWorkerEntry = int (*)(int &argc, char **argv);

// Loads the library and runs the process in it; a library that is missing or
// from another build ends the run with a message saying so and
// kExitModeUnavailable.
int runBoardCodeWorkerFromLibrary(int &argc, char **argv);
