#pragma once

// The whole run of the program: the start-up sequence, the option scan and
// the one mode the options select. Returns the process exit code. argc is
// taken by reference because an application object created by a mode keeps
// referring to it.
int fernwickMain(int &argc, char **argv);
