#pragma once

#include <QtCore/QStringList>

// The help: a heading, then one entry per option, in a fixed order.
QStringList helpLines();

// Prints the help through the message handler, one message per line.
void showHelp();
