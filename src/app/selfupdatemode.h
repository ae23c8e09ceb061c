#pragma once

#include <QtCore/QString>

class SelfUpdate;

// The --selfUpdate command line: asks the channel for a newer build and puts
// it in place of this program file.

// Creates the application object and runs the update; returns the exit code.
int runSelfUpdateMode(int &argc, char **argv, const QString &channelArg);
// The steps after the application object exists, with the updater to use.
int runSelfUpdateWith(SelfUpdate &update, const QString &channelArg);
