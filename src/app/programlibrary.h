#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

class QLibrary;

// The program is split into libraries it loads when a mode needs them: its
// modes, the window and touch interfaces, Bluetooth. They sit beside the
// program in a build folder and in its library folder when installed, and
// they take the program's own objects from what is already loaded, so each
// must come from the same build as the program.

// The folder of the running program, symbolic links followed.
QString programDirectory();

// The places file is looked for from programDir, in order.
QStringList programLibraryCandidates(const QString &programDir, const QString &file);

// The first of paths that is a file; empty when none is.
QString firstExisting(const QStringList &paths);

// Loads file from the program's places and checks that its buildEntry
// returns this build's identifier; shareSymbols makes what it defines visible
// to the libraries loaded after it. Null with the reason in *why when it is
// missing, does not load or comes from another build. Never unloaded: the
// objects it makes live until the process ends.
QLibrary *loadProgramLibrary(const QString &file, const char *buildEntry, bool shareSymbols, QString *why);
