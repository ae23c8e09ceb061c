#pragma once

#include <QtCore/QString>

// Where code from boards and packages keeps what it writes. The process that
// runs a board's code may write there alone (the kernel walls it in,
// ProcessSandbox); nothing of it runs in the program's process.
class OutsideFileGuard
{
public:
    // The folder that holds a folder per board.
    static QString ownFolder();
    // The folder of one board's code below ownFolder(); a name that is no
    // board UUID (lower-case hex) maps to one shared folder, "unknown".
    static QString boardFolder(const QString &uuid);
};
