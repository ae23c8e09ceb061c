#pragma once

struct CliOptions;
class QSettings;

// The program's modes are a library of their own beside it, so that what the
// option scan settles alone (--version, --help, a refused option) maps Qt
// Core and little more. The start-up loads it for every other run.

inline constexpr char kCoreLibraryFile[] = "fernwick-tool-core.so";
inline constexpr char kCoreLibraryModesEntry[] = "fernwickRunModes";
inline constexpr char kCoreLibraryBuildEntry[] = "fernwickCoreLibraryBuild";

// What the library exports: runModes.
using CoreModesEntry = int (*)(int &argc, char **argv, CliOptions &opts, QSettings &settings, bool dark);

// runModes, run from the library; a library that is missing or from another
// build ends the run with a message saying so and kExitModeUnavailable.
int runModesFromLibrary(int &argc, char **argv, CliOptions &opts, QSettings &settings, bool dark);
