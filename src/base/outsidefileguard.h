#pragma once

#include <QtCore/QString>

// Keeps code from a board or a package from writing, truncating, removing or
// listing files outside the folder of its own, whichever type does it for
// the code (a canvas or a grab saved to a path, a folder model). It is the
// second wall: board code reaches nothing of the program that opens files,
// and its engine loads files only from resources and Qt's modules. Qt gives
// no hook per call, so the guard sits below every file Qt opens by name:
// while a board engine runs, a file opened by name may be read, but written
// only where it really leads inside that engine's folder (not through a
// link or a second name of a file elsewhere), and folders are listed or
// seen only there and in Qt's own modules.
class OutsideFileGuard
{
public:
    // Once, before the first outside code is made; later calls do nothing.
    static void install();
    // Where code from boards and packages keeps what it writes, a folder per
    // board below it.
    static QString ownFolder();
    // The folder of one board's code below ownFolder(); a name that is no
    // board UUID (lower-case hex) maps to one shared folder, "unknown".
    static QString boardFolder(const QString &uuid);
};
