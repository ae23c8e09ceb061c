#pragma once

#include <QtCore/QString>

class QQmlContext;

// Keeps code from a board or a package from writing, truncating, removing or
// listing files outside the folder of its own, whichever type does it for
// the code (a canvas or a grab saved to a path, a folder model, a file a
// program function opens). Qt gives no hook per call, so the guard sits
// below every file Qt opens by name: while outside code is on the calling
// stack, a file opened by name may be read, but written only inside the
// folder of the board whose code is running (boardFolder()), and folders are
// listed or seen only there and in Qt's own modules. Code the engine runs
// with no frame of its own (a Promise job, Qt.callLater) has no folder. Files Qt writes through a temporary file (QSaveFile, QSettings)
// do not pass here; what writes them for QML checks its caller itself.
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
    // The property of an outside context that names the board its code came
    // from (set by whoever marks the context).
    static const char *boardProperty();
    // The board that context (or one it lies in) was marked with; empty
    // when none was.
    static QString boardOf(const QQmlContext *context);
};
