#pragma once

struct CliOptions;
class KelbInterface;

// The two headless modes that talk to a controller. Each creates the core
// application and one connection manager, runs the event loop and returns
// the process exit code.
int runCliJobProcess(int &argc, char **argv, const CliOptions &opts);
int runTcpServerProcess(int &argc, char **argv, const CliOptions &opts);

// Loads the firmware parameter definitions and the configuration definitions
// of the tool's own firmware version into a connection manager made for
// headless use.
void loadHeadlessDefinitions(KelbInterface &kelb);
