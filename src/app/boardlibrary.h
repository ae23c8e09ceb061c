#pragma once

// The processes that run code from outside (a board's code, a package's
// compatibility check) load a library of their own beside the program, which
// holds those processes and the types board code imports, and nothing of the
// windows that show them: the program's other libraries (its modes, the
// window and touch interfaces) are never mapped there, nor granted to them
// once they are walled in.

inline constexpr char kBoardLibraryFile[] = "fernwick-tool-board.so";
inline constexpr char kBoardLibraryWorkerEntry[] = "fernwickRunBoardCodeWorker";
inline constexpr char kBoardLibraryCheckEntry[] = "fernwickRunCompatCheckWorker";
inline constexpr char kBoardLibraryBuildEntry[] = "fernwickBoardLibraryBuild";
inline constexpr char kBoardCodeWorkerOption[] = "--boardCodeWorker";

// What the library exports for each process: its main.
using WalledProcessEntry = int (*)(int &argc, char **argv);

// Load the library and run the process in it; a library that is missing or
// from another build ends the run with a message saying so and
// kExitModeUnavailable.
int runBoardCodeWorkerFromLibrary(int &argc, char **argv);
int runCompatCheckWorkerFromLibrary(int &argc, char **argv);
