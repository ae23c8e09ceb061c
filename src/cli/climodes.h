#pragma once

#include <functional>

struct CliOptions;
class QString;
class KelbInterface;

// What a host hands down to have its upward hooks installed on its new
// connection, before that connection opens.
using HostHooksInstaller = std::function<void(KelbInterface *)>;

// The two headless modes that talk to a controller. Each creates the core
// application and one connection manager, installs the host's hooks on it,
// runs the event loop and returns the process exit code.
int runCliJobProcess(int &argc, char **argv, const CliOptions &opts, const HostHooksInstaller &installHooks);
int runTcpServerProcess(int &argc, char **argv, const CliOptions &opts, const HostHooksInstaller &installHooks);

// Loads the firmware parameter definitions and the configuration definitions
// of the tool's own firmware version into a connection manager made for
// headless use.
void loadHeadlessDefinitions(KelbInterface &kelb);

// Prints the connection manager's status reports, as the headless modes do.
void connectStatusPrinter(KelbInterface &kelb, bool dropSerialErrors);
// Lets a port named on the command line be opened even when the system's
// list does not show it.
void listNamedPort(KelbInterface &kelb, const QString &named);
